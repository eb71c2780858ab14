#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "common/failure.hpp"
#include "common/native_path.hpp"

// A file that exists but could not be read, or could not be replaced.
class FileError : public Failure {
 public:
  FileError(NativePath file, std::string reason);
  const NativePath& file() const { return file_; }
  const std::string& reason() const { return reason_; }  // UTF-8, as the system words it

 private:
  NativePath file_;
  std::string reason_;
};

std::string PathToUtf8(const NativePath& path);

// The whole file, or nothing when it does not exist. Throws FileError when it
// exists but cannot be read (a folder in its place, no access, a lock).
std::optional<std::string> ReadWholeFile(const NativePath& file);

// Gives the file new contents all at once: they are written to a temporary file
// in the same folder, flushed to disk, then renamed over the old file, so a
// failure at any step leaves the complete old file. A symbolic link stays a
// link and its target is replaced. A read-only file is left alone and reported.
// Where the folder refuses a new file but the file itself is writable, the file
// is rewritten in place and flushed instead: not in one step, so a failure there
// (a full disk, a crash) can leave it part-written, though the old bytes are put
// back where the system lets us. Afterwards the temporaries of saves that never
// finished, at least a minute old, are removed.
// Throws FileError naming the file and the reason.
void ReplaceFileContents(const NativePath& file, std::string_view bytes);
