// Fixtures for Velpad's widget tests: a dialog layer the test answers (and that records what
// the desktop was asked to open), a fake script host, and a main window over a temporary
// folder.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <QTabWidget>
#include <QTextEdit>
#include <memory>
#include <string>
#include <vector>

#include "engine/executor/listing.h"
#include "ide/dialogs.h"
#include "ide/main_form.h"
#include "ide/script_runner.h"
#include "ide/source_rules.h"
#include "library/dialogs/ask.h"
#include "toolkit/core/exceptions.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace velmora::ide::testing {

using velmora::testing::Accept;
using velmora::testing::ChooseFile;
using velmora::testing::Fill;
using velmora::testing::Find;
using velmora::testing::ReadBytes;
using velmora::testing::Reject;
using velmora::testing::WriteBytes;

class TestDialogs final : public velmora::testing::ScriptedDialogs<TDialogLayer> {
 public:
  bool OpenUrl(const QUrl& url) override {
    opened.push_back(url.toString().toStdString());
    return true;
  }
  std::vector<std::string> opened;
};

// Answers the question dialog (the library's TfrmAsk); records the question as shown.
inline velmora::testing::DialogAnswer Answer(bool yes, std::vector<std::string>* questions = nullptr) {
  return [yes, questions](QDialog& dialog) {
    auto* ask = dynamic_cast<library::dialogs::TfrmAsk*>(&dialog);
    EXPECT_NE(ask, nullptr) << "expected a question, got " << dialog.objectName().toStdString();
    if (ask != nullptr && questions != nullptr) {
      questions->push_back(Find<QTextEdit>(*ask, "Memo1")->toPlainText().toStdString());
    }
    return yes ? library::dialogs::kModalYes : library::dialogs::kModalNo;
  };
}

// What the fake host answers to the next run or check, and what it was given.
class FakeRunner final : public TScriptRunner {
 public:
  struct Outcome {
    std::string messages;
    std::string debug;
    std::string container = "CODE";
    std::string runError;
    std::string escapes;  // an exception text that leaves RunScriptText
  };

  std::unique_ptr<TScriptSession> NewSession() override;
  bool MakeListing(const std::string& container, std::string& listing) override {
    if (engineListing) return engine::MakeListing(container, listing);
    listing = "[TYPES]\r\n[VARS]\r\n[PROCS]\r\nProc [0] from " + container + "\r\n";
    return true;
  }

  Outcome next;
  bool engineListing = false;  // list containers as the real host does
  std::vector<std::string> mainFileNames;
  std::vector<std::string> scripts;  // the lines handed over, as text
  std::vector<std::string> calls;    // "run" or "check"
  int liveSessions = 0;
};

class FakeSession final : public TScriptSession {
 public:
  explicit FakeSession(FakeRunner& runner) : runner_(runner) { ++runner_.liveSessions; }
  ~FakeSession() override { --runner_.liveSessions; }

  void SetMainFileName(const std::string& fileName) override { runner_.mainFileNames.push_back(fileName); }
  void RunScriptText(const toolkit::TStrings& lines) override { Take("run", lines); }
  void CheckScriptText(const toolkit::TStrings& lines) override { Take("check", lines); }
  std::string MessagesText() const override { return runner_.next.messages; }
  std::string DebugText() const override { return runner_.next.debug; }
  std::string RunErrorText() const override { return runner_.next.runError; }
  std::string CompiledCode() const override { return runner_.next.container; }

 private:
  void Take(const char* call, const toolkit::TStrings& lines) {
    runner_.calls.push_back(call);
    runner_.scripts.push_back(lines.Text());
    if (!runner_.next.escapes.empty()) throw toolkit::Exception(runner_.next.escapes);
  }
  FakeRunner& runner_;
};

inline std::unique_ptr<TScriptSession> FakeRunner::NewSession() { return std::make_unique<FakeSession>(*this); }

class IdeFixture : public ::testing::Test {
 protected:
  void SetUp() override { velmora::testing::Application(); }
  void TearDown() override {
    EXPECT_TRUE(dialogs.AllAnswered()) << "dialogs left unanswered";
    form_.reset();
  }

  TfrmMain& Form() {
    if (!form_) {
      form_ = std::make_unique<TfrmMain>(
          TMainContext{dialogs, runner, dir.File("velpad.ini"), dir.File("velpad.Velmora"), dir.File("Help"),
                       dir.File("Snipet")});
    }
    return *form_;
  }
  std::string File(const std::string& name) const { return dir.File(name); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    WriteBytes(dir.File(name), bytes);
    return dir.File(name);
  }
  // Opens a file from the command line and gives its editor.
  TframeSource& Open(const std::string& path) {
    Form().FormCreate({QString::fromStdString(path)});
    TframeSource* frame = Form().ActiveEditor();
    EXPECT_NE(frame, nullptr);
    return *frame;
  }
  static std::string Text(const TframeSource& frame) { return frame.Editor()->text().toStdString(); }
  void Trigger(const char* action) {
    Form().UpdateStep();
    QAction* command = Form().Action(action);
    ASSERT_NE(command, nullptr) << action;
    ASSERT_TRUE(command->isEnabled()) << action << " is disabled";
    command->trigger();
  }

  velmora::testing::TempDir dir;
  TestDialogs dialogs;
  FakeRunner runner;

 private:
  std::unique_ptr<TfrmMain> form_;
};

}  // namespace velmora::ide::testing
