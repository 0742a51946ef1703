// Shared by the host's tests: an editor's lines, and a test with a folder of its own that
// puts back the process's current folder, which include resolution changes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string_view>

#include "tests/support/temp_dir.h"
#include "toolkit/core/stringlist.h"

namespace velmora::testing {

struct Lines : toolkit::TStringList {
  Lines(std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines) Add(line);
  }
};

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = std::filesystem::current_path(); }
  void TearDown() override { std::filesystem::current_path(saved_); }

  TempDir dir_;
  std::filesystem::path saved_;
};

}  // namespace velmora::testing
