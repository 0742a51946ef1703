// The IDE's message list: lines of the host's message text parsed into rows.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ide/source_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto rows = velmora::ide::ParseMessages(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const velmora::ide::TMessageRow& row : rows) {
    if (row.image < 0 || row.image > 2) __builtin_trap();
  }
  return 0;
}
