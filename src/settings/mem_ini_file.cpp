/*
 * Turns INI text into sections of raw lines, finds and replaces single lines in them, and joins
 * them into text again. Parse fills `sections_`, which lookups, writes and Serialize share; the
 * integer and boolean calls are thin layers over the string ones. A line is split at its "=" only
 * when a key is looked for. The view that ReadString returns points into a stored line, so it must
 * be used before the next write and while the object lives.
 */
#include "settings/mem_ini_file.hpp"

#include "common/ascii_text.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

namespace {

// The length test keeps a lone "[" or "]" from counting. "[]" is a section with an empty name, and
// "[a] " with a trailing space is no header.
bool IsSectionHeader(std::string_view line) { return line.size() >= 2 && line.front() == '[' && line.back() == ']'; }

// The key part of a line is the text before its first '='; a line without one has none.
bool LineHasKey(std::string_view line, std::string_view key) {
  const std::size_t eq = line.find('=');
  return eq != std::string_view::npos && EqualsIgnoringAsciiCase(line.substr(0, eq), key);
}

}  // namespace

// "0x1F" gives 31, "  -12" gives -12 and "$ff" gives 255, while "12 " and "$-5" give nothing.
std::optional<int> ParseIniInteger(std::string_view text) {
  int base = 10;
  // A bare "0x", or one after a space, goes the decimal way and fails there at the "x".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  } else {
    // All spaces gives npos, which min turns into the whole length; remove_prefix must not go past
    // the end.
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    if (text.starts_with('$')) {
      text.remove_prefix(1);
      base = 16;
    }
  }
  // One sign, and only before decimal digits: from_chars takes no "+", and would take a "-"
  // after "$" or "0x".
  const std::size_t sign = base == 10 && (text.starts_with('-') || text.starts_with('+')) ? 1 : 0;
  // Refuses empty text and a second sign, as in "+-5". The cast is needed because isxdigit is
  // undefined for negative char values.
  if (text.size() <= sign || !std::isxdigit(static_cast<unsigned char>(text[sign]))) return std::nullopt;
  if (text.starts_with('+')) text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Stopping early means trailing text. "0xFFFFFFFF" is out of range, not -1.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

MemIniFile MemIniFile::Parse(std::string_view text) {
  MemIniFile ini;
  // Points into `sections_`, which may move when it grows, so it is set anew after each push_back.
  Section* current = nullptr;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", pos);
    const std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (end == std::string_view::npos) {
      pos = text.size();
    } else {
      pos = end + 1;
      // Takes CR LF as one line end: in "a\r\nb" the CR is at 1 and the next line starts at 3.
      if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    if (line.empty() || line.front() == ';') continue;
    if (IsSectionHeader(line)) {
      // A repeated name gets a section of its own, which is written back but which lookups,
      // stopping at the first, do not reach.
      ini.sections_.push_back({std::string(line.substr(1, line.size() - 2)), {}});
      current = &ini.sections_.back();
    } else if (current) {
      current->lines.emplace_back(line);
    }
  }
  return ini;
}

const MemIniFile::Section* MemIniFile::FindSection(std::string_view name) const {
  const auto it = std::find_if(sections_.begin(), sections_.end(),
                               [&](const Section& s) { return EqualsIgnoringAsciiCase(s.name, name); });
  return it == sections_.end() ? nullptr : &*it;
}

MemIniFile::Section* MemIniFile::FindSection(std::string_view name) {
  // Casting const away is allowed because this overload runs only on a non-const object.
  return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

std::optional<std::string_view> MemIniFile::ReadString(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (!s) return std::nullopt;
  for (const std::string& line : s->lines) {
    // LineHasKey has made sure that there is a "="; "a=b=c" yields "b=c".
    if (LineHasKey(line, key)) return std::string_view(line).substr(line.find('=') + 1);
  }
  return std::nullopt;
}

int MemIniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
  const auto text = ReadString(section, key);
  if (!text) return defaultValue;
  return ParseIniInteger(*text).value_or(defaultValue);
}

bool MemIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  // Every number but 0 is true; a word such as "true" is no number and gives the default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void MemIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Section* s = FindSection(section);
  if (!s) s = &sections_.emplace_back(Section{std::string(section), {}});
  std::string line = std::string(key).append("=").append(value);
  // Only the first match is replaced, in its place; later lines with the same key stay as they
  // are.
  const auto it =
      std::find_if(s->lines.begin(), s->lines.end(), [&](const std::string& l) { return LineHasKey(l, key); });
  if (it != s->lines.end()) {
    *it = std::move(line);
  } else {
    s->lines.push_back(std::move(line));
  }
}

void MemIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void MemIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::string MemIniFile::Serialize() const {
  std::string out;
  for (const Section& s : sections_) {
    out.append("[").append(s.name).append("]\r\n");
    for (const std::string& line : s.lines) out.append(line).append("\r\n");
    // Parse drops these empty lines, so they do not pile up from save to save.
    out.append("\r\n");
  }
  return out;
}
