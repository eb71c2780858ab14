// Reading and replacing files on Windows, through the wide API so that any path works.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "common/decimal_text.hpp"
#include "common/wide_text.hpp"
#include "settings/file_io.hpp"
#include "settings/file_system.hpp"
#include "settings/settings_file.hpp"

FileSystemCalls SystemFileSystem() {
  return {::CreateFileW, ::WriteFile, ::FlushFileBuffers, ::CloseHandle, ::MoveFileExW};
}

FileSystemCalls& FileSystem() {
  static FileSystemCalls calls = SystemFileSystem();
  return calls;
}

namespace {

[[noreturn]] void Fail(const NativePath& file, DWORD code) { throw FileError(file, WindowsErrorText(code)); }

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  bool Close() {
    if (!valid()) return true;
    const bool ok = FileSystem().closeHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }
  void Reset(HANDLE h) {
    Close();
    h_ = h;
  }

 private:
  HANDLE h_;
};

// Where the bytes really go: a symbolic link's final target, so the link itself survives the rename.
std::wstring ResolveLinks(const std::wstring& file) {
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return file;
  Handle h(CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return file;
  std::wstring target(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(h.get(), target.data(), static_cast<DWORD>(target.size()), 0);
  if (length >= target.size()) {
    target.resize(length + 1);
    length = GetFinalPathNameByHandleW(h.get(), target.data(), static_cast<DWORD>(target.size()), 0);
  }
  if (length == 0 || length >= target.size()) return file;
  target.resize(length);
  return target;
}

// A name of our own beside the file; the process id and a counter keep two
// instances saving at once apart.
std::wstring TemporaryNameFor(const std::wstring& file) {
  static std::atomic<unsigned> counter{0};
  std::wstring temp = file + L".";
  AppendDecimal(temp, GetCurrentProcessId(), 1);
  temp += L"-";
  AppendDecimal(temp, counter++, 1);
  return temp + L".tmp";
}

}  // namespace

std::string PathToUtf8(const NativePath& path) { return Utf8(path); }

bool HeldByAnother(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION;
}

// Another program may hold the file for a moment (a virus scanner, an editor saving):
// the step is tried again for about a second before it counts as failed.
template <class Step>
bool WithRetry(Step step, DWORD& code) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (step()) return true;
    code = GetLastError();
    if (!HeldByAnother(code)) return false;
    Sleep(50);
  }
  return false;
}

std::optional<std::string> ReadWholeFile(const NativePath& file) {
  Handle h(INVALID_HANDLE_VALUE);
  DWORD code = ERROR_SUCCESS;
  const bool opened = WithRetry(
      [&] {
        h.Reset(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return h.valid();
      },
      code);
  if (!opened) {
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::nullopt;
    Fail(file, code);
  }
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  do {
    if (!ReadFile(h.get(), buffer, sizeof buffer, &got, nullptr)) Fail(file, GetLastError());
    bytes.append(buffer, got);
  } while (got > 0);
  return bytes;
}

namespace {

// Writes all of `bytes`; false, with the last error set, when it cannot.
bool WriteAll(HANDLE h, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD wrote = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    if (!FileSystem().writeFile(h, bytes.data() + done, chunk, &wrote, nullptr)) return false;
    if (wrote == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    done += wrote;
  }
  return true;
}

// The folder refuses a new file but the file itself may be written: its bytes are
// rewritten where they are, then flushed. Not atomic, so on a failure the old
// bytes are put back as far as the system lets us.
void RewriteInPlace(const NativePath& file, std::string_view bytes, DWORD refusal) {
  const std::optional<std::string> old = ReadWholeFile(file);
  if (!old) Fail(file, refusal);
  Handle h(
      FileSystem().createFile(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) Fail(file, refusal);
  const auto written = [&](std::string_view what) {
    return SetFilePointer(h.get(), 0, nullptr, FILE_BEGIN) == 0 && WriteAll(h.get(), what) && SetEndOfFile(h.get()) &&
           FileSystem().flushFileBuffers(h.get());
  };
  if (written(bytes)) {
    if (h.Close()) return;
    Fail(file, GetLastError());
  }
  const DWORD code = GetLastError();
  written(*old);
  Fail(file, code);
}

}  // namespace

void ReplaceFileContents(const NativePath& requested, std::string_view bytes) {
  const std::wstring file = ResolveLinks(requested);
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) Fail(file, ERROR_ACCESS_DENIED);
    if (attributes & FILE_ATTRIBUTE_READONLY) Fail(file, ERROR_FILE_READ_ONLY);
  }

  FileSystemCalls& sys = FileSystem();
  const std::wstring temp = TemporaryNameFor(file);
  Handle h(sys.createFile(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) {
    const DWORD code = GetLastError();
    if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES) return RewriteInPlace(file, bytes, code);
    Fail(file, code);
  }
  auto discard = [&](DWORD code) {
    h.Close();
    DeleteFileW(temp.c_str());
    Fail(file, code);
  };
  if (!WriteAll(h.get(), bytes)) discard(GetLastError());
  if (!sys.flushFileBuffers(h.get())) discard(GetLastError());
  if (!h.Close()) discard(GetLastError());

  // The same-folder rename stays atomic (ReplaceFileW is not, under Wine, and can
  // fail after the old file is gone).
  DWORD code = ERROR_SUCCESS;
  if (WithRetry(
          [&] {
            return sys.moveFileEx(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
          },
          code))
    return;
  DeleteFileW(temp.c_str());
  Fail(file, code);
}

void RemoveStaleTemporaries(const NativePath& file) {
  const NativePath folder = FolderOf(file);
  const NativePath name = file.substr(NameStart(file));
  const NativePath prefix = (IsPathSeparator(folder.back()) || folder.back() == L':') ? folder : folder + L"\\";
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((prefix + name + L".*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  constexpr unsigned long long kMinute = 60ull * 10000000ull;  // in 100 ns steps
  do {
    if (!IsOurTemporary(found.cFileName, name) || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (ticks(now) - ticks(found.ftLastWriteTime) > kMinute) DeleteFileW((prefix + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

NativePath SettingsFileFor(const NativePath& executable) { return SettingsPathFor(executable); }
