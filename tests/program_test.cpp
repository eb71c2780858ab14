/*
 * Runs the whole program on a simulated platform and checks what a user would notice: captions,
 * beeps, message boxes, the hide key, closing and the saved settings file. A test prepares the
 * machine first (tick, command line, settings file, actions due later through `sim::After`), since
 * `RunTiverlank` returns only when the run is over. Afterwards it reads the platform log, the
 * recorded window and boxes, and the file on disk. Time is simulated, so ticks can be compared
 * exactly. Where the window is kept open, something else has to end the run, such as a user close,
 * a session end or `sim::SetRunLimit`.
 */
#include <new>
#include <stdexcept>

#include "platform/backend.hpp"
#include "program_fixture.hpp"
#include "settings/file_io.hpp"

namespace {

constexpr platform::ShiftState kCtrl{.ctrl = true};
constexpr unsigned short kH = 72;
// Two days of 86400000 ms plus one hour of 3600000 ms, so the day text and the hour both show in
// the caption.
constexpr TickCount kTwoDaysOneHour = 176400000;
constexpr unsigned kErrorBoxStyle = platform::MbTopmost | platform::MbSetForeground | platform::MbIconError;

using DefaultRun = ProgramTest;

// With a start tick S the captions run from S + 10 to S + 5200 in steps of the timer, and the tick
// at S + 5210 is the first one past `CloseTick`, so it closes instead of writing.
TEST_F(DefaultRun, BeepsCountsForFiveSecondsFreezesThenClosesAndSaves) {
  sim::SetTick(kTwoDaysOneHour);
  RunTiverlank();

  const sim::WindowState& w = sim::Window();
  EXPECT_TRUE(w.closed);
  EXPECT_EQ(LogLines("MessageBeep"), std::vector<std::string>{"MessageBeep 0"});
  ASSERT_FALSE(w.captions.empty());
  // The first caption belongs to the first timer tick, 10 ms after the start, which reads as one
  // hundredth of a second.
  EXPECT_EQ(w.captions.front(), std::make_pair(kTwoDaysOneHour + 10, std::string("2days + 1:00 00.01")));
  // 3 s in, as a user would see it.
  const auto at3s = std::find_if(w.captions.begin(), w.captions.end(),
                                 [](const auto& c) { return c.first == kTwoDaysOneHour + 3000; });
  ASSERT_NE(at3s, w.captions.end());
  EXPECT_EQ(at3s->second, "2days + 1:00 03.00");
  // The tick equal to CloseTick still counts; the next one closes.
  EXPECT_EQ(w.captions.back(), std::make_pair(kTwoDaysOneHour + 5200, std::string("2days + 1:00 05.20")));
  EXPECT_EQ(w.caption, "2days + 1:00 05.20") << "the last caption stays, frozen";

  // Closing tick: timer off, waiting messages handled, 1 s pause, then the close request.
  const std::size_t timerOff = LogIndex("Timer off");
  // `LogIndex` gives the log's size when nothing matches, so this has to stop the test before the
  // lines after it index the log from `timerOff`.
  ASSERT_LT(timerOff, sim::Log().size());
  EXPECT_EQ(sim::Log()[timerOff + 1], "ProcessMessages");
  EXPECT_EQ(sim::Log()[timerOff + 2], "Sleep 1000");
  EXPECT_EQ(sim::Log()[timerOff + 3], "Destroy") << "closed, with nothing between";
  EXPECT_EQ(LogIndex("SetCaption", timerOff), sim::Log().size()) << "no caption after the closing tick";
  // The closing tick comes 5210 ms after the start and the pause adds 1000 ms. No simulated time
  // passes between the pause and the close.
  EXPECT_EQ(sim::Tick(), kTwoDaysOneHour + 5210 + 1000) << "about 6.2 s in all";

  // No file existed before the run, so these are the default values, and saving writes all five
  // keys and not just changed ones.
  EXPECT_EQ(ReadBytes(SettingsFile()),
            "[Visual]\r\nPosX=400\r\nPosY=300\r\nWidth=112\r\n\r\n[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n");
}

TEST_F(DefaultRun, FormCreateRunsItsStepsInOrder) {
  // One value is negative and one hexadecimal: 0x40 must reach the window as `SetTop 64`. The
  // width differs from the default 112, so the file is plainly its source.
  WriteBytes(SettingsFile(), "[Visual]\r\nPosX=-20\r\nPosY=0x40\r\nWidth=200\r\n");
  RunTiverlank();
  // `LogIndex` accepts the words alone or followed by a space, so "Show" is not satisfied by the
  // earlier "ShowWindowAsync" line.
  const std::vector<std::size_t> order = {LogIndex("Initialize"),
                                          LogIndex("SetClientHeight 0"),
                                          LogIndex("SetMaxHeight 1"),
                                          LogIndex("SetLeft -20"),
                                          LogIndex("SetTop 64"),
                                          LogIndex("SetWidth 200"),
                                          LogIndex("ShowWindowAsync application 0"),
                                          LogIndex("MessageBeep 0"),
                                          LogIndex("Show"),
                                          LogIndex("Run")};
  // A missing step gets the log's size as its index, which breaks the sorting as long as a later
  // step is present.
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << testing::PrintToString(sim::Log());
  // This covers what the sorting cannot see: when the last steps are missing they share the log's
  // size and still count as sorted.
  EXPECT_LT(order.back(), sim::Log().size());
  EXPECT_FALSE(sim::ApplicationWindowVisible()) << "no taskbar button";
  EXPECT_TRUE(sim::Window().stayOnTop);
}

TEST_F(DefaultRun, CaptionIsWrittenOnlyWhenItChanges) {
  sim::SetTick(1000);
  // Due at once, before the timer's first 10 ms have passed, so both calls see tick 1000 and work
  // out the same text.
  sim::After(0, [] {
    sim::FireTimers();
    sim::FireTimers();  // same tick, same text
  });
  // Five milliseconds is shorter than the timer's interval, so no ordinary tick can add a caption
  // of its own.
  sim::SetRunLimit(5);
  RunTiverlank();
  EXPECT_EQ(LogLines("SetCaption"), std::vector<std::string>{"SetCaption 0:00 01.00"});
}

TEST_F(DefaultRun, UserCloseBeforeTheAutomaticCloseSavesTheCurrentPlace) {
  // The section and key are in lower case and must still be found. The expected file keeps the
  // header as it was, writes the key as `PosX`, leaves the other program's section in place and
  // adds `[Customize]` at the end.
  WriteBytes(SettingsFile(), "[visual]\r\nposx=10\r\n[Other]\r\nkey=kept\r\n");
  // At 2000 ms the automatic close, due after 5200 ms, is still ahead. The place saved must be the
  // one the window has at the close, not the one read at the start.
  sim::After(2000, [] {
    Form1->SetLeft(-300);  // dragged by the user
    Form1->SetTop(5);
    Form1->SetWidth(180);
    sim::UserClose();
  });
  RunTiverlank();
  EXPECT_TRUE(sim::Window().closed);
  EXPECT_EQ(sim::Tick(), 2000u);
  EXPECT_EQ(ReadBytes(SettingsFile()),
            "[visual]\r\nPosX=-300\r\nPosY=5\r\nWidth=180\r\n\r\n[Other]\r\nkey=kept\r\n\r\n"
            "[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n");
}

// Any number other than zero switches `NoBeep` on, and it is written back as 1, so the 2 in the
// file comes out normalised. Text that is no number counts as off and is written back as 0.
TEST_F(DefaultRun, NoBeepMakesTheStartSilentAndIsWrittenBackUnchanged) {
  WriteBytes(SettingsFile(), "[Customize]\r\nNoBeep=2\r\nNoClose=true\r\n");
  RunTiverlank();
  EXPECT_TRUE(LogLines("MessageBeep").empty());
  EXPECT_TRUE(sim::Window().closed) << "NoClose=true is not a number, so it is off";
  EXPECT_NE(ReadBytes(SettingsFile()).find("[Customize]\r\nNoBeep=1\r\nNoClose=0\r\n"), std::string::npos);
}

// ---- keeping the window open ----

using KeepingOpen = ProgramTest;

// Twenty seconds is far past the usual 5.2, so only the switch can have kept the window. The last
// caption is from the tick at 19990 ms, because the close at 20000 ms is handled before the tick
// due then.
TEST_F(KeepingOpen, SwitchKeepsTheWindowUntilTheUserClosesIt) {
  sim::SetCommandLine({"/NoClose"});
  sim::After(20000, [] { sim::UserClose(); });
  RunTiverlank();
  EXPECT_TRUE(sim::Window().closed);
  EXPECT_EQ(sim::Tick(), 20000u) << "closed by the user, not by itself";
  EXPECT_EQ(sim::Window().caption, "0:00 19.99") << "the close came before that millisecond's tick";
}

TEST_F(KeepingOpen, NoCloseInTheFileSkipsTheSwitchAndTheWrapWarning) {
  WriteBytes(SettingsFile(), "[Customize]\r\nNoClose=1\r\n");
  // The same start tick brings up the warning in the `Wrap` tests below. Here there is no
  // automatic close that could be missed, so no box may appear.
  sim::SetTick(4294961095u);
  sim::SetRunLimit(20000);
  RunTiverlank();
  EXPECT_FALSE(sim::Window().closed);
  EXPECT_TRUE(sim::Boxes().empty());
  EXPECT_FALSE(AutoClose);
}

// The switch is also taken with a dash and in lower case. The start tick lies 2296 ms before the
// counter's wrap, well inside the range that would otherwise warn.
TEST_F(KeepingOpen, SwitchAlsoSkipsTheWrapWarning) {
  sim::SetCommandLine({"-noclose"});
  sim::SetTick(4294965000u);
  sim::SetRunLimit(20000);
  RunTiverlank();
  EXPECT_FALSE(sim::Window().closed);
  EXPECT_TRUE(sim::Boxes().empty());
}

// ---- the counter's wrap ----

using Wrap = ProgramTest;

// The highest start tick that still closes by itself. Adding 5200 gives 4294966294, and the last
// caption is that very tick: 49 days take 4233600000 ms, and the remaining 61366294 ms are 17:02
// 46.29.
TEST_F(Wrap, JustBelowTheGuardThereIsNoWarningAndTheWindowClosesItself) {
  sim::SetTick(4294961094u);
  RunTiverlank();
  EXPECT_TRUE(sim::Boxes().empty());
  EXPECT_EQ(CloseTick, 4294966294u);
  EXPECT_TRUE(sim::Window().closed);
  EXPECT_EQ(sim::Window().caption, "49days + 17:02 46.29");
}

// One millisecond later than the test above, and 6200 below the largest 32-bit value 4294967295:
// the 5200 ms of counting plus the 1000 ms pause no longer fit clear of the wrap. The warning
// gives the time left in whole seconds, so 6.2 becomes 6.
TEST_F(Wrap, AtTheGuardTheWarningComesThenTheBeepAndNoAutomaticClose) {
  sim::SetTick(4294961095u);
  sim::SetRunLimit(20000);
  RunTiverlank();
  ASSERT_EQ(sim::Boxes().size(), 1u);
  const sim::Box& box = sim::Boxes()[0];
  EXPECT_EQ(box.caption, "Tiverlank  -  2026/12/15 13:05:09");
  EXPECT_EQ(box.text,
            "あと 6 秒で「約 47.9 日」を迎えます。\r\n"
            "自動終了を実行できませんので、手動で終了させて下さい。");
  EXPECT_EQ(box.style, platform::MbTopmost | platform::MbSetForeground | platform::MbIconInformation);
  EXPECT_EQ(box.owner, sim::ApplicationWindow());
  EXPECT_LT(LogIndex("MessageBox"), LogIndex("MessageBeep")) << "the beep follows the dismissed warning";
  EXPECT_FALSE(AutoClose);
  // `CloseTick` is set even though nothing will act on it; `AutoClose` is what decides whether the
  // window closes by itself.
  EXPECT_EQ(CloseTick, 4294966295u);
  EXPECT_FALSE(sim::Window().closed);
  // The counter wrapped while the window stayed open: the day count stays in front.
  EXPECT_EQ(sim::Window().caption.rfind("49days + 0:00 ", 0), 0u) << sim::Window().caption;
}

TEST_F(Wrap, TicksWhileTheWarningIsOpenDoNothing) {
  sim::SetTick(4294961095u);
  // The box stays open for 3000 ms, some 300 timer intervals, in which ticks could come. The first
  // caption must be later than that, and the run limit of 100 still leaves room for it.
  sim::SetBoxOpenFor(3000);
  sim::SetRunLimit(100);
  RunTiverlank();
  EXPECT_FALSE(sim::Window().closed);
  ASSERT_FALSE(sim::Window().captions.empty());
  EXPECT_GE(sim::Window().captions.front().first, 4294961095u + 3000) << "no caption while the box was open";
}

// At exactly midnight the date and time text leaves out the time. Only 296 ms remain before the
// counter passes 4294967295, which rounds down to 0 seconds.
TEST_F(Wrap, WarningCaptionAtMidnightShowsTheDateAlone) {
  sim::SetNow({2027, 1, 2, 0, 0, 0});
  sim::SetTick(4294967000u);
  sim::SetRunLimit(10);
  RunTiverlank();
  ASSERT_EQ(sim::Boxes().size(), 1u);
  EXPECT_EQ(sim::Boxes()[0].caption, "Tiverlank  -  2027/01/02");
  EXPECT_EQ(sim::Boxes()[0].text.rfind("あと 0 秒", 0), 0u);
}

// The hide starts at 4294962094 and lasts 8000 ms, so the next tick reads 2798 after the wrap.
// That is below `CloseTick`, as are the ticks for the rest of the run, so the closing condition is
// never met although `AutoClose` is still on.
TEST_F(Wrap, AStallPastZeroLeavesTheWindowOpen) {
  sim::SetTick(4294961094u);  // CloseTick 4294966294
  sim::SetRunLimit(20000);
  sim::After(1000, [] { sim::KeyUp(kH, kCtrl); });  // hides for 8 s: the counter passes zero meanwhile
  RunTiverlank();
  EXPECT_FALSE(sim::Window().closed);
  EXPECT_TRUE(AutoClose);
  EXPECT_EQ(sim::Window().caption.rfind("49days + 0:00 ", 0), 0u) << sim::Window().caption;
}

// ---- failing ticks ----

struct FailureCase {
  const char* name;
  // The failure is armed 500 ms after this tick, so it is the start plus 500 that decides which
  // text is expected.
  TickCount startTick;
  // Called by the simulated platform in place of a caption write; it throws whatever the case is
  // about.
  std::function<void()> fail;
  const char* text;
};
// GoogleTest finds this overload when it prints a parameter. Without it a failing case would be
// shown as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailingTick : public ProgramTest, public testing::WithParamInterface<FailureCase> {};

// The automatic close is switched off, so the closing seen here can come only from the failure.
// The log order matters: with the timer stopped before the box opens, no further tick can fail and
// open a second one.
TEST_P(FailingTick, ShowsOneErrorBoxThenCloses) {
  sim::SetCommandLine({"/noclose"});
  sim::SetTick(GetParam().startTick);
  sim::SetLocaleSeparators("/", ":");
  sim::After(500, [] { sim::FailCaptionWrites(GetParam().fail); });
  RunTiverlank();
  ASSERT_EQ(sim::Boxes().size(), 1u);
  EXPECT_EQ(sim::Boxes()[0].caption, "Tiverlank");
  EXPECT_EQ(sim::Boxes()[0].text, GetParam().text);
  EXPECT_EQ(sim::Boxes()[0].style, kErrorBoxStyle);
  EXPECT_TRUE(sim::Window().closed);
  EXPECT_LT(LogIndex("Timer off"), LogIndex("MessageBox"));
  EXPECT_LT(LogIndex("MessageBox"), LogIndex("Destroy"));
  EXPECT_TRUE(std::filesystem::exists(SettingsFile())) << "the close saves as every close does";
}

// The last two cases throw the same exception and differ only in time. Starting at 4294965000 the
// failure comes about 1.8 s before the wrap and gives the usual text; starting at 4294965800 it
// comes at about 4294966300, less than a second before it, and gives the other one. `throw 42`
// shows that types outside `std::exception` are caught too.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailingTick,
    testing::Values(FailureCase{"standard_exception", 1000, [] { throw std::runtime_error("x"); },
                                "エラーが発生しました。終了します。\r\n(現在時刻： 2026/12/15 13:05)"},
                    FailureCase{"any_type", 1000, [] { throw 42; },
                                "エラーが発生しました。終了します。\r\n(現在時刻： 2026/12/15 13:05)"},
                    FailureCase{"second_before_the_last", 4294965000u, [] { throw std::bad_alloc(); },
                                "エラーが発生しました。終了します。\r\n(現在時刻： 2026/12/15 13:05)"},
                    FailureCase{"last_second_before_the_wrap", 4294965800u, [] { throw std::bad_alloc(); },
                                "起動時間が 49.7日 を超えています。"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both separators differ from the usual "/" and ":", so a fixed one in the text would show. The
// seconds, 7 here, are left out.
TEST_F(ProgramTest, FailureTextUsesTheLocalesSeparators) {
  sim::SetLocaleSeparators(".", "-");
  sim::SetNow({2027, 3, 4, 5, 6, 7});
  sim::After(50, [] { sim::FailCaptionWrites([] { throw std::runtime_error("x"); }); });
  RunTiverlank();
  ASSERT_EQ(sim::Boxes().size(), 1u);
  EXPECT_EQ(sim::Boxes()[0].text, "エラーが発生しました。終了します。\r\n(現在時刻： 2027.03.04 05-06)");
}

// ---- Ctrl+H ----

using Hiding = ProgramTest;

// The hide blocks the program for 8000 ms, so the four log lines must follow each other directly.
// The automatic close is off because it would have fallen due during the hide.
TEST_F(Hiding, CtrlHHidesForEightSecondsThenShowsAndRaises) {
  sim::SetCommandLine({"/noclose"});
  sim::SetRunLimit(12000);
  sim::After(1000, [] { sim::KeyUp(kH, kCtrl); });
  RunTiverlank();
  const std::size_t hide = LogIndex("Hide");
  ASSERT_LT(hide, sim::Log().size());
  EXPECT_EQ(sim::Log()[hide + 1], "Sleep 8000");
  EXPECT_EQ(sim::Log()[hide + 2], "Show");
  EXPECT_EQ(sim::Log()[hide + 3], "BringToFront");
  EXPECT_TRUE(sim::Window().visible);
  // The clock jumps forward by the time hidden: the tick that fell due meanwhile comes at once.
  const auto& captions = sim::Window().captions;
  // Looks for the first caption after the key press at 1000 ms. It must carry tick 9000, which is
  // 1000 plus the 8000 spent hidden; the ticks missed in between are not made up one by one.
  const auto after = std::find_if(captions.begin(), captions.end(), [](const auto& c) { return c.first > 1000; });
  ASSERT_NE(after, captions.end());
  EXPECT_EQ(after->first, 9000u);
  EXPECT_EQ(after->second, "0:00 09.00");
}

struct KeyCase {
  const char* name;
  unsigned short key;
  // In the order Shift, Ctrl, Alt, as the rows below fill it in.
  platform::ShiftState shift;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeysThatDoNothing : public ProgramTest, public testing::WithParamInterface<KeyCase> {};

// A hide would show in the log as both "Hide" and "Sleep", so both are checked. The automatic
// close, which also sleeps, is switched off to keep that second check meaningful.
TEST_P(KeysThatDoNothing, LeaveTheWindowAlone) {
  sim::SetCommandLine({"/noclose"});
  sim::SetRunLimit(3000);
  sim::After(1000, [] { sim::KeyUp(GetParam().key, GetParam().shift); });
  RunTiverlank();
  EXPECT_EQ(LogIndex("Hide"), sim::Log().size());
  EXPECT_TRUE(LogLines("Sleep").empty());
}

// Ctrl+H must be exactly that: an extra Shift or Alt, a missing Ctrl or another letter each rule
// it out.
INSTANTIATE_TEST_SUITE_P(Combinations, KeysThatDoNothing,
                         testing::Values(KeyCase{"plain_H", kH, {}}, KeyCase{"shift_ctrl_H", kH, {true, true, false}},
                                         KeyCase{"ctrl_alt_H", kH, {false, true, true}},
                                         KeyCase{"shift_H", kH, {true, false, false}}, KeyCase{"ctrl_G", 71, kCtrl}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the start width where a desktop works it out from the caption ----

constexpr int kMeasured = 231;  // what the desktop measures the bar holding the longest caption at

struct StartWidthCase {
  const char* name;
  const char* file;  // nullptr: none
  // Because 0 stands for "none", a file that really stores `Width=0` cannot be expressed as a row
  // here.
  int stored;        // the width the settings give, or 0 where they give none
};
void PrintTo(const StartWidthCase& c, std::ostream* os) { *os << c.name; }

class StartWidths : public ProgramTest, public testing::WithParamInterface<StartWidthCase> {};

// Where the settings give no width the bar starts as wide as the desktop measures the longest
// caption, and that is stored; a stored width stays, however narrow.
TEST_P(StartWidths, AMissingWidthIsTheMeasuredOneAndAStoredOneStays) {
  const StartWidthCase& c = GetParam();
  if (c.file) WriteBytes(SettingsFile(), c.file);
  sim::MeasureStartWidth(kMeasured);
  RunTiverlank();
  // The measured 231 equals neither the default 112 nor the stored 60 and 300, so the width seen
  // tells where it came from.
  const int expected = c.stored ? c.stored : kMeasured;
  // The text measured is the widest the caption can get, and it is asked for even where a stored
  // width then wins.
  EXPECT_EQ(LogLines("StartWidth"), std::vector<std::string>{"StartWidth 49days + 23:59 59.99"});
  EXPECT_EQ(LogLines("SetWidth"), std::vector<std::string>{"SetWidth " + std::to_string(expected)});
  EXPECT_NE(ReadBytes(SettingsFile()).find("Width=" + std::to_string(expected) + "\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Files, StartWidths,
                         testing::Values(StartWidthCase{"no_file", nullptr, 0},
                                         StartWidthCase{"no_width", "[Visual]\r\nPosX=5\r\n", 0},
                                         StartWidthCase{"a_narrow_width", "[Visual]\r\nWidth=60\r\n", 60},
                                         StartWidthCase{"a_wide_width", "[Visual]\r\nWidth=300\r\n", 300}),
                         [](const auto& info) { return std::string(info.param.name); });

using StartWidth = ProgramTest;

// A measured 40 is raised to 112. This lower limit applies to measured widths only; a stored 60
// stays 60 in the test above.
TEST_F(StartWidth, NeverNarrowerThanTheDesignedWidth) {
  sim::MeasureStartWidth(40);
  RunTiverlank();
  EXPECT_EQ(LogLines("SetWidth"), std::vector<std::string>{"SetWidth 112"});
}

TEST_F(StartWidth, AnUnreadableFileStartsAtTheMeasuredWidthAndIsLeftAlone) {
  // A folder under the settings file's name cannot be read as a file, which gives a read failure
  // that does not depend on permissions.
  std::filesystem::create_directory(SettingsFile());
  sim::MeasureStartWidth(kMeasured);
  RunTiverlank();
  EXPECT_EQ(sim::Window().width, kMeasured);
  EXPECT_TRUE(std::filesystem::is_directory(SettingsFile()));
}

// ---- settings that cannot be read or written ----

using SettingsFailures = ProgramTest;

// A single box for the whole run means that closing does not report a second failure: after a
// failed read the settings are not saved over what could not be read.
TEST_F(SettingsFailures, UnreadableFileIsReportedOnceAndLeftAloneAndTheWindowStillCloses) {
  std::filesystem::create_directory(SettingsFile());
  RunTiverlank();
  ASSERT_EQ(sim::Boxes().size(), 1u);
  EXPECT_EQ(sim::Boxes()[0].caption, "Tiverlank");
  EXPECT_EQ(sim::Boxes()[0].style, kErrorBoxStyle);
  EXPECT_EQ(sim::Boxes()[0].text.rfind("設定ファイルを読み込めません。既定の設定で起動します。\r\n", 0), 0u);
  EXPECT_NE(sim::Boxes()[0].text.find(PathToUtf8(SettingsFile())), std::string::npos);
  EXPECT_EQ(sim::Window().left, 400);
  EXPECT_TRUE(sim::Window().closed);
  EXPECT_FALSE(sim::Window().captions.empty());
  EXPECT_TRUE(std::filesystem::is_directory(SettingsFile()));
}

TEST_F(SettingsFailures, AProgramReplacedWhileItRunsSavesWhereItRead) {
  // An upgrade replaces the running program: the system then names its file differently
  // (on Linux "tiverlank (deleted)"). The settings go where they came from.
  sim::After(1000, [this] { sim::SetExecutablePath(dir_ / "Tiverlank (deleted)"); });
  RunTiverlank();
  EXPECT_TRUE(std::filesystem::exists(SettingsFile()));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Tiverlank (deleted).ini"));
}

TEST_F(SettingsFailures, FailedSaveIsReportedAndTheWindowStillCloses) {
  WriteBytes(SettingsFile(), "[Visual]\r\nPosX=1\r\n");
  // Takes away every write permission and leaves reading allowed, so the start succeeds and only
  // the save fails.
  std::filesystem::permissions(SettingsFile(), std::filesystem::perms::all & ~(std::filesystem::perms::owner_write |
                                                                               std::filesystem::perms::group_write |
                                                                               std::filesystem::perms::others_write));
  RunTiverlank();
  ASSERT_EQ(sim::Boxes().size(), 1u);
  EXPECT_EQ(sim::Boxes()[0].text.rfind("設定ファイルを保存できません。\r\n", 0), 0u);
  EXPECT_TRUE(sim::Window().closed);
  EXPECT_EQ(ReadBytes(SettingsFile()), "[Visual]\r\nPosX=1\r\n");
}

}  // namespace

namespace {

// The caption for a tick, worked out here independently, given the day text kept so far.
std::string ExpectedCaption(TickCount t, std::string& days) {
  constexpr TickCount kDay = 86400000;
  // `days` changes only from the first full day on. After the wrap `t` is small again and the text
  // kept from before, "49days + ", stays in front.
  if (t >= kDay) days = std::to_string(t / kDay) + (t >= 2 * kDay ? "days + " : "day + ");
  const TickCount r = t % kDay;
  char clock[32];
  // Hundredths are cut off, not rounded. For t = 176401239 the remainder is 3601239, which gives
  // "1:00 01.23" behind "2days + ".
  std::snprintf(clock, sizeof clock, "%u:%02u %02u.%02u", r / 3600000, r / 60000 % 60, r / 1000 % 60, r % 1000 / 10);
  return days + clock;
}

// Sets the counter just before boundary i, lets it tick for a tenth of a second, then goes on to the next.
void JumpToBoundary(const std::vector<TickCount>& boundaries, std::size_t i) {
  if (i == boundaries.size()) return;
  // The subtraction is unsigned, so boundary 0 becomes 4294967246. With 100 ms until the next
  // jump, the clock runs from 50 ms before the boundary to 50 ms after it.
  sim::SetTick(boundaries[i] - 50);  // for 0, just before the wrap
  sim::After(100, [&boundaries, i] { JumpToBoundary(boundaries, i + 1); });
}

using LongRun = ProgramTest;

TEST_F(LongRun, KeptOpenThroughAFullWrapOfTheCounter) {
  // Coarse jumps across 49.7 days, with a tenth of a second of real ticking around
  // every day boundary and around the wrap.
  std::vector<TickCount> boundaries;
  for (TickCount day = 1; day <= 49; ++day) boundaries.push_back(day * 86400000u);
  boundaries.push_back(0);  // the wrap
  sim::SetCommandLine({"/noclose"});
  sim::SetTick(1000);
  sim::SetRunLimit(60000);
  // The list is captured by reference and used during the run, so it has to live until
  // `RunTiverlank` returns.
  sim::After(100, [&boundaries] { JumpToBoundary(boundaries, 0); });
  RunTiverlank();

  EXPECT_FALSE(sim::Window().closed);
  std::string days;
  std::size_t checked = 0, afterWrap = 0;
  for (const auto& [tick, caption] : sim::Window().captions) {
    // The captions have to be walked in the order they were written, because `ExpectedCaption`
    // carries the day text from one to the next.
    ASSERT_EQ(caption, ExpectedCaption(tick, days)) << "at tick " << tick;
    ++checked;
    // The run starts at tick 1000, so a smaller tick can only come from after the wrap.
    if (tick < 1000 && days == "49days + ") ++afterWrap;
  }
  EXPECT_GT(checked, 500u);
  EXPECT_GT(afterWrap, 0u) << "the clock ran on past the wrap";
  EXPECT_EQ(DayText, "49days + ");
  const auto& captions = sim::Window().captions;
  // Ticks come every 10 ms from 50 before the boundary, so one falls exactly on it. That caption
  // must already show the new day, with "day" for one and "days" from two on.
  EXPECT_NE(std::find(captions.begin(), captions.end(),
                      std::make_pair(TickCount{86400000}, std::string("1day + 0:00 00.00"))),
            captions.end());
  EXPECT_NE(std::find(captions.begin(), captions.end(),
                      std::make_pair(TickCount{172800000}, std::string("2days + 0:00 00.00"))),
            captions.end());
}

}  // namespace

namespace {

// ---- a close is carried out once ----

using ClosingOnce = ProgramTest;

// The user closes at 4500 ms and the failure's box stays open until 7500 ms, so the automatic
// close, due just after 5200 ms, falls inside it. It must neither save again nor open a second
// box.
TEST_F(ClosingOnce, FailedSaveWithItsBoxOpenPastTheAutomaticCloseGivesOneBox) {
  WriteBytes(SettingsFile(), "[Visual]\r\nPosX=1\r\n");
  std::filesystem::permissions(SettingsFile(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  sim::SetBoxOpenFor(3000);  // the save failure's box stays open while the close falls due
  sim::After(4500, [] { sim::UserClose(); });
  RunTiverlank();
  ASSERT_EQ(sim::Boxes().size(), 1u);
  EXPECT_EQ(sim::Boxes()[0].shownAt, 4500u);
  EXPECT_EQ(LogLines("Destroy").size(), 1u);
  EXPECT_TRUE(LogLines("Sleep").empty()) << "no tick acted while the close was under way";
  EXPECT_EQ(LogIndex("SetCaption", LogIndex("UserClose")), sim::Log().size());
  EXPECT_TRUE(sim::Window().closed);
  EXPECT_EQ(ReadBytes(SettingsFile()), "[Visual]\r\nPosX=1\r\n");
}

TEST_F(ClosingOnce, ACloseRequestedFromOnCloseIsIgnored) {
  sim::SetCommandLine({"/noclose"});
  sim::After(100, [] {
    // A close asked for while one is being carried out has to be dropped; otherwise this handler
    // would call itself without end.
    Form1->OnClose = [] { Form1->Close(); };
    sim::UserClose();
  });
  RunTiverlank();
  EXPECT_EQ(LogLines("Destroy").size(), 1u);
  EXPECT_TRUE(sim::Window().closed);
}

// ---- the session's end ----

struct SessionEndCase {
  const char* name;
  const char* file;       // the settings file at the start; nullptr: none
  bool fileIsAFolder;     // unreadable
  bool fileIsReadOnly;    // cannot be saved
  bool ctrlHAt1000;       // hidden for 8 s from 1 s in
  bool userCloseAt1000;   // closed by hand 1 s in
  // A row needs either this or `file`, unless it uses the folder: the check at the end compares
  // the file's bytes with whichever of the two is set.
  const char* expected;   // the file afterwards; nullptr: as it was
  std::size_t boxes;
};
void PrintTo(const SessionEndCase& c, std::ostream* os) { *os << c.name; }

class SessionEnds : public ProgramTest, public testing::WithParamInterface<SessionEndCase> {};

constexpr char kDefaultsWritten[] =
    "[Visual]\r\nPosX=400\r\nPosY=300\r\nWidth=112\r\n\r\n[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n";

// The session ends 3 s in, whatever the program is doing: it writes the settings once (where it
// may), ends any box, and the process ends then, not when a box or the hide would have.
TEST_P(SessionEnds, WriteTheSettingsOnceAndEndTheProgramThen) {
  const SessionEndCase& c = GetParam();
  if (c.file) WriteBytes(SettingsFile(), c.file);
  if (c.fileIsAFolder) std::filesystem::create_directory(SettingsFile());
  if (c.fileIsReadOnly)
    std::filesystem::permissions(SettingsFile(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  sim::SetCommandLine({"/noclose"});
  // The box time and the run limit both lie far beyond 3000 ms, so the final tick of 3000 can only
  // be the session's end.
  sim::SetBoxOpenFor(20000);  // nobody answers a box
  sim::SetRunLimit(60000);
  if (c.ctrlHAt1000) sim::After(1000, [] { sim::KeyUp(kH, kCtrl); });
  if (c.userCloseAt1000) sim::After(1000, [] { sim::UserClose(); });
  sim::EndSessionAfter(3000);
  RunTiverlank();

  EXPECT_EQ(sim::Tick(), 3000u) << "ended at the session's end, not when a box or the hide would have";
  EXPECT_TRUE(sim::Window().closed);
  EXPECT_FALSE(sim::Window().visible);
  EXPECT_EQ(LogLines("Destroy").size(), 1u);
  EXPECT_EQ(sim::Boxes().size(), c.boxes);
  if (c.fileIsAFolder) {
    EXPECT_TRUE(std::filesystem::is_directory(SettingsFile()));
  } else {
    EXPECT_EQ(ReadBytes(SettingsFile()), c.expected ? c.expected : c.file);
  }
}

// In the save failure's case the user has closed at 1000 ms and the box is open when the session
// ends. The count of 1 shows that the save is not tried and reported a second time.
INSTANTIATE_TEST_SUITE_P(
    During, SessionEnds,
    testing::Values(SessionEndCase{"the_run", nullptr, false, false, false, false, kDefaultsWritten, 0},
                    SessionEndCase{"the_ctrl_h_hide", nullptr, false, false, true, false, kDefaultsWritten, 0},
                    SessionEndCase{"the_save_failures_box", "[Visual]\r\nPosX=1\r\n", false, true, false, true,
                                   nullptr, 1},
                    SessionEndCase{"the_unreadable_settings_box", nullptr, true, false, false, false, nullptr, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The save fails only at the session's end here, when no box may wait for an answer. The message
// goes to the log instead, and the program still ends.
TEST_F(ProgramTest, ASaveFailureAtTheSessionsEndHoldsNothingUp) {
  WriteBytes(SettingsFile(), "[Visual]\r\nPosX=1\r\n");
  std::filesystem::permissions(SettingsFile(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  sim::SetCommandLine({"/noclose"});
  sim::EndSessionAfter(2000);
  RunTiverlank();
  EXPECT_TRUE(sim::Boxes().empty());
  EXPECT_EQ(LogLines("Said without a box"), std::vector<std::string>{"Said without a box: Tiverlank"});
  EXPECT_TRUE(sim::Window().closed);
}

// ---- failures at start ----

using StartFailures = ProgramTest;

TEST_F(StartFailures, AnyFailureReadingSettingsStillGivesATickingWindowThatClosesItself) {
  // Not a FileError: the settings file's path cannot even be found.
  sim::FailExecutablePath([] { throw std::bad_alloc(); });
  RunTiverlank();
  ASSERT_EQ(sim::Boxes().size(), 1u);
  EXPECT_EQ(sim::Boxes()[0].text.rfind("設定ファイルを読み込めません。既定の設定で起動します。", 0), 0u);
  EXPECT_EQ(sim::Boxes()[0].style, kErrorBoxStyle);
  EXPECT_EQ(sim::Window().left, 400);
  EXPECT_FALSE(sim::Window().captions.empty()) << "the clock runs";
  EXPECT_TRUE(sim::Window().closed) << "and closes itself";
  EXPECT_EQ(LogLines("MessageBeep").size(), 1u);
}

// `RunReported` turns a failure that leaves `RunTiverlank` into one box and an exit code, so the
// failure does not escape into the test.
TEST_F(StartFailures, RefusedWindowsAreSaidInOneBoxAndTheProcessExitsNonZero) {
  sim::RefuseWindows();
  EXPECT_NE(platform::RunReported(RunTiverlank), 0);
  ASSERT_EQ(sim::Boxes().size(), 1u);
  EXPECT_EQ(sim::Boxes()[0].caption, "Tiverlank");
  EXPECT_NE(sim::Boxes()[0].style & platform::MbIconError, 0u);
  EXPECT_EQ(LogIndex("Run"), sim::Log().size()) << "no loop without a window";
}

TEST_F(StartFailures, ANormalRunShowsNoBox) {
  platform::RunReported(RunTiverlank);
  EXPECT_TRUE(sim::Window().closed);
  EXPECT_TRUE(sim::Boxes().empty());
}

}  // namespace

namespace {

class PlainForm : public platform::TForm {
 public:
  PlainForm() : TForm(platform::FormDescription{"TPlainForm", "plain", 0, 0, 100, 0, false, true}) {}
};

class Forms : public ProgramTest {};

// `CreateForm` is given the caller's own pointer and the application clears it later, so both
// variables must outlive `Run`. Only the main form is closed here, yet the other one's pointer has
// to be cleared as well.
TEST_F(Forms, EveryFormsReferenceIsClearedOnceTheFormsAreFreed) {
  PlainForm* mainForm = nullptr;
  PlainForm* other = nullptr;
  platform::Application.CreateForm(mainForm);
  platform::Application.CreateForm(other);
  sim::SetRunLimit(1000);
  sim::After(10, [&] { mainForm->Close(); });
  platform::Application.Run();
  EXPECT_EQ(mainForm, nullptr);
  EXPECT_EQ(other, nullptr);
}

}  // namespace
