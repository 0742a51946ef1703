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
  // The next instruction written to the code of procedure proc starts this line; the
  // code is returned to write it. The source position is row * 100.
  CodeBuilder& Line(std::uint32_t proc, std::uint32_t row, std::string_view file = {}) {
    CodeBuilder& code = proc == 0 ? main : Code(proc);
    debug.Line(file, proc, static_cast<std::uint32_t>(code.Pos()), row * 100, row, 1);
    return code;
  }
  // The container, built on first use.
  const std::string& Container() {
    if (container_.empty()) container_ = Build();
    return container_;
  }
  // Loads container and debug information into the executor.
  void Load(TPSDebugExec& exec) {
    ASSERT_TRUE(exec.LoadContainer(Container())) << exec.LastErrorText();
    exec.LoadDebugData(debug.Bytes());
  }

  DebugInfoWriter debug;

 private:
  std::string container_;
};

constexpr std::string_view kIncludeFile = "inc.Velpart";

// main (lines without a file name): 1 g := 0; 2 A; 3 Inc(g); 4 A; 5 end.
// A in the include file: 2 Inc(g); 4 Inc(g); Inc(g) (two records of row 4); 3 end.
// A's rows repeat main's numbers so that lines of the two files with equal rows follow
// each other (main 2 then include 2, include 3 then main 3).
struct CallsProgram {
  DebugProgram p;
  std::uint32_t g = p.Global(p.t.s32);
  std::uint32_t a = p.Script();

  CallsProgram() {
    using O = Opcode;
    p.Line(0, 1).Op(O::OpAssign).Var(g).ConstOf<std::int32_t>(p.t.s32, 0);
    p.Line(0, 2).Op(O::OpCall).Word(a);
    p.Line(0, 3).Op(O::OpInc).Var(g);
    p.Line(0, 4).Op(O::OpCall).Word(a);
    p.Line(0, 5).Op(O::OpRet);
    p.Line(a, 2, kIncludeFile).Op(O::OpInc).Var(g);
    p.Line(a, 4, kIncludeFile).Op(O::OpInc).Var(g);
    p.Line(a, 4, kIncludeFile).Op(O::OpInc).Var(g);
    p.Line(a, 3, kIncludeFile).Op(O::OpRet);
  }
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
