// A script builds a window through the host and pumps messages itself, as velrun runs it;
// Qt Test clicks and types into it, and the script's handlers see what the user did:
// OnClick, OnChange, OnKeyPress with the key written back, and OnClose with its Action.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <initializer_list>
#include <string>

#include "host/runtime.h"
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

}  // namespace
}  // namespace velmora::host
