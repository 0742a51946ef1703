// The debug-information string: the writer's records read back, and damaged strings.
#include <gtest/gtest.h>

#include "engine/common/container_writer.h"
#include "engine/executor/debuginfo.h"

namespace velmora::engine {
namespace {

std::string Sample() {
  DebugInfoWriter w;
  w.ProcNames({"", "Fib"});
  w.VarNames({"Total", "I"});
  w.ParamNames(1, {"Result", "N"});
  w.LocalNames(1, {"T"});
  w.Line("main.Velmora", 1, 0, 120, 7, 3);
  w.Line("main.Velmora", 1, 17, 140, 8, 5);
  return w.Take();
}

TEST(DebugInfo, ReadsWhatTheWriterWrote) {
  const DebugInfo info = ReadDebugInfo(Sample(), 2);
  EXPECT_EQ(info.procNames, (std::vector<std::string>{"", "Fib"}));
  EXPECT_EQ(info.varNames, (std::vector<std::string>{"Total", "I"}));
  const DebugProcInfo& fib = info.procs.at(1);
  EXPECT_EQ(fib.paramNames, (std::vector<std::string>{"Result", "N"}));
  EXPECT_EQ(fib.localNames, (std::vector<std::string>{"T"}));
  ASSERT_EQ(fib.positions.size(), 2u);
  const DebugPosition* line = info.Find(1, 17);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->fileName, "main.Velmora");
  EXPECT_EQ(line->row, 8u);
  EXPECT_EQ(line->column, 5u);
  EXPECT_EQ(info.Find(1, 5), nullptr);  // between two records
}

TEST(DebugInfo, DamagedStrings) {
  const std::string good = Sample();
  // Cut short: what was read stays.
  const DebugInfo cut = ReadDebugInfo(good.substr(0, good.size() - 3), 2);
  EXPECT_EQ(cut.varNames.size(), 2u);
  EXPECT_EQ(cut.procs.at(1).positions.size(), 1u);
  // A procedure outside the table ends the reading.
  const DebugInfo outside = ReadDebugInfo(good, 1);
  EXPECT_EQ(outside.varNames.size(), 2u);
  EXPECT_TRUE(outside.procs.empty());
  // An unknown kind discards everything.
  EXPECT_TRUE(ReadDebugInfo(good + "\x07", 2).Empty());
}

}  // namespace
}  // namespace velmora::engine
