// Debug-information strings through their reader. The first byte gives the procedure count
// the reader checks indexes against; every line record read is looked up again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/executor/debuginfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint32_t procCount = data[0];
  const velmora::engine::DebugInfo info =
      velmora::engine::ReadDebugInfo(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), procCount);
  for (const auto& [index, proc] : info.procs) {
    if (index >= procCount) __builtin_trap();
    for (const velmora::engine::DebugPosition& position : proc.positions) {
      if (info.Find(index, position.codePosition) == nullptr) __builtin_trap();
    }
  }
  return 0;
}
