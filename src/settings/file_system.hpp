#pragma once
// The few file-system calls the settings writer makes, gathered so that tests can
// make any one of them fail (a short write, a full disk, a failed flush, a folder
// that refuses new files) and check that the old file survives whole.
#ifdef _WIN32
#include <windows.h>

struct FileSystemCalls {
  HANDLE(WINAPI* createFile)
  (LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
   HANDLE templateFile);
  BOOL(WINAPI* writeFile)(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped);
  BOOL(WINAPI* flushFileBuffers)(HANDLE file);
  BOOL(WINAPI* closeHandle)(HANDLE handle);
  BOOL(WINAPI* moveFileEx)(LPCWSTR from, LPCWSTR to, DWORD flags);
};
#else
#include <sys/types.h>

struct FileSystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void* data, size_t size);
  int (*fchmod)(int fd, mode_t mode);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
};
#endif

// The calls in use; the system's own unless a test has put others in.
FileSystemCalls& FileSystem();
FileSystemCalls SystemFileSystem();
