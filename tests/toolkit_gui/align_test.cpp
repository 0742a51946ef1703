// Alignment and anchors: where aligned children go in their parent's client area, in which
// order several of one alignment stack, and what a parent's resize does to anchored ones.
#include <gtest/gtest.h>

#include <memory>

#include "toolkit/gui/extctrls.h"

namespace velmora::toolkit {
namespace {

TRect Bounds(const TControl& c) { return c.BoundsRect(); }

// A frameless panel 200 x 100 to align in.
std::unique_ptr<TPanel> Parent() {
  auto panel = std::make_unique<TPanel>(nullptr);
  panel->SetBevelOuter(TPanelBevel::bvNone);
  panel->SetBounds(0, 0, 200, 100);
  return panel;
}

// A child of the given size and alignment (owned by the parent).
TPanel* Child(TPanel& parent, TAlign align, std::int32_t width, std::int32_t height, std::int32_t left = 0,
              std::int32_t top = 0) {
  auto* child = new TPanel(nullptr);
  child->SetBounds(left, top, width, height);
  child->SetParent(&parent);
  child->SetAlign(align);
  return child;
}

TEST(AlignTest, EachAlignmentTakesItsSideAndClientTakesTheRest) {
  auto parent = Parent();
  TPanel* client = Child(*parent, TAlign::alClient, 10, 10);
  TPanel* right = Child(*parent, TAlign::alRight, 40, 10);
  TPanel* left = Child(*parent, TAlign::alLeft, 30, 10);
  TPanel* bottom = Child(*parent, TAlign::alBottom, 10, 10);
  TPanel* top = Child(*parent, TAlign::alTop, 10, 20);
  EXPECT_EQ(Bounds(*top), (TRect{0, 0, 200, 20}));
  EXPECT_EQ(Bounds(*bottom), (TRect{0, 90, 200, 100}));
  EXPECT_EQ(Bounds(*left), (TRect{0, 20, 30, 90}));
  EXPECT_EQ(Bounds(*right), (TRect{160, 20, 200, 90}));
  EXPECT_EQ(Bounds(*client), (TRect{30, 20, 160, 90}));

  // The parent grows: every aligned child follows.
  parent->SetBounds(0, 0, 300, 150);
  EXPECT_EQ(Bounds(*bottom), (TRect{0, 140, 300, 150}));
  EXPECT_EQ(Bounds(*right), (TRect{260, 20, 300, 140}));
  EXPECT_EQ(Bounds(*client), (TRect{30, 20, 260, 140}));

  // A hidden control gives its room up; a border keeps the children off the edge.
  top->SetVisible(false);
  EXPECT_EQ(Bounds(*client), (TRect{30, 0, 260, 140}));
  parent->SetBorderWidth(5);
  EXPECT_EQ(Bounds(*left), (TRect{5, 5, 35, 135}));
  EXPECT_EQ(Bounds(*client), (TRect{35, 5, 255, 135}));
}

TEST(AlignTest, ControlsOfOneAlignmentStackByPlaceAndTheLastAlignedGoesFirstAtATie) {
  auto parent = Parent();
  TPanel* first = Child(*parent, TAlign::alTop, 10, 20);
  // Aligned at the same place (Top 0): the later one goes above the earlier one.
  TPanel* second = Child(*parent, TAlign::alTop, 10, 30);
  EXPECT_EQ(second->Top(), 0);
  EXPECT_EQ(first->Top(), 30);
  // Placed below the others first, it stays below them.
  TPanel* third = Child(*parent, TAlign::alTop, 10, 10, 0, 80);
  EXPECT_EQ(third->Top(), 50);
  // Moving one down past another swaps them.
  second->SetTop(45);
  EXPECT_EQ(first->Top(), 0);
  EXPECT_EQ(second->Top(), 20);
  EXPECT_EQ(third->Top(), 50);

  // Right-aligned ones stack from the right edge inwards in the same way.
  TPanel* right1 = Child(*parent, TAlign::alRight, 20, 10, 180);
  TPanel* right2 = Child(*parent, TAlign::alRight, 30, 10, 0);
  EXPECT_EQ(right1->Left(), 180);
  EXPECT_EQ(right2->Left(), 150);
}

TEST(AlignTest, AnchorsKeepTheDistanceToTheEdgesTheyNameWhenTheParentResizes) {
  struct Case {
    TAnchors anchors;
    TRect after;
  };
  const Case cases[] = {
      {{TAnchorKind::akLeft, TAnchorKind::akTop}, {10, 10, 60, 30}},
      {{TAnchorKind::akRight, TAnchorKind::akTop}, {60, 10, 110, 30}},
      {{TAnchorKind::akLeft, TAnchorKind::akRight, TAnchorKind::akTop}, {10, 10, 110, 30}},
      {{TAnchorKind::akLeft, TAnchorKind::akBottom}, {10, 30, 60, 50}},
      {{TAnchorKind::akLeft, TAnchorKind::akTop, TAnchorKind::akRight, TAnchorKind::akBottom}, {10, 10, 110, 50}},
  };
  for (const Case& c : cases) {
    auto parent = Parent();
    TPanel* child = Child(*parent, TAlign::alNone, 50, 20, 10, 10);
    child->SetAnchors(c.anchors);
    parent->SetBounds(0, 0, 250, 120);
    EXPECT_EQ(Bounds(*child), c.after) << "anchors " << c.anchors.Bits();
  }
}

TEST(AlignTest, AControlCannotBecomeItsOwnAncestor) {
  auto parent = Parent();
  TPanel* child = Child(*parent, TAlign::alNone, 10, 10);
  EXPECT_THROW(parent->SetParent(child), EInvalidOperation);
  EXPECT_EQ(parent->ControlCount(), 1);
  // Freeing a child takes it out of its parent.
  delete child;
  EXPECT_EQ(parent->ControlCount(), 0);
}

}  // namespace
}  // namespace velmora::toolkit
