/*
 * Calls ShowMessageBox once for each kind of icon and compares the one box that the simulation
 * recorded: style, text, caption and owner. The letter picks the icon, and a letter it does not
 * know changes the text as well.
 */
#include "program_fixture.hpp"

namespace {

using platform::MbIconError, platform::MbIconInformation, platform::MbSetForeground, platform::MbTopmost;
constexpr unsigned kBase = MbTopmost | MbSetForeground;  // one OK button

struct KindCase {
  char kind;
  unsigned style;
  const char* shownText;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << "kind " << c.kind; }

// ProgramTest already brings the test base class, so only the parameter interface is added.
class ShowMessageBoxKinds : public ProgramTest, public testing::WithParamInterface<KindCase> {};

TEST_P(ShowMessageBoxKinds, TopmostForegroundOkBoxOwnedByTheApplication) {
  ShowMessageBox("一行目\r\n二行目", GetParam().kind, "題名");
  // Stops the test unless there is exactly one box, as the next line indexes it.
  ASSERT_EQ(sim::Boxes().size(), 1u);
  const sim::Box& box = sim::Boxes()[0];
  EXPECT_EQ(box.style, GetParam().style);
  EXPECT_EQ(box.text, GetParam().shownText);
  EXPECT_EQ(box.caption, "題名");
  EXPECT_EQ(box.owner, sim::ApplicationWindow());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShowMessageBoxKinds,
                         testing::Values(KindCase{'e', kBase | MbIconError, "一行目\r\n二行目"},
                                         KindCase{'i', kBase | MbIconInformation, "一行目\r\n二行目"},
                                         KindCase{'x', kBase, "エラー：アイコンの指定ミス"},
                                         KindCase{'E', kBase, "エラー：アイコンの指定ミス"},
                                         KindCase{'I', kBase, "エラー：アイコンの指定ミス"}));

}  // namespace
