// What Velpad's editors need of the script host: one fresh host per run or syntax check,
// used in this order: set the main file name (so includes resolve beside the script), run
// or check the editor's lines, read the message text, the debug text and, after a clean
// compile, the compiled container, then free the host. The listing of a container comes
// from the same place. The real host wraps TfrmRuntime; tests use a fake.
#pragma once

#include <memory>
#include <string>

#include "toolkit/core/stringlist.h"

namespace velmora::ide {

class TScriptSession {
 public:
  virtual ~TScriptSession() = default;

  virtual void SetMainFileName(const std::string& fileName) = 0;
  // Compile and run; an exception that escapes the host (an include that cannot be found, a
  // preprocessor error) passes to the caller.
  virtual void RunScriptText(const toolkit::TStrings& lines) = 0;
  // Compile only; the host itself says "Syntax Check, OK" when there is nothing to report.
  virtual void CheckScriptText(const toolkit::TStrings& lines) = 0;
  // One line per compiler message ("row|col| text | Kind"); empty when there is none.
  virtual std::string MessagesText() const = 0;
  virtual std::string DebugText() const = 0;
  // The run-time error that stopped the last run ("" when it ran to its end), so a failed
  // run is never reported as a successful one.
  virtual std::string RunErrorText() const = 0;
  // The compiled container of the last successful compile.
  virtual std::string CompiledCode() const = 0;
};

class TScriptRunner {
 public:
  virtual ~TScriptRunner() = default;

  // A fresh host; raises a toolkit::Exception when this build has no script engine.
  virtual std::unique_ptr<TScriptSession> NewSession() = 0;
  // The code listing of a container; false when the container does not load.
  virtual bool MakeListing(const std::string& container, std::string& listing) = 0;
};

// Stands in until the engine joins the build: every run and check says so.
class TNoEngineRunner final : public TScriptRunner {
 public:
  std::unique_ptr<TScriptSession> NewSession() override;
  bool MakeListing(const std::string& container, std::string& listing) override;
};

inline constexpr const char* kNoEngineText =
    "The script engine is not available in this build of Velpad: scripts can be edited and saved, "
    "but not checked or run.";

}  // namespace velmora::ide
