/*
 * Checks where settings are kept and how they are read and rewritten. Most tests put bytes into a
 * TempDir, call ReadSettings, perhaps change a field, call WriteSettings, then compare the whole
 * file through ReadBytes, so line endings, section order and other programs' entries count as well
 * as the values. Failure tests expect a FileError and an untouched folder. A part built only off
 * Windows feeds plain values to ChooseSettingsFile to see which place it picks.
 */
#include "settings/settings_file.hpp"

#include <gtest/gtest.h>

#include "settings/file_io.hpp"
#include "temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

// Whole content expected when defaults are written with nothing else to keep: CRLF endings and a
// blank line after each section, the last one included. A changed default or key order must be
// changed here too.
constexpr std::string_view kWrittenFromNothing =
    "[Visual]\r\nPosX=400\r\nPosY=300\r\nWidth=112\r\n\r\n[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n";

// A field added to Settings must be added here as well, or these tests pass while it is wrong.
bool SameValues(const Settings& a, const Settings& b) {
  return a.PosX == b.PosX && a.PosY == b.PosY && a.Width == b.Width && a.NoBeep == b.NoBeep && a.NoClose == b.NoClose;
}

TEST(SettingsPath, FollowsTheExecutablesName) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:/Tools/Tiverlank.exe", "C:/Tools/Tiverlank.ini"},
      {"C:/Tools/Uptime.EXE", "C:/Tools/Uptime.ini"},
      {"C:/v1.2/tiverlank", "C:/v1.2/tiverlank.ini"},  // a dot in a folder is no extension
      {"/usr/bin/tiverlank", "/usr/bin/tiverlank.ini"},
      {"/opt/x/.tiverlank", "/opt/x/.tiverlank.ini"},            // nor a leading dot
      {"/opt/x/tiverlank.tar.exe", "/opt/x/tiverlank.tar.ini"},  // only the last extension goes
      {"Tiverlank.exe", "Tiverlank.ini"},
  };
  for (const auto& [executable, settings] : cases)
    EXPECT_EQ(SettingsPathFor(fs::path(executable).native()), fs::path(settings).native()) << executable;
#ifdef _WIN32
  EXPECT_EQ(SettingsPathFor(L"C:\\v1.2\\tiverlank"), L"C:\\v1.2\\tiverlank.ini");
  EXPECT_EQ(SettingsPathFor(L"C:Tiverlank.exe"), L"C:Tiverlank.ini");
#endif
}

TEST(SettingsFile, MissingFileGivesDefaultsAndIsWrittenInFull) {
  TempDir dir;
  const fs::path file = dir / "Tiverlank.ini";
  EXPECT_TRUE(SameValues(ReadSettings(file), Settings{}));
  WriteSettings(file, ReadSettings(file));
  EXPECT_EQ(ReadBytes(file), kWrittenFromNothing);
  EXPECT_EQ(FilesIn(dir.path()), 1u) << "no temporary file may be left behind";
}

TEST(SettingsFile, DefaultsFillOnlyWhatTheFileLacks) {
  // The start width a desktop works out stands in for a missing width; one the user left, however
  // narrow, stays theirs.
  const Settings defaults{7, 8, 250, true, true};
  // The defaults differ from Settings{} in every field (7 against 400, 250 against 112, true
  // against false), so falling back to the wrong set shows up.
  const std::pair<const char*, Settings> cases[] = {
      {"", defaults},
      {"[Visual]\r\nPosX=1\r\nPosY=2\r\n", Settings{1, 2, 250, true, true}},
      {"[Visual]\r\nWidth=40\r\n", Settings{7, 8, 40, true, true}},
      {"[Visual]\r\nWidth=wide\r\n", defaults},  // no number: as if missing
      {"[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n", Settings{7, 8, 250, false, false}},
  };
  for (const auto& [text, expected] : cases) {
    TempDir dir;
    const fs::path file = dir / "Tiverlank.ini";
    // An empty text writes no file, so the first case tests a missing file rather than an empty
    // one.
    if (*text) WriteBytes(file, text);
    EXPECT_TRUE(SameValues(ReadSettings(file, defaults), expected)) << '"' << text << '"';
  }
}

