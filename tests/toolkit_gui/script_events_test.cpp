// A script builds a window through the host and pumps messages itself, as velrun runs it;
// Qt Test clicks and types into it, and the script's handlers see what the user did:
// OnClick, OnChange, OnKeyPress with the key written back, OnClose with its Action, and the
// mouse events with their button, shift state and place.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <initializer_list>
#include <string>

#include "host/runtime.h"
#include "toolkit/gui/extctrls.h"
#include "toolkit/gui/stdctrls.h"

namespace velmora::host {
namespace {

struct Lines : toolkit::TStringList {
  Lines(std::initializer_list<const char*> lines) {
    for (const char* line : lines) Add(line);
  }
};

// The script's form's control of that name.
template <class T>
T* Control(TfrmRuntime& host, const char* name) {
  auto* form = dynamic_cast<toolkit::TForm*>(host.FindComponent("frmTest"));
  if (form == nullptr) return nullptr;
  return dynamic_cast<T*>(form->FindComponent(name));
}

const Lines kScript = {
    "var F: TForm; E: TEdit; B: TButton; L: TListBox; Done: Boolean; Changes: Integer;",
    "procedure AddClick(Sender: TObject);",
    "begin L.Items.Add(E.Text); E.Text := ''; end;",
    "procedure EditChange(Sender: TObject);",
    "begin Changes := Changes + 1; end;",
    "procedure EditKeyPress(Sender: TObject; var Key: Char);",
    "begin",
    "  if Key = 'a' then Key := 'A';",
    "  if Key = '!' then Key := #0;",
    "end;",
    "procedure FormClose(Sender: TObject; var Action: TCloseAction);",
    "begin",
    "  WriteLn('closing with ' + L.Items.CommaText);",
    "  Action := caFree;",
    "  Done := True;",
    "end;",
    "begin",
    "  F := TForm.CreateNew(Self);",
    "  F.Name := 'frmTest';",
    "  F.Caption := 'Add items';",
    "  E := TEdit.Create(F); E.Name := 'edtItem'; E.Parent := F;",
    "  E.OnKeyPress := @EditKeyPress; E.OnChange := @EditChange;",
    "  B := TButton.Create(F); B.Name := 'btnAdd'; B.Parent := F; B.Top := 30; B.Caption := 'Add';",
    "  B.OnClick := @AddClick;",
    "  L := TListBox.Create(F); L.Name := 'lstItems'; L.Parent := F; L.Top := 60;",
    "  F.OnClose := @FormClose;",
    "  F.Show;",
    "  while not Done do Application.ProcessMessages;",
    "  WriteLn(IntToStr(Changes) + ' changes');",
    "end.",
};

TEST(ScriptEventsTest, HandlersSeeClicksTypingAndClosingAndWriteTheirVarParametersBack) {
  TfrmRuntime host;
  std::string seenWhileOpen;
  QTimer::singleShot(0, [&] {
    auto* edit = Control<toolkit::TEdit>(host, "edtItem");
    auto* button = Control<toolkit::TButton>(host, "btnAdd");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(button, nullptr);
    QTest::keyClicks(edit->Widget(), "ab!c");
    seenWhileOpen = edit->Text();
    QTest::mouseClick(static_cast<QPushButton*>(button->Widget()), Qt::LeftButton);
    QTest::keyClicks(edit->Widget(), "xy");
    QTest::mouseClick(static_cast<QPushButton*>(button->Widget()), Qt::LeftButton);
    // The close box: the form asks the script's OnClose.
    if (auto* form = dynamic_cast<toolkit::TForm*>(host.FindComponent("frmTest"))) form->Widget()->close();
  });
  host.RunScriptText(kScript);
  EXPECT_TRUE(host.LastCompiled()) << host.MessagesText();
  EXPECT_EQ(host.LastRunError().code, 0) << host.LastRunError().text;
  EXPECT_EQ(seenWhileOpen, "Abc");
  // Three keys and one clearing per item, two items.
  EXPECT_EQ(TfrmRuntime::DebugText(), "\nclosing with Abc,xy\n7 changes");
  // caFree: the form goes once the events are handled.
  toolkit::Application()->ProcessMessages();
  EXPECT_EQ(host.FindComponent("frmTest"), nullptr);
}

// Each mouse event writes its name, button, the shift keys and buttons held, and the place
// in the panel's own coordinates.
const Lines kMouseScript = {
    "var F: TForm; P: TPanel; Done: Boolean;",
    "function Keys(Shift: TShiftState): String;",
    "begin",
    "  Result := '';",
    "  if ssShift in Shift then Result := Result + 'S';",
    "  if ssCtrl in Shift then Result := Result + 'C';",
    "  if ssLeft in Shift then Result := Result + 'L';",
    "  if ssRight in Shift then Result := Result + 'R';",
    "  if ssDouble in Shift then Result := Result + 'D';",
    "end;",
    "function Place(X, Y: Integer): String;",
    "begin Result := IntToStr(X) + ',' + IntToStr(Y); end;",
    "procedure Down(Sender: TObject; Button: TMouseButton; Shift: TShiftState; X, Y: Integer);",
    "begin WriteLn('down ' + IntToStr(Ord(Button)) + ' ' + Keys(Shift) + ' ' + Place(X, Y)); end;",
    "procedure Move(Sender: TObject; Shift: TShiftState; X, Y: Integer);",
    "begin WriteLn('move ' + Keys(Shift) + ' ' + Place(X, Y)); end;",
    "procedure Up(Sender: TObject; Button: TMouseButton; Shift: TShiftState; X, Y: Integer);",
    "begin",
    "  WriteLn('up ' + IntToStr(Ord(Button)) + ' ' + Keys(Shift) + ' ' + Place(X, Y));",
    "  if Button = mbRight then Done := True;",
    "end;",
    "begin",
    "  F := TForm.CreateNew(Self);",
    "  F.Name := 'frmTest';",
    "  F.Width := 300; F.Height := 200;",
    "  P := TPanel.Create(F); P.Name := 'pnlBoard'; P.Parent := F;",
    "  P.Left := 40; P.Top := 30; P.Width := 200; P.Height := 120;",
    "  P.OnMouseDown := @Down; P.OnMouseMove := @Move; P.OnMouseUp := @Up;",
    "  F.Show;",
    "  while not Done do Application.ProcessMessages;",
    "  F.Free;",
    "end.",
};

TEST(ScriptEventsTest, MouseHandlersSeeTheButtonTheShiftStateAndThePlace) {
  TfrmRuntime host;
  QTimer::singleShot(0, [&] {
    auto* panel = Control<toolkit::TPanel>(host, "pnlBoard");
    ASSERT_NE(panel, nullptr);
    QWidget* widget = panel->Widget();
    QTest::mousePress(widget, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 20));
    QTest::mouseMove(widget, QPoint(15, 25));
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::ShiftModifier, QPoint(15, 25));
    // A double click as the system delivers it: click, then the second press as a double
    // click, then its release.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
    QTest::mousePress(widget, Qt::RightButton, Qt::ControlModifier, QPoint(199, 0));
    QTest::mouseRelease(widget, Qt::RightButton, Qt::ControlModifier, QPoint(199, 0));
  });
  host.RunScriptText(kMouseScript);
  EXPECT_TRUE(host.LastCompiled()) << host.MessagesText();
  EXPECT_EQ(host.LastRunError().code, 0) << host.LastRunError().text;
  // Buttons held show in the shift state while they are down, not in the release; a move
  // carries no keyboard modifiers from Qt Test.
  EXPECT_EQ(TfrmRuntime::DebugText(),
            "\ndown 0 SL 10,20"
            "\nmove L 15,25"
            "\nup 0 S 15,25"
            "\ndown 0 L 3,4"
            "\nup 0  3,4"
            "\ndown 0 LD 3,4"
            "\nup 0  3,4"
            "\ndown 1 CR 199,0"
            "\nup 1 C 199,0");
}

}  // namespace
}  // namespace velmora::host
