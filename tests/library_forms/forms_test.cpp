// Script-built forms on the offscreen platform: a script polls its form while Qt Test
// clicks, types and closes it; the texts, borders and alignments the functions reach; and
// forms freed while their modal run or an event is still going.
#include "library/gui/script_forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <initializer_list>
#include <string>

#include "host/runtime.h"
#include "tests/support/temp_dir.h"
#include "toolkit/core/exceptions.h"
#include "toolkit/gui/qt_app.h"
#include "toolkit/gui/stdctrls.h"

namespace velmora::library {
namespace {

using toolkit::TAlign;
using toolkit::TFormBorderStyle;

class ScriptFormsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { toolkit::EnsureGuiApplication(); }
  void SetUp() override { toolkit::SetModalRefused(false); }
  void TearDown() override {
    FreeAllForms();
    QApplication::processEvents();
  }
};

// Runs `then` once the event loop (the script's pumping, or a modal run) is going.
void Later(std::function<void()> then) { QTimer::singleShot(0, QApplication::instance(), std::move(then)); }

struct Lines : toolkit::TStringList {
  Lines(std::initializer_list<const char*> lines) {
    for (const char* line : lines) Add(line);
  }
};

template <class T>
T* Control(std::int32_t idx, const char* name) {
  TfrmCust* form = FormSlot(idx);
  return form != nullptr ? dynamic_cast<T*>(form->FindControl(name)) : nullptr;
}

// The example's loop: wait for Ok or the close box, then say what was typed.
const Lines kPollingScript = {
    "var e: String;",
    "begin",
    "  frmCreate(0, 'frmAsk', 'Your name', 100, 100, 300, 140);",
    "  frmAddControl(0, ctLabel, 'Name:', 'lblName', 12, 8, 60, 20);",
    "  frmAddControl(0, ctEdit, '', 'edtName', 10, 70, 200, 24);",
    "  frmAddControl(0, ctButton, 'OK', 'Ok', 50, 70, 80, 28);",
    "  frmShow(0);",
    "  repeat",
    "    e := frmGetEvent(0);",
    "    Application.ProcessMessages;",
    "  until (e = 'Ok_OnClick') or (e = 'FormClose');",
    "  WriteLn(e + ' ' + frmGetText(0, 'edtName'));",
    "end.",
};

TEST_F(ScriptFormsTest, AScriptPollingItsFormSeesTheClickOrTheCloseBox) {
  struct Case {
    const char* name;
    std::function<void()> act;
    const char* printed;
    bool visibleAfter;
  };
  const Case cases[] = {
      {"click Ok",
       [] { QTest::mouseClick(static_cast<QPushButton*>(Control<toolkit::TButton>(0, "Ok")->Widget()), Qt::LeftButton); },
       "Ok_OnClick Ada", true},
      {"close box", [] { FormSlot(0)->Widget()->close(); }, "FormClose Ada", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::TfrmRuntime host;
    Later([&c] {
      auto* edit = Control<toolkit::TEdit>(0, "EDTNAME");
      ASSERT_NE(edit, nullptr);
      QTest::keyClicks(edit->Widget(), "Ada");
      c.act();
    });
    host.RunScriptText(kPollingScript);
    ASSERT_TRUE(host.LastCompiled()) << host.MessagesText();
    EXPECT_EQ(host.LastRunError().code, 0) << host.LastRunError().text;
    // Each line of the debug text starts with a line feed.
    EXPECT_EQ(host::TfrmRuntime::DebugText(), std::string("\n") + c.printed);
    // Closing hides the form; it keeps its slot until the script frees it.
    ASSERT_NE(FormSlot(0), nullptr);
    EXPECT_EQ(FormSlot(0)->Visible(), c.visibleAfter);
    frmFree(0);
  }
}

TEST_F(ScriptFormsTest, TheLastEventIsOneTextThatReadingEmpties) {
  // Top comes before left, for the form and for its controls.
  frmCreate(3, "frmEvents", "Events", 30, 40, 200, 100);
  EXPECT_EQ(FormSlot(3)->BoundsRect(), (toolkit::TRect{40, 30, 240, 130}));
  EXPECT_EQ(frmGetEvent(3), "FormCreate");
  frmAddControl(3, ctButton, "Go", "btnGo", 12, 34, 60, 24);
  EXPECT_EQ(Control<toolkit::TButton>(3, "btnGo")->BoundsRect(), (toolkit::TRect{34, 12, 94, 36}));
  frmShow(3);
  auto* button = static_cast<QPushButton*>(Control<toolkit::TButton>(3, "btnGo")->Widget());
  QTest::mouseClick(button, Qt::LeftButton);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(frmGetEvent(3), "btnGo_OnClick");
  EXPECT_EQ(frmGetEvent(3), "");

  // The pointer over the button and away again: the leave is what is left.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(button, &enter);
  EXPECT_EQ(FormSlot(3)->LastEvent(), "btnGo_OnMouseEnter");
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button, &leave);
  EXPECT_EQ(frmGetEvent(3), "btnGo_OnMouseLeave");
}

TEST_F(ScriptFormsTest, TextsReachCaptionsEditTextsAndImagePictures) {
  testing::TempDir dir;
  const std::string picture = dir.File("dot.png");
  QImage(7, 5, QImage::Format_RGB32).save(QString::fromStdString(picture));

  frmCreate(0, "frmTexts", "Texts", 0, 0, 320, 240);
  frmAddControl(0, ctButton, "Push", "btnPush", 0, 0, 80, 24);
  frmAddControl(0, ctEdit, "typed", "edtLine", 30, 0, 80, 24);
  frmAddControl(0, ctLabel, "Said", "lblSaid", 60, 0, 80, 24);
  frmAddControl(0, ctImage, "ignored", "imgDot", 90, 0, 80, 80);
  frmAddControl(0, 4, "nothing", "xyzOther", 0, 0, 10, 10);
  // A refused name leaves no nameless control behind.
  EXPECT_THROW(frmAddControl(0, ctButton, "Twice", "BTNPUSH", 0, 0, 80, 24), toolkit::EComponentError);
  EXPECT_EQ(FormSlot(0)->FindControl(""), nullptr);
  struct Case {
    const char* name;
    const char* before;
    const char* set;
    const char* after;
  };
  const Case cases[] = {
      {"", "Texts", "Renamed", "Renamed"},
      {"btnpush", "Push", "Pushed", "Pushed"},
      {"EDTLINE", "typed", "retyped", "retyped"},
      {"lblSaid", "Said", "Told", "Told"},
      {"xyzOther", "", "anything", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frmGetText(0, c.name), c.before);
    frmSetText(0, c.name, c.set);
    EXPECT_EQ(frmGetText(0, c.name), c.after);
  }
  auto* image = Control<toolkit::TImage>(0, "imgDot");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(frmGetText(0, "imgDot"), "");
  frmSetText(0, "imgDot", picture);
  EXPECT_EQ(image->Picture()->Width(), 7);
  EXPECT_EQ(frmGetText(0, "imgDot"), "");
  // A file that is no picture raises, and the old picture stays.
  const std::string text = dir.File("note.png");
  testing::WriteBytes(text, "not a picture");
  EXPECT_THROW(frmSetText(0, "imgDot", text), toolkit::EInvalidGraphic);
  EXPECT_EQ(image->Picture()->Width(), 7);
}

TEST_F(ScriptFormsTest, BordersAndAlignmentsFollowTheLibrarysNumbering) {
  frmCreate(0, "frmLayout", "Layout", 0, 0, 320, 240);
  frmAddControl(0, ctButton, "B", "btnB", 0, 0, 80, 24);
  const TFormBorderStyle borders[] = {TFormBorderStyle::bsDialog,      TFormBorderStyle::bsNone,
                                      TFormBorderStyle::bsSingle,      TFormBorderStyle::bsSizeable,
                                      TFormBorderStyle::bsSizeToolWin, TFormBorderStyle::bsToolWindow,
                                      TFormBorderStyle::bsSizeable};
  const TAlign aligns[] = {TAlign::alBottom, TAlign::alClient, TAlign::alLeft, TAlign::alRight,
                           TAlign::alTop,    TAlign::alBottom, TAlign::alNone};
  for (std::int32_t value = 0; value <= 6; ++value) {
    SCOPED_TRACE(value);
    frmSetBorder(0, value);
    EXPECT_EQ(FormSlot(0)->BorderStyle(), borders[value]);
    frmSetAlign(0, "BTNB", value);
    EXPECT_EQ(Control<toolkit::TButton>(0, "btnB")->Align(), aligns[value]);
  }
  // 5 is bottom too: down in the panel that fills the form's client area.
  frmAddControl(0, ctButton, "Low", "btnLow", 10, 10, 80, 24);
  frmSetAlign(0, "btnLow", 5);
  EXPECT_EQ(Control<toolkit::TButton>(0, "btnLow")->BoundsRect().Bottom, FormSlot(0)->ClientHeight());
}

TEST_F(ScriptFormsTest, ShowModalWaitsForTheCloseBoxThenLeavesTheFormShowing) {
  frmCreate(0, "frmModal", "Modal", 0, 0, 200, 100);
  frmGetEvent(0);
  Later([] { FormSlot(0)->Widget()->close(); });
  frmShowModal(0);
  EXPECT_EQ(frmGetEvent(0), "FormClose");
  EXPECT_TRUE(FormSlot(0)->Visible());
  EXPECT_FALSE(FormSlot(0)->InModalLoop());
  EXPECT_THROW(frmShowModal(0), toolkit::EInvalidOperation);
}

TEST_F(ScriptFormsTest, AFormFreedDuringItsModalRunOrAnEventGoesOnceThatIsOver) {
  frmCreate(0, "frmGone", "Gone", 0, 0, 200, 100);
  TfrmCust* modal = FormSlot(0);
  const std::uint64_t modalSerial = modal->Serial();
  Later([] { frmFree(0); });
  frmShowModal(0);
  EXPECT_EQ(FormSlot(0), nullptr);

  frmCreate(1, "frmBusy", "Busy", 0, 0, 200, 100);
  TfrmCust* busy = FormSlot(1);
  const std::uint64_t busySerial = busy->Serial();
  {
    toolkit::DispatchGuard insideAnEvent;
    frmFree(1);
    EXPECT_EQ(FormSlot(1), nullptr);
    EXPECT_TRUE(toolkit::TObject::IsLiveObject(busy));
  }
  QApplication::processEvents();
  for (auto [form, serial] : {std::pair{modal, modalSerial}, std::pair{busy, busySerial}}) {
    EXPECT_FALSE(toolkit::TObject::IsLiveObject(form) && form->Serial() == serial);
  }
}

TEST_F(ScriptFormsTest, ClosingTheHostFreesEveryScriptForm) {
  frmCreate(0, "frmOne", "One", 0, 0, 100, 100);
  frmCreate(255, "frmLast", "Last", 0, 0, 100, 100);
  host::TfrmRuntime host;
  host.RunScriptText(Lines{"begin Self.Close; end."});
  EXPECT_EQ(host.LastRunError().code, 0) << host.LastRunError().text;
  EXPECT_EQ(FormSlot(0), nullptr);
  EXPECT_EQ(FormSlot(255), nullptr);
}

}  // namespace
}  // namespace velmora::library
