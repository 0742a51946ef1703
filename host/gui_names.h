// The names that decide whether a script needs the GUI host. The console host
// (TScriptHost) declares what TfrmRuntime does but the GUI class imports and the form and
// picture families. It does declare the dialog and sound functions, which only do there
// what they do on TfrmRuntime in a GUI application, and Self and Application, which only
// TfrmRuntime binds, so that the compiled code comes out the same. A script that compiled
// on the console host and names none of these compiles the same on TfrmRuntime (no lookup
// of its can find a name only the GUI side declares, no declaration of its can collide
// with one) and runs the same, so it needs no GUI. The list is plain data, without the GUI
// code; a test keeps it in step with the two hosts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "host/identifier_scan.h"
#include "host/script_host.h"

namespace velmora::host {

// The names, in upper case and sorted.
std::span<const std::string_view> GuiOnlyNames();

// True when the identifier (as written, any case) is one of GuiOnlyNames.
bool IsGuiOnlyName(std::string_view identifier);
// The same for an identifier already hashed (scan::FoldedHash).
bool IsGuiOnlyName(std::string_view identifier, std::uint32_t hash);

// GuiOnlyNames as scan shapes, and their shortest and longest sizes.
struct GuiNameShapes {
  scan::ShapeSet bits;
  std::size_t shortest;
  std::size_t longest;
};
const GuiNameShapes& GuiOnlyNameShapes();

// True when an identifier of the text (outside comments and string literals) is one of
// GuiOnlyNames, in any case.
bool MentionsGuiName(std::string_view text);

// True when the script the host last compiled, or an include it read, mentions such a name.
// A host that declares only what a script names has looked for them while scanning the
// compiler's text for its names; others scan the texts here.
bool NeedsGuiHost(const TScriptHost& host);

}  // namespace velmora::host
