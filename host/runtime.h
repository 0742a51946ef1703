// TfrmRuntime: the script host of velrun, velpad and the GUI side of velmora. It is the
// console host (host/script_host.h) with the GUI class imports, the library's form and
// picture families, and a hidden form: scripts see it as Self (a TForm) and the process's
// application object as Application. Closing it frees the script images and forms; the
// host itself stays, for whoever made it frees it after the run.
#pragma once

#include <string_view>

#include "host/script_host.h"
#include "toolkit/core/object.h"
#include "toolkit/gui/forms.h"

namespace velmora::host {

class TfrmRuntime : public toolkit::TForm, public TScriptHost {
 public:
  TfrmRuntime();
  ~TfrmRuntime() override;

  std::string_view ClassName() const override { return "TfrmRuntime"; }

  // The object scripts see as Application.
  static toolkit::TApplication& ApplicationObject();

  // Frees every script image and form and empties their slots (closing the form does it).
  void FormClose();
  // A close that frees the host only hides it: the program that made the host frees it,
  // after the run that closed it is over.
  void Release() override;

 protected:
  void DeclareHostItems(engine::ScriptComponent& sender) override;
  void BindHostItems(engine::ScriptComponent& sender) override;
};

}  // namespace velmora::host
