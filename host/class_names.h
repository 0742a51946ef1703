// Until the class import binds the class layer, scripts know its classes by name only, as
// references the library hands out and takes back: TObject, TPersistent, TComponent,
// TStrings, TStringList, TForm and TApplication. It also names TColor (an Integer) and
// TDateTime (a Double), which the library's declarations use.
#pragma once

#include "engine/component/plugin.h"

namespace velmora::host {

class TPSImport_ClassNames : public engine::TPSPlugin {
 public:
  TPSImport_ClassNames() { Name = "TPSImport_ClassNames"; }
  void PluginCompImport1(engine::ScriptComponent& sender) override;
};

}  // namespace velmora::host
