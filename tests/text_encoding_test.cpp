/*
 * Checks that a settings file keeps its encoding through a read and a rewrite. DecodeText turns
 * bytes into text plus an encoding, and EncodeText needs that same encoding to give the bytes
 * back. Some tests call the pair directly, others go through ReadSettings and WriteSettings on a
 * file in a TempDir. They cover UTF-16 in both byte orders, with and without a mark, UTF-8 with a
 * mark, and 8-bit bytes that must not be taken for UTF-16.
 */
#include "settings/text_encoding.hpp"

#include <gtest/gtest.h>

#include "settings/file_io.hpp"
#include "settings/mem_ini_file.hpp"
#include "settings/settings_file.hpp"
#include "temp_dir.hpp"

namespace {

// Splits units by hand, so the result does not depend on the machine's byte order: U+4E00 becomes
// 00 4E in little endian and 4E 00 in big endian. Surrogates are not checked, which lets tests
// build damaged text.
std::string Utf16Bytes(std::u16string_view text, bool littleEndian, bool mark = true) {
  std::string bytes = !mark ? "" : littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t unit : text) {
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    bytes += littleEndian ? low : high;
    bytes += littleEndian ? high : low;
  }
  return bytes;
}

struct EncodingCase {
  const char* name;
  bool littleEndian;
  bool mark;
};

class Utf16SettingsFile : public testing::TestWithParam<EncodingCase> {};

TEST_P(Utf16SettingsFile, IsReadAndRewrittenInUtf16WithOtherSectionsIntact) {
  TempDir dir;
  const auto file = dir / "Tiverlank.ini";
  const bool le = GetParam().littleEndian, mark = GetParam().mark;
  WriteBytes(file, Utf16Bytes(u"[Visual]\r\nPosX=7\r\n[他のソフト]\r\nキー=値😀一丁\r\n", le, mark));
  Settings s = ReadSettings(file);
  EXPECT_EQ(s.PosX, 7);
  s.PosX = -9;
  WriteSettings(file, s);
  // The missing PosY and Width join the existing [Visual], while [Customize] is new and goes last.
  // Byte order and mark must match the input.
  EXPECT_EQ(ReadBytes(file),
            Utf16Bytes(u"[Visual]\r\nPosX=-9\r\nPosY=300\r\nWidth=112\r\n\r\n[他のソフト]\r\nキー=値😀一丁\r\n\r\n"
                       u"[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n",
                       le, mark));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, Utf16SettingsFile,
                         testing::Values(EncodingCase{"little_endian", true, true},
                                         EncodingCase{"big_endian", false, true},
                                         EncodingCase{"little_endian_without_mark", true, false},
                                         EncodingCase{"big_endian_without_mark", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8Bom, IsNotPartOfTheFirstHeaderAndIsWrittenBack) {
  TempDir dir;
  const auto file = dir / "Tiverlank.ini";
  // Were the mark taken as text, the first line would not start with a bracket and PosX=5 would be
  // lost.
  WriteBytes(file, "\xEF\xBB\xBF[Visual]\r\nPosX=5\r\n[Other]\r\nk=v\r\n");
  Settings s = ReadSettings(file);
  EXPECT_EQ(s.PosX, 5);
  WriteSettings(file, s);
  EXPECT_EQ(ReadBytes(file),
            "\xEF\xBB\xBF[Visual]\r\nPosX=5\r\nPosY=300\r\nWidth=112\r\n\r\n[Other]\r\nk=v\r\n\r\n"
            "[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n");
}

TEST(Utf16Text, WithoutAMarkItStaysUtf16WhenARewriteDropsItsAsciiLines) {
  // The comment carried nearly all of the text's ASCII; the rewrite drops it and keeps a line
  // of units that end in a zero byte (U+4E00).
  TempDir dir;
  const auto file = dir / "Tiverlank.ini";
  const std::u16string text = u";" + std::u16string(100, u'c') + u"\r\n[Other]\r\nk=" + std::u16string(16, u'\u4E00') +
                              u"\r\n[Visual]\r\nPosX=7\r\n";
  WriteBytes(file, Utf16Bytes(text, true, false));
  Settings s = ReadSettings(file);
  EXPECT_EQ(s.PosX, 7);
  s.PosX = 8;
  WriteSettings(file, s);
  // With no mark, the encoding must be found again from the content alone, or the next read would
  // take the file for something else.
  EXPECT_EQ(DecodeText(ReadBytes(file)).encoding, TextEncoding::Utf16LEWithoutMark);
  EXPECT_EQ(ReadSettings(file), s);
}

TEST(PlainBytes, RewrittenAreNeverTakenForUtf16) {
  // 8-bit text with runs of zero bytes in both halves of its byte pairs, as the settings fuzzer
  // found it: a rewrite lines them up differently, and it must not then read as UTF-16.
  const std::string bytes = ReadBytes(std::filesystem::path(TIVERLANK_FIXTURES) / "fuzz-corpus" /
                                      "871ba92bea9b660a912c58b123f18eb0be102d8c");
  const DecodedText decoded = DecodeText(bytes);
  MemIniFile ini = MemIniFile::Parse(decoded.text);
  ApplySettings(ini, SettingsFrom(ini));
  EXPECT_EQ(DecodeText(EncodeText(ini.Serialize(), decoded.encoding)).encoding, decoded.encoding);
}

TEST(Utf16Text, DamagedUnitsComeBackUnchanged) {
  // A lone high surrogate, a lone low one, and a pair in the wrong order.
  const std::string bytes = Utf16Bytes(u"[A]\r\nk=\xD800x\xDC00\xDC01\xD801\r\n", true);
  const DecodedText decoded = DecodeText(bytes);
  EXPECT_EQ(decoded.encoding, TextEncoding::Utf16LE);
  // Holds only if the decoded text can carry unpaired surrogates; putting U+FFFD in their place
  // would change the bytes.
  EXPECT_EQ(EncodeText(decoded.text, decoded.encoding), bytes);
}

TEST(Utf16Text, AnOddLengthIsAnErrorAndTheFileIsLeftAlone) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"with_a_mark", Utf16Bytes(u"[Visual]\r\nPosX=7\r\n", true) + "x"},
      {"without_a_mark", Utf16Bytes(u"[Visual]\r\nPosX=7\r\n[Other]\r\nk=v\r\n", true, false) + "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir / "Tiverlank.ini";
    WriteBytes(file, c.bytes);
    EXPECT_THROW(ReadSettings(file), FileError);
    // Writing has to refuse too: half a unit at the end cannot be kept as UTF-16 text.
    EXPECT_THROW(WriteSettings(file, Settings{}), FileError);
    EXPECT_EQ(ReadBytes(file), c.bytes);
  }
}

// The s suffix keeps the NUL bytes, where a plain literal would end at the first. FF FE counts as
// a mark only at the start, and two NULs alone stay bytes despite the even length.
TEST(PlainBytes, AreLeftAsTheyAre) {
  using namespace std::string_literals;
  // Shift-JIS, stray high bytes, and NUL bytes here and there: none of it is UTF-16.
  for (const std::string& bytes :
       {"[A]\r\n\x83\x65\xFF\xFE=\x80\r\n"s, "[Visual]\r\nPosX=5\0\r\n[Ot\0her]\r\nk=\0v\r\n"s, "\0\0"s}) {
    const DecodedText decoded = DecodeText(bytes);
    EXPECT_EQ(decoded.encoding, TextEncoding::Bytes) << testing::PrintToString(bytes);
    EXPECT_EQ(EncodeText(decoded.text, decoded.encoding), bytes);
  }
}

}  // namespace
