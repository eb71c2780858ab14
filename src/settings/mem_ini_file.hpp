#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An INI file held in memory as sections of raw lines, the way the program's
// settings file is read and rewritten: names compare without regard to ASCII
// case and are never trimmed, the first section or key of a name wins, and a
// rewrite keeps every section and key line it does not set, byte for byte.
class MemIniFile {
 public:
  // Lines end at CR LF, lone CR or lone LF. Empty lines, lines starting with ';'
  // and lines before the first section header are dropped.
  static MemIniFile Parse(std::string_view text);

  // Everything after the first '=' of the key's line, or nothing when the
  // section or the key is missing.
  std::optional<std::string_view> ReadString(std::string_view section, std::string_view key) const;
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // Replaces the key's line (spelling the key as given) or appends one to the
  // section, adding the section at the end when it is missing.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

  // Each section as "[name]", its lines, then an empty line; all lines end in CR LF.
  std::string Serialize() const;

  struct Section {
    std::string name;
    std::vector<std::string> lines;
    friend bool operator==(const Section&, const Section&) = default;
  };
  const std::vector<Section>& Sections() const { return sections_; }

 private:
  const Section* FindSection(std::string_view name) const;
  Section* FindSection(std::string_view name);

  std::vector<Section> sections_;
};

// The integer text rules of the settings file: "0x"/"0X" followed by hex digits,
// or leading spaces then decimal digits with an optional sign, or "$" and hex
// digits. Anything else, and anything outside the signed 32-bit range, is not
// a number.
std::optional<int> ParseIniInteger(std::string_view text);
