// The decoded form's own storage: fused-form arguments that must not move while the
// optimizer works, their packing afterwards, and position lookups before and after the
// position table is packed.
#include <gtest/gtest.h>

#include <vector>

#include "engine/executor/decoded.h"

namespace velmora::engine {
namespace {

TEST(FastArgsStoreTest, FormsStayPutWhileOthersAreAddedAndTakenBack) {
  FastArgsStore store;
  std::vector<FastArgs*> forms;
  for (std::uint32_t i = 0; i < 100; ++i) {
    FastArgs& a = store.Add();
    a.stepBy = i;
    a.pops = 7;
    forms.push_back(&a);
  }
  // Take back past the first blocks' boundaries, then add again.
  for (int i = 0; i < 70; ++i) store.pop_back();
  for (std::uint32_t i = 30; i < 100; ++i) {
    const FastArgs& a = store.Add();
    EXPECT_EQ(a.stepBy, 1u) << "a form added again starts fresh";
    EXPECT_EQ(a.pops, 0u);
  }
  for (std::uint32_t i = 0; i < 30; ++i) EXPECT_EQ(forms[i]->stepBy, i);
}

TEST(FastArgsStoreTest, PackingKeepsTheFormsInstructionsUseAndPointsThemThere) {
  std::vector<Instr> instrs(4);
  {
    FastArgsStore store;
    store.Add().stepBy = 99;  // given up on, never set on an instruction
    FastArgs& first = store.Add();
    first.stepBy = 11;
    first.next = &instrs[2];
    instrs[1].fx = &first;
    FastArgs& second = store.Add();
    second.stepBy = 33;
    instrs[3].fx = &second;
    store.Compact(instrs);
    EXPECT_EQ(instrs[0].fx, nullptr);
    EXPECT_EQ(instrs[2].fx, nullptr);
    ASSERT_NE(instrs[1].fx, nullptr);
    ASSERT_NE(instrs[3].fx, nullptr);
    EXPECT_EQ(instrs[1].fx->stepBy, 11u);
    EXPECT_EQ(instrs[1].fx->next, &instrs[2]);
    EXPECT_EQ(instrs[3].fx->stepBy, 33u);
    // A store used after packing (the next procedure's) hands out fresh forms.
    FastArgsStore next;
    EXPECT_EQ(next.Add().stepBy, 1u);
    EXPECT_EQ(instrs[1].fx->stepBy, 11u);
  }
}

// Few forms are packed, many stay in their growth blocks; either way each instruction
// keeps its own form, and the next procedure's forms never land on them.
TEST(FastArgsStoreTest, PackedOrKeptFormsOutliveTheNextProceduresForms) {
  for (const std::uint32_t count : {1u, 47u, 48u, 49u, 143u, 600u}) {
    SCOPED_TRACE(count);
    std::vector<Instr> instrs(count + 1);
    FastArgsStore store;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (i % 5 == 0) store.Add().stepBy = 99;  // given up on
      if (i % 5 == 0) store.pop_back();
      FastArgs& form = store.Add();
      form.stepBy = i;
      form.next = &instrs[i + 1];
      instrs[i].fx = &form;
    }
    store.Compact(instrs);
    EXPECT_EQ(store.size(), count);
    {
      FastArgsStore next;
      for (int i = 0; i < 700; ++i) next.Add().stepBy = 7777;
      std::vector<Instr> none;
      next.Compact(none);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      ASSERT_NE(instrs[i].fx, nullptr);
      EXPECT_EQ(instrs[i].fx->stepBy, i);
      EXPECT_EQ(instrs[i].fx->next, &instrs[i + 1]);
    }
    EXPECT_EQ(instrs[count].fx, nullptr);
  }
}

TEST(DecodedCodeTest, PositionsFindTheirInstruction) {
  // Decoded out of position order, with a link (index 3) at position 3 that belongs to
  // instruction 1 and an out-of-range stub (index 4) past the code's end.
  DecodedCode code;
  code.instrs.resize(5);
  const std::uint32_t positions[] = {5, 3, 0, 3, 6};
  const std::uint16_t ops[] = {INop, INop, INop, ILink, IOutOfRange};
  for (std::size_t i = 0; i < 5; ++i) {
    code.instrs[i].pos = positions[i];
    code.instrs[i].baseOp = ops[i];
  }
  const struct {
    std::uint32_t position;
    int instr;  // -1: none starts there
  } cases[] = {{0, 2}, {1, -1}, {3, 1}, {4, -1}, {5, 0}, {6, -1}, {0xFFFFFFFF, -1}};
  for (const auto& c : cases) {
    const Instr* want = c.instr < 0 ? nullptr : &code.instrs[static_cast<std::size_t>(c.instr)];
    EXPECT_EQ(code.At(c.position), want) << "position " << c.position;
  }
}

}  // namespace
}  // namespace velmora::engine
