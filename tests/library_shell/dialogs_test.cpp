// The dialogs of the shell family on Qt's offscreen platform, answered the way a user
// would: buttons clicked, keys pressed, text typed, the window closed by its close box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>

#include "library/dialogs/ask.h"
#include "library/dialogs/user_pass.h"
#include "library/gui/dialog_runner.h"
#include "library/gui/qt_dialogs.h"
#include "library/host_services.h"
#include "library/shell.h"
#include "tests/library_shell/qt_app.h"
#include "tests/support/temp_dir.h"
#include "toolkit/core/exceptions.h"

namespace velmora::library::gui {
namespace {

// Where a key goes: the widget with the focus, else the dialog.
QWidget* KeyTarget(QDialog& dialog) {
  // focusWidget is the child that has, or would get, the focus within this dialog. When there is
  // none, the dialog itself takes the key.
  QWidget* focus = dialog.focusWidget();
  return focus != nullptr ? focus : &dialog;
}

// The focused child sees the key first and may pass it on to the dialog, which is how Return
// reaches a default button.
void Press(QDialog& dialog, Qt::Key key) { QTest::keyClick(KeyTarget(dialog), key); }

// Finds the button by object name. ASSERT_NE returns only from this helper, so a missing button
// fails the test and no click is sent.
void Click(QDialog& dialog, const char* button) {
  auto* found = dialog.findChild<QPushButton*>(button);
  ASSERT_NE(found, nullptr) << button;
  QTest::mouseClick(found, Qt::LeftButton);
}

// The close box: the window system asks the window to close.
void CloseBox(QDialog& dialog) { dialog.windowHandle()->close(); }

// Clears the field through the keyboard, by selecting all and pressing Delete, so the preset text
// is gone before typing. The line edit's own key handling then builds the new text.
void TypeInto(QDialog& dialog, const char* field, const QString& text) {
  auto* edit = dialog.findChild<QLineEdit*>(field);
  ASSERT_NE(edit, nullptr) << field;
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  for (QChar c : text) {
    // Characters below 128 map to a key through toLatin1. Any other character, such as the ü in
    // jürgen, has no key, so it is sent as a Key_unknown event carrying only its text.
    if (c.unicode() < 128) {
      QTest::keyClick(edit, c.toLatin1());
    } else {
      // A key with no ASCII name: only its text.
      QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
}

// The file dialog's Open or Save button.
void PressAccept(QFileDialog& dialog) {
  // The file dialog's own button box, found by its object name.
  auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
  ASSERT_NE(buttons, nullptr);
  for (QAbstractButton* button : buttons->buttons()) {
    // Searching by accept role rather than by label finds Open in an open dialog and Save in a
    // save dialog alike.
    if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
      // The dialog enables the button once it has looked the typed name up.
      EXPECT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, 5000));
      QTest::mouseClick(button, Qt::LeftButton);
      return;
    }
  }
  ADD_FAILURE() << "no Open or Save button";
}

class DialogsTest : public ::testing::Test {
 protected:
  // Every test gets real Qt dialogs as the host's dialogs, which are the ones the dlg functions
  // call.
  void SetUp() override {
    HostServices services;
    services.dialogs = std::make_shared<QtDialogs>();
    SetHostServices(services);
  }
  // Clears the answerer and the services, so no later test inherits a lambda that captures this
  // test's locals.
  void TearDown() override {
    SetDialogAnswerer(nullptr);
    SetHostServices({});
  }

  // Answers the next dialogs with answer, after checking it is a dialog of type D.
  template <class D>
  void Answer(std::function<void(D&)> answer) {
    // The answerer serves every dialog shown until it is replaced. A dialog of another type fails
    // the test, and the answer is not run on it.
    SetDialogAnswerer([answer](QDialog& dialog) {
      auto* typed = dynamic_cast<D*>(&dialog);
      ASSERT_NE(typed, nullptr) << "another dialog than expected";
      answer(*typed);
    });
  }

