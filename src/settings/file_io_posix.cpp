// Reading and replacing files on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "settings/file_io.hpp"
#include "settings/file_system.hpp"

namespace fs = std::filesystem;

FileSystemCalls SystemFileSystem() {
  return {[](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
          ::write,
          ::fchmod,
          ::fsync,
          ::close,
          ::rename};
}

FileSystemCalls& FileSystem() {
  static FileSystemCalls calls = SystemFileSystem();
  return calls;
}

namespace {

[[noreturn]] void Fail(const fs::path& file, int code) { throw FileError(file, std::strerror(code)); }

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }
  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  bool Close() {
    if (fd_ < 0) return true;
    const bool ok = FileSystem().close(fd_) == 0;
    fd_ = -1;
    return ok;
  }

 private:
  int fd_;
};

// Where the bytes really go: a link's target, so the link itself survives the rename.
fs::path ResolveLinks(const fs::path& file) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(file, ec))) {
    const fs::path target = fs::weakly_canonical(file, ec);
    if (!ec) return target;
  }
  return file;
}

// A name of our own beside the file; the process id and a counter keep two
// instances saving at once apart.
fs::path TemporaryNameFor(const fs::path& file) {
  static std::atomic<unsigned> counter{0};
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%ld-%u.tmp", static_cast<long>(::getpid()), counter++);
  fs::path temp = file;
  temp += suffix;
  return temp;
}

}  // namespace

std::string PathToUtf8(const fs::path& path) { return path.native(); }

std::optional<std::string> ReadWholeFile(const fs::path& file) {
  Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::nullopt;
    Fail(file, errno);
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail(file, errno);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

void ReplaceFileContents(const fs::path& requested, std::string_view bytes) {
  const fs::path file = ResolveLinks(requested);
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) Fail(file, EISDIR);
    // Root may write anything; the file's own bits say whether the user meant it to change.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) throw FileError(file, "the file is read-only");
    mode = st.st_mode & 07777;
  }

  const fs::path temp = TemporaryNameFor(file);
  FileSystemCalls& sys = FileSystem();
  Descriptor fd(sys.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid()) Fail(file, errno);
  auto discard = [&](int code) {
    fd.Close();
    ::unlink(temp.c_str());
    Fail(file, code);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = sys.write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) discard(wrote < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(wrote);
  }
  if (sys.fchmod(fd.get(), mode) != 0) discard(errno);
  if (sys.fsync(fd.get()) != 0) discard(errno);
  if (!fd.Close()) discard(errno);
  if (sys.rename(temp.c_str(), file.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    Fail(file, code);
  }
}
