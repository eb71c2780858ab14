#pragma once
// The file-system calls that reading and saving the settings file are made of, one set
// per platform (file_system_posix.cpp, file_system_win32.cpp); reading and saving are
// written once over them (file_io.cpp). Each call returns the system's error code
// (errno, or GetLastError()), 0 when it succeeded.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/native_path.hpp"

using SystemError = unsigned long;
using FileId = std::intptr_t;  // a descriptor, or a HANDLE

// The calls of a save, gathered so that tests can make any one of them fail or stop the
// process there, and check that the old file survives whole.
struct FileSystemCalls {
  // A new file for writing, with POSIX permission bits `mode`; fails with an error that
  // IsNameTaken() recognises when the name exists.
  SystemError (*createNew)(const NativePath& path, unsigned mode, FileId* file);
  // An existing file, for rewriting where it is, from its start.
  SystemError (*openExisting)(const NativePath& path, FileId* file);
  SystemError (*write)(FileId file, const char* data, std::size_t size, std::size_t* wrote);
  SystemError (*flush)(FileId file);  // onto the disk
  SystemError (*close)(FileId file);
  SystemError (*rename)(const NativePath& from, const NativePath& to);  // over `to`, in one step
};

// The calls in use; the system's own unless a test has put others in.
FileSystemCalls& FileSystem();
FileSystemCalls SystemFileSystem();

// What else differs between the systems; none of it is made to fail on purpose.
namespace file_system {

SystemError OpenForReading(const NativePath& path, FileId* file);
SystemError Read(FileId file, char* buffer, std::size_t size, std::size_t* got);
SystemError Rewind(FileId file);
SystemError Truncate(FileId file, std::uint64_t size);
void Remove(const NativePath& path);

struct Facts {
  bool exists = false;
  unsigned mode = 0644;  // permission bits, which the new file keeps (POSIX)
  std::string refusal;   // why it must not be replaced (a folder, a read-only file); empty when it may
};
Facts Inspect(const NativePath& path);

// A symbolic link's final target, where the bytes really go: the link itself survives the rename.
NativePath ResolveLinks(const NativePath& path);
// The user's configuration folder may not be there yet (Linux); Windows keeps the file
// beside the program, whose folder exists.
void CreateMissingFolders(const NativePath& folder);
// Each plain file in `folder`, with how many seconds ago it was last written.
void ForEachFile(const NativePath& folder, const std::function<void(const NativePath& name, long long age)>& visit);

unsigned long ProcessId();
void Pause(unsigned milliseconds);
extern const SystemError kWroteNothing;  // what a write that wrote nothing counts as: a full disk

std::string ErrorText(SystemError error);  // as the system words it, in UTF-8
bool IsMissing(SystemError error);
bool IsNameTaken(SystemError error);
bool IsRefused(SystemError error);  // no permission, as in a folder that takes no new files
// Another program holds the file for a moment (a virus scanner, an editor saving); Windows only.
bool IsHeldByAnother(SystemError error);

}  // namespace file_system
