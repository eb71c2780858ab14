// Faults while saving, and hostile settings files: whatever happens, the file is
// afterwards the complete old version or the complete new one.
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "settings/file_io.hpp"
#include "settings/mem_ini_file.hpp"
#include "settings/settings_file.hpp"
#include "temp_dir.hpp"

#include "settings/file_system.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// The value of `keep` is not valid UTF-8, since 0x83 cannot begin a character. It comes back
// intact only if the file is handled as plain bytes.
constexpr std::string_view kOld = "[Visual]\r\nPosX=1\r\n[Other]\r\nkeep=\x83\x65\r\n";
// What saving `kNewSettings` over `kOld` gives: `PosX` is replaced where it stood, the missing
// keys follow it, the other section stays in place, and `[Customize]` is added at the end. Each
// section is followed by an empty line.
constexpr std::string_view kNew =
    "[Visual]\r\nPosX=5\r\nPosY=6\r\nWidth=7\r\n\r\n[Other]\r\nkeep=\x83\x65\r\n\r\n"
    "[Customize]\r\nNoBeep=1\r\nNoClose=1\r\n\r\n";
const Settings kNewSettings{5, 6, 7, true, true};

// The system's own codes for the faults put in.
#ifdef _WIN32
constexpr SystemError kAccessDenied = ERROR_ACCESS_DENIED, kDiskFull = ERROR_DISK_FULL, kIoError = ERROR_WRITE_FAULT,
                      kNotSameDevice = ERROR_NOT_SAME_DEVICE;
#else
constexpr SystemError kAccessDenied = EACCES, kDiskFull = ENOSPC, kIoError = EIO, kNotSameDevice = EXDEV;
#endif

// The system's calls, for the faults that let some of a call happen.
const FileSystemCalls kSystem = SystemFileSystem();

// What the fault injectors count and keep. Their calls are plain function pointers, which hold
// nothing; every test starts with this afresh, so none depends on another having run before it.
struct Injected {
  int writes = 0;
  int flushes = 0;
  std::vector<NativePath> leftovers;
};
// At namespace scope because a lambda that captures nothing, as a plain function pointer requires,
// can still reach it.
Injected injected;

// Puts the system's calls back whatever a test did to them.
class FaultySaves : public testing::Test {
 protected:
  void SetUp() override { injected = {}; }
  // `FileSystem()` gives access to one table shared by the whole process, so a fault left in it
  // would carry over into later tests.
  void TearDown() override { FileSystem() = SystemFileSystem(); }
  TempDir dir_;
  // Built from `dir_`, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  const fs::path file_ = dir_ / "Tiverlank.ini";
};

