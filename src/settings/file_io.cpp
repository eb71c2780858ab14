// Reading a file whole and replacing it in one step, once for every system, over the
// calls of file_system.hpp.
#include "settings/file_io.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

#include "common/decimal_text.hpp"
#include "settings/file_system.hpp"

FileError::FileError(NativePath file, std::string reason)
    : Failure(PathToUtf8(file) + ": " + reason), file_(std::move(file)), reason_(std::move(reason)) {}

FileSystemCalls& FileSystem() {
  static FileSystemCalls calls = SystemFileSystem();
  return calls;
}

namespace {

[[noreturn]] void Fail(const NativePath& file, SystemError error) {
  throw FileError(file, file_system::ErrorText(error));
}

// An open file, closed when it goes out of scope. Close() says whether the close itself
// worked: a write can still fail there (a network share, a full disk).
struct OpenFile {
  FileId id = -1;
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { Close(); }
  SystemError Close() { return id == -1 ? 0 : FileSystem().close(std::exchange(id, -1)); }
};

// Another program may hold the file for a moment: a step it refuses is tried again for
// about a second (20 times, 50 ms apart) before it counts as failed. Short enough not to
// hold up a close noticeably; long enough for a virus scanner's look at a new file.
template <class Step>
SystemError WithRetry(Step step) {
  SystemError error = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    error = step();
    if (!file_system::IsHeldByAnother(error)) return error;
    file_system::Pause(50);
  }
  return error;
}

SystemError WriteAll(FileId file, std::string_view bytes) {
  while (!bytes.empty()) {
    // Windows takes at most 4 GiB a call; the chunk keeps it well within.
    const std::size_t chunk = std::min<std::size_t>(bytes.size(), std::size_t{1} << 20);
    std::size_t wrote = 0;
    if (const SystemError error = FileSystem().write(file, bytes.data(), chunk, &wrote)) return error;
    if (wrote == 0) return file_system::kWroteNothing;
    bytes.remove_prefix(wrote);
  }
  return 0;
}

// "<name>.<process>-<count>.tmp", beside the file: the process and the count keep apart two
// instances saving at once, and two saves of one instance.
NativePath TemporaryName(const NativePath& file, unsigned long process, unsigned count) {
  NativePath name = file + NativeChar('.');
  AppendDecimal(name, process, 1);
  name += NativeChar('-');
  AppendDecimal(name, count, 1);
  static constexpr NativeChar kTmp[] = {'.', 't', 'm', 'p', 0};
  return name + kTmp;
}

// The folder refuses a new file but the file itself may be written: its bytes are
// rewritten where they are, then flushed. This is not one step: should the rewrite fail,
// the old bytes are put back as far as the system lets us.
void RewriteInPlace(const NativePath& file, std::string_view bytes, SystemError refusal) {
  const std::optional<std::string> old = ReadWholeFile(file);
  OpenFile out;
  if (!old || FileSystem().openExisting(file, &out.id)) Fail(file, refusal);
  const auto rewrite = [&](std::string_view what) -> SystemError {
    if (const SystemError error = file_system::Rewind(out.id)) return error;
    if (const SystemError error = WriteAll(out.id, what)) return error;
    if (const SystemError error = file_system::Truncate(out.id, what.size())) return error;
    return FileSystem().flush(out.id);
  };
  SystemError error = rewrite(bytes);
  if (!error) error = out.Close();
  if (!error) return;
  if (out.id != -1) rewrite(*old);
  Fail(file, error);
}

}  // namespace

std::optional<std::string> ReadWholeFile(const NativePath& file) {
  OpenFile in;
  if (const SystemError error = WithRetry([&] { return file_system::OpenForReading(file, &in.id); })) {
    if (file_system::IsMissing(error)) return std::nullopt;
    Fail(file, error);
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    std::size_t got = 0;
    if (const SystemError error = file_system::Read(in.id, buffer, sizeof buffer, &got)) Fail(file, error);
    if (got == 0) return bytes;
    bytes.append(buffer, got);
  }
}

void ReplaceFileContents(const NativePath& requested, std::string_view bytes) {
  const NativePath file = file_system::ResolveLinks(requested);
  const file_system::Facts facts = file_system::Inspect(file);
  if (!facts.refusal.empty()) throw FileError(file, facts.refusal);
  file_system::CreateMissingFolders(FolderOf(file));

  // A name still taken by a save that was stopped part-way (the process was killed, and a
  // later one got the same id) is passed over for the next.
  static std::atomic<unsigned> count{0};
  FileSystemCalls& sys = FileSystem();
  OpenFile out;
  NativePath temp;
  SystemError error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = TemporaryName(file, file_system::ProcessId(), count++);
    error = sys.createNew(temp, facts.mode, &out.id);
    if (!file_system::IsNameTaken(error)) break;
  }
  if (error) {
    if (file_system::IsRefused(error) && facts.exists) return RewriteInPlace(file, bytes, error);
    Fail(file, error);
  }
  error = WriteAll(out.id, bytes);
  if (!error) error = sys.flush(out.id);
  const SystemError closing = out.Close();
  if (!error) error = closing;
  if (!error) error = WithRetry([&] { return sys.rename(temp, file); });
  if (error) {
    file_system::Remove(temp);
    Fail(file, error);
  }
}

// A temporary file left by a save that never finished (the process was killed between
// creating and renaming it) is "<name>.<process>-<count>.tmp".
bool IsOurTemporary(const NativePath& candidate, const NativePath& name) {
  const auto digits = [&](std::size_t at) {
    std::size_t end = at;
    while (end < candidate.size() && candidate[end] >= NativeChar('0') && candidate[end] <= NativeChar('9')) ++end;
    return end > at ? end : NativePath::npos;
  };
  static constexpr NativeChar kTmp[] = {'.', 't', 'm', 'p', 0};
  if (!candidate.starts_with(name) || candidate.size() <= name.size() || candidate[name.size()] != NativeChar('.'))
    return false;
  const std::size_t dash = digits(name.size() + 1);
  if (dash == NativePath::npos || candidate[dash] != NativeChar('-')) return false;
  const std::size_t end = digits(dash + 1);
  return end != NativePath::npos && candidate.compare(end, NativePath::npos, kTmp) == 0;
}

void RemoveStaleTemporaries(const NativePath& file) {
  const std::size_t start = NameStart(file);
  const NativePath name = file.substr(start);
  file_system::ForEachFile(FolderOf(file), [&](const NativePath& entry, long long age) {
    // A minute: far longer than any save takes, so another instance's save under way is left alone.
    if (age > 60 && IsOurTemporary(entry, name)) file_system::Remove(file.substr(0, start) + entry);
  });
}