TEST(SettingsFile, ReadsTheFirstMatchOfEachKeyByTheFileRules) {
  const Settings s = ReadSettings(fs::path(TIVERLANK_FIXTURES) / "mixed.ini");
  EXPECT_EQ(s.PosX, 10);   // [visual] posx, not the later [Visual]
  EXPECT_EQ(s.PosY, 32);   // 0x20
  EXPECT_EQ(s.Width, 32);  // $20
  EXPECT_FALSE(s.NoBeep);  // "true" is not a number
  EXPECT_TRUE(s.NoClose);  // 2
}

TEST(SettingsFile, RewriteKeepsOtherProgramsBytesAndDropsOnlyCommentsAndStrayLines) {
  TempDir dir;
  const fs::path file = dir / "Tiverlank.ini";
  fs::copy_file(fs::path(TIVERLANK_FIXTURES) / "mixed.ini", file);
  Settings s = ReadSettings(file);
  s.PosX = -5;
  WriteSettings(file, s);
  // Values are rewritten in plain form: 0x20 and $20 both become 32, and NoClose=2 becomes 1. The
  // section found first keeps its own spelling, [visual], and the later [Visual] keeps its 999.
  // Bytes that are not valid UTF-8 must come back as they were.
  EXPECT_EQ(ReadBytes(file),
            "[OtherTool]\r\n"
            "\x83\x5e\x83\x43\x83\x67\x83\x8b=\x83\x65\x83\x58\x83\x67\r\n"
            "Path=C:\\Program Files\\x \xff\xfe\r\n"
            "\r\n"
            "[visual]\r\nPosX=-5\r\nPosY=32\r\nWidth=32\r\n\r\n"
            "[Customize]\r\nNoBeep=0\r\nNoClose=1\r\n\r\n"
            "[Visual]\r\nPosX=999\r\n\r\n");
}

TEST(SettingsFile, EditsMadeWhileOpenSurviveTheClose) {
  TempDir dir;
  const fs::path file = dir / "Tiverlank.ini";
  const Settings atStart = ReadSettings(file);
  WriteBytes(file, "[Notes]\nadded=while running\n");
  // atStart was read before [Notes] existed, so the section survives only if WriteSettings looks
  // at the file again instead of replacing it.
  WriteSettings(file, atStart);
  EXPECT_EQ(ReadBytes(file), "[Notes]\r\nadded=while running\r\n\r\n" + std::string(kWrittenFromNothing));
}

TEST(SettingsFile, NegativeAndExtremePositionsRoundTrip) {
  TempDir dir;
  const fs::path file = dir / "Tiverlank.ini";
  // The lowest int is spelled as a subtraction because 2147483648 alone does not fit a 32-bit int.
  // Width -1 must come back too, without being clamped.
  const Settings s{-2147483647 - 1, 2147483647, -1, true, false};
  WriteSettings(file, s);
  EXPECT_TRUE(SameValues(ReadSettings(file), s));
}

TEST(SettingsFile, WorksInAFolderWithAJapaneseName) {
  TempDir dir(u8"ティバーランク-設定");
  const fs::path file = dir / u8"稼働時間.ini";
  WriteSettings(file, Settings{1, 2, 3, true, true});
  EXPECT_TRUE(SameValues(ReadSettings(file), Settings{1, 2, 3, true, true}));
}