struct FaultCase {
  const char* name;
  // Changes the entries the case is about and leaves the others as the system's own.
  void (*inject)(FileSystemCalls&);
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class SaveFault : public FaultySaves, public testing::WithParamInterface<FaultCase> {};

// One file left in the folder means that the temporary was removed again after the failure,
// whichever step failed.
TEST_P(SaveFault, LeavesTheCompleteOldFileAndNoTemporary) {
  WriteBytes(file_, kOld);
  GetParam().inject(FileSystem());
  try {
    WriteSettings(file_, kNewSettings);
    // `FAIL` records the failure and returns from the test; it does not throw, so the handler
    // below does not swallow it.
    FAIL() << "the save must report its failure";
  } catch (const FileError& e) {
    EXPECT_EQ(e.file(), file_.native());
    EXPECT_FALSE(e.reason().empty());
  }
  EXPECT_EQ(ReadBytes(file_), kOld);
  EXPECT_EQ(FilesIn(dir_.path()), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, SaveFault,
    testing::Values(FaultCase{"nothing_can_be_opened_for_writing",
                              [](FileSystemCalls& c) {
                                c.create = [](const NativePath&, unsigned, FileId*) { return kAccessDenied; };
                                // Refusing `create` alone would not be enough: a save that cannot
                                // make a temporary rewrites the file in place, as the
                                // `LockedFolder` tests show. Opening for reading still goes to the
                                // system.
                                c.open = [](const NativePath& path, bool forWriting, FileId* file) {
                                  return forWriting ? kAccessDenied : kSystem.open(path, forWriting, file);
                                };
                              }},
                    FaultCase{"disk_full",
                              [](FileSystemCalls& c) {
                                c.write = [](FileId, const char*, std::size_t, std::size_t*) { return kDiskFull; };
                              }},
                    FaultCase{"short_write_then_nothing",
                              [](FileSystemCalls& c) {
                                c.write = [](FileId file, const char* data, std::size_t size, std::size_t* wrote) {
                                  // The first call writes half of the data; later ones report
                                  // success with nothing written. A save that just repeats until
                                  // all is written would never end, so no progress has to count as
                                  // a failure.
                                  if (injected.writes++ > 0) {
                                    *wrote = 0;
                                    return SystemError{0};
                                  }
                                  return kSystem.write(file, data, size / 2, wrote);
                                };
                              }},
                    FaultCase{"flush_fails", [](FileSystemCalls& c) { c.flush = [](FileId) { return kIoError; }; }},
                    FaultCase{"close_fails",
                              [](FileSystemCalls& c) {
                                c.close = [](FileId file) {
                                  // The file is really closed before the error is reported.
                                  // Otherwise the handle would leak, and Windows could refuse to
                                  // remove the temporary.
                                  kSystem.close(file);
                                  return kIoError;
                                };
                              }},
                    FaultCase{"rename_fails",
                              [](FileSystemCalls& c) {
                                c.rename = [](const NativePath&, const NativePath&) { return kNotSameDevice; };
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaultySaves, ShortWritesThatGoOnStillGiveTheWholeFile) {
  FileSystem().write = [](FileId file, const char* data, std::size_t size, std::size_t* wrote) {
    // At most three bytes go through in one call, so the save has to continue from where the
    // previous write stopped until everything is out.
    return kSystem.write(file, data, size > 3 ? 3 : size, wrote);
  };
  WriteSettings(file_, Settings{});
  EXPECT_EQ(ReadBytes(file_),
            "[Visual]\r\nPosX=400\r\nPosY=300\r\nWidth=112\r\n\r\n[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n");
}

// A save killed part-way leaves its temporary file behind. A later run that gets the same
// process id (Windows hands them out again quickly) must still be able to save.
TEST_F(FaultySaves, TemporaryNamesLeftByAKilledSaveArePassedOver) {
  WriteBytes(file_, kOld);
  FileSystem().create = [](const NativePath& path, unsigned mode, FileId* file) {
    // The first three names are each occupied just before the real call, which must then fail
    // because the file exists. The fourth name is free. The leftovers must keep their bytes, which
    // shows that none was opened and overwritten.
    if (injected.leftovers.size() < 3) {  // the name was taken just before: the killed save's file
      injected.leftovers.push_back(path);
      WriteBytes(path, "[Visual]\r\nPosX=99\r\n");
    }
    return kSystem.create(path, mode, file);
  };
  WriteSettings(file_, kNewSettings);
  EXPECT_EQ(ReadBytes(file_), kNew);
  ASSERT_EQ(injected.leftovers.size(), 3u);
  for (const NativePath& leftover : injected.leftovers) EXPECT_EQ(ReadBytes(leftover), "[Visual]\r\nPosX=99\r\n");
}

#ifndef _WIN32

// The process killed at each step of a save: what is left is the complete old file
// (or, once the rename has happened, the complete new one), never a mix.
struct KillCase {
  const char* name;
  void (*inject)(FileSystemCalls&);
  // True only where the kill comes after the rename, the step that swaps the new version in.
  bool newFileExpected;
};
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KilledSave : public FaultySaves, public testing::WithParamInterface<KillCase> {};

// The child saves and is ended by the injected call. Exit code 9 means the chosen step was
// reached, 1 that the system call before it failed, and 0 that the save ran past the step without
// being cut off.
TEST_P(KilledSave, LeavesAWholeFile) {
  WriteBytes(file_, kOld);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    GetParam().inject(FileSystem());
    try {
      WriteSettings(file_, kNewSettings);
    } catch (...) {
    }
    // `_exit` runs no destructors, so the child does not remove the temporary folder the parent is
    // about to look at, nor does it go on with the remaining tests.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 9) << "the save must have been cut off where the case says";
  EXPECT_EQ(ReadBytes(file_), GetParam().newFileExpected ? kNew : kOld);
  EXPECT_EQ(ReadSettings(file_).PosX, GetParam().newFileExpected ? 5 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, KilledSave,
    testing::Values(KillCase{"after_creating_the_temporary",
                             [](FileSystemCalls& c) {
                               c.write = [](FileId, const char*, std::size_t, std::size_t*) -> SystemError {
                                 _exit(9);
                               };
                             },
                             false},
                    KillCase{"halfway_through_writing",
                             [](FileSystemCalls& c) {
                               c.write = [](FileId file, const char* data, std::size_t size,
                                            std::size_t* wrote) -> SystemError {
                                 // Half of the text really reaches the temporary before the kill,
                                 // so that file is incomplete while the settings file is still the
                                 // old one.
                                 if (kSystem.write(file, data, size / 2, wrote) != 0) _exit(1);
                                 _exit(9);
                               };
                             },
                             false},
                    KillCase{"before_the_flush",
                             [](FileSystemCalls& c) { c.flush = [](FileId) -> SystemError { _exit(9); }; }, false},
                    KillCase{"before_closing",
                             [](FileSystemCalls& c) { c.close = [](FileId) -> SystemError { _exit(9); }; }, false},
                    KillCase{"before_the_rename",
                             [](FileSystemCalls& c) {
                               c.rename = [](const NativePath&, const NativePath&) -> SystemError { _exit(9); };
                             },
                             false},
                    KillCase{"right_after_the_rename",
                             [](FileSystemCalls& c) {
                               c.rename = [](const NativePath& from, const NativePath& to) -> SystemError {
                                 // The rename is carried out before the kill, so the new version
                                 // must be complete by then and nothing after the rename may be
                                 // needed for it.
                                 if (kSystem.rename(from, to) != 0) _exit(1);
                                 _exit(9);
                               };
                             },
                             true}),
    [](const auto& info) { return std::string(info.param.name); });

#endif

// A folder locked down by an administrator, with the settings file left writable:
// no temporary file can be made there, so the file is rewritten where it is.
void RefuseNewFiles(FileSystemCalls& c) {
  c.create = [](const NativePath&, unsigned, FileId*) { return kAccessDenied; };
}
void FailTheFirstFlush(FileSystemCalls& c) {
  c.flush = [](FileId file) {
    // Only the first flush fails, the one for the new text. The next one works, so the old bytes
    // can be put back.
    return ++injected.flushes == 1 ? kDiskFull : kSystem.flush(file);
  };
}

class LockedFolder : public FaultySaves {
 protected:
  void SetUp() override {
    // The base class has to go first, because it clears the counters the injected calls use.
    FaultySaves::SetUp();
    RefuseNewFiles(FileSystem());
  }
};

TEST_F(LockedFolder, AWritableFileIsRewrittenInPlace) {
  // The file starts with 336 bytes and the new text has 93, so without cutting the file short 243
  // old bytes would remain at its end. The line of semicolons is a comment, and the expected text
  // shows that it is not carried over.
  WriteBytes(file_, std::string(kOld) + std::string(300, ';'));  // longer than the new text: the rest must go
  WriteSettings(file_.native(), kNewSettings);
  EXPECT_EQ(ReadBytes(file_), kNew);
  EXPECT_EQ(FilesIn(dir_.path()), 1u);
}

TEST_F(LockedFolder, AFailedRewriteIsReportedAndTheOldBytesArePutBack) {
  WriteBytes(file_, kOld);
  FailTheFirstFlush(FileSystem());
  // Putting the old bytes back does not turn the failure into a success: the caller still gets the
  // exception.
  EXPECT_THROW(WriteSettings(file_.native(), kNewSettings), FileError);
  EXPECT_EQ(ReadBytes(file_), kOld);
}

TEST_F(LockedFolder, AReadOnlyFileIsLeftUntouched) {
  WriteBytes(file_, kOld);
  // Only the write permissions are taken away. With no temporary possible and the file closed to
  // writing, neither way of saving is left.
  fs::permissions(file_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_THROW(WriteSettings(file_.native(), kNewSettings), FileError);
  EXPECT_EQ(ReadBytes(file_), kOld);
}

TEST_F(LockedFolder, AMissingFileCannotBeMadeAndSaysSo) {
  try {
    WriteSettings(file_.native(), Settings{});
    FAIL() << "the save must report its failure";
  } catch (const FileError& e) {
    EXPECT_EQ(e.file(), file_.native());
  }
  // The failed attempt must not leave an empty settings file behind.
  EXPECT_EQ(FilesIn(dir_.path()), 0u);
}

TEST(StaleTemporaries, AreIgnoredByReadingAndRemovedByALaterSave) {
  TempDir dir;
  const fs::path file = dir / "Tiverlank.ini";
  WriteBytes(file, kOld);
  const fs::path stale = dir / "Tiverlank.ini.4242-0.tmp";
  const fs::path fresh = dir / "Tiverlank.ini.4243-0.tmp";  // a save still under way in another instance
  const fs::path foreign = dir / "Tiverlank.ini.backup.tmp";
  // All three hold a different `PosX`, so a read that took one of them for the settings would give
  // 99 instead of 1.
  for (const auto& p : {stale, fresh, foreign}) WriteBytes(p, "[Visual]\r\nPosX=99\r\n");
  // A temporary is removed only when it is both old and named with the two numbers. `fresh` fails
  // the first condition, as it was written just now; `foreign` is an hour old too but fails the
  // second.
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));
  fs::last_write_time(foreign, fs::file_time_type::clock::now() - std::chrono::hours(1));

  EXPECT_EQ(ReadSettings(file).PosX, 1);
  WriteSettings(file, Settings{});
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(foreign)) << "only our own temporaries are tidied";
}

TEST(ConcurrentSaves, EndAsOneCompleteVersion) {
  TempDir dir;
  const fs::path file = dir / "Tiverlank.ini";
  WriteBytes(file, kOld);
  std::vector<std::thread> savers;
  for (int who = 0; who < 4; ++who) {
    savers.emplace_back([&, who] {
      for (int i = 0; i < 25; ++i) {
        try {
          // Each saver writes its own number three times, so a file mixed from two saves would
          // show different numbers in `PosX`, `PosY` and `Width`.
          WriteSettings(file, Settings{who, who, who, false, false});
        } catch (const FileError&) {
          // Windows may refuse a rename while another is under way; the file stays whole.
        }
      }
    });
  }
  for (auto& t : savers) t.join();
  const Settings s = ReadSettings(file);
  EXPECT_TRUE(s.PosX >= 0 && s.PosX < 4);
  // The whole file is rebuilt from the one number read back. The other program's section must have
  // survived up to a hundred saves, each of which starts from what the one before left.
  const std::string expected = "[Visual]\r\nPosX=" + std::to_string(s.PosX) + "\r\nPosY=" + std::to_string(s.PosX) +
                               "\r\nWidth=" + std::to_string(s.PosX) + "\r\n\r\n[Other]\r\nkeep=\x83\x65\r\n\r\n" +
                               "[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n";
  EXPECT_EQ(ReadBytes(file), expected);
}

// ---- hostile files: each read, then rewritten ----

struct HostileCase {
  const char* name;
  // A `std::string`, so it can hold NUL bytes. Such a literal needs the `s` suffix, or the text
  // would end at its first NUL.
  std::string bytes;
  Settings expected;
  std::string keptSection;  // a section of another program that must come back as it was ("" for none)
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileFile : public testing::TestWithParam<HostileCase> {};

// The values are read, saved unchanged and read again, so a rewrite that altered their meaning
// would show in the second reading.
TEST_P(HostileFile, GivesTheRulesValuesAndKeepsOtherSections) {
  TempDir dir;
  const fs::path file = dir / "Tiverlank.ini";
  WriteBytes(file, GetParam().bytes);
  EXPECT_EQ(ReadSettings(file), GetParam().expected);
  WriteSettings(file, GetParam().expected);
  const std::string rewritten = ReadBytes(file);
  EXPECT_EQ(ReadSettings(file), GetParam().expected);
  if (!GetParam().keptSection.empty()) {
    EXPECT_NE(rewritten.find(GetParam().keptSection), std::string::npos);
  }
}

const Settings kDefaults{};

// Among the rules these pin down: the first of two equal keys wins; a space before "=" becomes
// part of the name, so `PosX = 5` is not found, while one after it is skipped; a tab before the
// number makes it invalid. `Width=2147483648` is one too large for an int and gives the default
// 112. A NUL after the number spoils the value too, so `PosX` stays 400.
INSTANTIATE_TEST_SUITE_P(
    Inputs, HostileFile,
    testing::Values(
        HostileCase{"empty", "", kDefaults, ""}, HostileCase{"only_line_ends", "\r\n\r\r\n\n\n\r", kDefaults, ""},
        HostileCase{"lone_bracket", "[\r\nPosX=5\r\n", kDefaults, ""},
        HostileCase{"empty_header", "[]\r\nPosX=5\r\n", kDefaults, "[]\r\nPosX=5\r\n"},
        HostileCase{"double_brackets", "[[Visual]]\r\nPosX=5\r\n", kDefaults, "[[Visual]]\r\nPosX=5\r\n"},
        HostileCase{"spaces_in_brackets", "[ Visual ]\r\nPosX=5\r\n", kDefaults, "[ Visual ]\r\nPosX=5\r\n"},
        HostileCase{"only_equals", "[Visual]\r\n=\r\n==\r\n", kDefaults, ""},
        HostileCase{"no_equals", "[Visual]\r\nPosX\r\nPosX 5\r\n", kDefaults, ""},
        HostileCase{"duplicate_keys", "[Visual]\r\nPosX=1\r\nPosX=2\r\n", Settings{1, 300, 112, false, false}, ""},
        HostileCase{"spaces_around_equals", "[Visual]\r\nPosX = 5\r\nPosY= 6\r\n", Settings{400, 6, 112, false, false},
                    ""},
        HostileCase{"tabs_and_signs", "[Visual]\r\nPosX=\t5\r\nPosY=+6\r\nWidth=-7\r\n",
                    Settings{400, 6, -7, false, false}, ""},
        HostileCase{"range_edges",
                    "[Visual]\r\nPosX=2147483647\r\nPosY=-2147483648\r\nWidth=2147483648\r\n[Customize]\r\n"
                    "NoBeep=0x7FFFFFFF\r\nNoClose=$80000000\r\n",
                    Settings{2147483647, -2147483647 - 1, 112, true, false}, ""},
        HostileCase{"nul_bytes", "[Visual]\r\nPosX=5\0\r\n[Ot\0her]\r\nk=\0v\r\n"s, kDefaults,
                    "[Ot\0her]\r\nk=\0v\r\n"s},
        HostileCase{"invalid_bytes", "[\xFF\xFE\x80]\r\n\xC0\xAF=\xED\xA0\x80\r\n[Visual]\r\nPosX=5\r\n",
                    Settings{5, 300, 112, false, false}, "[\xFF\xFE\x80]\r\n\xC0\xAF=\xED\xA0\x80\r\n"},
        HostileCase{"long_line", "[Other]\r\nk=" + std::string(1 << 20, 'x') + "\r\n[Visual]\r\nPosX=5\r\n",
                    Settings{5, 300, 112, false, false}, "k=" + std::string(1 << 20, 'x') + "\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LargeFile, FiftyMebibytesAreReadAndRewrittenWhole) {
  TempDir dir;
  const fs::path file = dir / "Tiverlank.ini";
  std::string bulk;
  // Each line has 66 bytes, so it takes 794376 of them to pass 50 MiB. They all have the same key,
  // and the comparison at the end requires every one to be kept.
  const std::string line = "key=" + std::string(60, 'v') + "\r\n";
  while (bulk.size() < (50u << 20)) bulk += line;
  WriteBytes(file, "[Visual]\r\nPosX=5\r\n[Bulk]\r\n" + bulk);
  EXPECT_EQ(ReadSettings(file).PosX, 5);
  WriteSettings(file, Settings{});
  // Compared inside `EXPECT_TRUE` so that a failure does not print two texts of 50 MiB.
  EXPECT_TRUE(ReadBytes(file) == "[Visual]\r\nPosX=400\r\nPosY=300\r\nWidth=112\r\n\r\n[Bulk]\r\n" + bulk +
                                     "\r\n[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n");
}

}  // namespace
