/*
 * Compile-side setup sends every `external` declaration to the library-import reader and declares
 * UnloadDll and DllGetLastError. Run-side setup registers the import bindings with the executor.
 */
#include "engine/component/dll_plugin.h"

#include "engine/compiler/dllimport.h"
#include "engine/component/script_component.h"
#include "engine/executor/bridge.h"

namespace velmora::engine {

void TPSDllPlugin::PluginCompUses(ScriptComponent& sender) {
  compiler::TPSPascalCompiler& compiler = sender.Compiler();
  // Compile resets OnExternalProc before the plug-in stages, so each compilation has to install
  // this reader again.
  compiler.OnExternalProc = [](compiler::TPSPascalCompiler&, const compiler::TPSParametersDecl& decl,
                               std::string_view name, std::string_view text) {
    return compiler::ReadDllExternal(name, decl, text);
  };
  compiler.AddHostFunction(kUnloadDllDeclaration);
  compiler.AddHostFunction(kDllGetLastErrorDeclaration);
}

void TPSDllPlugin::PluginExecUses(ScriptComponent& sender) { RegisterDllImports(sender.Exec()); }

}  // namespace velmora::engine
