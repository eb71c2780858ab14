#include "settings/text_encoding.hpp"

#include <cstdint>
#include <stdexcept>

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEBom = "\xFF\xFE";
constexpr std::string_view kUtf16BEBom = "\xFE\xFF";

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16 to UTF-8; a lone surrogate is kept as its own three-byte form (as WTF-8
// does), so that even a damaged file comes back unchanged.
std::string FromUtf16(std::string_view bytes, bool littleEndian) {
  if (bytes.size() % 2 != 0) throw EncodingError("the UTF-16 text has an odd number of bytes");
  const auto unit = [&](std::size_t i) -> std::uint32_t {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    return littleEndian ? (a | (b << 8)) : ((a << 8) | b);
  };
  const std::size_t count = bytes.size() / 2;
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t cp = unit(i);
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < count) {
      const std::uint32_t low = unit(i + 1);
      if (low >= 0xDC00 && low < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    AppendUtf8(out, cp);
  }
  return out;
}

void AppendUnit(std::string& out, std::uint32_t unit, bool littleEndian) {
  const char low = static_cast<char>(unit & 0xFF);
  const char high = static_cast<char>(unit >> 8);
  out += littleEndian ? low : high;
  out += littleEndian ? high : low;
}

// The inverse of FromUtf16 for what it produces; other bytes are carried as
// single code units so that nothing is ever dropped.
std::string ToUtf16(std::string_view text, bool littleEndian) {
  std::string out;
  out.reserve(text.size() * 2);
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    std::uint32_t cp = lead;
    if (length == 0 || i + length > text.size()) {
      length = 1;
    } else if (length > 1) {
      cp = lead & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      AppendUnit(out, 0xD800 + (cp >> 10), littleEndian);
      AppendUnit(out, 0xDC00 + (cp & 0x3FF), littleEndian);
    } else {
      AppendUnit(out, cp, littleEndian);
    }
    i += length;
  }
  return out;
}

// UTF-16 without a byte order mark, told by its line ends: a CR or LF unit (0D 00 or 0A 00
// little-endian, 00 0D or 00 0A big-endian) and never the bytes 0D 0A side by side, which
// 8-bit text with CR LF line ends always has. A rewrite keeps the answer either way: 8-bit
// text is written back with CR LF, UTF-16 with CR LF units.
TextEncoding Utf16WithoutMark(std::string_view bytes) {
  if (bytes.find("\r\n") != std::string_view::npos) return TextEncoding::Bytes;
  const auto lineEnd = [](char c) { return c == '\r' || c == '\n'; };
  bool little = false, big = false;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    little = little || (lineEnd(bytes[i]) && bytes[i + 1] == '\0');
    big = big || (bytes[i] == '\0' && lineEnd(bytes[i + 1]));
  }
  return little ? TextEncoding::Utf16LEWithoutMark : big ? TextEncoding::Utf16BEWithoutMark : TextEncoding::Bytes;
}

}  // namespace

DecodedText DecodeText(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) return {std::string(bytes.substr(3)), TextEncoding::Utf8WithBom};
  if (bytes.starts_with(kUtf16LEBom)) return {FromUtf16(bytes.substr(2), true), TextEncoding::Utf16LE};
  if (bytes.starts_with(kUtf16BEBom)) return {FromUtf16(bytes.substr(2), false), TextEncoding::Utf16BE};
  const TextEncoding bare = Utf16WithoutMark(bytes);
  if (bare != TextEncoding::Bytes) return {FromUtf16(bytes, bare == TextEncoding::Utf16LEWithoutMark), bare};
  return {std::string(bytes), TextEncoding::Bytes};
}

std::string EncodeText(std::string_view text, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8WithBom:
      return std::string(kUtf8Bom).append(text);
    case TextEncoding::Utf16LE:
      return std::string(kUtf16LEBom) + ToUtf16(text, true);
    case TextEncoding::Utf16BE:
      return std::string(kUtf16BEBom) + ToUtf16(text, false);
    case TextEncoding::Utf16LEWithoutMark:
      return ToUtf16(text, true);
    case TextEncoding::Utf16BEWithoutMark:
      return ToUtf16(text, false);
    case TextEncoding::Bytes:
      break;
  }
  return std::string(text);
}
