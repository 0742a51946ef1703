// Hand-assembled programs for the executor's tests: a container with the common types,
// globals, host and script procedures, and the main procedure at index 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/common/container_writer.h"
#include "engine/executor/exec.h"
#include "engine/executor/valueops.h"

namespace velmora::engine::testing {

// Type indexes of the types every test program has.
struct StandardTypes {
  std::uint32_t u8, s8, u16, s16, u32, s32, s64, single, dbl, ext, currency, ansi, wide,
      unicode, chr, wchr, variant, pchar, pointer, boolean, procptr, set16, record, dynS32,
      static3, set256, varArray;
};

class TestProgram {
 public:
  TestProgram() {
    using B = BaseType;
    t.u8 = w.AddType(B::tcU8);
    t.s8 = w.AddType(B::tcS8);
    t.u16 = w.AddType(B::tcU16);
    t.s16 = w.AddType(B::tcS16);
    t.u32 = w.AddType(B::tcU32);
    t.s32 = w.AddType(B::tcS32);
    t.s64 = w.AddType(B::tcS64);
    t.single = w.AddType(B::tcSingle);
    t.dbl = w.AddType(B::tcDouble);
    t.ext = w.AddType(B::tcExtended);
    t.currency = w.AddType(B::tcCurrency);
    t.ansi = w.AddType(B::tcAnsiString);
    t.wide = w.AddType(B::tcWideString);
    t.unicode = w.AddType(B::tcUnicodeString);
    t.chr = w.AddType(B::tcChar);
    t.wchr = w.AddType(B::tcWideChar);
    t.variant = w.AddType(B::tcVariant);
    t.pchar = w.AddType(B::tcPChar);
    t.pointer = w.AddType(B::tcPointer);
    t.boolean = w.AddType(B::tcU8, "BOOLEAN");
    t.procptr = w.AddProcPtrType(std::string("\0", 1));
    t.set16 = w.AddSetType(16);
    t.record = w.AddRecordType({t.s32, t.ansi, t.dbl});
    t.dynS32 = w.AddDynArrayType(t.s32);
    t.static3 = w.AddStaticArrayType(t.ansi, 3, 1);
    t.set256 = w.AddSetType(256);
    t.varArray = w.AddDynArrayType(t.variant);
  }

  std::uint32_t Global(std::uint32_t type, std::string_view exportName = {}) {
    return w.AddGlobal(type, exportName);
  }
  // A host procedure entry bound by import name.
  std::uint32_t Host(std::string_view name, std::string_view declaration = "\x01") {
    procs_.push_back({true, std::string(name), std::string(declaration)});
    return static_cast<std::uint32_t>(procs_.size());
  }
  // A script procedure; its index is returned, code can be filled in later.
  std::uint32_t Script(std::string_view declaration = "-1") {
    procs_.push_back({false, std::string(), std::string(declaration)});
    scripts_.emplace_back();
    scriptIndex_.push_back(procs_.size());
    return static_cast<std::uint32_t>(procs_.size());
  }
  CodeBuilder& Code(std::uint32_t scriptProc) {
    for (std::size_t i = 0; i < scriptIndex_.size(); ++i) {
      if (scriptIndex_[i] == scriptProc) return scripts_[i];
    }
    return main;
  }

  std::string Build() {
    if (main.Size() == 0) main.Op(Opcode::OpRet);
    w.AddScriptProc(main.Bytes(), "!MAIN", "-1");
    std::size_t script = 0;
    for (const auto& p : procs_) {
      if (p.host) {
        w.AddHostProc(p.name, p.declaration);
      } else {
        CodeBuilder& code = scripts_[script++];
        if (code.Size() == 0) code.Op(Opcode::OpRet);
        w.AddScriptProc(code.Bytes(), "P", p.declaration);
      }
    }
    w.SetMainProc(0);
    return w.Finish();
  }

  // Loads and runs; the caller checks the executor afterwards.
  bool Run(TPSExec& exec) {
    if (!exec.LoadContainer(Build())) return false;
    return exec.Run();
  }

  ContainerWriter w;
  StandardTypes t{};
  CodeBuilder main;

 private:
  struct Proc {
    bool host;
    std::string name;
    std::string declaration;
  };
  std::vector<Proc> procs_;
  std::vector<CodeBuilder> scripts_;
  std::vector<std::size_t> scriptIndex_;
};

// Value of a global after a run.
inline ValueRef GlobalValue(TPSExec& exec, std::uint32_t index) {
  Cell* cell = exec.GlobalVarCell(index);
  return {cell->data, cell->type};
}
inline std::int64_t GlobalInt(TPSExec& exec, std::uint32_t index) {
  return ReadInt64(GlobalValue(exec, index));
}
// Any global as text: numbers in decimal (floats in the platform's general format).
inline std::string GlobalText(TPSExec& exec, std::uint32_t index) {
  const ValueRef v = GlobalValue(exec, index);
  const BaseType code = v.type->code;
  if (IsFloatCode(code)) return FloatToText(ReadReal(v));
  if (code == BaseType::tcCurrency) return CurrencyToText(Load<std::int64_t>(v.data));
  if (IsIntegerCode(code) || code == BaseType::tcS64) return std::to_string(ReadInt64(v));
  return ReadAnsi(v);
}

}  // namespace velmora::engine::testing
