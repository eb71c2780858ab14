#include "settings/file_io.hpp"

#include <chrono>

FileError::FileError(std::filesystem::path file, std::string reason)
    : std::runtime_error(PathToUtf8(file) + ": " + reason), file_(std::move(file)), reason_(std::move(reason)) {}

namespace {
// A temporary file left by a save that never finished (the process was killed
// between creating and renaming it) is "<name>.<process>-<count>.tmp". One a
// minute old belongs to no save still under way.
bool IsOurTemporary(const std::filesystem::path::string_type& candidate,
                    const std::filesystem::path::string_type& name) {
  using Char = std::filesystem::path::value_type;
  static constexpr Char kTmp[] = {'.', 't', 'm', 'p', 0};
  const std::size_t tmpLength = 4;
  if (candidate.size() <= name.size() + 1 + tmpLength || candidate.compare(0, name.size(), name) != 0 ||
      candidate[name.size()] != Char('.') || candidate.compare(candidate.size() - tmpLength, tmpLength, kTmp) != 0)
    return false;
  bool dash = false;
  for (std::size_t i = name.size() + 1; i < candidate.size() - tmpLength; ++i) {
    const Char c = candidate[i];
    if (c == Char('-') && !dash) {
      dash = true;
    } else if (c < Char('0') || c > Char('9')) {
      return false;
    }
  }
  return dash;
}
}  // namespace

void RemoveStaleTemporaries(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto name = file.filename().native();
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(file.parent_path().empty() ? fs::path(".") : file.parent_path(), ec), end;
       !ec && it != end; it.increment(ec)) {
    if (!IsOurTemporary(it->path().filename().native(), name)) continue;
    std::error_code ignored;
    const auto written = fs::last_write_time(it->path(), ignored);
    if (!ignored && now - written > std::chrono::minutes(1)) fs::remove(it->path(), ignored);
  }
}
