// Listings of whole compiled scripts against golden files: what the code generator emits
// for control flow, routines with records and arrays, and exception frames, as Velpad's
// listing page and `velmora list` show it.
#include <gtest/gtest.h>

#include <string>

#include "engine/component/script_component.h"
#include "engine/executor/listing.h"
#include "tests/listing/golden.h"
#include "tests/support/temp_dir.h"

namespace velmora::engine::testing {
namespace {

std::string ListingOf(const std::string& script) {
  ScriptComponent component;
  component.Script = {velmora::testing::ReadBytes(std::string(VELMORA_SOURCE_DIR) + "/tests/listing/scripts/" + script)};
  component.OnCompile = [](ScriptComponent& sender) {
    sender.RegisterHostFunction([](TPSExec&, TPSStack&) { return true; }, "procedure WriteLn(const s: String);");
  };
  if (!component.Compile()) return "does not compile: " + component.MessageAt(component.MessageCount() - 1).FullText();
  std::string container;
  std::string listing;
  component.CompiledCode(container);
  if (!MakeListing(container, listing)) return "does not load";
  std::erase(listing, '\r');
  return listing;
}

TEST(ScriptListing, CompiledScriptsMatchTheirGoldenFiles) {
  for (const char* name : {"control_flow", "routines", "exceptions"}) {
    SCOPED_TRACE(name);
    ExpectGolden(name, ListingOf(std::string(name) + ".Velmora"));
  }
}

}  // namespace
}  // namespace velmora::engine::testing
