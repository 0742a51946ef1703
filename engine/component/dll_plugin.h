// TPSDllPlugin: scripts may declare functions of shared libraries,
//
//   function strlen(s: PChar): Integer; external 'strlen@libc.so.6 cdecl';
//
// The compile side reads those `external` strings and declares UnloadDll and
// DllGetLastError; the run side binds the imports (loaded now, or at the first call with
// "delayload") and the two routines. Loading a library runs its code: a script that names
// one is trusted like any other native code the user starts.
#pragma once

#include "engine/component/plugin.h"

namespace velmora::engine {

class TPSDllPlugin : public TPSPlugin {
 public:
  TPSDllPlugin() { Name = "TPSDllPlugin"; }
  void PluginCompUses(ScriptComponent& sender) override;
  void PluginExecUses(ScriptComponent& sender) override;
};

// The script declarations of the two routines.
inline constexpr const char* kUnloadDllDeclaration = "procedure UnloadDll(const LibraryName: String);";
inline constexpr const char* kDllGetLastErrorDeclaration = "function DllGetLastError: Integer;";

}  // namespace velmora::engine
