// Where a program keeps its settings file: beside the program, as its users expect, unless
// that folder is not writable (an installed program), then in the user's configuration
// folder.
#pragma once

#include <string>
#include <string_view>

namespace velmora::toolkit {

// The settings file of a program: its own path with the extension changed to
// extension, beside the program when that folder is writable, else under
// $XDG_CONFIG_HOME/velmora/ (~/.config/velmora/ when unset), which is created.
std::string SettingsFilePath(const std::string& programPath, std::string_view extension = ".ini");

}  // namespace velmora::toolkit
