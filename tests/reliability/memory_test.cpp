// Memory stays flat over a long run: a script that allocates and frees strings, arrays,
// records, variants and string lists ten million times has the same peak after the first
// million iterations as at the end. Not a timing test; skipped under AddressSanitizer,
// whose quarantine keeps freed memory on purpose.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "engine/component/host_registrar.h"
#include "host/runtime.h"

namespace velmora::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

std::int64_t peaks[3] = {};

// The process's peak resident memory in kB (VmHWM).
std::int64_t PeakKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  }
  return -1;
}

void MarkMemory(std::int32_t which) {
  if (which >= 1 && which <= 2) peaks[which] = PeakKb();
}

void TestFreeList(toolkit::TStrings*& list) {
  delete list;
  list = nullptr;
}

TEST(MemoryTest, TenMillionAllocationsKeepAFlatPeak) {
  if (kSanitized) GTEST_SKIP() << "peak memory means nothing under AddressSanitizer";
  if (PeakKb() < 0) GTEST_SKIP() << "no /proc/self/status here";
  host::TfrmRuntime host;
  const engine::ScriptComponent::NotifyEvent registerLibrary = host.sysScript.OnCompile;
  host.sysScript.OnCompile = [&registerLibrary](engine::ScriptComponent& sender) {
    registerLibrary(sender);
    engine::HostRegistrar r(sender);
    r.Add("procedure MarkMemory(which: Integer);", &MarkMemory);
    r.Add("procedure TestFreeList(var list: TStringList);", &TestFreeList);
  };
  host.RunScriptFile(VELMORA_SOURCE_DIR "/tests/reliability/alloc_loop.Velmora");
  ASSERT_TRUE(host.LastCompiled()) << host.MessagesText();
  ASSERT_EQ(host.LastRunError().text, "");
  ASSERT_GT(peaks[1], 0);
  // Anything kept per iteration, even a few bytes, would add tens of megabytes here.
  EXPECT_LT(peaks[2] - peaks[1], 4 * 1024) << "peak after 1M iterations: " << peaks[1]
                                           << " kB, after 10M: " << peaks[2] << " kB";
}

}  // namespace
}  // namespace velmora::testing
