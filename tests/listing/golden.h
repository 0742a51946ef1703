// Golden listings: a test's listing must equal the file tests/listing/golden/NAME.lst.
// Set VELMORA_UPDATE_GOLDEN=1 to rewrite the files, then review the difference.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace velmora::engine::testing {

inline void ExpectGolden(const std::string& name, const std::string& listing) {
  const std::string path = std::string(VELMORA_SOURCE_DIR) + "/tests/listing/golden/" + name + ".lst";
  const char* update = std::getenv("VELMORA_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << listing;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << path << " (run with VELMORA_UPDATE_GOLDEN=1)";
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(listing, golden.str()) << "listing differs from " << path;
}

}  // namespace velmora::engine::testing
