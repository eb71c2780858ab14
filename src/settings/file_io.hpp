#pragma once
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// A file that exists but could not be read, or could not be replaced.
class FileError : public std::runtime_error {
 public:
  FileError(std::filesystem::path file, std::string reason);
  const std::filesystem::path& file() const { return file_; }
  const std::string& reason() const { return reason_; }  // UTF-8, as the system words it

 private:
  std::filesystem::path file_;
  std::string reason_;
};

std::string PathToUtf8(const std::filesystem::path& path);

// The whole file, or nothing when it does not exist. Throws FileError when it
// exists but cannot be read (a folder in its place, no access, a lock).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

// Gives the file new contents all at once: they are written to a temporary file
// in the same folder, flushed to disk, then renamed over the old file, so a
// failure at any step leaves the complete old file. A symbolic link stays a
// link and its target is replaced. A read-only file is left alone and reported.
// Throws FileError naming the file and the reason.
void ReplaceFileContents(const std::filesystem::path& file, std::string_view bytes);

// Removes what saves that never finished left beside `file`: temporary files of
// ours at least a minute old. Failures are ignored; it is tidying, nothing more.
void RemoveStaleTemporaries(const std::filesystem::path& file);
