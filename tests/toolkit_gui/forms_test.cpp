// Forms on the offscreen platform: modal runs and their results, closing and the close
// actions, keys rewritten by OnKeyPress, and handlers that free their own controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/gui/forms.h"
#include "toolkit/gui/qt_app.h"
#include "toolkit/gui/stdctrls.h"

namespace velmora::toolkit {
namespace {

// SetUpTestSuite makes sure a GUI application exists before the suite's first test runs.
class FormsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }
  // One test turns modal runs off with SetModalRefused(true), so every test starts with them
  // allowed again.
  void SetUp() override { SetModalRefused(false); }
  // The handler set in a test captures that test's locals by reference, so it is cleared before
  // they go out of scope.
  void TearDown() override { SetEventErrorHandler(nullptr); }
};

// Runs `then` once the event loop (a modal run's) is going.
void Later(std::function<void()> then) { QTimer::singleShot(0, QApplication::instance(), std::move(then)); }

TEST_F(FormsTest, ShowModalEndsWithTheModalResultOfTheButtonAndAsksCloseQueryFirst) {
  TForm form(nullptr);
  auto* ok = new TButton(&form);
  ok->SetParent(&form);
  ok->SetModalResult(mrOk);
  std::vector<std::string> heard;
  int queries = 0;
  form.SetOnCloseQuery([&](TObject*, bool& canClose) {
    heard.push_back("query");
    // Trace: the first click runs the query, queries becomes 1 and the close is refused, so the
    // run goes on; the second click makes it 2 and the form closes.
    canClose = ++queries > 1;  // the first click is refused
  });
  form.SetOnClose([&](TObject*, TCloseAction& action) {
    heard.push_back("close " + std::to_string(static_cast<int>(action)));
  });
  ok->SetOnClick([&](TObject*) { heard.push_back("click"); });
  // ShowModal does not return until the run ends, so both clicks are queued before it; the second
  // is queued only from inside the first, so it lands after the refused close.
  Later([&] {
    QTest::mouseClick(static_cast<QPushButton*>(ok->Widget()), Qt::LeftButton);
    Later([&] { QTest::mouseClick(static_cast<QPushButton*>(ok->Widget()), Qt::LeftButton); });
  });
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_FALSE(form.Visible());
  // The click handler runs before the close query each time, and OnClose is heard once, after the
  // query that allowed it, with its action as an integer.
  EXPECT_EQ(heard, (std::vector<std::string>{"click", "query", "click", "query", "close 1"}));
}

TEST_F(FormsTest, ModalRunsAreRefusedForVisibleFormsAndWithoutADisplay) {
  TForm form(nullptr);
  form.Show();
  try {
    form.ShowModal();
    FAIL() << "a visible form went modal";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), kVisibleModalText);
  }
  form.Hide();
  // With modal runs refused, as without a display, message boxes are refused too.
  SetModalRefused(true);
  EXPECT_THROW(form.ShowModal(), EInvalidOperation);
  EXPECT_THROW(Application()->MessageBox("text", "caption", 0), EInvalidOperation);
  EXPECT_FALSE(form.Visible());
}

TEST_F(FormsTest, CloseDoesWhatOnCloseChose) {
  struct Case {
    TCloseAction action;
    bool visible;
    bool freed;
  };
  const Case cases[] = {
      {TCloseAction::caNone, true, false},
      {TCloseAction::caHide, false, false},
      {TCloseAction::caFree, false, true},
  };
  for (const Case& c : cases) {
    auto* form = new TForm(nullptr);
    // The serial tells this form apart from another object that may later live at the same
    // address.
    const std::uint64_t serial = form->Serial();
    form->Show();
    form->SetOnClose([&](TObject*, TCloseAction& action) {
      // Every close proposes caHide; the handler swaps in the case's action.
      EXPECT_EQ(action, TCloseAction::caHide);
      action = c.action;
    });
    form->Close();
    // Messages are processed before the check, so a free that waits for the event loop has
    // happened by then.
    Application()->ProcessMessages();
    const bool alive = TObject::IsLiveObject(form) && form->Serial() == serial;
    EXPECT_EQ(!alive, c.freed) << static_cast<int>(c.action);
    if (alive) {
      EXPECT_EQ(form->Visible(), c.visible) << static_cast<int>(c.action);
      // The form has no owner, so a surviving one is freed here.
      delete form;
    }
  }
}

TEST_F(FormsTest, OnKeyPressRewritesOrSwallowsTheKeyTheEditGets) {
  TForm form(nullptr);
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  std::string keys;
  // Trace of axay: the handler hears a, x, a, y; each a becomes b and each x is set to 0 and
  // dropped, so the edit gets bby.
  edit->SetOnKeyPress([&](TObject*, char& key) {
    keys += key;
    if (key == 'a') key = 'b';
    if (key == 'x') key = 0;
  });
  form.Show();
  QTest::keyClicks(edit->Widget(), "axay");
  EXPECT_EQ(keys, "axay");
  EXPECT_EQ(edit->Text(), "bby");

  // With KeyPreview the form hears the key first, and can stop it.
  form.SetKeyPreview(true);
  // With KeyPreview on, this handler sees q first and zeroes it, so only z reaches the edit,
  // making bbyz.
  form.SetOnKeyPress([](TObject*, char& key) {
    if (key == 'q') key = 0;
  });
  QTest::keyClicks(edit->Widget(), "qz");
  EXPECT_EQ(edit->Text(), "bbyz");
}

TEST_F(FormsTest, AHandlerMayFreeTheFormWhoseButtonItHandles) {
  auto* form = new TForm(nullptr);
  auto* button = new TButton(form);
  button->SetParent(form);
  form->Show();
  bool ran = false;
  button->SetOnClick([&](TObject*) {
    ran = true;
    // The form owns the button, so both go while the button's click is still being handled.
    delete form;
  });
  QTest::mouseClick(static_cast<QPushButton*>(button->Widget()), Qt::LeftButton);
  Application()->ProcessMessages();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(TObject::IsLiveObject(form));
}

TEST_F(FormsTest, ErrorsInHandlersGoToTheErrorReportNotThroughQt) {
  TForm form(nullptr);
  auto* button = new TButton(&form);
  button->SetParent(&form);
  form.Show();
  std::string reported;
  // The exception thrown in the click handler arrives here as an exception_ptr; rethrowing it
  // recovers its message.
  SetEventErrorHandler([&](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      reported = e.what();
    }
  });
  button->SetOnClick([](TObject*) { throw std::runtime_error("handler failed"); });
  QTest::mouseClick(static_cast<QPushButton*>(button->Widget()), Qt::LeftButton);
  EXPECT_EQ(reported, "handler failed");
}

TEST_F(FormsTest, EscapeClicksTheCancelButtonAndEnterTheDefaultOne) {
  TForm form(nullptr);
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  auto* ok = new TButton(&form);
  ok->SetParent(&form);
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  auto* cancel = new TButton(&form);
  cancel->SetParent(&form);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  // Escape in the edit picks the cancel button and Return the default one; each run returns that
  // button's ModalResult.
  Later([&] { QTest::keyClick(edit->Widget(), Qt::Key_Escape); });
  EXPECT_EQ(form.ShowModal(), mrCancel);
  Later([&] { QTest::keyClick(edit->Widget(), Qt::Key_Return); });
  EXPECT_EQ(form.ShowModal(), mrOk);
}

}  // namespace
}  // namespace velmora::toolkit
