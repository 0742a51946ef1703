// Container bytes through the loader; whatever loads runs for a bounded number of
// instructions, with the built-in routines (every executor has them) and one host procedure.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/executor/debugexec.h"
#include "fuzz/fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 256 * 1024) return 0;
  // One executor for every input: loading clears it, and its stacks are large reserves that
  // are costly to map again and again under the sanitizers.
  static velmora::engine::TPSDebugExec& exec = [] () -> velmora::engine::TPSDebugExec& {
    static velmora::engine::TPSDebugExec made;
    made.RegisterHostProc("WRITELN", [](velmora::engine::TPSExec&, velmora::engine::TPSExternalProcRec&,
                                        velmora::engine::TPSStack&, velmora::engine::TPSStack&) { return true; });
    return made;
  }();
  if (exec.LoadContainer(std::string_view(reinterpret_cast<const char*>(data), size))) {
    velmora::fuzz::BoundedRun(exec);
  }
  return 0;
}
