#pragma once
// The few file-system calls the settings writer makes, gathered so that tests can
// make any one of them fail (a short write, a full disk, a failed flush) and
// check that the old file survives whole.
#ifndef _WIN32
#include <sys/types.h>

struct FileSystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void* data, size_t size);
  int (*fchmod)(int fd, mode_t mode);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
};

// The calls in use; the system's own unless a test has put others in.
FileSystemCalls& FileSystem();
FileSystemCalls SystemFileSystem();
#endif
