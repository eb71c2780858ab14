#include "settings/text_encoding.hpp"

#include <gtest/gtest.h>

#include "settings/file_io.hpp"
#include "settings/settings_file.hpp"
#include "temp_dir.hpp"

namespace {

std::string Utf16Bytes(std::u16string_view text, bool littleEndian) {
  std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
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
};

class Utf16SettingsFile : public testing::TestWithParam<EncodingCase> {};

TEST_P(Utf16SettingsFile, IsReadAndRewrittenInUtf16WithOtherSectionsIntact) {
  TempDir dir;
  const auto file = dir / "Tiverlank.ini";
  const bool le = GetParam().littleEndian;
  WriteBytes(file, Utf16Bytes(u"[Visual]\r\nPosX=7\r\n[他のソフト]\r\nキー=値😀\r\n", le));
  Settings s = ReadSettings(file);
  EXPECT_EQ(s.PosX, 7);
  s.PosX = -9;
  WriteSettings(file, s);
  EXPECT_EQ(ReadBytes(file),
            Utf16Bytes(u"[Visual]\r\nPosX=-9\r\nPosY=300\r\nWidth=112\r\n\r\n[他のソフト]\r\nキー=値😀\r\n\r\n"
                       u"[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n",
                       le));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, Utf16SettingsFile,
                         testing::Values(EncodingCase{"little_endian", true}, EncodingCase{"big_endian", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8Bom, IsNotPartOfTheFirstHeaderAndIsWrittenBack) {
  TempDir dir;
  const auto file = dir / "Tiverlank.ini";
  WriteBytes(file, "\xEF\xBB\xBF[Visual]\r\nPosX=5\r\n[Other]\r\nk=v\r\n");
  Settings s = ReadSettings(file);
  EXPECT_EQ(s.PosX, 5);
  WriteSettings(file, s);
  EXPECT_EQ(ReadBytes(file),
            "\xEF\xBB\xBF[Visual]\r\nPosX=5\r\nPosY=300\r\nWidth=112\r\n\r\n[Other]\r\nk=v\r\n\r\n"
            "[Customize]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n");
}

TEST(Utf16Text, DamagedUnitsComeBackUnchanged) {
  // A lone high surrogate, a lone low one, and a pair in the wrong order.
  const std::string bytes = Utf16Bytes(u"[A]\r\nk=\xD800x\xDC00\xDC01\xD801\r\n", true);
  const DecodedText decoded = DecodeText(bytes);
  EXPECT_EQ(decoded.encoding, TextEncoding::Utf16LE);
  EXPECT_EQ(EncodeText(decoded.text, decoded.encoding), bytes);
}

TEST(Utf16Text, OddLengthIsAnErrorAndTheFileIsLeftAlone) {
  TempDir dir;
  const auto file = dir / "Tiverlank.ini";
  const std::string bytes = Utf16Bytes(u"[Visual]\r\nPosX=7\r\n", true) + "x";
  WriteBytes(file, bytes);
  EXPECT_THROW(ReadSettings(file), FileError);
  EXPECT_THROW(WriteSettings(file, Settings{}), FileError);
  EXPECT_EQ(ReadBytes(file), bytes);
}

TEST(PlainBytes, AreLeftAsTheyAre) {
  const std::string bytes = "[A]\r\n\x83\x65\xFF\xFE=\x80\r\n";
  const DecodedText decoded = DecodeText(bytes);
  EXPECT_EQ(decoded.encoding, TextEncoding::Bytes);
  EXPECT_EQ(EncodeText(decoded.text, decoded.encoding), bytes);
}

}  // namespace