TEST(SettingsFile, AFolderInThePlaceOfTheFileIsAnErrorThatNamesIt) {
  TempDir dir;
  const fs::path file = dir / "Tiverlank.ini";
  fs::create_directory(file);
  fs::create_directory(file / "inside");
  try {
    ReadSettings(file);
    FAIL() << "reading a folder must fail";
  } catch (const FileError& e) {
    EXPECT_EQ(e.file(), file);
    EXPECT_FALSE(e.reason().empty());
    EXPECT_NE(std::string(e.what()).find("Tiverlank.ini"), std::string::npos);
  }
  EXPECT_THROW(WriteSettings(file, Settings{}), FileError);
  EXPECT_TRUE(fs::is_directory(file / "inside")) << "the folder must be left as it was";
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST(SettingsFile, AReadOnlyFileIsReportedAndLeftAsItWas) {
  TempDir dir;
  const fs::path file = dir / "Tiverlank.ini";
  WriteBytes(file, "[Visual]\nPosX=1\n");
  // On POSIX, renaming a new file over a read-only one needs only a writable folder, so the
  // refusal expected below has to come from the file's own permissions.
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_THROW(WriteSettings(file, Settings{}), FileError);
  EXPECT_EQ(ReadBytes(file), "[Visual]\nPosX=1\n");
  EXPECT_EQ(FilesIn(dir.path()), 1u);
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

#ifndef _WIN32
TEST(SettingsFile, ASymbolicLinkStaysALinkAndItsTargetIsUpdated) {
  TempDir dir;
  const fs::path target = dir / "real.ini";
  const fs::path link = dir / "Tiverlank.ini";
  WriteBytes(target, "[Visual]\nPosX=1\n");
  fs::create_symlink(target, link);
  WriteSettings(link, Settings{});
  // symlink_status looks at the link itself, where status would follow it. A writer that renamed a
  // new file over the link would leave a regular file here.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(ReadBytes(target), kWrittenFromNothing);
}

TEST(SettingsFile, KeepsTheFilesPermissions) {
  TempDir dir;
  const fs::path file = dir / "Tiverlank.ini";
  WriteBytes(file, "");
  // Mode 0640 is unlike the usual 0644 or 0600 of a newly made file, so permissions lost in a
  // rewrite show up.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  WriteSettings(file, Settings{});
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}
#endif

}  // namespace

#ifndef _WIN32
namespace {

struct PlaceCase {
  const char* name;
  SettingsPlaces places;
  const char* expected;
  const char* beside = "/opt/x/tiverlank.ini";
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in PlaceCase's namespace;
// failures then show the name instead of raw bytes.
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class SettingsPlace : public testing::TestWithParam<PlaceCase> {};

// The rows fix the order of choice. A file already beside the program wins, even in
// /usr/local/bin. Otherwise a writable folder is used, unless it is a system one such as /usr/bin
// or /bin. Then comes an absolute $XDG_CONFIG_HOME, then $HOME/.config; the relative "rel" is
// skipped. With neither, the path beside the program is returned after all. /usrx shows that
// folders are matched by whole name, not by prefix.
TEST_P(SettingsPlace, BesideACarriedCopyInTheUsersFolderForAnInstalledOne) {
  EXPECT_EQ(ChooseSettingsFile(GetParam().beside, GetParam().places), GetParam().expected);
}

// {besideExists, folderWritable, $XDG_CONFIG_HOME, $HOME}
INSTANTIATE_TEST_SUITE_P(
    Places, SettingsPlace,
    testing::Values(
        PlaceCase{"writable_folder", {false, true, "/c", "/h"}, "/opt/x/tiverlank.ini"},
        PlaceCase{"file_already_beside", {true, false, "/c", "/h"}, "/opt/x/tiverlank.ini"},
        PlaceCase{"installed_with_xdg", {false, false, "/c/", "/h"}, "/c/tiverlank/tiverlank.ini"},
        PlaceCase{"installed_home_only", {false, false, "", "/home/u"}, "/home/u/.config/tiverlank/tiverlank.ini"},
        PlaceCase{
            "relative_xdg_is_ignored", {false, false, "rel", "/home/u"}, "/home/u/.config/tiverlank/tiverlank.ini"},
        PlaceCase{"nowhere_else", {false, false, "", ""}, "/opt/x/tiverlank.ini"},
        PlaceCase{"installed_by_a_package_and_run_by_root",
                  {false, true, "", "/root"}, "/root/.config/tiverlank/tiverlank.ini", "/usr/bin/tiverlank.ini"},
        PlaceCase{"in_the_systems_own_bin", {false, true, "/c", "/h"}, "/c/tiverlank/tiverlank.ini", "/bin/tiverlank.ini"},
        PlaceCase{"a_file_left_beside_an_installed_one_is_used",
                  {true, false, "/c", "/h"}, "/usr/local/bin/tiverlank.ini", "/usr/local/bin/tiverlank.ini"},
        PlaceCase{"a_folder_named_like_usr_is_not_it", {false, true, "/c", "/h"}, "/usrx/tiverlank.ini",
                  "/usrx/tiverlank.ini"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsPlace, ASaveMakesTheMissingConfigurationFolderForTheUserAlone) {
  TempDir dir;
  const fs::path file = dir / "config" / "tiverlank" / "tiverlank.ini";
  WriteSettings(file.native(), Settings{});
  EXPECT_EQ(ReadBytes(file), kWrittenFromNothing);
  // The mask drops bits such as set-group-ID, which a new folder can inherit from its parent.
  EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
#endif
