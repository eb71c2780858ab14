// Reading and replacing files on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "settings/file_io.hpp"
#include "settings/file_system.hpp"
#include "settings/settings_file.hpp"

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

[[noreturn]] void Fail(const NativePath& file, int code) { throw FileError(file, std::strerror(code)); }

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

// Where the bytes really go: a link's final target, so the link itself survives the rename.
NativePath ResolveLinks(const NativePath& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return file;
  std::unique_ptr<char, decltype(&std::free)> target(::realpath(file.c_str(), nullptr), &std::free);
  if (target) return target.get();
  // A dangling link: its target is to be created, beside the link when relative.
  std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
  const ssize_t length = ::readlink(file.c_str(), link.data(), link.size());
  if (length <= 0) return file;
  link.resize(static_cast<std::size_t>(length));
  return link[0] == '/' ? link : FolderOf(file) + link;
}

// A name of our own beside the file; the process id and a counter keep two
// instances saving at once apart.
NativePath TemporaryNameFor(const NativePath& file) {
  static std::atomic<unsigned> counter{0};
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%ld-%u.tmp", static_cast<long>(::getpid()), counter++);
  return file + suffix;
}

// The settings may live in a folder of the user's configuration that is not there
// yet (~/.config/tiverlank/): it is made, readable by the user alone. Failures
// show when the file itself cannot then be made.
void CreateMissingFolders(const NativePath& folder) {
  struct stat st {};
  if (folder.empty() || ::stat(folder.c_str(), &st) == 0) return;
  const std::size_t end = folder.find_last_not_of('/');
  if (end == NativePath::npos) return;
  const NativePath trimmed = folder.substr(0, end + 1);
  CreateMissingFolders(FolderOf(trimmed));
  ::mkdir(trimmed.c_str(), 0700);
}

// Writes all of `bytes`, going on after short writes; false with errno set when it cannot.
bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = FileSystem().write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      if (wrote == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// The folder refuses a new file but the file itself may be written: its bytes are
// rewritten where they are, then flushed. Not atomic, so on a failure the old
// bytes are put back as far as the system lets us.
void RewriteInPlace(const NativePath& file, std::string_view bytes, int refusal) {
  const std::optional<std::string> old = ReadWholeFile(file);
  if (!old) Fail(file, refusal);
  FileSystemCalls& sys = FileSystem();
  Descriptor fd(sys.open(file.c_str(), O_WRONLY | O_CLOEXEC, 0));
  if (!fd.valid()) Fail(file, refusal);
  const auto written = [&](std::string_view what) {
    return ::lseek(fd.get(), 0, SEEK_SET) == 0 && WriteAll(fd.get(), what) &&
           ::ftruncate(fd.get(), static_cast<off_t>(what.size())) == 0 && sys.fsync(fd.get()) == 0;
  };
  if (written(bytes)) {
    if (fd.Close()) return;
    Fail(file, errno);
  }
  const int code = errno;
  written(*old);
  Fail(file, code);
}

}  // namespace

std::string PathToUtf8(const NativePath& path) { return path; }

std::optional<std::string> ReadWholeFile(const NativePath& file) {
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

void ReplaceFileContents(const NativePath& requested, std::string_view bytes) {
  const NativePath file = ResolveLinks(requested);
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) Fail(file, EISDIR);
    // Root may write anything; the file's own bits say whether the user meant it to change.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) throw FileError(file, "the file is read-only");
    mode = st.st_mode & 07777;
  }

  CreateMissingFolders(FolderOf(file));
  const NativePath temp = TemporaryNameFor(file);
  FileSystemCalls& sys = FileSystem();
  Descriptor fd(sys.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    const int code = errno;
    if ((code == EACCES || code == EPERM) && ::access(file.c_str(), F_OK) == 0)
      return RewriteInPlace(file, bytes, code);
    Fail(file, code);
  }
  auto discard = [&](int code) {
    fd.Close();
    ::unlink(temp.c_str());
    Fail(file, code);
  };
  if (!WriteAll(fd.get(), bytes)) discard(errno);
  if (sys.fchmod(fd.get(), mode) != 0) discard(errno);
  if (sys.fsync(fd.get()) != 0) discard(errno);
  if (!fd.Close()) discard(errno);
  if (sys.rename(temp.c_str(), file.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    Fail(file, code);
  }
}

void RemoveStaleTemporaries(const NativePath& file) {
  const NativePath folder = FolderOf(file);
  const NativePath name = file.substr(NameStart(file));
  struct CloseDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  const std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
  if (!dir) return;
  const time_t minuteAgo = ::time(nullptr) - 60;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!IsOurTemporary(entry->d_name, name)) continue;
    const NativePath path = (folder.back() == '/' ? folder : folder + "/") + entry->d_name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < minuteAgo) ::unlink(path.c_str());
  }
}

NativePath SettingsFileFor(const NativePath& executable) {
  const NativePath beside = SettingsPathFor(executable);
  SettingsPlaces places;
  places.besideExists = ::access(beside.c_str(), F_OK) == 0;
  // The system's own folders count as closed even to root, who may write anywhere:
  // a program installed by a package must not leave files beside itself.
  const NativePath folder = FolderOf(beside);
  const bool systemFolder = folder.rfind("/usr/", 0) == 0 || folder == "/bin/" || folder == "/sbin/";
  places.folderWritable = !systemFolder && ::access(folder.c_str(), W_OK) == 0;
  if (const char* configHome = std::getenv("XDG_CONFIG_HOME")) places.configHome = configHome;
  if (const char* home = std::getenv("HOME")) places.home = home;
  return ChooseSettingsFile(beside, places);
}