  // A temporary folder for the file dialogs to browse and for the existing file to live in.
  testing::TempDir dir_;
};

TEST_F(DialogsTest, AskFormIsLaidOutAsItsUsersKnowIt) {
  // Built directly rather than through dlgAsk, so the fixed layout can be checked without any
  // answerer.
  dialogs::TfrmAsk form;
  EXPECT_EQ(form.windowTitle(), "Question");
  EXPECT_EQ(form.size(), QSize(457, 122));
  auto* memo = form.findChild<QTextEdit*>("Memo1");
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->toPlainText(), "Question Here?\n\n");
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_EQ(memo->alignment(), Qt::AlignHCenter);
  EXPECT_EQ(memo->font().pixelSize(), 13);
  // The geometry checks come after show(), once the layout has placed and sized the buttons.
  form.show();
  auto* yes = form.findChild<QPushButton*>("BitBtn1");
  auto* no = form.findChild<QPushButton*>("BitBtn2");
  ASSERT_TRUE(yes != nullptr && no != nullptr);
  EXPECT_TRUE(yes->isDefault());
  EXPECT_EQ(yes->width(), 75);
  EXPECT_EQ(no->width(), 75);
  // Yes sits left of No, compared in the form's own coordinates.
  EXPECT_LT(yes->mapTo(&form, QPoint()).x(), no->mapTo(&form, QPoint()).x());
  EXPECT_EQ(form.findChild<QWidget*>("Panel1")->height(), 34);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(DialogsTest, AskAnswersYesNoEscapeAndTheCloseBox) {
  struct Case {
    const char* name;
    std::function<void(dialogs::TfrmAsk&)> answer;
    int result;
  };
  // Yes and Enter give 6, No and Escape give 7, and the close box gives 2. Enter reaches Yes
  // because Yes is the default button.
  const Case cases[] = {
      {"Yes", [](dialogs::TfrmAsk& d) { Click(d, "BitBtn1"); }, 6},
      {"No", [](dialogs::TfrmAsk& d) { Click(d, "BitBtn2"); }, 7},
      {"Escape", [](dialogs::TfrmAsk& d) { Press(d, Qt::Key_Escape); }, 7},
      {"Enter", [](dialogs::TfrmAsk& d) { Press(d, Qt::Key_Return); }, 6},
      {"close box", [](dialogs::TfrmAsk& d) { CloseBox(d); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString shown;
    // The memo is read while the dialog is still open, to check the question arrives unchanged,
    // line break included.
    Answer<dialogs::TfrmAsk>([&](dialogs::TfrmAsk& d) {
      shown = d.findChild<QTextEdit*>("Memo1")->toPlainText();
      c.answer(d);
    });
    EXPECT_EQ(dlgAsk("Delete all files?\nReally?"), c.result);
    EXPECT_EQ(shown, "Delete all files?\nReally?");
  }
}

TEST_F(DialogsTest, UserPassEditsBothTextsOnOkAndEmptiesThemOtherwise) {
  dialogs::TfrmUserPass form;
  EXPECT_EQ(form.windowTitle(), "Enter your Username and Password");
  EXPECT_EQ(form.size(), QSize(320, 117));
  EXPECT_EQ(form.findChild<QGroupBox*>("GroupBox1")->title(), "&Username");
  EXPECT_EQ(form.findChild<QGroupBox*>("GroupBox2")->title(), "&Password");
  EXPECT_EQ(form.findChild<QLineEdit*>("txtPassword")->echoMode(), QLineEdit::Password);

  struct Case {
    const char* name;
    std::function<void(dialogs::TfrmUserPass&)> finish;
    bool confirmed;
  };
  // Only OK and Enter keep the typed texts. Cancel, Escape and the close box empty both strings.
  const Case cases[] = {
      {"OK", [](dialogs::TfrmUserPass& d) { Click(d, "BitBtn1"); }, true},
      {"Enter", [](dialogs::TfrmUserPass& d) { Press(d, Qt::Key_Return); }, true},
      {"Cancel", [](dialogs::TfrmUserPass& d) { Click(d, "BitBtn2"); }, false},
      {"Escape", [](dialogs::TfrmUserPass& d) { Press(d, Qt::Key_Escape); }, false},
      {"close box", [](dialogs::TfrmUserPass& d) { CloseBox(d); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString presetUser, presetPass;
    Answer<dialogs::TfrmUserPass>([&](dialogs::TfrmUserPass& d) {
      // Read before typing, to check the dialog opens showing the caller's strings.
      presetUser = d.Username();
      presetPass = d.Password();
      // A non-ASCII name checks that the text comes back as UTF-8 in the std::string.
      TypeInto(d, "txtUsername", QString::fromUtf8("jürgen"));
      TypeInto(d, "txtPassword", "s3cret pass");
      c.finish(d);
    });
    // The presets differ from the typed texts, so the result shows which outcome happened.
    std::string user = "ann", pass = "old";
    dlgUserPass(user, pass);
    EXPECT_EQ(presetUser, "ann");
    EXPECT_EQ(presetPass, "old");
    EXPECT_EQ(user, c.confirmed ? "jürgen" : "");
    EXPECT_EQ(pass, c.confirmed ? "s3cret pass" : "");
  }
}

TEST_F(DialogsTest, MessageAndInputBoxes) {
  QString message;
  Answer<QMessageBox>([&](QMessageBox& box) {
    message = box.text();
    Press(box, Qt::Key_Return);
  });
  // The text reaches the box unchanged, tags and all.
  dlgMessage("Done: <b>not bold</b>");
  EXPECT_EQ(message, "Done: <b>not bold</b>");

  struct Case {
    const char* name;
    Qt::Key key;
    std::string result;
  };
  // Escape gives an empty string even though text was typed first.
  for (const Case& c : {Case{"Enter", Qt::Key_Return, "typed text"}, Case{"Escape", Qt::Key_Escape, ""}}) {
    SCOPED_TRACE(c.name);
    QString caption, prompt;
    Answer<QInputDialog>([&](QInputDialog& d) {
      caption = d.windowTitle();
      prompt = d.labelText();
      // Types into whatever has the focus, which the expected result requires to be the input
      // field.
      QTest::keyClicks(KeyTarget(d), "typed text");
      Press(d, c.key);
    });
    EXPECT_EQ(dlgInput("The caption", "The prompt"), c.result);
    EXPECT_EQ(caption, "The caption");
    EXPECT_EQ(prompt, "The prompt");
  }
}

TEST_F(DialogsTest, FileDialogsGiveTheChosenNameOrNothing) {
  // The file exists, so the open dialog accepts the typed name.
  const std::string existing = dir_.File("notes.txt");
  testing::WriteBytes(existing, "x");

  QStringList filters;
  Answer<QFileDialog>([&](QFileDialog& d) {
    filters = d.nameFilters();
    // The dialog is pointed at the temporary folder, so the typed relative name is looked up
    // there.
    d.setDirectory(QString::fromStdString(dir_.Path().string()));
    TypeInto(d, "fileNameEdit", "notes.txt");
    PressAccept(d);
  });
  // In the filter, '|' alternates descriptions and patterns and ';' separates patterns. "*.*"
  // turns into "*", as the check on filters shows.
  EXPECT_EQ(dlgOpen("Open a text", "Texts|*.txt;*.log|Everything|*.*"), existing);
  EXPECT_EQ(filters, (QStringList{"Texts (*.txt *.log)", "Everything (*)"}));

  Answer<QFileDialog>([&](QFileDialog& d) {
    d.setDirectory(QString::fromStdString(dir_.Path().string()));
    TypeInto(d, "fileNameEdit", "report");
    PressAccept(d);
  });
  // The default extension is appended to the bare name typed, so report becomes report.txt.
  EXPECT_EQ(dlgSave("Save", "Texts|*.txt", ".txt"), dir_.File("report.txt"));

  // This single Escape answerer serves both of the next two dialogs. Each is cancelled, and each
  // gives an empty string.
  Answer<QFileDialog>([](QFileDialog& d) { Press(d, Qt::Key_Escape); });
  EXPECT_EQ(dlgOpen("Open", ""), "");
  EXPECT_EQ(dlgSave("Save", "", "txt"), "");
}

TEST_F(DialogsTest, ColourDialogGivesTheColourOrWhiteWhenCancelled) {
  Answer<QColorDialog>([](QColorDialog& d) {
    d.setCurrentColor(QColor(10, 20, 30));
    d.accept();
  });
  // QColor(10, 20, 30) comes back with red in the low byte: 30 = 0x1E, 20 = 0x14, 10 = 0x0A.
  EXPECT_EQ(dlgColor("Pick"), 0x1E140A);  // $00BBGGRR
  Answer<QColorDialog>([](QColorDialog& d) { Press(d, Qt::Key_Escape); });
  // Cancelling gives white, 0xFFFFFF, rather than an error value.
  EXPECT_EQ(dlgColor("Pick"), 0xFFFFFF);
}

TEST_F(DialogsTest, WithoutADisplayADialogIsARunTimeErrorInsteadOfAWait) {
  // With this answerer every dialog call raises an error instead of waiting for a user.
  SetDialogAnswerer(NoDisplayAnswerer());
  try {
    dlgAsk("Anyone there?");
    ADD_FAILURE() << "no error";
  } catch (const toolkit::Exception& e) {
    // The message names the dialog by its window title.
    EXPECT_EQ(e.Message(), "Cannot show the dialog \"Question\": there is no display to show it on");
  }
  std::string user = "ann", pass = "old";
  EXPECT_THROW(dlgUserPass(user, pass), toolkit::Exception);
  // The strings keep their values when the dialog fails.
  EXPECT_EQ(user, "ann");
  EXPECT_THROW(dlgMessage("x"), toolkit::Exception);

  // An answerer that leaves the dialog open does not leave the caller waiting either.
  SetDialogAnswerer([](QDialog&) {});
  // The colour dialog is left open by the do-nothing answerer, yet dlgColor raises instead of
  // blocking.
  EXPECT_THROW(dlgColor("Pick"), toolkit::Exception);
}

// The last case shows that a description with no pattern after it is dropped, and the first that
// an empty filter gives an empty list.
TEST(NameFiltersTest, DescriptionAndPatternPairsBecomeQtFilters) {
  struct Case {
    const char* filter;
    QStringList expected;
  };
  const Case cases[] = {
      {"", {}},
      {"Pictures|*.png;*.jpg", {"Pictures (*.png *.jpg)"}},
      {"All files (*.*)|*.*|Scripts|*.Velmora", {"All files (*.*) (*)", "Scripts (*.Velmora)"}},
      {"Texts|*.txt|Dangling", {"Texts (*.txt)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(NameFilters(c.filter), c.expected);
  }
}

}  // namespace
}  // namespace velmora::library::gui
