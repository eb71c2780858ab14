/*
 * Checks which argument lists make HelpOrVersionText give a text and how that text begins, and
 * which give none.
 */
#include "platform/gtk/rules/help_text.hpp"

#include <gtest/gtest.h>

namespace {

using platform::gtk::HelpOrVersionText;

struct InformationCase {
  const char* name;
  std::vector<std::string> args;
  const char* startsWith;  // nullptr: the clock runs
};
void PrintTo(const InformationCase& c, std::ostream* os) { *os << c.name; }

class Information : public testing::TestWithParam<InformationCase> {};

TEST_P(Information, IsPrintedOnlyWhenAskedFor) {
  const auto text = HelpOrVersionText(GetParam().args, "1.2.3.4");
  if (!GetParam().startsWith) {
    // The streamed *text is evaluated only when the check fails, which is just when there is a
    // text to show.
    EXPECT_FALSE(text) << *text;
    return;
  }
  // Ends the test here when there is no text, since the lines below dereference it.
  ASSERT_TRUE(text);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(text->rfind(GetParam().startsWith, 0), 0u) << *text;
  EXPECT_EQ(text->back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, Information,
    testing::Values(InformationCase{"none", {}, nullptr}, InformationCase{"noclose", {"/noclose"}, nullptr},
                    InformationCase{"help", {"--help"}, "Usage: tiverlank [/noclose]\n"},
                    InformationCase{"version", {"--version"}, "tiverlank 1.2.3.4\n"},
                    InformationCase{"help_wins", {"--version", "--help"}, "Usage: "},
                    InformationCase{"among_others", {"/noclose", "--version"}, "tiverlank 1.2.3.4"},
                    InformationCase{"not_quite", {"-help", "--Help", "--versions", "help"}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
