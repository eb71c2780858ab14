/*
 * Chooses where the settings file lives and carries the five values between that file and a
 * Settings. Load is the way in for both directions: bytes are decoded, then parsed, and the
 * encoding found is kept beside the result. A write loads the file afresh, sets its values and
 * passes the encoded text to ReplaceFileContents, so changes made to other keys since the last
 * read are kept.
 */
#include "settings/settings_file.hpp"

#include "settings/file_io.hpp"
#include "settings/mem_ini_file.hpp"
#include "settings/text_encoding.hpp"

namespace {
constexpr const char* kVisual = "Visual";
constexpr const char* kCustomize = "Customize";

// As initialised it stands for a file without contents, so a first save is written as plain bytes.
struct LoadedFile {
  MemIniFile ini;
  TextEncoding encoding = TextEncoding::Bytes;
};

LoadedFile Load(const NativePath& file) {
  const auto bytes = ReadWholeFile(file);
  if (!bytes) return {};
  try {
    DecodedText decoded = DecodeText(*bytes);
    return {MemIniFile::Parse(decoded.text), decoded.encoding};
  } catch (const EncodingError& e) {
    // The decoder knows only the reason; the path is added here.
    throw FileError(file, e.what());
  }
}
}  // namespace

NativePath SettingsPathFor(const NativePath& executable) {
  // The extension starts at the name's last dot, unless that dot begins the name (".profile").
  const std::size_t start = NameStart(executable);
  const std::size_t dot = executable.rfind(NativeChar('.'));
  // In "/opt/app.d/tool" the last dot lies before the name, so the result is "/opt/app.d/tool.ini"
  // and the folder's name is not cut.
  const bool hasExtension = dot != NativePath::npos && dot > start;
  return (hasExtension ? executable.substr(0, dot) : executable) + AsciiPath(".ini");
}

NativePath ChooseSettingsFile(const NativePath& beside, const SettingsPlaces& places) {
  // The system's own folders count as closed even to root, who may write anywhere: a program
  // installed by a package must not leave files beside itself.
  const NativePath folder = beside.substr(0, NameStart(beside));
  // rfind with position 0 tests the beginning only, so all folders below /usr/ count, while /bin/
  // and /sbin/ must match whole.
  const bool systemFolder = folder.rfind(AsciiPath("/usr/"), 0) == 0 || folder == AsciiPath("/bin/") ||
                            folder == AsciiPath("/sbin/");
  // An existing file wins even in a system folder.
  if (places.besideExists || (places.folderWritable && !systemFolder)) return beside;
  NativePath base;
  // A relative value is passed over, as if the variable were unset.
  if (!places.configHome.empty() && places.configHome[0] == NativeChar('/')) {
    base = places.configHome;
  } else if (!places.home.empty()) {
    base = places.home + AsciiPath("/.config");
  } else {
    return beside;
  }
  // The variable may end in a slash or not. With "/home/u/.config", "/usr/bin/tool.ini" becomes
  // "/home/u/.config/tiverlank/tool.ini".
  if (base.back() != NativeChar('/')) base += NativeChar('/');
  return base + AsciiPath("tiverlank/") + beside.substr(NameStart(beside));
}

// A value that is there but is no number also falls back to its default.
Settings SettingsFrom(const MemIniFile& ini, const Settings& defaults) {
  Settings s;
  s.PosX = ini.ReadInteger(kVisual, "PosX", defaults.PosX);
  s.PosY = ini.ReadInteger(kVisual, "PosY", defaults.PosY);
  s.Width = ini.ReadInteger(kVisual, "Width", defaults.Width);
  s.NoBeep = ini.ReadBool(kCustomize, "NoBeep", defaults.NoBeep);
  s.NoClose = ini.ReadBool(kCustomize, "NoClose", defaults.NoClose);
  return s;
}

// Section and key names must match those in SettingsFrom, or saved values would not be found
// again.
void ApplySettings(MemIniFile& ini, const Settings& settings) {
  ini.WriteInteger(kVisual, "PosX", settings.PosX);
  ini.WriteInteger(kVisual, "PosY", settings.PosY);
  ini.WriteInteger(kVisual, "Width", settings.Width);
  ini.WriteBool(kCustomize, "NoBeep", settings.NoBeep);
  ini.WriteBool(kCustomize, "NoClose", settings.NoClose);
}

Settings ReadSettings(const NativePath& file, const Settings& defaults) {
  return SettingsFrom(Load(file).ini, defaults);
}

void WriteSettings(const NativePath& file, const Settings& settings) {
  // If this throws, nothing has been written yet, so a file that cannot be decoded stays
  // untouched.
  LoadedFile loaded = Load(file);
  ApplySettings(loaded.ini, settings);
  ReplaceFileContents(file, EncodeText(loaded.ini.Serialize(), loaded.encoding));
}
