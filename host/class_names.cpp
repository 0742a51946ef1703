/*
 * Declares TForm and TApplication as bare classes and TColor as Integer, each only when the
 * compiler does not have it yet.
 */
#include "host/class_names.h"

#include "engine/component/script_component.h"

namespace velmora::host {

void TPSImport_ClassNames::PluginCompImport1(engine::ScriptComponent& sender) {
  engine::TPSPascalCompiler& compiler = sender.Compiler();
  for (const char* name : {"TForm", "TApplication"}) {
    if (compiler.FindClass(name) == nullptr) compiler.AddClass(nullptr, name);
  }
  if (compiler.FindType("TColor") == nullptr) compiler.AddTypeFromText("TColor", "Integer");
}

}  // namespace velmora::host
