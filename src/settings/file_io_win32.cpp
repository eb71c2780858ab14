// Reading and replacing files on Windows, through the wide API so that any path works.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "common/wide_text.hpp"
#include "settings/file_io.hpp"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const fs::path& file, DWORD code) { throw FileError(file, WindowsErrorText(code)); }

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
    const bool ok = CloseHandle(h_) != 0;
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
  return file + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++) + L".tmp";
}

}  // namespace

std::string PathToUtf8(const fs::path& path) { return Utf8(path.native()); }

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

std::optional<std::string> ReadWholeFile(const fs::path& file) {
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

void ReplaceFileContents(const fs::path& requested, std::string_view bytes) {
  const std::wstring file = ResolveLinks(requested.native());
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) Fail(file, ERROR_ACCESS_DENIED);
    if (attributes & FILE_ATTRIBUTE_READONLY) Fail(file, ERROR_FILE_READ_ONLY);
  }

  const std::wstring temp = TemporaryNameFor(file);
  Handle h(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) Fail(file, GetLastError());
  auto discard = [&](DWORD code) {
    h.Close();
    DeleteFileW(temp.c_str());
    Fail(file, code);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD wrote = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    if (!WriteFile(h.get(), bytes.data() + done, chunk, &wrote, nullptr)) discard(GetLastError());
    if (wrote == 0) discard(ERROR_WRITE_FAULT);
    done += wrote;
  }
  if (!FlushFileBuffers(h.get())) discard(GetLastError());
  if (!h.Close()) discard(GetLastError());

  // The same-folder rename stays atomic (ReplaceFileW is not, under Wine, and can
  // fail after the old file is gone).
  DWORD code = ERROR_SUCCESS;
  if (WithRetry(
          [&] {
            return MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
          },
          code))
    return;
  DeleteFileW(temp.c_str());
  Fail(file, code);
}
