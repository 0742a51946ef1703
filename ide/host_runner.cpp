/*
 * Adapts the script host to the IDE's runner interface. Each session owns its own
 * host::TfrmRuntime and forwards the main file name, runs, checks and message text to it, while
 * the runner only creates sessions and hands listings to engine::MakeListing.
 */
#include "ide/host_runner.h"

#include "engine/executor/listing.h"
#include "host/runtime.h"

namespace velmora::ide {
namespace {

class THostSession final : public TScriptSession {
 public:
  void SetMainFileName(const std::string& fileName) override { host_.sysScript.SetMainFileName(fileName); }
  void RunScriptText(const toolkit::TStrings& lines) override { host_.RunScriptText(lines); }
  void CheckScriptText(const toolkit::TStrings& lines) override { host_.CheckScriptText(lines); }
  std::string MessagesText() const override { return host_.MessagesText(); }
  // DebugText is a static of TfrmRuntime, so this text is not tied to this session's own host.
  std::string DebugText() const override { return host::TfrmRuntime::DebugText(); }

  // "FILE:ROW:COL: text", the file being the one the failing line stands in.
  std::string RunErrorText() const override {
    const host::RunError& error = host_.LastRunError();
    // A code of zero means the last run raised no error, and the result is then an empty string.
    if (error.code == 0) return {};
    return host::PlaceText(host_.sysScript.MainFileName(), error.place.fileName, error.place.row, error.place.col,
                           "Untitled") +
           ": " + error.text;
  }

  std::string CompiledCode() const override {
    std::string container;
    host_.sysScript.CompiledCode(container);
    return container;
  }

 private:
  host::TfrmRuntime host_;
};

}  // namespace

std::unique_ptr<TScriptSession> THostRunner::NewSession() { return std::make_unique<THostSession>(); }

bool THostRunner::MakeListing(const std::string& container, std::string& listing) {
  return engine::MakeListing(container, listing);
}

}  // namespace velmora::ide
