// Reading a file whole and replacing it in one step, once for every system, over the
// calls of file_system.hpp.
#include "settings/file_io.hpp"

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

#include "common/decimal_text.hpp"
#include "common/pause.hpp"
#include "settings/file_system.hpp"

FileError::FileError(NativePath file, std::string reason)
    : Failure(PathToUtf8(file) + ": " + reason), file_(std::move(file)), reason_(std::move(reason)) {}

FileSystemCalls& FileSystem() {
  static FileSystemCalls calls = SystemFileSystem();
  return calls;
}

namespace {

constexpr NativeChar kTmp[] = {'.', 't', 'm', 'p', 0};

[[noreturn]] void Fail(const NativePath& file, SystemError error) {
  throw FileError(file, file_system::ErrorText(error));
}

// Close() says whether the close itself worked: a write can still fail there (a network
// share, a full disk).
struct OpenFile {
  FileId id = -1;
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { Close(); }
  SystemError Close() { return id == -1 ? 0 : FileSystem().close(std::exchange(id, -1)); }
};

// Another program may hold the file for a moment: a step it refuses is tried again for
// about a second before it counts as failed. Short enough not to hold up a close noticeably;
// long enough for a virus scanner's look at a new file.
constexpr int kTries = 20;
constexpr unsigned kBetweenTriesMs = 50;

template <class Step>
SystemError WithRetry(Step step) {
  SystemError error = step();
  for (int attempt = 1; attempt < kTries && file_system::IsHeldByAnother(error); ++attempt) {
    PauseThread(kBetweenTriesMs);
    error = step();
  }
  return error;
}

// Writes all of `bytes`, flushes them to disk and closes the file: the first failure.
SystemError WriteFlushAndClose(OpenFile& out, std::string_view bytes) {
  SystemError error = 0;
  while (!error && !bytes.empty()) {
    // Windows takes at most 4 GiB a call; the chunk keeps it well within.
    const std::size_t chunk = std::min<std::size_t>(bytes.size(), std::size_t{1} << 20);
    std::size_t wrote = 0;
    error = FileSystem().write(out.id, bytes.data(), chunk, &wrote);
    if (!error && wrote == 0) error = file_system::kWroteNothing;
    bytes.remove_prefix(wrote);
  }
  if (!error) error = FileSystem().flush(out.id);
  const SystemError closing = out.Close();
  return error ? error : closing;
}

// "<name>.<process>-<count>.tmp", beside the file: the process and the count keep apart two
// instances saving at once, and two saves of one instance.
NativePath TemporaryName(const NativePath& file, unsigned count) {
  NativePath name = file + NativeChar('.');
  AppendDecimal(name, file_system::ProcessId(), 1);
  name += NativeChar('-');
  AppendDecimal(name, count, 1);
  return name + kTmp;
}

bool IsOurTemporary(const NativePath& entry, const NativePath& name) {
  const auto digits = [](const NativePath& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](NativeChar c) { return c >= '0' && c <= '9'; });
  };
  // "<name>.<process>-<count>.tmp"
  const NativePath prefix = name + NativeChar('.');
  const std::size_t suffix = std::char_traits<NativeChar>::length(kTmp);
  if (entry.size() < prefix.size() + suffix || !entry.starts_with(prefix) || !entry.ends_with(kTmp)) return false;
  const NativePath middle = entry.substr(prefix.size(), entry.size() - prefix.size() - suffix);
  const std::size_t dash = middle.find(NativeChar('-'));
  return dash != NativePath::npos && digits(middle.substr(0, dash)) && digits(middle.substr(dash + 1));
}

void RemoveStaleTemporaries(const NativePath& file) {
  const std::size_t start = NameStart(file);
  const NativePath name = file.substr(start);
  file_system::ForEachFile(FolderOf(file), [&](const NativePath& entry, long long age) {
    // A minute: far longer than any save takes, so another instance's save under way is left alone.
    if (age > 60 && IsOurTemporary(entry, name)) file_system::Remove(file.substr(0, start) + entry);
  });
}

// The folder refuses a new file but the file itself may be written: it is rewritten where it
// is. Not one step: should the rewrite fail, the old bytes are put back as far as the system
// lets us.
void RewriteInPlace(const NativePath& file, std::string_view bytes, SystemError refusal) {
  const std::optional<std::string> old = ReadWholeFile(file);
  OpenFile out;
  if (!old || FileSystem().open(file, true, &out.id)) Fail(file, refusal);
  if (const SystemError error = WriteFlushAndClose(out, bytes)) {
    if (!FileSystem().open(file, true, &out.id)) WriteFlushAndClose(out, *old);
    Fail(file, error);
  }
}

}  // namespace

std::optional<std::string> ReadWholeFile(const NativePath& file) {
  OpenFile in;
  if (const SystemError error = WithRetry([&] { return FileSystem().open(file, false, &in.id); })) {
    if (file_system::IsMissing(error)) return std::nullopt;
    Fail(file, error);
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    std::size_t got = 0;
    if (const SystemError error = FileSystem().read(in.id, buffer, sizeof buffer, &got)) Fail(file, error);
    if (got == 0) return bytes;
    bytes.append(buffer, got);
  }
}

void ReplaceFileContents(const NativePath& requested, std::string_view bytes) {
  const file_system::Facts facts = file_system::Inspect(requested);
  const NativePath& file = facts.target;
  if (!facts.refusal.empty()) throw FileError(file, facts.refusal);

  // A name still taken by a save that was stopped part-way (the process was killed, and a
  // later one got the same id) is passed over for the next.
  static std::atomic<unsigned> count{0};
  OpenFile out;
  NativePath temp;
  SystemError error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = TemporaryName(file, count++);
    error = FileSystem().create(temp, facts.mode, &out.id);
    if (!file_system::IsNameTaken(error)) break;
  }
  if (error) {
    if (!file_system::IsRefused(error) || !facts.exists) Fail(file, error);
    RewriteInPlace(file, bytes, error);
  } else {
    error = WriteFlushAndClose(out, bytes);
    if (!error) error = WithRetry([&] { return FileSystem().rename(temp, file); });
    if (error) {
      file_system::Remove(temp);
      Fail(file, error);
    }
  }
  RemoveStaleTemporaries(file);
}
