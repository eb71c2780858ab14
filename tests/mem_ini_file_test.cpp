/*
 * Pins down how INI text is read and written back: first the integer syntax through a table of
 * texts, then MemIniFile through small files parsed from string literals. Reads take a section and
 * a key; integers and booleans also take a default, which comes back when the key is missing or
 * its value is no integer. The tests that call Serialize show which lines survived parsing, and in
 * what order.
 */
#include "settings/mem_ini_file.hpp"

#include <gtest/gtest.h>

namespace {

struct IntegerCase {
  const char* text;
  // Empty means that the text must be refused, which differs from a value of 0.
  std::optional<int> value;
};

void PrintTo(const IntegerCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class IniIntegerTable : public testing::TestWithParam<IntegerCase> {};

TEST_P(IniIntegerTable, ReadsOnlyWholeNumbers) {
  EXPECT_EQ(ParseIniInteger(GetParam().text), GetParam().value) << "text: \"" << GetParam().text << '"';
}

// Leading spaces are skipped, but a tab or a trailing space spoils the number. A sign goes with
// decimal digits only, so "-$5" and "$-5" both fail. Hexadecimal must fit the positive range too:
// "0x80000000" is refused, not wrapped round to a negative number. The lowest int is written as
// -2147483647 - 1 because the literal 2147483648 does not fit in an int.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniIntegerTable,
    testing::Values(IntegerCase{"100", 100}, IntegerCase{"-100", -100}, IntegerCase{"+7", 7}, IntegerCase{" 15", 15},
                    IntegerCase{"   -3", -3}, IntegerCase{"0x20", 32}, IntegerCase{"0X20", 32}, IntegerCase{"$20", 32},
                    IntegerCase{" $1f", 31}, IntegerCase{"0", 0}, IntegerCase{"00", 0},
                    IntegerCase{"0x", std::nullopt},  // too short for the "0x" form, and not decimal
                    IntegerCase{"0x 5", std::nullopt}, IntegerCase{"0xg", std::nullopt}, IntegerCase{"$", std::nullopt},
                    IntegerCase{"$-5", std::nullopt}, IntegerCase{"-$5", std::nullopt},
                    IntegerCase{"0x-5", std::nullopt}, IntegerCase{"+-5", std::nullopt},
                    IntegerCase{"--5", std::nullopt}, IntegerCase{"- 5", std::nullopt},
                    IntegerCase{"$+5", std::nullopt}, IntegerCase{"", std::nullopt}, IntegerCase{" ", std::nullopt},
                    IntegerCase{"-", std::nullopt}, IntegerCase{"abc", std::nullopt}, IntegerCase{"15 ", std::nullopt},
                    IntegerCase{"\t15", std::nullopt}, IntegerCase{"1.5", std::nullopt},
                    IntegerCase{"true", std::nullopt}, IntegerCase{"2147483647", 2147483647},
                    IntegerCase{"2147483648", std::nullopt}, IntegerCase{"-2147483648", -2147483647 - 1},
                    IntegerCase{"-2147483649", std::nullopt}, IntegerCase{"0x7FFFFFFF", 2147483647},
                    IntegerCase{"0x80000000", std::nullopt}, IntegerCase{"$7fffffff", 2147483647},
                    IntegerCase{"$100000000", std::nullopt}, IntegerCase{"99999999999999999999", std::nullopt}));

// CR LF counts as one line end, a lone CR or LF as another. The empty line before d=4 does not
// close the section, and the last line needs no line end.
TEST(MemIniFile, SplitsLinesAtEveryKindOfLineEnd) {
  const MemIniFile ini = MemIniFile::Parse("[A]\r\na=1\rb=2\nc=3\r\n\r\nd=4");
  EXPECT_EQ(ini.ReadString("A", "a"), "1");
  EXPECT_EQ(ini.ReadString("A", "b"), "2");
  EXPECT_EQ(ini.ReadString("A", "c"), "3");
  EXPECT_EQ(ini.ReadString("A", "d"), "4");
}

// The defaults differ from the values in the file (300 against 20, 112 against 30), so a default
// coming back proves that the key was not found.
TEST(MemIniFile, MatchesNamesWithoutCaseButWithoutTrimming) {
  const MemIniFile ini = MemIniFile::Parse("[visual]\nposx=10\nPosY =20\n Width=30\n[ Customize ]\nNoBeep=1\n");
  EXPECT_EQ(ini.ReadInteger("Visual", "PosX", 400), 10);
  EXPECT_EQ(ini.ReadInteger("Visual", "PosY", 300), 300);    // space before '='
  EXPECT_EQ(ini.ReadInteger("Visual", "Width", 112), 112);   // space before the key
  EXPECT_FALSE(ini.ReadBool("Customize", "NoBeep", false));  // spaces inside the brackets
  EXPECT_TRUE(ini.ReadBool(" Customize ", "NoBeep", false));
}

TEST(MemIniFile, FirstSectionAndFirstKeyOfANameWin) {
  const MemIniFile ini = MemIniFile::Parse("[Visual]\nPosX=1\nposx=2\n[VISUAL]\nPosX=3\nPosY=4\n");
  EXPECT_EQ(ini.ReadInteger("Visual", "PosX", 0), 1);
  EXPECT_EQ(ini.ReadInteger("Visual", "PosY", 300), 300);  // only in the second section, which is never read
}

// Only the first '=' splits, so "k==a=b" gives the key "k" and the value "=a=b". A line without
// '=' has no value to read, while "=x" is a value under the empty key.
TEST(MemIniFile, ValueIsEverythingAfterTheFirstEquals) {
  const MemIniFile ini = MemIniFile::Parse("[S]\nk==a=b\nnoequals\n=x\n");
  EXPECT_EQ(ini.ReadString("S", "k"), "=a=b");
  EXPECT_EQ(ini.ReadString("S", "noequals"), std::nullopt);
  EXPECT_EQ(ini.ReadString("S", ""), "x");
}

// Writing ends each line with CR LF and puts an empty line after the section, whatever line ends
// were read.
TEST(MemIniFile, DropsCommentsEmptyLinesAndLinesBeforeTheFirstHeader) {
  const MemIniFile ini = MemIniFile::Parse("PosX=5\n;c\n[Visual]\n;PosX=6\n\nPosX=7\n");
  EXPECT_EQ(ini.ReadInteger("Visual", "PosX", 400), 7);
  EXPECT_EQ(ini.Serialize(), "[Visual]\r\nPosX=7\r\n\r\n");
}

// A lone "[" or "]" stays in section A as an ordinary line and is written back. "[]" is a header
// with an empty name, so k=1 belongs to the section "" and not to A.
TEST(MemIniFile, ABracketAloneIsAKeyLineNotAHeader) {
  const MemIniFile ini = MemIniFile::Parse("[A]\n[\n]\n[]\nk=1\n");
  EXPECT_EQ(ini.ReadString("A", "k"), std::nullopt);
  EXPECT_EQ(ini.ReadString("", "k"), "1");
  EXPECT_EQ(ini.Serialize(), "[A]\r\n[\r\n]\r\n\r\n[]\r\nk=1\r\n\r\n");
}

// "true" is no integer, so key c gives whichever default is passed; it is read with both to show
// that.
TEST(MemIniFile, BooleansAreIntegersAndAnythingButZeroIsTrue) {
  const MemIniFile ini = MemIniFile::Parse("[C]\na=2\nb=0\nc=true\nd=-1\n");
  EXPECT_TRUE(ini.ReadBool("C", "a", false));
  EXPECT_FALSE(ini.ReadBool("C", "b", true));
  EXPECT_FALSE(ini.ReadBool("C", "c", false));
  EXPECT_TRUE(ini.ReadBool("C", "c", true));
  EXPECT_TRUE(ini.ReadBool("C", "d", false));
  EXPECT_TRUE(ini.ReadBool("C", "missing", true));
}

// posx keeps its place between other and more but takes the spelling PosX, while the header stays
// [visual]. Width is new and goes to the end of that section, before [Else]; the missing section
// Customize is added at the end of the file, with true written as 1.
TEST(MemIniFile, WritingReplacesInPlaceWithTheProgramsSpellingOrAppends) {
  MemIniFile ini = MemIniFile::Parse("[visual]\nother=x\nposx=10\nmore=y\n[Else]\nk=v\n");
  ini.WriteInteger("Visual", "PosX", -20);
  ini.WriteInteger("Visual", "Width", 130);
  ini.WriteBool("Customize", "NoBeep", true);
  EXPECT_EQ(ini.Serialize(),
            "[visual]\r\nother=x\r\nPosX=-20\r\nmore=y\r\nWidth=130\r\n\r\n"
            "[Else]\r\nk=v\r\n\r\n"
            "[Customize]\r\nNoBeep=1\r\n\r\n");
}

}  // namespace
