#pragma once
// The system calls that reading and saving the settings file are made of, one set per
// platform (file_system_posix.cpp, file_system_win32.cpp); file_io.cpp does both once over
// them. Each call returns the system's error code (errno, or GetLastError()), 0 on success.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/native_path.hpp"

using SystemError = unsigned long;
using FileId = std::intptr_t;  // a descriptor, or a HANDLE

// Gathered so that tests can make any one of them fail, or stop the process there, and
// check that the old file survives whole.
struct FileSystemCalls {
  // An existing file; one opened for writing is emptied first.
  SystemError (*open)(const NativePath& path, bool forWriting, FileId* file);
  // A new file with the POSIX permission bits `mode`, and the folders it needs (Linux keeps it in
  // the user's configuration folder, which may not be there yet); fails, as IsNameTaken() says,
  // when the name exists.
  SystemError (*create)(const NativePath& path, unsigned mode, FileId* file);
  SystemError (*read)(FileId file, char* buffer, std::size_t size, std::size_t* got);
  SystemError (*write)(FileId file, const char* data, std::size_t size, std::size_t* wrote);
  SystemError (*flush)(FileId file);  // onto the disk
  SystemError (*close)(FileId file);
  SystemError (*rename)(const NativePath& from, const NativePath& to);  // over `to`, in one step
};

FileSystemCalls& FileSystem();  // the calls in use: the system's own unless a test put others in
FileSystemCalls SystemFileSystem();

// What else differs between the systems; none of it is made to fail on purpose.
namespace file_system {

struct Facts {
  // Where the bytes really go: a symbolic link's final target, so that the link survives the rename.
  NativePath target;
  bool exists = false;
  unsigned mode = 0644;  // permission bits, which the new file keeps (POSIX)
  std::string refusal;   // why it must not be replaced (a folder, a read-only file); empty when it may
};
Facts Inspect(const NativePath& path);

// Each plain file in `folder`, with how many seconds ago it was last written.
void ForEachFile(const NativePath& folder, const std::function<void(const NativePath& name, long long age)>& visit);
void Remove(const NativePath& path);
unsigned long ProcessId();

std::string ErrorText(SystemError error);  // as the system words it, in UTF-8
extern const SystemError kWroteNothing;    // a write that wrote nothing: the disk is full
bool IsMissing(SystemError error);
bool IsNameTaken(SystemError error);
bool IsRefused(SystemError error);  // no permission, as in a folder that takes no new files
// Another program holds the file for a moment (a virus scanner, an editor saving); Windows only.
bool IsHeldByAnother(SystemError error);

}  // namespace file_system
