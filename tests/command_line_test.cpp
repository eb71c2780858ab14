/*
 * Checks how a raw Windows command line becomes an argument list without the program name. Each
 * row compares the complete list, so order, count and empty arguments all matter.
 */
#include <gtest/gtest.h>

#include "platform/win32/command_line.hpp"

namespace {

struct LineCase {
  const char* name;
  // Starts with the program name, which args leaves out; a name alone therefore expects an empty
  // list.
  std::wstring line;
  std::vector<std::wstring> args;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class CommandLines : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLines, SplitAsTheCRuntimeSplitsArgv) {
  EXPECT_EQ(platform::win32::ArgumentsOf(GetParam().line), GetParam().args);
}

// Backslashes escape only before a quote: two and a quote give one backslash and open a quoted
// part, while three and a quote give one backslash and a literal quote. Inside quotes, a doubled
// quote yields one literal quote.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLines,
    testing::Values(LineCase{"name_alone", L"Tiverlank.exe", {}},
                    LineCase{
                        "quoted_name_with_blanks", L"\"C:\\Program Files\\Tiverlank.exe\" /noclose", {L"/noclose"}},
                    LineCase{"name_backslashes_are_not_escapes", L"C:\\t\\T.exe\\\" a", {L"a"}},
                    LineCase{"blanks_and_tabs", L"T.exe  a\t\tb ", {L"a", L"b"}},
                    LineCase{"quotes_group", L"T.exe \"a b\" c\"d e\"f", {L"a b", L"cd ef"}},
                    LineCase{"empty_quoted_argument", L"T.exe \"\" x", {L"", L"x"}},
                    LineCase{"even_backslashes_before_a_quote", L"T.exe a\\\\\"b c\"", {L"a\\b c"}},
                    LineCase{"odd_backslashes_before_a_quote", L"T.exe a\\\\\\\"b", {L"a\\\"b"}},
                    LineCase{"backslashes_elsewhere_kept", L"T.exe a\\\\b\\", {L"a\\\\b\\"}},
                    LineCase{"doubled_quote_inside_quotes", L"T.exe \"a\"\"b\"", {L"a\"b"}},
                    LineCase{"unclosed_quote_runs_to_the_end", L"T.exe \"a b", {L"a b"}},
                    LineCase{"non_ascii", L"T.exe /ノークローズ", {L"/ノークローズ"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
