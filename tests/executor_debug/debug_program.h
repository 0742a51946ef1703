// Hand-assembled programs with debug information for the debugging executor's tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/common/container_writer.h"
#include "engine/executor/debugexec.h"
#include "tests/executor/test_program.h"

namespace velmora::engine::testing {

// A TestProgram whose instructions can be marked as the start of a source line.
class DebugProgram : public TestProgram {
 public:
  // The next instruction written to code (of procedure proc) starts this line.
  void Line(std::uint32_t proc, std::uint32_t row, std::string_view file = {}) {
    CodeBuilder& code = proc == 0 ? main : Code(proc);
    debug.Line(file, proc, static_cast<std::uint32_t>(code.Pos()), row * 100, row, 1);
  }
  // Loads container and debug information into the executor.
  void Load(TPSDebugExec& exec) {
    ASSERT_TRUE(exec.LoadContainer(Build())) << exec.LastErrorText();
    exec.LoadDebugData(debug.Bytes());
  }

  DebugInfoWriter debug;
};

// A host procedure that calls the std::function given as its data.
using HostAction = std::function<void(TPSExec&)>;
inline bool CallAction(TPSExec& exec, TPSExternalProcRec& proc, TPSStack&, TPSStack&) {
  (*static_cast<HostAction*>(proc.data1))(exec);
  return true;
}
inline void RegisterAction(TPSExec& exec, std::string_view name, HostAction& action) {
  exec.RegisterHostProc(name, CallAction, &action);
}

// The rows a run reports through OnSourceLine, as "file:row" ("row" for the main file).
struct LineLog {
  std::vector<std::string> lines;
  void Attach(TPSDebugExec& exec) {
    exec.OnSourceLine = [this](TPSDebugExec&, const std::string& file, std::uint32_t,
                               std::uint32_t row, std::uint32_t) { Add(file, row); };
  }
  void Add(const std::string& file, std::uint32_t row) {
    lines.push_back(file.empty() ? std::to_string(row) : file + ":" + std::to_string(row));
  }
};

}  // namespace velmora::engine::testing
