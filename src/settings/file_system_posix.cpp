// The file-system calls on POSIX systems, and where the settings file lives there.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "settings/file_system.hpp"
#include "settings/settings_file.hpp"

namespace {

SystemError Result(bool ok) { return ok ? 0 : static_cast<SystemError>(errno); }
int Fd(FileId file) { return static_cast<int>(file); }

}  // namespace

FileSystemCalls SystemFileSystem() {
  return {
      [](const NativePath& path, unsigned mode, FileId* file) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return Result(false);
        // Exactly the old file's bits, whatever the umask would make of them.
        if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
          const SystemError error = Result(false);
          ::close(fd);
          ::unlink(path.c_str());
          return error;
        }
        *file = fd;
        return SystemError{0};
      },
      [](const NativePath& path, FileId* file) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) *file = fd;
        return Result(fd >= 0);
      },
      [](FileId file, const char* data, std::size_t size, std::size_t* wrote) {
        ssize_t done;
        do done = ::write(Fd(file), data, size);
        while (done < 0 && errno == EINTR);
        *wrote = done > 0 ? static_cast<std::size_t>(done) : 0;
        return Result(done >= 0);
      },
      [](FileId file) { return Result(::fsync(Fd(file)) == 0); },
      [](FileId file) { return Result(::close(Fd(file)) == 0); },
      [](const NativePath& from, const NativePath& to) { return Result(::rename(from.c_str(), to.c_str()) == 0); },
  };
}

namespace file_system {

const SystemError kWroteNothing = ENOSPC;

SystemError OpenForReading(const NativePath& path, FileId* file) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) *file = fd;
  return Result(fd >= 0);
}

SystemError Read(FileId file, char* buffer, std::size_t size, std::size_t* got) {
  ssize_t done;
  do done = ::read(Fd(file), buffer, size);
  while (done < 0 && errno == EINTR);
  *got = done > 0 ? static_cast<std::size_t>(done) : 0;
  return Result(done >= 0);
}

SystemError Rewind(FileId file) { return Result(::lseek(Fd(file), 0, SEEK_SET) == 0); }
SystemError Truncate(FileId file, std::uint64_t size) {
  return Result(::ftruncate(Fd(file), static_cast<off_t>(size)) == 0);
}
void Remove(const NativePath& path) { ::unlink(path.c_str()); }

Facts Inspect(const NativePath& path) {
  Facts facts;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return facts;
  facts.exists = true;
  facts.mode = st.st_mode & 07777;
  if (S_ISDIR(st.st_mode)) {
    facts.refusal = std::strerror(EISDIR);
  } else if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    // Root may write anything; the file's own bits say whether the user meant it to change.
    facts.refusal = "the file is read-only";
  }
  return facts;
}

NativePath ResolveLinks(const NativePath& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> target(::realpath(path.c_str(), nullptr), &std::free);
  if (target) return target.get();
  // A dangling link: its target is to be created, beside the link when relative.
  std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
  const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
  if (length <= 0) return path;
  link.resize(static_cast<std::size_t>(length));
  return link[0] == '/' ? link : FolderOf(path) + link;
}

// Made readable by the user alone: it holds the user's settings. A failure shows when the
// file itself cannot then be made.
void CreateMissingFolders(const NativePath& folder) {
  struct stat st {};
  if (folder.empty() || ::stat(folder.c_str(), &st) == 0) return;
  const std::size_t end = folder.find_last_not_of('/');
  if (end == NativePath::npos) return;
  const NativePath trimmed = folder.substr(0, end + 1);
  CreateMissingFolders(FolderOf(trimmed));
  ::mkdir(trimmed.c_str(), 0700);
}

void ForEachFile(const NativePath& folder, const std::function<void(const NativePath& name, long long age)>& visit) {
  struct CloseDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  const std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
  if (!dir) return;
  const NativePath prefix = folder.back() == '/' ? folder : folder + '/';
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir.get())) {
    struct stat st {};
    if (::lstat((prefix + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      visit(entry->d_name, static_cast<long long>(now - st.st_mtime));
  }
}

unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }

void Pause(unsigned milliseconds) {
  timespec span{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&span, &span) != 0 && errno == EINTR) {
  }
}

std::string ErrorText(SystemError error) { return std::strerror(static_cast<int>(error)); }
bool IsMissing(SystemError error) { return error == ENOENT; }
bool IsNameTaken(SystemError error) { return error == EEXIST; }
bool IsRefused(SystemError error) { return error == EACCES || error == EPERM; }
bool IsHeldByAnother(SystemError) { return false; }

}  // namespace file_system

std::string PathToUtf8(const NativePath& path) { return path; }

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
