#include "settings/file_io.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

FileError::FileError(fs::path file, std::string reason)
    : std::runtime_error(PathToUtf8(file) + ": " + reason), file_(std::move(file)), reason_(std::move(reason)) {}

std::string PathToUtf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

namespace {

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
fs::path TemporaryNameFor(const fs::path& file, unsigned long processId) {
  static std::atomic<unsigned> counter{0};
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%lu-%u.tmp", processId, counter++);
  fs::path temp = file;
  temp += suffix;
  return temp;
}

#ifdef _WIN32

std::string Utf8FromWide(const wchar_t* text, int length) {
  if (length <= 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

std::string DescribeError(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length ? Utf8FromWide(buffer, static_cast<int>(length)) : std::string();
  LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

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

 private:
  HANDLE h_;
};

[[noreturn]] void Fail(const fs::path& file, DWORD code) { throw FileError(file, DescribeError(code)); }

#else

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
    const bool ok = ::close(fd_) == 0;
    fd_ = -1;
    return ok;
  }

 private:
  int fd_;
};

#endif

}  // namespace

#ifdef _WIN32

std::optional<std::string> ReadWholeFile(const fs::path& file) {
  Handle h(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) {
    const DWORD code = GetLastError();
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
  const fs::path file = ResolveLinks(requested);
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) Fail(file, ERROR_ACCESS_DENIED);
    if (attributes & FILE_ATTRIBUTE_READONLY) Fail(file, ERROR_FILE_READ_ONLY);
  }

  const fs::path temp = TemporaryNameFor(file, GetCurrentProcessId());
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
    if (!WriteFile(h.get(), bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) discard(GetLastError());
    done += wrote;
  }
  if (!FlushFileBuffers(h.get())) discard(GetLastError());
  if (!h.Close()) discard(GetLastError());

  // Another program may hold the file for a moment (a virus scanner, an editor saving): retry briefly.
  DWORD code = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
    code = GetLastError();
    if (code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED && code != ERROR_LOCK_VIOLATION) break;
    Sleep(50);
  }
  DeleteFileW(temp.c_str());
  Fail(file, code);
}

#else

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

  const fs::path temp = TemporaryNameFor(file, static_cast<unsigned long>(::getpid()));
  Descriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid()) Fail(file, errno);
  auto discard = [&](int code) {
    fd.Close();
    ::unlink(temp.c_str());
    Fail(file, code);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) discard(wrote < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(wrote);
  }
  if (::fchmod(fd.get(), mode) != 0) discard(errno);
  if (::fsync(fd.get()) != 0) discard(errno);
  if (!fd.Close()) discard(errno);
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    Fail(file, code);
  }
}

#endif
