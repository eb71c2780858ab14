#pragma once
#include <string>
#include <string_view>

#include "common/failure.hpp"

// How a settings file's bytes are laid out, so that a rewrite keeps its form: a UTF-8 byte
// order mark is kept, and UTF-16 (as Notepad saves "Unicode", with a mark, or as other editors
// do, without) is read and written back as UTF-16. Read as bytes, none of its lines would make
// sense, and a save would write over them all.
enum class TextEncoding { Bytes, Utf8WithBom, Utf16LE, Utf16BE, Utf16LEWithoutMark, Utf16BEWithoutMark };

struct DecodedText {
  std::string text;  // the file's lines as 8-bit text
  TextEncoding encoding = TextEncoding::Bytes;
};

class EncodingError : public Failure {
 public:
  using Failure::Failure;
};

// Throws EncodingError for UTF-16 with an odd number of bytes: such a file cannot be
// rewritten without damaging it.
DecodedText DecodeText(std::string_view bytes);
std::string EncodeText(std::string_view text, TextEncoding encoding);
