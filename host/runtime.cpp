/*
 * A hidden, borderless form that is also the script host. It adds the GUI class imports to the
 * console host's plug-ins and declares every library family along with Self and Application. When
 * a run executes, it binds those two names to this form and to the process's application object.
 * Closing the form frees the scripts' images and forms.
 */
#include "host/runtime.h"

#include "engine/component/host_registrar.h"
#include "engine/imports/gui_import.h"
#include "host/library_table.h"
#include "library/gui/script_forms.h"
#include "library/images.h"

namespace velmora::host {

TfrmRuntime::TfrmRuntime() : toolkit::TForm(nullptr) {
  SetCaption("RunTime");
  SetBorderStyle(toolkit::TFormBorderStyle::bsNone);
  SetOnClose([this](toolkit::TObject*, toolkit::TCloseAction& action) {
    FormClose();
    // caFree asks for the form to be freed, but the Release override only hides it.
    action = toolkit::TCloseAction::caFree;
  });
  // The base constructor has already added its plug-ins, so the GUI imports come after them in
  // declaration order.
  AddPlugins({std::make_shared<engine::imports::TPSImport_Forms>(),
              std::make_shared<engine::imports::TPSImport_Controls>(),
              std::make_shared<engine::imports::TPSImport_StdCtrls>()});
}

TfrmRuntime::~TfrmRuntime() = default;

toolkit::TApplication& TfrmRuntime::ApplicationObject() { return *toolkit::Application(); }

// Replaces the console host's declarations completely: it does no filtering to the names a script
// uses, and it adds no TColor or class types of its own.
void TfrmRuntime::DeclareHostItems(engine::ScriptComponent& sender) {
  engine::HostRegistrar registrar(sender);
  RegisterLibraryFunctions(registrar);
  sender.DeclareHostVariable("Self", "TForm");
  sender.DeclareHostVariable("Application", "TApplication");
}

void TfrmRuntime::BindHostItems(engine::ScriptComponent& sender) {
  // Called when the script executes, so the compiled script's Self refers to this form.
  sender.BindHostVariable("SELF", static_cast<toolkit::TObject*>(this));
  sender.BindHostVariable("APPLICATION", &ApplicationObject());
}

void TfrmRuntime::FormClose() {
  library::FreeAllImages();
  library::FreeAllForms();
}

void TfrmRuntime::Release() { SetVisible(false); }

}  // namespace velmora::host
