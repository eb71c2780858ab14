// libFuzzer target: any bytes as a settings file, read and then rewritten.
// Properties: no crash or sanitizer report; reading the rewrite gives the same
// five values in the same encoding; every section the program does not set
// comes back unchanged.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "common/ascii_text.hpp"
#include "settings/mem_ini_file.hpp"
#include "settings/settings_file.hpp"
#include "settings/text_encoding.hpp"

namespace {

// The sections a rewrite leaves alone: all but the first of each name the program sets.
std::vector<MemIniFile::Section> Untouched(const MemIniFile& ini) {
  std::vector<MemIniFile::Section> kept;
  bool visualSeen = false, customizeSeen = false;
  for (const auto& s : ini.Sections()) {
    if (!visualSeen && EqualsIgnoringAsciiCase(s.name, "Visual")) {
      visualSeen = true;
    } else if (!customizeSeen && EqualsIgnoringAsciiCase(s.name, "Customize")) {
      customizeSeen = true;
    } else {
      kept.push_back(s);
    }
  }
  return kept;
}

void Check(bool property) {
  if (!property) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  DecodedText decoded;
  try {
    decoded = DecodeText(bytes);
  } catch (const EncodingError&) {
    return 0;  // refused whole, never rewritten
  }
  const MemIniFile before = MemIniFile::Parse(decoded.text);
  const Settings settings = SettingsFrom(before);
  MemIniFile after = before;
  ApplySettings(after, settings);
  const std::string written = EncodeText(after.Serialize(), decoded.encoding);

  const DecodedText again = DecodeText(written);
  Check(again.encoding == decoded.encoding);
  const MemIniFile reread = MemIniFile::Parse(again.text);
  Check(SettingsFrom(reread) == settings);
  Check(Untouched(reread) == Untouched(before));
  return 0;
}
