// Loading the compiled container: every check and its error code.
#include <gtest/gtest.h>

#include <random>

#include "engine/common/container_writer.h"
#include "engine/executor/exec.h"
#include "tests/executor/test_program.h"

namespace velmora::engine {
namespace {

using B = BaseType;

// A container from its header fields and the bytes after the header.
std::string Raw(std::uint32_t types, std::uint32_t procs, std::uint32_t vars, std::string body,
                std::uint32_t version = 23, std::uint32_t main = 0xFFFFFFFF) {
  // Writes the 28-byte header: four magic bytes, then the version, type count, procedure count,
  // variable count, main procedure index and a zero word, each as a 32-bit word. The body follows
  // directly, so offsets into the body start at 28. The default main index 0xFFFFFFFF still loads,
  // as ScriptWithoutMainLoadsButDoesNotRun shows.
  ByteWriter out;
  out.Raw("VMRA", 4);
  out.U32(version);
  out.U32(types);
  out.U32(procs);
  out.U32(vars);
  out.U32(main);
  out.U32(0);
  out.Bytes(body);
  return out.Take();
}

// All the words come first and all the bytes after them. An entry that starts with a byte is
// therefore built as Bytes({}, {code}) + Bytes({...}).
std::string Bytes(std::initializer_list<std::uint32_t> words, std::initializer_list<std::uint8_t> tail = {}) {
  ByteWriter out;
  for (auto w : words) out.U32(w);
  for (auto b : tail) out.U8(b);
  return out.Take();
}

// One type entry: code byte, payload words, no name, empty attribute block.
std::string TypeEntry(std::uint8_t code, std::initializer_list<std::uint32_t> payload = {}) {
  // The trailing zero word is the attribute count, so TypeEntry(6) is five bytes long.
  ByteWriter out;
  out.U8(code);
  for (auto w : payload) out.U32(w);
  out.U32(0);
  return out.Take();
}

struct LoadCase {
  const char* name;
  std::string container;
  std::uint8_t error;
};

class LoaderErrors : public ::testing::TestWithParam<LoadCase> {};

// A refused load must leave nothing behind: status NotLoaded and no types or procedures, even when
// some tables were read before the failing check.
TEST_P(LoaderErrors, RefusesWithItsCode) {
  TPSExec exec;
  EXPECT_FALSE(exec.LoadContainer(GetParam().container));
  EXPECT_EQ(exec.LastError(), GetParam().error) << TIFExceptionName(exec.LastError());
  EXPECT_EQ(exec.Status(), TPSStatus::NotLoaded);
  EXPECT_EQ(exec.TypeCount(), 0u);
  EXPECT_EQ(exec.ProcCount(), 0u);
}

// Nine bytes: a zero flags byte, then the code's offset from the start of the whole container,
// then its length. With this single entry the code can start at 28 + 9 = 37.
std::string ScriptProc(std::uint32_t offset, std::uint32_t length) {
  ByteWriter out;
  out.U8(0);  // script procedure, no names
  out.U32(offset);
  out.U32(length);
  return out.Take();
}

// A type byte with 0x80 set (0x86) is followed by a name length word and the name. Record code 11
// takes a field count and then field type indexes, and a field that names its own record or a
// later type is refused. Code 23 takes a bit count, and 257 is refused. An attribute block is a
// count, then for each attribute a name length, the name, a value count, and a type index plus
// data for each value.
INSTANTIATE_TEST_SUITE_P(
    Container, LoaderErrors,
    ::testing::Values(
        LoadCase{"Empty", "", erInvalidHeader},
        LoadCase{"ShortHeader", Raw(0, 0, 0, "").substr(0, 27), erInvalidHeader},
        LoadCase{"WrongMagic", "VMRB" + Raw(0, 0, 0, "").substr(4), erInvalidHeader},
        LoadCase{"Version11", Raw(0, 0, 0, "", 11), erInvalidHeader},
        LoadCase{"Version24", Raw(0, 0, 0, "", 24), erInvalidHeader},
        LoadCase{"TypeTableCut", Raw(1, 0, 0, ""), erUnexpectedEof},
        LoadCase{"TypeCode0", Raw(1, 0, 0, TypeEntry(0)), erInvalidType},
        LoadCase{"TypeCode15", Raw(1, 0, 0, TypeEntry(15)), erInvalidType},
        LoadCase{"TypeCode27", Raw(1, 0, 0, TypeEntry(27)), erInvalidType},
        LoadCase{"TypeCode29", Raw(1, 0, 0, TypeEntry(29)), erInvalidType},
        LoadCase{"RecordWithoutFields", Raw(1, 0, 0, TypeEntry(11, {0})), erUnexpectedEof},
        LoadCase{"RecordFieldIsItself", Raw(1, 0, 0, TypeEntry(11, {1, 0})), ErOutOfRange},
        LoadCase{"RecordFieldIsLater", Raw(2, 0, 0, TypeEntry(11, {1, 1}) + TypeEntry(6)), ErOutOfRange},
        LoadCase{"RecordFieldsCut", Raw(2, 0, 0, TypeEntry(6) + Bytes({}, {11}) + Bytes({2, 0})), erUnexpectedEof},
        LoadCase{"ArrayOfItself", Raw(1, 0, 0, TypeEntry(12, {0})), ErTypeMismatch},
        LoadCase{"StaticArrayOfLater", Raw(1, 0, 0, TypeEntry(22, {1, 1, 0})), ErTypeMismatch},
        LoadCase{"StaticArrayTooLong", Raw(2, 0, 0, TypeEntry(6) + TypeEntry(22, {0, 0x20000000, 0})), erUnexpectedEof},
        LoadCase{"Set257Bits", Raw(1, 0, 0, TypeEntry(23, {257})), ErTypeMismatch},
        LoadCase{"ClassName256", Raw(1, 0, 0, Bytes({}, {25}) + Bytes({256}) + std::string(256, 'A') + Bytes({0})), erUnexpectedEof},
        LoadCase{"ProcTypeDeclarationCut", Raw(1, 0, 0, Bytes({}, {21}) + Bytes({10}) + "ab"), erUnexpectedEof},
        LoadCase{"TypeNameTooLong", Raw(1, 0, 0, Bytes({}, {0x86}) + Bytes({0x40000001})), erInvalidType},
        LoadCase{"TypeNameCut", Raw(1, 0, 0, Bytes({}, {0x86}) + Bytes({10}) + "abc"), erUnexpectedEof},
        LoadCase{"AttributeBlockCut", Raw(1, 0, 0, Bytes({}, {6}) + Bytes({1})), ErOutOfRange},
        LoadCase{"AttributeNameTooLong", Raw(1, 0, 0, Bytes({}, {6}) + Bytes({1, 100}) + "x"), ErOutOfRange},
        LoadCase{"AttributeValueTypeOutOfRange", Raw(1, 0, 0, Bytes({}, {6}) + Bytes({1, 1}) + "A" + Bytes({1, 5})), ErOutOfRange},
        LoadCase{"AttributeValueOfRecord", Raw(3, 0, 0, TypeEntry(6) + TypeEntry(11, {1, 0}) + Bytes({}, {1}) + Bytes({1, 1}) + "A" + Bytes({1, 1})), erInvalidType},
        LoadCase{"AttributeValueCut", Raw(2, 0, 0, TypeEntry(6) + Bytes({}, {6}) + Bytes({1, 1}) + "A" + Bytes({1, 0}) + "ab"), ErOutOfRange},
        LoadCase{"ProcTableCut", Raw(0, 1, 0, ""), erUnexpectedEof},
        LoadCase{"UnknownHostProc", Raw(0, 1, 0, Bytes({}, {1, 4}) + "NOPE"), erCannotImport},
        LoadCase{"HostDeclarationTooLong", Raw(0, 1, 0, Bytes({}, {3, 3}) + "POS" + Bytes({50}) + "x"), erUnexpectedEof},
        LoadCase{"CodeLengthZero", Raw(0, 1, 0, ScriptProc(28, 0) + "x"), erUnexpectedEof},
        LoadCase{"CodeOffsetPastEnd", Raw(0, 1, 0, ScriptProc(38, 1)), erUnexpectedEof},
        LoadCase{"CodeOneBytePastEnd", Raw(0, 1, 0, ScriptProc(37, 2) + "\x09"), erUnexpectedEof},
        LoadCase{"ExportNameTooLong", Raw(0, 1, 0, Bytes({}, {2}) + Bytes({28, 1, 0x40000001})), erUnexpectedEof},
        LoadCase{"VarTableCut", Raw(1, 0, 1, TypeEntry(6) + Bytes({0})), erUnexpectedEof},
        LoadCase{"VarTypeOutOfRange", Raw(1, 0, 1, TypeEntry(6) + Bytes({1}, {0})), erInvalidType},
        LoadCase{"VarNameCut", Raw(1, 0, 1, TypeEntry(6) + Bytes({0}, {1}) + Bytes({8}) + "AB"), erUnexpectedEof},
        LoadCase{"MainOutOfRange", Raw(0, 0, 0, "", 23, 0), erNoMainProc}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(Loader, AcceptsVersions12To23) {
  // 12 and 23 sit next to the refused 11 and 24, while 20 and 21 fall on either side of the change
  // in entry layout.
  for (std::uint32_t version : {12u, 20u, 21u, 23u}) {
    TPSExec exec;
    // Before version 21 type entries carry no attribute block.
    const std::string type = version >= 21 ? TypeEntry(6) : std::string(1, '\x06');
    EXPECT_TRUE(exec.LoadContainer(Raw(1, 0, 0, type, version))) << version;
    EXPECT_EQ(exec.Status(), TPSStatus::Loaded);
  }
}

TEST(Loader, ScriptWithoutMainLoadsButDoesNotRun) {
  TPSExec exec;
  // With the default main index the load succeeds, but Run refuses and the status stays Loaded.
  ASSERT_TRUE(exec.LoadContainer(Raw(0, 0, 0, "")));
  EXPECT_FALSE(exec.Run());
  EXPECT_EQ(exec.Status(), TPSStatus::Loaded);
}

TEST(Loader, CodeBlockMayEndAtTheLastByte) {
  TPSExec exec;
  // 28 header bytes + 9 for the entry + 1 code byte = 38, so code at offset 37 with length 1 ends
  // exactly on the last byte. With length 2 (CodeOneBytePastEnd) it is refused. Main index 0 makes
  // Run execute that byte.
  const std::string container = Raw(0, 1, 0, ScriptProc(37, 1) + "\x09", 23, 0);
  ASSERT_EQ(container.size(), 38u);
  ASSERT_TRUE(exec.LoadContainer(container));
  EXPECT_TRUE(exec.Run());
}

TEST(Loader, TypeSizes) {
  ContainerWriter w;
  const auto s32 = w.AddType(B::tcS32);
  const auto ansi = w.AddType(B::tcAnsiString);
  const auto set256 = w.AddSetType(256);
  const auto set9 = w.AddSetType(9);
  const auto rec = w.AddRecordType({s32, ansi, s32});
  const auto arr = w.AddStaticArrayType(rec, 5, 1);
  const auto ptr = w.AddType(B::tcPointer);
  const auto ext = w.AddType(B::tcExtended);
  TPSExec exec;
  ASSERT_TRUE(exec.LoadContainer(w.Finish()));
  // A 256-bit set takes 32 bytes and a 9-bit set takes 2, so bits round up to whole bytes. The
  // s32/ansi/s32 record takes 12 bytes, which leaves 4 for the string, and five such records take
  // 60.
  EXPECT_EQ(exec.TypeAt(set256)->valueSize, 32u);
  EXPECT_EQ(exec.TypeAt(set9)->valueSize, 2u);
  EXPECT_EQ(exec.TypeAt(rec)->valueSize, 12u);
  EXPECT_EQ(exec.TypeAt(arr)->valueSize, 60u);
  EXPECT_EQ(exec.TypeAt(ptr)->valueSize, 12u);
  EXPECT_EQ(exec.TypeAt(ext)->valueSize, 10u);
}

TEST(Loader, AttributesAreKeptAndOfferedToTheirHandler) {
  ContainerWriter w;
  const auto s32 = w.AddType(B::tcS32);
  std::string seven(4, '\0');
  seven[0] = 7;
  // s32 got index 0, so the attributed U8 type is index 1, which TypeAt(1) reads back. The value
  // is four bytes with the first set to 7.
  w.AddType(B::tcU8, "", {Attribute{"Tag", {AttributeValue{s32, seven}}}});
  TPSExec exec;
  int offered = 0;
  // The handler runs inside LoadContainer, and its result decides whether loading goes on. A
  // handler that returns false, as below, fails the whole load.
  exec.RegisterAttributeHandler("Tag", [&](TPSExec&, std::string_view, const TPSAttribute& a) {
    ++offered;
    return a.values.size() == 1;
  });
  ASSERT_TRUE(exec.LoadContainer(w.Finish()));
  EXPECT_EQ(offered, 1);
  const TPSAttribute& a = exec.TypeAt(1)->attributes.at(0);
  EXPECT_EQ(a.typeName, "Tag");
  EXPECT_EQ(Load<std::int32_t>(a.values.at(0).data.data()), 7);

  TPSExec refusing;
  refusing.RegisterAttributeHandler("Tag", [](TPSExec&, std::string_view, const TPSAttribute&) { return false; });
  EXPECT_FALSE(refusing.LoadContainer(w.Finish()));
}

TEST(Loader, ExportedGlobalsKeepTheirOwnIndex) {
  testing::TestProgram p;
  // An unnamed global sits before each exported one, so export order and global index differ.
  // Lookups ignore case, an unknown name gives -1, and GlobalVarByName returns the same cell as
  // GlobalVarCell.
  p.Global(p.t.s32);
  const auto a = p.Global(p.t.s32, "ALPHA");
  p.Global(p.t.ansi);
  const auto b = p.Global(p.t.ansi, "BETA");
  TPSExec exec;
  ASSERT_TRUE(exec.LoadContainer(p.Build()));
  EXPECT_EQ(exec.FindGlobalVar("alpha"), a);
  EXPECT_EQ(exec.FindGlobalVar("Beta"), b);
  EXPECT_EQ(exec.FindGlobalVar("GAMMA"), -1);
  EXPECT_EQ(exec.GlobalVarByName("BETA"), exec.GlobalVarCell(b));
}

// Reports success without doing anything; the tests tell bindings apart by data1.
bool Marker(TPSExec&, TPSExternalProcRec&, TPSStack&, TPSStack&) { return true; }

TEST(Loader, BindsHostProceduresToTheLatestRegistration) {
  testing::TestProgram p;
  p.Host("WORK");
  TPSExec exec;
  // The two names differ only in case, and the loaded procedure carries the second registration's
  // data1. ProcAt(1) is used because main is procedure 0.
  exec.RegisterHostProc("Work", Marker, reinterpret_cast<void*>(1));
  exec.RegisterHostProc("WORK", Marker, reinterpret_cast<void*>(2));
  ASSERT_TRUE(exec.LoadContainer(p.Build()));
  auto* proc = static_cast<TPSExternalProcRec*>(exec.ProcAt(1));
  EXPECT_EQ(proc->data1, reinterpret_cast<void*>(2));
}

TEST(Loader, UnboundHostProcedureNamesItself) {
  testing::TestProgram p;
  p.Host("MISSINGPROC");
  TPSExec exec;
  ASSERT_FALSE(exec.LoadContainer(p.Build()));
  EXPECT_EQ(exec.LastError(), erCannotImport);
  EXPECT_EQ(exec.LastErrorParam(), "MISSINGPROC");
  EXPECT_EQ(exec.LastErrorText(), "Cannot Import MISSINGPROC");
}

// Fills in the handler and data, then accepts only declarations that begin with "class:" (rfind at
// position 0 is a prefix test).
bool BindsClassMembers(TPSExec&, TPSExternalProcRec& proc, void* tag) {
  proc.handler = Marker;
  proc.data1 = tag;
  return proc.declaration.rfind("class:", 0) == 0;
}

TEST(Loader, SpecialImportsBindByDeclarationPrefix) {
  ContainerWriter w;
  // Entries with an empty import name bind by the prefix of their declaration. "dll:" has no
  // binder, so the load fails and reports the whole declaration.
  w.AddHostProc("", "class:TFOO|BAR|\x00\x01");
  w.AddHostProc("", "dll:nothing");
  TPSExec exec;
  int tag = 0;
  exec.RegisterSpecialImport("class", BindsClassMembers, &tag);
  ASSERT_FALSE(exec.LoadContainer(w.Finish()));
  EXPECT_EQ(exec.LastError(), erCannotImport);
  EXPECT_EQ(exec.LastErrorParam(), "dll:nothing");
}

// Every prefix of a valid container and random corruptions load or fail cleanly.
TEST(Loader, TruncatedAndCorruptContainersNeverCrash) {
  testing::TestProgram p;
  const auto g = p.Global(p.t.s32, "G");
  p.main.Op(Opcode::OpAssign).Var(g).ConstOf<std::int32_t>(p.t.s32, 5).Op(Opcode::OpRet);
  p.Host("POS");
  const std::string good = p.Build();
  // Every strict prefix, from empty to one byte short, must be refused with an error code set.
  for (std::size_t n = 0; n < good.size(); ++n) {
    TPSExec exec;
    EXPECT_FALSE(exec.LoadContainer(good.substr(0, n))) << n;
    EXPECT_NE(exec.LastError(), ErNoError);
  }
  // Seed 7 keeps the corruptions the same on every run. Each round overwrites three bytes, and a
  // container that still loads is also run; the test only checks that neither step crashes.
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    std::string bad = good;
    for (int k = 0; k < 3; ++k) bad[random() % bad.size()] = static_cast<char>(random());
    TPSExec exec;
    if (exec.LoadContainer(bad)) exec.Run();
  }
}

}  // namespace
}  // namespace velmora::engine
