// The GUI import tables: declared in dependency order every class has its parent and every
// member whose types some table declares compiles; every member a script can name binds at
// run time.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/component/script_component.h"
#include "engine/imports/classes_import.h"
#include "engine/imports/gui_import.h"
#include "host/runtime.h"

namespace velmora::engine::imports {
namespace {

// A string list filled from an initializer list, so a one-line script can be given where the host
// takes lines.
struct Lines : toolkit::TStringList {
  Lines(std::initializer_list<const char*> lines) {
    for (const char* line : lines) Add(line);
  }
};

// What a syntax check of the script says: empty when it compiles.
std::string Check(const std::string& script) {
  host::TfrmRuntime host;
  host.OnSyntaxOk = nullptr;
  host.CheckScriptText(Lines({script.c_str()}));
  return host.MessagesText();
}

TEST(GuiImportTest, DependencyOrderGivesFormsAndScrollBoxesTheirAncestorsMembers) {
  // Each script reaches members through the class chain the tables declare, such as a form's Font,
  // Canvas and Menu or a scroll box's Parent and ScrollInView; each must compile with no message.
  const char* uses[] = {
      "var F: TForm; begin F := TForm.CreateNew(nil); F.Width := 10; F.Free; end.",
      "var F: TForm; begin F.Font.Size := 10; F.Color := clRed; F.Canvas.MoveTo(0, 0); end.",
      "var F: TForm; M: TMainMenu; begin F.Menu := M; F.ActiveControl := nil; F.OnKeyPress := nil; end.",
      "var F: TForm; begin F.SetFocusedControl(nil); F.PopupMenu := nil; F.OnMouseDown := nil; end.",
      "var S: TScrollBox; begin S.Color := clWhite; S.Parent := nil; S.ScrollInView(nil); end.",
      "var W: TWinControl; begin W.HelpContext := 3; end.",
      "var E: TEdit; B: TScrollBar; begin E.BorderStyle := bsNone; B.Kind := sbVertical; B.LargeChange := 5; end.",
      "var I: TMenuItem; begin if I.GetParentMenu = nil then I.HelpContext := 1; I.Bitmap := nil; end.",
      "var A: TApplication; begin A.HintColor := clInfoBk; A.ControlDestroyed(nil); end.",
      "var S: TScrollingWinControl; W: TWinControl; begin W := S; end.",
  };
  for (const char* use : uses) EXPECT_EQ(Check(use), "") << use;
  // Members that name types no table declares stay out.
  EXPECT_NE(Check("var F: TForm; begin F.Icon := nil; end."), "");
  EXPECT_NE(Check("var I: TMenuItem; begin I.SubMenuImages := nil; end."), "");
}

TEST(GuiImportTest, EveryMemberAScriptCanNameBindsAtRunTime) {
  std::vector<PendingMember> undeclared;
  ScriptComponent component;
  component.Script = {"begin end."};
  // The compiler hook declares all the class and GUI tables; DeclareGuiTables returns the members
  // it left out.
  component.OnCompImport = [&](ScriptComponent&, compiler::TPSPascalCompiler& c) {
    BaseClassesTable().Declare(c);
    ClassesTable(true).Declare(c);
    undeclared = DeclareGuiTables(c, GuiSwitches{true, true, true, true, true, true, true, true});
  };
  ASSERT_TRUE(component.Compile());
  std::vector<std::string> names;
  // Each left-out member becomes Class.Name, a method by its DeclaredName, to compare with the
  // tables' Unbound names.
  for (const PendingMember& member : undeclared) names.push_back(member.className + "." + (member.method ? DeclaredName(member.text) : member.text));
  for (const ImportTable& table : {GraphicsTable(true), ControlsTable(), MenusTable(), StdCtrlsTable(), ExtCtrlsTable(),
                                   ButtonsTable(), FormsTable()}) {
    for (const std::string& unbound : table.Unbound()) {
      // declared is true when an unbound member is absent from the left-out list, meaning a script
      // could name a member that binds to nothing; every unbound member must be among those left
      // out.
      const bool declared = std::find(names.begin(), names.end(), unbound) == names.end();
      EXPECT_FALSE(declared) << unbound << " compiles but does not bind";
    }
  }
}

}  // namespace
}  // namespace velmora::engine::imports
