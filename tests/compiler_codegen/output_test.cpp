// The container and the debug information a compilation writes, read back through the
// executor's loader and the debug-information reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/common/container_format.h"
#include "engine/common/container_writer.h"
#include "engine/executor/debuginfo.h"
#include "tests/compiler_codegen/harness.h"

namespace velmora::engine::testing {
namespace {

// Copies the 32-bit header field at byte offset 4 * index, in host byte order; for example, index
// 1 covers bytes 4 to 7, just past the four-byte magic. The memcpy reads it without assuming the
// string's data is aligned.
std::uint32_t HeaderField(const std::string& container, int index) {
  std::uint32_t value = 0;
  std::memcpy(&value, container.data() + 4 * index, 4);
  return value;
}

// Compiles a script that uses host declarations, then checks the header fields against what the
// executor loaded and the procedure and variable tables against what the script declared and
// called.
TEST(ContainerOutput, HeaderAndTablesLoad) {
  ScriptHarness harness(
      "var g: Integer;\n"
      "function F(var a: Integer; b: String): Byte; begin Result := a; end;\n"
      "begin g := F(g, 'x') + F(g, 'y'); WriteLn('a'); WriteLn('b'); end.");
  // The registrations run inside the compilation. NeverCalled is registered but the script never
  // calls it, and the procedure count of three below leaves it out.
  harness.component.OnCompile = [](ScriptComponent& sender) {
    sender.RegisterHostFunction([](TPSExec&, TPSStack&) { return true; }, "procedure WriteLn(const s: String);");
    sender.RegisterHostFunction([](TPSExec&, TPSStack&) { return true; }, "procedure NeverCalled;");
    sender.DeclareHostVariable("Counter", "Integer");
  };
  ASSERT_TRUE(harness.Compile()) << harness.Messages();
  std::string container;
  harness.component.CompiledCode(container);
  // After the four-byte magic, the test reads the version, the type count and the main procedure's
  // index as header fields 1, 2 and 5.
  EXPECT_EQ(container.substr(0, 4), "VMRA");
  EXPECT_EQ(HeaderField(container, 1), container::kCurrentVersion);
  TPSExec& exec = harness.component.Exec();
  EXPECT_EQ(HeaderField(container, 2), exec.TypeCount());
  EXPECT_EQ(HeaderField(container, 5), 0u);  // the main procedure comes first

  // Script procedures and the host procedures actually called, each once.
  ASSERT_EQ(exec.ProcCount(), 3u);
  // Slot 0 holds the main procedure, 1 holds F and 2 holds WriteLn. A dynamic_cast gives null if a
  // slot holds the other kind of record, and the ASSERT below stops before any of them is
  // dereferenced.
  auto* main = dynamic_cast<TPSInternalProcRec*>(exec.ProcAt(0));
  auto* f = dynamic_cast<TPSInternalProcRec*>(exec.ProcAt(1));
  auto* writeln = dynamic_cast<TPSExternalProcRec*>(exec.ProcAt(2));
  ASSERT_TRUE(main && f && writeln);
  EXPECT_EQ(main->exportName, "!MAIN");
  EXPECT_EQ(main->exportDeclaration, "-1");
  // F's declaration lists its result type, then each parameter in order. The var parameter a is
  // marked with ! and the value parameter b with @. Integer appears under LongInt's number, 16.
  EXPECT_EQ(f->exportName, "F");
  // The built-in types take the first numbers: Byte 0, String 10, LongInt 16.
  EXPECT_EQ(f->exportDeclaration, "0 !16 @10");
  // The host procedure was registered as WriteLn but is stored under its upper-case name.
  EXPECT_EQ(writeln->name, "WRITELN");

  // Script globals are not exported; host variables are, under their upper-case names.
  EXPECT_EQ(exec.FindGlobalVar("g"), -1);
  // Asking for "counter" finds the host variable declared as "Counter", so the lookup ignores
  // case. The Integer type loads as tcS32.
  ASSERT_NE(harness.component.GetVariable("counter"), nullptr);
  EXPECT_EQ(harness.component.GetVariable("counter")->type->code, BaseType::tcS32);
}

// Fills two writers identically and compares a copying finish with a moving finish. The bodies are
// 300, 1 and 70000 bytes long, so one body is longer than 65535 bytes.
TEST(ContainerOutput, HandedOverCodeGivesTheSameBytesAsACopy) {
  const auto fill = [](ContainerWriter& w) {
    const std::uint32_t integer = w.AddType(BaseType::tcS32, "INTEGER");
    // The bodies are only repeated OpRet bytes because nothing here runs them; only the finished
    // containers' bytes are compared.
    w.AddScriptProc(std::string(300, static_cast<char>(Opcode::OpRet)), "!MAIN");
    w.AddHostProc("WRITELN", {}, false);
    w.AddScriptProc(std::string(1, static_cast<char>(Opcode::OpRet)), "F", "0 @");
    w.AddScriptProc(std::string(70000, static_cast<char>(Opcode::OpRet)), "G");
    w.AddGlobal(integer, "G1");
    w.SetMainProc(0);
  };
  ContainerWriter copied, handed;
  fill(copied);
  fill(handed);
  const std::string first = copied.Finish();
  // The second copying Finish gives the same bytes as the first, so the first call did not consume
  // the writer's content.
  EXPECT_EQ(copied.Finish(), first);  // a copying finish leaves the writer whole
  // The moving Finish may take the writer's buffers, and handed is not touched afterwards.
  EXPECT_EQ(std::move(handed).Finish(), first);
}

// Blocks written into the code buffer give the same container as the same blocks handed
// over one by one, whether the buffer is built around in place or copied from.
TEST(ContainerOutput, CodeBufferGivesTheSameBytesAsSeparateBlocks) {
  // One procedure's bytes and the offset in the shared code buffer where a procedure added in
  // buffer mode points.
  struct Block {
    std::string code;
    std::size_t at = 0;  // where it lies in the buffer
  };
  // Fills size bytes that cycle through 13 values starting at first, so a shifted or swapped block
  // changes the output. For example, block(3, 'b') gives "bcd".
  const auto block = [](std::size_t size, char first) {
    std::string bytes(size, first);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(first + i % 13);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string buffer;
    std::vector<Block> blocks;  // table order, after the main procedure's own block
  };
  // With sizes 5000, 3 and 70000, the in-order buffer a + b + c puts b at 5000 and c at 5003. In
  // "the first block finished last", b + c + a puts a at 3 + 70000 = 70003.
  const std::string a = block(5000, 'a'), b = block(3, 'b'), c = block(70000, 'c');
  // The "left over" cases hold bytes that no block covers; the expected output is the separate
  // container, so those bytes must not appear. The last case points two procedures at the same
  // range.
  const std::vector<Case> cases = {
      {"in table order", a + b + c, {{a, 0}, {b, 5000}, {c, 5003}}},
      {"one block", b, {{b, 0}}},
      {"the first block finished last", b + c + a, {{a, 70003}, {b, 0}, {c, 3}}},
      {"the first two finished last", c + a + b, {{a, 70000}, {b, 75000}, {c, 0}}},
      {"a body finished late", a + c + b, {{a, 0}, {b, 75000}, {c, 5000}}},
      {"turned, then out of order", a + b + c, {{b, 5000}, {a, 0}, {c, 5003}}},
      {"bytes left over", a + b + "xyz", {{a, 0}, {b, 5000}}},
      {"bytes left over in front", "xyz" + a + b, {{a, 3}, {b, 5003}}},
      {"a block read twice", a, {{a, 0}, {a, 0}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Both modes add the same type, procedures and global in the same order. In buffer mode each
    // procedure is given only an offset and a length, and the buffer itself is set last, after
    // every procedure that refers to it.
    const auto fill = [&](ContainerWriter& w, bool inBuffer) {
      const std::uint32_t integer = w.AddType(BaseType::tcS32, "INTEGER");
      w.AddScriptProc(std::string(300, static_cast<char>(Opcode::OpRet)), "!MAIN");
      w.AddHostProc("WRITELN", {}, false);
      for (std::size_t i = 0; i < test.blocks.size(); ++i) {
        const std::string name = "P" + std::to_string(i);
        if (inBuffer) {
          w.AddScriptProcInBuffer(test.blocks[i].at, test.blocks[i].code.size(), name, "0 @");
        } else {
          w.AddScriptProc(test.blocks[i].code, name, "0 @");
        }
      }
      w.AddGlobal(integer, "G1");
      w.SetMainProc(0);
      if (inBuffer) w.SetCodeBuffer(test.buffer);
    };
    // The separate writer gives the reference bytes. The buffered writer finishes by copying and
    // built_in_place by moving, and both must match the reference.
    ContainerWriter separate, buffered, built_in_place;
    fill(separate, false);
    fill(buffered, true);
    fill(built_in_place, true);
    const std::string expected = separate.Finish();
    EXPECT_EQ(buffered.Finish(), expected);
    EXPECT_EQ(std::move(built_in_place).Finish(), expected);
  }
}

// B is declared forward before C and D, but its body is compiled after both. Slot 1 must still
// hold B's own code and slot 2 C's.
TEST(ContainerOutput, ABodyFinishedAfterLaterProceduresKeepsItsOwnCode) {
  ScriptHarness harness(
      "procedure B(n: Integer); forward;\n"
      "procedure C; begin WriteLn('c'); end;\n"
      "procedure D; begin B(2); end;\n"
      "procedure B(n: Integer); begin WriteLn('b' + IntToStr(n)); end;\n"
      "begin C; D; B(1); end.");
  // The three WriteLn outputs appear in call order: C, then D's B(2), then B(1).
  EXPECT_EQ(harness.Run(), "c|b2|b1");
  EXPECT_NE(harness.Code(1).find("[#98]"), std::string::npos) << harness.Code(1);  // B
  EXPECT_NE(harness.Code(2).find("[#99]"), std::string::npos) << harness.Code(2);  // C
  // Slot 4's listing assigns 2 and calls slot 1, which is D's call B(2). It reaches B's slot even
  // though B's body was compiled after D.
  EXPECT_EQ(harness.Code(4),
            " [0] PUSHTYPE 16(S32) // 1\n"
            " [5] ASSIGN Base[1], [2]\n"
            " [20] CALL 1\n"
            " [25] POP // 0\n"
            " [26] RET\n");
}

// An enumeration of 256 values, v0 to v255, is stored as tcU8, and one of 257 values is stored as
// tcU16. The run then stores 255 and 256 into the two host variables.
TEST(ContainerOutput, EnumerationsAreStoredByTheirSize) {
  // For example, enumeration(3) gives "(v0, v1, v2)".
  const auto enumeration = [](int count) {
    std::string text = "(";
    for (int i = 0; i < count; ++i) text += (i > 0 ? ", v" : "v") + std::to_string(i);
    return text + ")";
  };
  ScriptHarness harness("begin S := v255; L := v256; end.");
  // The types are added in OnCompImport, which fires before OnCompile, where the host variables of
  // those types are declared.
  harness.component.OnCompImport = [&](ScriptComponent&, TPSPascalCompiler& compiler) {
    compiler.AddTypeFromText("TSmall", enumeration(256));
    compiler.AddTypeFromText("TLarge", enumeration(257));
  };
  harness.component.OnCompile = [](ScriptComponent& sender) {
    sender.DeclareHostVariable("S", "TSmall");
    sender.DeclareHostVariable("L", "TLarge");
  };
  ASSERT_TRUE(harness.Compile()) << harness.Messages();
  ASSERT_NE(harness.component.GetVariable("S"), nullptr);
  ASSERT_NE(harness.component.GetVariable("L"), nullptr);
  EXPECT_EQ(harness.component.GetVariable("S")->type->code, BaseType::tcU8);
  EXPECT_EQ(harness.component.GetVariable("L")->type->code, BaseType::tcU16);
  ASSERT_TRUE(harness.component.Execute());
  EXPECT_EQ(Load<std::uint8_t>(harness.component.GetVariable("S")->data), 255);
  EXPECT_EQ(Load<std::uint16_t>(harness.component.GetVariable("L")->data), 256);
}

// The script has declarations only and is allowed to lack begin and end. It still gets a main
// procedure in slot 0 whose whole code is one RET at offset 0, and running it succeeds.
TEST(ContainerOutput, OnlyDeclarationsGiveAMainProcedureThatOnlyReturns) {
  ScriptHarness harness("const C = 1; var x: Integer;", {.allow_no_end = true});
  ASSERT_TRUE(harness.Compile());
  EXPECT_EQ(harness.Code(0), " [0] RET\n");
  EXPECT_TRUE(harness.component.Execute());
}

TEST(DebugInformation, NamesAndLinePositions) {
  const std::string text =
      "var Total: Integer;\n"
      "function Twice(Value: Integer): Integer;\n"
      "var Spare: Integer;\n"
      "begin\n"
      "  Spare := Value;\n"
      "  Result := Spare * 2;\n"
      "end;\n"
      "begin\n"
      "  Total := Twice(2);\n"
      "  WriteLn(IntToStr(Total));\n"
      "end.";
  ScriptHarness harness(text);
  ASSERT_TRUE(harness.Compile()) << harness.Messages();
  // The procedure count is passed so the reader's per-procedure entries line up with the
  // executor's slots.
  const DebugInfo info = ReadDebugInfo(harness.component.DebugInformation(), harness.component.Exec().ProcCount());
  // The main procedure's name is recorded as empty. The host procedures called by the script
  // follow Twice in the list.
  EXPECT_EQ(info.procNames, (std::vector<std::string>{"", "Twice", "WriteLn", "IntToStr"}));
  EXPECT_EQ(info.varNames, (std::vector<std::string>{"Total"}));
  ASSERT_TRUE(info.procs.contains(1));
  const DebugProcInfo& twice = info.procs.at(1);
  // The parameter names list Result first, ahead of the declared parameter Value.
  EXPECT_EQ(twice.paramNames, (std::vector<std::string>{"Result", "Value"}));
  EXPECT_EQ(twice.localNames, (std::vector<std::string>{"Spare"}));
  // One record per statement and one for the return at the end.
  ASSERT_EQ(twice.positions.size(), 3u);
  EXPECT_EQ(twice.positions[0].row, 5u);
  EXPECT_EQ(twice.positions[0].column, 3u);
  // Offset 5 is where the first statement's code starts. It matches the listing above, where
  // PUSHTYPE at [0] is followed by the next instruction at [5].
  EXPECT_EQ(twice.positions[0].codePosition, 5u);  // after pushing the local
  EXPECT_EQ(twice.positions[2].row, 7u);
  const DebugProcInfo& main = info.procs.at(0);
  ASSERT_EQ(main.positions.size(), 3u);
  EXPECT_EQ(main.positions[1].row, 10u);
  // sourcePosition is a 0-based offset into the whole text, so it equals the result of find on the
  // same string.
  EXPECT_EQ(main.positions[1].sourcePosition, text.find("WriteLn("));
}

// Turning debug information off changes only the separate debug section: both compile the same
// container bytes and print the same "42".
TEST(DebugInformation, LeftOutWhenNotWantedWithTheSameCode) {
  const std::string text =
      "function Twice(Value: Integer): Integer;\n"
      "begin\n"
      "  Result := Value * 2;\n"
      "end;\n"
      "begin\n"
      "  WriteLn(IntToStr(Twice(21)));\n"
      "end.";
  ScriptHarness with(text);
  ScriptHarness without(text);
  without.component.UseDebugInfo = false;
  EXPECT_EQ(with.Run(), "42");
  EXPECT_EQ(without.Run(), "42");
  std::string with_code;
  std::string without_code;
  with.component.CompiledCode(with_code);
  without.component.CompiledCode(without_code);
  EXPECT_EQ(without_code, with_code);
  EXPECT_FALSE(with.component.DebugInformation().empty());
  EXPECT_TRUE(without.component.DebugInformation().empty());
}

// Positions inside the included procedure Part carry the include file's name and its own rows.
TEST(DebugInformation, PositionsAreMappedIntoIncludeFiles) {
  ScriptComponent component;
  component.UsePreProcessor = true;
  component.SetMainFileName("main.Velmora");
  component.Script = {"{$I part.Velpart}", "begin", "  Part;", "end."};
  component.OnNeedFile = [](ScriptComponent&, const std::string&, std::string&, std::string& text) {
    text = "procedure Part;\nbegin\n  Part;\nend;\n";
    return true;
  };
  ASSERT_TRUE(component.Compile());
  const DebugInfo info = ReadDebugInfo(component.DebugInformation(), component.Exec().ProcCount());
  // Slot 1 is Part, whose body statement sits at row 3, column 3 of the included text.
  const DebugPosition& inner = info.procs.at(1).positions.at(0);
  EXPECT_EQ(inner.fileName, "part.Velpart");
  EXPECT_EQ(inner.row, 3u);
  EXPECT_EQ(inner.column, 3u);
  const DebugPosition& outer = info.procs.at(0).positions.at(0);
  EXPECT_EQ(outer.fileName, "main.Velmora");
  EXPECT_EQ(outer.row, 3u);
}

}  // namespace
}  // namespace velmora::engine::testing
