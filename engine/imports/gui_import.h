// The GUI class imports: TPSImport_Controls (graphics with EnableGraphics, their stream
// members with EnableStreams; controls with EnableControls), TPSImport_StdCtrls (standard
// controls always; extra controls with EnableExtCtrls; buttons with EnableButtons) and
// TPSImport_Forms (forms with EnableForms; menus with EnableMenus).
//
// The tables name each other's types, so they are declared together, by the first of these
// plug-ins whose compile stage runs, in the order their types depend on: graphics,
// controls, menus, standard controls, extra controls, buttons, forms. A member whose types
// come from a later table is declared once every table has run; what names a type no table
// declares stays undeclared (GuiUndeclared lists it). At run time each plug-in binds its
// own tables.
#pragma once

#include <string>
#include <vector>

#include "engine/component/plugin.h"
#include "engine/imports/import_table.h"

namespace velmora::engine::imports {

// The switches of the GUI plug-ins a component has.
struct GuiSwitches {
  bool graphics = false;
  bool streams = false;
  bool controls = false;
  bool menus = false;
  bool stdctrls = false;
  bool extctrls = false;
  bool buttons = false;
  bool forms = false;
};

class TPSGuiImport : public TPSPlugin {
 public:
  void PluginCompImport1(ScriptComponent& sender) override;
  // Adds this plug-in's switches to the set.
  virtual void AddSwitches(GuiSwitches& switches) const = 0;
};

class TPSImport_Controls : public TPSGuiImport {
 public:
  TPSImport_Controls() { Name = "TPSImport_Controls"; }
  void AddSwitches(GuiSwitches& switches) const override;
  void PluginExecImport1(ScriptComponent& sender, TPSExec& exec, TPSRuntimeClassImporter& importer) override;

  bool EnableStreams = true;
  bool EnableGraphics = true;
  bool EnableControls = true;
};

class TPSImport_StdCtrls : public TPSGuiImport {
 public:
  TPSImport_StdCtrls() { Name = "TPSImport_StdCtrls"; }
  void AddSwitches(GuiSwitches& switches) const override;
  void PluginExecImport1(ScriptComponent& sender, TPSExec& exec, TPSRuntimeClassImporter& importer) override;

  bool EnableExtCtrls = true;
  bool EnableButtons = true;
};

class TPSImport_Forms : public TPSGuiImport {
 public:
  TPSImport_Forms() { Name = "TPSImport_Forms"; }
  void AddSwitches(GuiSwitches& switches) const override;
  void PluginExecImport1(ScriptComponent& sender, TPSExec& exec, TPSRuntimeClassImporter& importer) override;

  bool EnableForms = true;
  bool EnableMenus = true;
};

// The tables, for the plug-ins and for tests.
ImportTable GraphicsTable(bool streams);
ImportTable ControlsTable();
ImportTable MenusTable();
ImportTable StdCtrlsTable();
ImportTable ExtCtrlsTable();
ImportTable ButtonsTable();
ImportTable FormsTable();

// Declares the enabled tables in dependency order; the members left undeclared are returned.
std::vector<PendingMember> DeclareGuiTables(compiler::TPSPascalCompiler& compiler, const GuiSwitches& switches);

// The event types of the GUI classes, known to the published-property thunks (once).
void RegisterGuiEventTypes();

}  // namespace velmora::engine::imports
