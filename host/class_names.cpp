#include "host/class_names.h"

#include "engine/component/script_component.h"

namespace velmora::host {

void TPSImport_ClassNames::PluginCompImport1(engine::ScriptComponent& sender) {
  engine::TPSPascalCompiler& compiler = sender.Compiler();
  const auto classType = static_cast<engine::compiler::TypeCode>(engine::BaseType::tcClass);
  for (const char* name : {"TObject", "TPersistent", "TComponent", "TStrings", "TForm", "TApplication"}) {
    if (compiler.FindType(name) == nullptr) compiler.AddType(name, classType);
  }
  // A string list is a TStrings wherever one is asked for.
  if (compiler.FindType("TStringList") == nullptr) compiler.AddTypeAlias("TStringList", "TStrings");
  if (compiler.FindType("TColor") == nullptr) compiler.AddTypeFromText("TColor", "Integer");
  if (compiler.FindType("TDateTime") == nullptr) compiler.AddTypeFromText("TDateTime", "Double");
}

}  // namespace velmora::host
