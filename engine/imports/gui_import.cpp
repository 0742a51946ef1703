/*
 * Registers the GUI event signatures and declares and binds the GUI import tables. At compile
 * time, the first GUI plug-in in the component's live list merges the switches of all GUI plug-ins
 * and declares the chosen tables in one pass; the others return without declaring. At exec time
 * each plug-in registers the event types through a process-wide once-flag and binds only its own
 * tables.
 */
#include "engine/imports/gui_import.h"

#include <mutex>

#include "engine/component/script_component.h"
#include "engine/imports/gui_values.h"
#include "toolkit/gui/extctrls.h"
#include "toolkit/gui/forms.h"
#include "toolkit/gui/menus.h"

namespace velmora::engine::imports {

namespace {

using namespace toolkit;

// Registers the signature type that classimport::EventSignature derives for the given event type.
template <class Event>
void RegisterEvent() {
  RegisterEventType<typename classimport::EventSignature<Event>::Type>();
}

}  // namespace

void RegisterGuiEventTypes() {
  // The static once_flag makes the registrations run once per process, even though each GUI
  // plug-in's exec stage calls this function.
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterEvent<TMouseEvent>();
    RegisterEvent<TMouseMoveEvent>();
    RegisterEvent<TKeyEvent>();
    RegisterEvent<TKeyPressEvent>();
    RegisterEvent<TDragOverEvent>();
    RegisterEvent<TDragDropEvent>();
    RegisterEvent<TStartDragEvent>();
    RegisterEvent<TCloseEvent>();
    RegisterEvent<TCloseQueryEvent>();
    RegisterEvent<THelpEvent>();
    RegisterEvent<TScrollEvent>();
    RegisterEvent<TDrawItemEvent>();
    RegisterEvent<TMeasureItemEvent>();
    RegisterEvent<TSectionEvent>();
  });
}

// Declares the tables in this fixed order. Members that cannot be declared yet are collected in
// pending, and DeclarePending handles them after every table is in. The list is then returned to
// the caller.
std::vector<PendingMember> DeclareGuiTables(compiler::TPSPascalCompiler& compiler, const GuiSwitches& switches) {
  std::vector<PendingMember> pending;
  // The streams switch is passed into GraphicsTable rather than declared as a table of its own.
  if (switches.graphics) GraphicsTable(switches.streams).Declare(compiler, &pending);
  if (switches.controls) ControlsTable().Declare(compiler, &pending);
  if (switches.menus) MenusTable().Declare(compiler, &pending);
  if (switches.stdctrls) StdCtrlsTable().Declare(compiler, &pending);
  if (switches.extctrls) ExtCtrlsTable().Declare(compiler, &pending);
  if (switches.buttons) ButtonsTable().Declare(compiler, &pending);
  if (switches.forms) FormsTable().Declare(compiler, &pending);
  DeclarePending(compiler, pending);
  return pending;
}

void TPSGuiImport::PluginCompImport1(ScriptComponent& sender) {
  // The first GUI plug-in of the list declares the tables of all of them, in dependency order.
  GuiSwitches switches;
  // first stays true until some GUI plug-in is met in the list.
  bool first = true;
  for (const auto& plugin : sender.Plugins.Live()) {
    const auto* gui = dynamic_cast<const TPSGuiImport*>(plugin.get());
    if (gui == nullptr) continue;
    // If a different GUI plug-in comes first in the list, it does the declaring, so this one
    // returns.
    if (first && gui != this) return;
    first = false;
    gui->AddSwitches(switches);
  }
  // first can still be true only when the list holds no GUI plug-in at all, this one included.
  if (first) AddSwitches(switches);  // not in the list: declares its own
  DeclareGuiTables(sender.Compiler(), switches);
}

void TPSImport_Controls::AddSwitches(GuiSwitches& switches) const {
  switches.graphics |= EnableGraphics;
  // Streams are switched on only together with graphics.
  switches.streams |= EnableGraphics && EnableStreams;
  switches.controls |= EnableControls;
}

void TPSImport_Controls::PluginExecImport1(ScriptComponent&, TPSExec& exec, TPSRuntimeClassImporter& importer) {
  RegisterGuiEventTypes();
  if (EnableGraphics) GraphicsTable(EnableStreams).Bind(exec, &importer);
  if (EnableControls) ControlsTable().Bind(exec, &importer);
}

void TPSImport_StdCtrls::AddSwitches(GuiSwitches& switches) const {
  // Set unconditionally: this plug-in always brings the standard-controls table.
  switches.stdctrls = true;
  switches.extctrls |= EnableExtCtrls;
  switches.buttons |= EnableButtons;
}

void TPSImport_StdCtrls::PluginExecImport1(ScriptComponent&, TPSExec& exec, TPSRuntimeClassImporter& importer) {
  RegisterGuiEventTypes();
  StdCtrlsTable().Bind(exec, &importer);
  if (EnableExtCtrls) ExtCtrlsTable().Bind(exec, &importer);
  if (EnableButtons) ButtonsTable().Bind(exec, &importer);
}

void TPSImport_Forms::AddSwitches(GuiSwitches& switches) const {
  switches.forms |= EnableForms;
  // Menus are controlled by their own switch, independent of forms.
  switches.menus |= EnableMenus;
}

void TPSImport_Forms::PluginExecImport1(ScriptComponent&, TPSExec& exec, TPSRuntimeClassImporter& importer) {
  RegisterGuiEventTypes();
  if (EnableForms) FormsTable().Bind(exec, &importer);
  if (EnableMenus) MenusTable().Bind(exec, &importer);
}

}  // namespace velmora::engine::imports
