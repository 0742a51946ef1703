// Script text through the preprocessor and the compiler, then a bounded run of whatever
// compiled.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/component/script_component.h"
#include "fuzz/fuzz_host.h"

namespace {

void SplitLines(std::string_view text, std::vector<std::string>& lines) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  // One component for every input, as an IDE keeps one: each compilation starts afresh.
  static velmora::engine::ScriptComponent& script = []() -> velmora::engine::ScriptComponent& {
    static velmora::engine::ScriptComponent made;
    velmora::fuzz::SetUpScript(made);
    return made;
  }();
  script.Script.clear();
  SplitLines(std::string_view(reinterpret_cast<const char*>(data), size), script.Script);
  try {
    if (script.Compile()) velmora::fuzz::BoundedRun(script);
  } catch (const velmora::engine::compiler::EPSPreProcessor&) {
    // A preprocessor error is the expected answer to a bad directive.
  }
  return 0;
}
