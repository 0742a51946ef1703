// Velpad's script runner on the real script host: every session is a fresh TfrmRuntime,
// and listings come from the engine's MakeListing.
#pragma once

#include <memory>
#include <string>

#include "ide/script_runner.h"

namespace velmora::ide {

class THostRunner final : public TScriptRunner {
 public:
  std::unique_ptr<TScriptSession> NewSession() override;
  bool MakeListing(const std::string& container, std::string& listing) override;
};

}  // namespace velmora::ide
