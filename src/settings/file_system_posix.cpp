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

// Reads errno, so it has to come straight after the call it judges, before anything else can
// change it.
SystemError Result(bool ok) { return ok ? 0 : static_cast<SystemError>(errno); }
int Fd(FileId file) { return static_cast<int>(file); }

// On failure `*file` keeps its old value, so callers go by the returned code and not by the
// descriptor.
SystemError Opened(int fd, FileId* file) {
  if (fd >= 0) *file = fd;
  return Result(fd >= 0);
}

// A read or write, again when a signal cut it short.
template <class Call>
SystemError Transfer(Call call, std::size_t* done) {
  // EINTR means that the signal came before any byte moved, so repeating loses and doubles
  // nothing. A short count is passed on as success: the caller has to go on with the rest. `*done`
  // is 0 on failure and at the end of a file.
  ssize_t result;
  do result = call();
  while (result < 0 && errno == EINTR);
  *done = result > 0 ? static_cast<std::size_t>(result) : 0;
  return Result(result >= 0);
}

// A path that is no link, or does not exist, comes back unchanged. Otherwise realpath follows the
// whole chain of links, and readlink, which follows one step only, serves when realpath fails.
NativePath ResolveLinks(const NativePath& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  // Given a null buffer, realpath allocates the result with malloc, hence the free.
  std::unique_ptr<char, decltype(&std::free)> target(::realpath(path.c_str(), nullptr), &std::free);
  if (target) return target.get();
  // A dangling link: its target is to be created, beside the link when relative.
  std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
  // readlink adds no terminating null and returns the length, so the string is cut to that.
  const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
  if (length <= 0) return path;
  link.resize(static_cast<std::size_t>(length));
  // For a link /home/u/a.ini to conf/b.ini this gives /home/u/conf/b.ini. No slash is added here,
  // so the folder must bring its own.
  return link[0] == '/' ? link : FolderOf(path) + link;
}

// Made readable by the user alone: they hold the user's settings. A failure shows when the
// file itself cannot then be made.
void CreateMissingFolders(const NativePath& folder) {
  // For "/" or an empty path find_last_not_of gives npos, and npos + 1 is 0, so the result is
  // empty and the recursion ends.
  const NativePath trimmed = folder.substr(0, folder.find_last_not_of('/') + 1);
  // Only ENOENT, a missing parent, is worth going on for; a folder that is already there (EEXIST)
  // ends it too.
  if (trimmed.empty() || ::mkdir(trimmed.c_str(), 0700) == 0 || errno != ENOENT) return;
  // Parents first: if ~/.config is missing, the first mkdir of ~/.config/tiverlank fails, this
  // call makes ~/.config, and the second mkdir succeeds.
  CreateMissingFolders(FolderOf(trimmed));
  ::mkdir(trimmed.c_str(), 0700);
}

}  // namespace

// The functions are matched to the members of FileSystemCalls by position alone. Flush and close
// have the same type, so swapping those two would still compile.
FileSystemCalls SystemFileSystem() {
  return {
      [](const NativePath& path, bool forWriting, FileId* file) {
        // O_TRUNC drops the old contents at the open itself, before any write. Without O_CREAT a
        // missing file is an error, not a new file.
        return Opened(::open(path.c_str(), (forWriting ? O_WRONLY | O_TRUNC : O_RDONLY) | O_CLOEXEC), file);
      },
      [](const NativePath& path, unsigned mode, FileId* file) {
        // O_EXCL turns an existing name into EEXIST, the code IsNameTaken looks for.
        constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
        // Starts closed to other users, so that none can open the file before fchmod below sets
        // its final bits.
        int fd = ::open(path.c_str(), kFlags, 0600);
        if (fd < 0 && errno == ENOENT) {
          CreateMissingFolders(FolderOf(path));
          fd = ::open(path.c_str(), kFlags, 0600);
        }
        // Exactly the old file's bits, whatever the umask would make of them.
        if (fd >= 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
          // Taken before close and unlink, which may overwrite errno.
          const SystemError error = Result(false);
          ::close(fd);
          ::unlink(path.c_str());
          return error;
        }
        // If no open succeeded, fchmod was skipped and errno still belongs to the last open.
        return Opened(fd, file);
      },
      [](FileId file, char* buffer, std::size_t size, std::size_t* got) {
        return Transfer([&] { return ::read(Fd(file), buffer, size); }, got);
      },
      [](FileId file, const char* data, std::size_t size, std::size_t* wrote) {
        return Transfer([&] { return ::write(Fd(file), data, size); }, wrote);
      },
      [](FileId file) { return Result(::fsync(Fd(file)) == 0); },
      [](FileId file) { return Result(::close(Fd(file)) == 0); },
      [](const NativePath& from, const NativePath& to) { return Result(::rename(from.c_str(), to.c_str()) == 0); },
  };
}

namespace file_system {

// For a missing file only `target` is filled in, and `mode` stays at its default for the file to
// be made.
Facts Inspect(const NativePath& path) {
  Facts facts;
  facts.target = ResolveLinks(path);
  struct stat st {};
  if (::stat(facts.target.c_str(), &st) != 0) return facts;
  facts.exists = true;
  // Drops the file type and keeps the permission bits: 0100640 becomes 0640.
  facts.mode = st.st_mode & 07777;
  if (S_ISDIR(st.st_mode)) {
    facts.refusal = std::strerror(EISDIR);
  } else if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    // Root may write anything; the file's own bits say whether the user meant it to change.
    facts.refusal = "the file is read-only";
  }
  return facts;
}

void ForEachFile(const NativePath& folder, const std::function<void(const NativePath& name, long long age)>& visit) {
  // Closes the folder on every way out, also when `visit` throws.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return;
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir.get())) {
    struct stat st {};
    // Looks the name up relative to the open folder, so the current directory plays no part. Links
    // are not followed and so do not count as plain files; a file that vanished since it was
    // listed is skipped.
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      visit(entry->d_name, static_cast<long long>(now - st.st_mtime));
  }
}

void Remove(const NativePath& path) { ::unlink(path.c_str()); }
unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }


std::string ErrorText(SystemError error) { return std::strerror(static_cast<int>(error)); }
const SystemError kWroteNothing = ENOSPC;
bool IsMissing(SystemError error) { return error == ENOENT; }
bool IsNameTaken(SystemError error) { return error == EEXIST; }
bool IsRefused(SystemError error) { return error == EACCES || error == EPERM; }
bool IsHeldByAnother(SystemError) { return false; }

}  // namespace file_system

std::string PathToUtf8(const NativePath& path) { return path; }

// Only gathers the facts; ChooseSettingsFile decides on them without touching the disk.
NativePath SettingsFileFor(const NativePath& executable) {
  const NativePath beside = SettingsPathFor(executable);
  SettingsPlaces places;
  places.besideExists = ::access(beside.c_str(), F_OK) == 0;
  places.folderWritable = ::access(FolderOf(beside).c_str(), W_OK) == 0;
  // getenv returns null for an unset variable, which must not be assigned to a string.
  // ChooseSettingsFile treats unset and empty alike.
  if (const char* configHome = std::getenv("XDG_CONFIG_HOME")) places.configHome = configHome;
  if (const char* home = std::getenv("HOME")) places.home = home;
  return ChooseSettingsFile(beside, places);
}
