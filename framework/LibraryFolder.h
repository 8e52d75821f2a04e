#pragma once
// The library of sounds: a folder whose direct sub-folders that hold presets (".fxp") are its
// banks. Where the setup names no library, the product keeps one of its own.
#include <string>
#include <vector>

#include "framework/PathName_c.h"

namespace library {

// The product's own folder: beside the plug-in library (the sound-id database lives there
// too), else in the user's data folder.
inline constexpr const char* kFolderName = "Veltrane";
// The bank every new library gets, where saved sounds go first.
inline constexpr const char* kMySoundsName = "my sounds";
inline constexpr const char* kPresetExtension = "fxp";

// The library folder to use. A non-empty setting is the user's choice and is taken as it is.
// Otherwise "<pluginFolder>/Veltrane" when a file can be made there, else
// "<user data folder>/Veltrane" (plat::files::userDataFolder); the one chosen is created with
// its "my sounds" bank. Empty when neither place can be made. The caller keeps the result
// (in the system settings), so the choice is made once.
PathName_c resolveLibraryFolder(const std::string& setting, const PathName_c& pluginFolder);

// True when the folder directly holds at least one preset file.
bool holdsPresets(const PathName_c& folder);
// The library's banks: names of its direct, not hidden sub-folders that hold presets, in the
// browser's order (compareNamesNoCase, whatever the C locale).
std::vector<std::string> bankNames(const PathName_c& library);

}  // namespace library
