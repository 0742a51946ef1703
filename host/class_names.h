// Until the GUI classes are imported, scripts know the form and application classes by name
// only (TForm and TApplication, the types of Self and Application). It also names TColor
// (an Integer), which the library's declarations use.
#pragma once

#include "engine/component/plugin.h"

namespace velmora::host {

class TPSImport_ClassNames : public engine::TPSPlugin {
 public:
  TPSImport_ClassNames() { Name = "TPSImport_ClassNames"; }
  void PluginCompImport1(engine::ScriptComponent& sender) override;
};

}  // namespace velmora::host
