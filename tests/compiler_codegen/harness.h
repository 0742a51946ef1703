// Shared helpers of the code generator's tests: compiling a text with a WriteLn host
// function, reading the first error, running a compiled script and listing its code.
#pragma once

#include <string>
#include <vector>

#include "engine/component/script_component.h"
#include "engine/executor/listing.h"

namespace velmora::engine::testing {

struct CompileOptions {
  bool allow_no_begin = false;
  bool allow_no_end = false;
  bool allow_unit = false;
  bool short_circuit = false;
};

// A component set up like a host: WriteLn appends to `output`.
class ScriptHarness {
 public:
  explicit ScriptHarness(const std::string& text, CompileOptions options = {}) {
    component.Script = {text};
    if (options.allow_no_begin) component.CompilerOptions.Include(CompilerOption::icAllowNoBegin);
    if (options.allow_no_end) component.CompilerOptions.Include(CompilerOption::icAllowNoEnd);
    if (options.allow_unit) component.CompilerOptions.Include(CompilerOption::icAllowUnit);
    if (options.short_circuit) component.CompilerOptions.Include(CompilerOption::icBooleanShortCircuit);
    component.OnCompile = [this](ScriptComponent& sender) {
      sender.RegisterHostFunction(
          [this](TPSExec&, TPSStack& stack) {
            output.push_back(stack.GetAnsiString(-1));
            return true;
          },
          "procedure WriteLn(const s: String);");
    };
  }

  bool Compile() { return compiled = component.Compile(); }

  // "ROW:COL TEXT" of every message, one per line.
  std::string Messages() const {
    std::string text;
    for (std::size_t i = 0; i < component.MessageCount(); ++i) {
      const auto& m = component.MessageAt(i);
      if (!text.empty()) text += "\n";
      text += std::to_string(m.Row) + ":" + std::to_string(m.Col) + " " + m.ShortText();
    }
    return text;
  }

  // Compiles and runs; the printed lines joined by "|", or "error: ..." after a failure.
  std::string Run() {
    if (!Compile()) return "compile: " + Messages();
    if (!component.Execute()) return "error: " + component.Exec().LastErrorText();
    std::string text;
    for (const std::string& line : output) text += (text.empty() ? "" : "|") + line;
    return text;
  }

  // The listing lines of one procedure's code, each ended by LF.
  std::string Code(std::uint32_t proc) const {
    std::string container;
    std::string listing;
    component.CompiledCode(container);
    if (!MakeListing(container, listing)) return "(does not load)";
    std::erase(listing, '\r');
    const std::string head = "\nProc [" + std::to_string(proc) + "]";
    std::size_t start = listing.find(head);
    if (start == std::string::npos) return "(no procedure " + std::to_string(proc) + ")";
    start = listing.find('\n', start + 1) + 1;
    const std::size_t end = listing.find("\nProc [", start);
    return listing.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
  }

  ScriptComponent component;
  std::vector<std::string> output;
  bool compiled = false;
};

// The messages of compiling `text`, "" when it compiled without any.
inline std::string CompileMessages(const std::string& text, CompileOptions options = {}) {
  ScriptHarness harness(text, options);
  harness.Compile();
  return harness.Messages();
}

inline std::string RunScript(const std::string& text, CompileOptions options = {}) {
  ScriptHarness harness(text, options);
  return harness.Run();
}

}  // namespace velmora::engine::testing
