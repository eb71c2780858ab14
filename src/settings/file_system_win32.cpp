// The file-system calls on Windows, through the wide API so that any path works.
#include <windows.h>

#include "common/wide_text.hpp"
#include "settings/file_system.hpp"
#include "settings/settings_file.hpp"

namespace {

// GetLastError holds the latest failure of this thread, so it must be asked before any other
// system call.
SystemError Result(BOOL ok) { return ok ? 0 : GetLastError(); }
HANDLE AsHandle(FileId file) { return reinterpret_cast<HANDLE>(file); }

// CreateFileW reports failure as INVALID_HANDLE_VALUE, not as null; `*file` is then left alone.
SystemError Open(const NativePath& path, DWORD access, DWORD share, DWORD disposition, FileId* file) {
  const HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  *file = reinterpret_cast<FileId>(h);
  return 0;
}

// A path that is missing, is no reparse point, or whose target cannot be opened comes back
// unchanged.
NativePath ResolveLinks(const NativePath& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
  // Access 0 asks for no right to the contents, so a file in use elsewhere can still be opened.
  // The backup flag is needed to open a folder. As FILE_FLAG_OPEN_REPARSE_POINT is not given, the
  // open goes through the link to its target.
  const HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return path;
  std::wstring target(32768, L'\0');  // the longest path Windows has
  const DWORD length = GetFinalPathNameByHandleW(h, target.data(), static_cast<DWORD>(target.size()), 0);
  CloseHandle(h);
  // On success the length leaves out the terminating null; when the buffer is too small it is the
  // size needed. So a value at or above the buffer's size means that no path was stored.
  if (length == 0 || length >= target.size()) return path;
  target.resize(length);
  return target;
}

// Serves ReadFile and WriteFile, which differ here only in the buffer's type. The count is a
// 32-bit DWORD, so `size` must fit in one. A read at the end of the file succeeds with a count of
// 0.
template <class Call, class Bytes>
SystemError Transfer(Call call, FileId file, Bytes bytes, std::size_t size, std::size_t* done) {
  DWORD count = 0;
  const BOOL ok = call(AsHandle(file), bytes, static_cast<DWORD>(size), &count, nullptr);
  *done = count;
  return Result(ok);
}

}  // namespace

FileSystemCalls SystemFileSystem() {
  return {
      [](const NativePath& path, bool forWriting, FileId* file) {
        constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        // A writer shares with nobody until it closes the file. A reader lets others read, write,
        // rename or delete it meanwhile. TRUNCATE_EXISTING empties the file and fails when there
        // is none.
        return forWriting ? Open(path, GENERIC_WRITE, 0, TRUNCATE_EXISTING, file)
                          : Open(path, GENERIC_READ, kShareAll, OPEN_EXISTING, file);
      },
      [](const NativePath& path, unsigned, FileId* file) { return Open(path, GENERIC_WRITE, 0, CREATE_NEW, file); },
      [](FileId file, char* buffer, std::size_t size, std::size_t* got) {
        return Transfer(ReadFile, file, buffer, size, got);
      },
      [](FileId file, const char* data, std::size_t size, std::size_t* wrote) {
        return Transfer(WriteFile, file, data, size, wrote);
      },
      [](FileId file) { return Result(FlushFileBuffers(AsHandle(file))); },
      [](FileId file) { return Result(CloseHandle(AsHandle(file))); },
      // A rename within one folder is one step (ReplaceFileW is not, under Wine, and can fail
      // after the old file is gone).
      [](const NativePath& from, const NativePath& to) {
        // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a
        // copy. The write-through flag makes the call wait until the move is on the disk.
        return Result(MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
      },
  };
}

namespace file_system {

// `mode` keeps its default, as the create call above ignores it.
Facts Inspect(const NativePath& path) {
  Facts facts;
  facts.target = ResolveLinks(path);
  const DWORD attributes = GetFileAttributesW(facts.target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return facts;
  facts.exists = true;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) facts.refusal = ErrorText(ERROR_ACCESS_DENIED);
  // Tested apart from the folder case, so a read-only folder gets this text.
  if (attributes & FILE_ATTRIBUTE_READONLY) facts.refusal = ErrorText(ERROR_FILE_READ_ONLY);
  return facts;
}

// `folder` must not be empty, as its last character is examined. "C:\app" is searched as
// "C:\app\*", but "C:" as "C:*": a backslash there would turn the drive's current folder into its
// root.
void ForEachFile(const NativePath& folder, const std::function<void(const NativePath& name, long long age)>& visit) {
  const NativePath prefix = (IsPathSeparator(folder.back()) || folder.back() == L':') ? folder : folder + L"\\";
  WIN32_FIND_DATAW found;
  // This call already delivers the first entry, which is why the loop below tests at its end.
  const HANDLE search = FindFirstFileW((prefix + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const auto seconds = [](const FILETIME& t) {
    // A FILETIME counts steps of 100 nanoseconds, 10,000,000 to the second, in two 32-bit halves
    // that are joined here before dividing.
    return static_cast<long long>(ULARGE_INTEGER{{t.dwLowDateTime, t.dwHighDateTime}}.QuadPart / 10000000);
  };
  do {
    // This also leaves out the "." and ".." entries.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      visit(found.cFileName, seconds(now) - seconds(found.ftLastWriteTime));
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

void Remove(const NativePath& path) { DeleteFileW(path.c_str()); }
unsigned long ProcessId() { return GetCurrentProcessId(); }

std::string ErrorText(SystemError error) { return WindowsErrorText(error); }
const SystemError kWroteNothing = ERROR_WRITE_FAULT;
// The second code means that a folder on the way to the file is missing.
bool IsMissing(SystemError error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }
bool IsNameTaken(SystemError error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }
bool IsRefused(SystemError error) { return error == ERROR_ACCESS_DENIED; }
// Access denied also counts as IsRefused, because Windows reports it too when a rename would
// replace a file that is open elsewhere. The code alone cannot tell the two cases apart.
bool IsHeldByAnother(SystemError error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

}  // namespace file_system

std::string PathToUtf8(const NativePath& path) { return Utf8(path); }

NativePath SettingsFileFor(const NativePath& executable) { return SettingsPathFor(executable); }
