// A registrar that gives a script component typed C++ host functions: each Add pairs a
// declaration in the script language with a function whose signature the call bridge
// reads (engine/executor/bridge.h). Used from OnCompile:
//
//   component.OnCompile = [](ScriptComponent& sender) {
//     HostRegistrar r(sender);
//     r.Add("function Twice(const s: String): String;", &Twice);
//   };
//
// The declaration and the native must agree on the number of parameters, which of them
// are var parameters and whether there is a result; a disagreement raises
// EPSCompilerException at once (the compilation reports it as an error), so a wrong table
// entry never reaches a run.
#pragma once

#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/component/script_component.h"
#include "engine/executor/bridge.h"

namespace velmora::engine {

class HostRegistrar {
 public:
  explicit HostRegistrar(ScriptComponent& component) : component_(component) {}

  // False outside a compilation (nothing is registered then).
  template <class R, class... A>
  bool Add(std::string_view declaration, R (*function)(A...)) {
    if (!component_.RegisterHostFunction(MakeHostHandler(function), declaration, ConvRegister,
                                         HostFunctionData(function))) {
      return false;
    }
    Check(declaration, HostParamModes(function), !std::is_void_v<R>);
    return true;
  }

  // A callable with state (a lambda with captures) under the given signature.
  template <class Signature, class F>
  bool AddCallable(std::string_view declaration, F callable) {
    using Adapter = CallableAdapter<Signature>;
    if (!component_.RegisterHostFunction(Adapter::Make(std::move(callable)), declaration)) return false;
    Check(declaration, Adapter::Modes(), Adapter::kFunction);
    return true;
  }

  ScriptComponent& Component() { return component_; }

 private:
  void Check(std::string_view declaration, const std::vector<int>& modes, bool function) const;

  ScriptComponent& component_;
};

}  // namespace velmora::engine
