// Menu shortcuts as texts and back, and Qt's keys as virtual keys.
#include <gtest/gtest.h>

#include <QKeySequence>

#include "toolkit/gui/keys.h"

namespace velmora::toolkit {
namespace {

TEST(KeysTest, ShortCutsReadAsTheirTextsAndBack) {
  struct Case {
    TShortCut shortCut;
    const char* text;
  };
  // Each case goes to text and back; VK_F1 + 11 is F12, and digits and letters stand for
  // themselves.
  const Case cases[] = {
      {static_cast<TShortCut>(scCtrl | 'S'), "Ctrl+S"},
      {static_cast<TShortCut>(scShift | scCtrl | VK_F1), "Shift+Ctrl+F1"},
      {static_cast<TShortCut>(scAlt | (VK_F1 + 11)), "Alt+F12"},
      {VK_DELETE, "Del"},
      {static_cast<TShortCut>(scShift | VK_INSERT), "Shift+Ins"},
      {static_cast<TShortCut>(scCtrl | VK_RETURN), "Ctrl+Enter"},
      {VK_ESCAPE, "Esc"},
      {VK_BACK, "BkSp"},
      {VK_PRIOR, "PgUp"},
      {static_cast<TShortCut>(scCtrl | '7'), "Ctrl+7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortCutToText(c.shortCut), c.text);
    EXPECT_EQ(TextToShortCut(c.text), c.shortCut) << c.text;
  }
  // Any letter case, modifiers in any order.
  EXPECT_EQ(TextToShortCut("ctrl+shift+a"), scCtrl | scShift | 'A');
  EXPECT_EQ(TextToShortCut("ALT+x"), scAlt | 'X');
  // Nothing to name, nothing to read.
  for (const char* text : {"", "Ctrl+", "Hyper+Q", "Ctrl+Bogus", "SS"}) EXPECT_EQ(TextToShortCut(text), 0) << text;
  EXPECT_EQ(ShortCutToText(0), "");
  // A key code with no name gives no text, even with a modifier.
  EXPECT_EQ(ShortCutToText(scCtrl | 0xFF), "");
}

TEST(KeysTest, ShortCutsFromKeysAndShiftBitsAndToQt) {
  // The shift bits map as 1 Shift, 2 Alt, 4 Ctrl, as these cases show; key 0x1234 gives no
  // shortcut.
  EXPECT_EQ(ShortCut('S', 4), scCtrl | 'S');
  EXPECT_EQ(ShortCut(VK_F1, 1 | 2), scShift | scAlt | VK_F1);
  EXPECT_EQ(ShortCut(0x1234, 0), 0);
  std::uint16_t key = 0;
  std::uint32_t shift = 0;
  // ShortCutToKey splits a shortcut back into its key and the same shift bits: Ctrl+Shift gives 1
  // | 4.
  ShortCutToKey(static_cast<TShortCut>(scCtrl | scShift | 'Q'), key, shift);
  EXPECT_EQ(key, 'Q');
  EXPECT_EQ(shift, 1u | 4u);
  // Conversions to Qt: a key sequence carrying Qt's modifier, and virtual keys to Qt keys both
  // ways; Qt's keypad Enter reads as VK_RETURN.
  EXPECT_EQ(ShortCutToKeySequence(static_cast<TShortCut>(scCtrl | 'S')), QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_EQ(ShortCutToKeySequence(VK_DELETE), QKeySequence(Qt::Key_Delete));
  EXPECT_EQ(VirtualKeyFromQt(Qt::Key_Enter), VK_RETURN);
  EXPECT_EQ(VirtualKeyFromQt(Qt::Key_F5), VK_F1 + 4);
  EXPECT_EQ(QtKeyFromVirtualKey(VK_LEFT), Qt::Key_Left);
}

}  // namespace
}  // namespace velmora::toolkit
