#include "settings/file_io.hpp"

FileError::FileError(NativePath file, std::string reason)
    : Failure(PathToUtf8(file) + ": " + reason), file_(std::move(file)), reason_(std::move(reason)) {}

// A temporary file left by a save that never finished (the process was killed
// between creating and renaming it) is "<name>.<process>-<count>.tmp".
bool IsOurTemporary(const NativePath& candidate, const NativePath& name) {
  static constexpr NativeChar kTmp[] = {'.', 't', 'm', 'p', 0};
  const std::size_t tmpLength = 4;
  if (candidate.size() <= name.size() + 1 + tmpLength || candidate.compare(0, name.size(), name) != 0 ||
      candidate[name.size()] != NativeChar('.') ||
      candidate.compare(candidate.size() - tmpLength, tmpLength, kTmp) != 0)
    return false;
  bool dash = false;
  for (std::size_t i = name.size() + 1; i < candidate.size() - tmpLength; ++i) {
    const NativeChar c = candidate[i];
    if (c == NativeChar('-') && !dash) {
      dash = true;
    } else if (c < NativeChar('0') || c > NativeChar('9')) {
      return false;
    }
  }
  return dash;
}
