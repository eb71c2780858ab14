#include "settings/text_encoding.hpp"

#include <algorithm>

namespace {

struct Form {
  TextEncoding encoding;
  std::string_view mark;  // the byte order mark that begins the file
  bool utf16;
  bool littleEndian;
};
// Marked forms first: a mark decides before any guess.
constexpr Form kForms[] = {
    {TextEncoding::Utf8WithBom, "\xEF\xBB\xBF", false, false}, {TextEncoding::Utf16LE, "\xFF\xFE", true, true},
    {TextEncoding::Utf16BE, "\xFE\xFF", true, false},          {TextEncoding::Utf16LEWithoutMark, "", true, true},
    {TextEncoding::Utf16BEWithoutMark, "", true, false},       {TextEncoding::Bytes, "", false, false},
};

// Each UTF-16 unit becomes one to three bytes of its own, surrogates too (as CESU-8 has it):
// only the ASCII of a line is ever read, and every unit of even a damaged file comes back
// unchanged.
std::string FromUtf16(std::string_view bytes, bool littleEndian) {
  if (bytes.size() % 2 != 0) throw EncodingError("the UTF-16 text has an odd number of bytes");
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    const unsigned unit = littleEndian ? (a | b << 8) : (a << 8 | b);
    if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else if (unit < 0x800) {
      out += {static_cast<char>(0xC0 | unit >> 6), static_cast<char>(0x80 | (unit & 0x3F))};
    } else {
      out += {static_cast<char>(0xE0 | unit >> 12), static_cast<char>(0x80 | (unit >> 6 & 0x3F)),
              static_cast<char>(0x80 | (unit & 0x3F))};
    }
  }
  return out;
}

// The inverse of FromUtf16; a byte that begins none of its sequences is carried as a unit of
// its own, so that nothing is ever dropped.
std::string ToUtf16(std::string_view text, bool littleEndian) {
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = [&](std::size_t k) -> unsigned { return static_cast<unsigned char>(text[i + k]); };
    std::size_t length = byte(0) >= 0xF0 ? 1 : byte(0) >= 0xE0 ? 3 : byte(0) >= 0xC0 ? 2 : 1;
    if (i + length > text.size()) length = 1;
    unsigned unit = byte(0);
    if (length == 2) unit = (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    if (length == 3) unit = (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    out += littleEndian ? low : high;
    out += littleEndian ? high : low;
    i += length;
  }
  return out;
}

// UTF-16 without a byte order mark, told by its line ends: a CR or LF unit (0D 00 or 0A 00
// little-endian, 00 0D or 00 0A big-endian) and never the bytes 0D 0A side by side, which
// 8-bit text with CR LF line ends always has. A rewrite keeps the answer either way: 8-bit
// text is written back with CR LF, UTF-16 with CR LF units.
TextEncoding Unmarked(std::string_view bytes) {
  if (bytes.find("\r\n") != std::string_view::npos) return TextEncoding::Bytes;
  const auto lineEnd = [](char c) { return c == '\r' || c == '\n'; };
  bool little = false, big = false;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    little = little || (lineEnd(bytes[i]) && bytes[i + 1] == '\0');
    big = big || (bytes[i] == '\0' && lineEnd(bytes[i + 1]));
  }
  return little ? TextEncoding::Utf16LEWithoutMark : big ? TextEncoding::Utf16BEWithoutMark : TextEncoding::Bytes;
}

const Form& FormOf(TextEncoding encoding) {
  return *std::find_if(std::begin(kForms), std::end(kForms), [&](const Form& f) { return f.encoding == encoding; });
}

}  // namespace

DecodedText DecodeText(std::string_view bytes) {
  const auto marked = std::find_if(std::begin(kForms), std::end(kForms),
                                   [&](const Form& f) { return !f.mark.empty() && bytes.starts_with(f.mark); });
  const Form& form = marked != std::end(kForms) ? *marked : FormOf(Unmarked(bytes));
  bytes.remove_prefix(form.mark.size());
  return {form.utf16 ? FromUtf16(bytes, form.littleEndian) : std::string(bytes), form.encoding};
}

std::string EncodeText(std::string_view text, TextEncoding encoding) {
  const Form& form = FormOf(encoding);
  return std::string(form.mark) + (form.utf16 ? ToUtf16(text, form.littleEndian) : std::string(text));
}
