/*
 * Checks the host function registered last against the native's shape: parameter count, result,
 * then each by-reference flag. The first mismatch found becomes a compiler exception.
 */
#include "engine/component/host_registrar.h"

#include <string>

#include "engine/compiler/messages.h"

namespace velmora::engine {

void HostRegistrar::Check(std::string_view declaration, const std::vector<int>& modes, bool function) const {
  const compiler::TPSRegProc* proc = component_.LastHostFunction();
  // With no registration on record there is nothing to compare.
  if (proc == nullptr) return;
  const compiler::TPSParametersDecl& decl = proc->Decl;
  std::string problem;
  if (decl.Params.size() != modes.size()) {
    problem = "the declaration has " + std::to_string(decl.Params.size()) + " parameters, the native " +
              std::to_string(modes.size());
  } else if ((decl.Result != nullptr) != function) {
    problem = function ? "the native returns a value, the declaration does not"
                       : "the declaration returns a value, the native does not";
  } else {
    // The loop stops at the first parameter that disagrees, so only one is reported.
    for (std::size_t i = 0; i < modes.size() && problem.empty(); ++i) {
      const bool byRef = decl.Params[i].Mode != compiler::ParamMode::ParamIn;
      // A negative mode skips the parameter, and mode 1 means by reference; any declared mode
      // other than ParamIn counts as by reference. Example: modes {0, 1} against two value
      // parameters report parameter 2 as a var parameter in the native only.
      if (modes[i] >= 0 && byRef != (modes[i] == 1)) {
        problem = "parameter " + std::to_string(i + 1) + " is " + (byRef ? "" : "not ") +
                  "a var parameter in the declaration but " + (byRef ? "not " : "") + "in the native";
      }
    }
  }
  if (!problem.empty()) {
    throw compiler::EPSCompilerException("Host function \"" + std::string(declaration) + "\": " + problem);
  }
}

}  // namespace velmora::engine
