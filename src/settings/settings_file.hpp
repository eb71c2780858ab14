#pragma once
#include "common/native_path.hpp"

// The five values kept between runs, under their key names, with their defaults.
struct Settings {
  int PosX = 400;
  int PosY = 300;
  int Width = 112;
  bool NoBeep = false;
  bool NoClose = false;
  friend bool operator==(const Settings&, const Settings&) = default;
};

class MemIniFile;
// The five values as the file holds them, `defaults` for those it lacks, and setting them into it.
Settings SettingsFrom(const MemIniFile& ini, const Settings& defaults = {});
void ApplySettings(MemIniFile& ini, const Settings& settings);

// The executable's own path with its extension replaced by ".ini".
NativePath SettingsPathFor(const NativePath& executable);

// What decides where the settings file lives, away from Windows.
struct SettingsPlaces {
  bool besideExists = false;    // the file beside the executable exists
  bool folderWritable = false;  // the executable's folder takes new files
  NativePath configHome;        // $XDG_CONFIG_HOME, empty when unset
  NativePath home;              // $HOME, empty when unset
};
// Beside the executable when that file exists or its folder is writable (a copy
// carried around, as on Windows); otherwise, for a program installed where users
// cannot write or in the system's folders (/usr, /bin, /sbin: writable to root), "tiverlank/<name>.ini" in the user's configuration folder
// ($XDG_CONFIG_HOME, an absolute path, or ~/.config). Beside it when there is none.
NativePath ChooseSettingsFile(const NativePath& beside, const SettingsPlaces& places);

// Where the settings file of this executable lives: always beside it on Windows,
// as ChooseSettingsFile says elsewhere.
NativePath SettingsFileFor(const NativePath& executable);

// `defaults` for what the file lacks, all of them when it is missing. Throws FileError
// when it exists but cannot be read.
Settings ReadSettings(const NativePath& file, const Settings& defaults = {});

// Sets the five values in the file as it now is, keeping everything else in it,
// and replaces the file in one step. Throws FileError, leaving the file as it
// was, when it exists but cannot be read or cannot be replaced.
void WriteSettings(const NativePath& file, const Settings& settings);
