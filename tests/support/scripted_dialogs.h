// Qt helpers for widget tests: one application for the whole test program, and a dialog
// layer whose modal dialogs the test answers in order. Layer is the program's own dialog
// layer class, whose virtual Exec every modal dialog goes through.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace velmora::testing {

inline QApplication& Application() {
  static int argc = 1;
  static char name[] = "gui_tests";
  static char* argv[] = {name, nullptr};
  static auto* application = new QApplication(argc, argv);  // lives until the program ends
  return *application;
}

using DialogAnswer = std::function<int(QDialog&)>;

// Answers each modal dialog with the next answer given; a dialog nobody expected fails.
template <typename Layer>
class ScriptedDialogs : public Layer {
 public:
  using Answer = DialogAnswer;

  void Then(Answer answer) { answers_.push_back(std::move(answer)); }

  int Exec(QDialog& dialog) override {
    shown.push_back(dialog.objectName().toStdString());
    if (auto* box = dynamic_cast<QMessageBox*>(&dialog)) {
      messages.push_back(box->text().toStdString());
      captions.push_back(box->windowTitle().toStdString());
    }
    if (answers_.empty()) {
      ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
      return QDialog::Rejected;
    }
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    return answer(dialog);
  }

  bool AllAnswered() const { return answers_.empty(); }

  std::vector<std::string> shown;
  std::vector<std::string> messages;
  std::vector<std::string> captions;

 private:
  std::deque<Answer> answers_;
};

inline DialogAnswer Accept() {
  return [](QDialog&) { return static_cast<int>(QDialog::Accepted); };
}

inline DialogAnswer Reject() {
  return [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
}

// Picks a file in the file chooser, as a user typing its name and pressing Open would.
inline DialogAnswer ChooseFile(const std::string& path) {
  return [path](QDialog& dialog) {
    auto* chooser = dynamic_cast<QFileDialog*>(&dialog);
    EXPECT_NE(chooser, nullptr) << "expected a file chooser, got " << dialog.objectName().toStdString();
    if (chooser == nullptr) return static_cast<int>(QDialog::Rejected);
    chooser->selectFile(QString::fromStdString(path));
    return static_cast<int>(QDialog::Accepted);
  };
}

// Fills a dialog's widgets, then presses OK.
inline DialogAnswer Fill(std::function<void(QDialog&)> fill) {
  return [fill = std::move(fill)](QDialog& dialog) {
    fill(dialog);
    return static_cast<int>(QDialog::Accepted);
  };
}

template <typename Widget>
Widget* Find(const QObject& parent, const char* name) {
  auto* widget = parent.findChild<Widget*>(QString::fromLatin1(name));
  EXPECT_NE(widget, nullptr) << "no widget named " << name;
  return widget;
}

inline void Type(const QObject& parent, const char* name, const std::string& text) {
  if (auto* edit = Find<QLineEdit>(parent, name)) edit->setText(QString::fromStdString(text));
}

}  // namespace velmora::testing
