// Keys and shortcuts: the classic virtual-key numbers that key events carry, and menu
// shortcuts as words (the key in the low byte, scShift, scCtrl and scAlt above it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class QKeySequence;

namespace velmora::toolkit {

using TShortCut = std::uint16_t;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;
inline constexpr TShortCut scNone = 0;

// Virtual keys this layer names.
inline constexpr std::uint16_t VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17,
                               VK_MENU = 18, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34,
                               VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40,
                               VK_INSERT = 45, VK_DELETE = 46, VK_F1 = 0x70;

// Qt's key number and back; 0 for keys without a virtual key.
std::uint16_t VirtualKeyFromQt(int qtKey);
int QtKeyFromVirtualKey(std::uint16_t key);

// "Ctrl+S", "Shift+Ctrl+F1", "Del"; an empty text for scNone or a key without a name.
std::string ShortCutToText(TShortCut shortCut);
// The reverse, case ignored ("ctrl+s"); 0 for a text that names no shortcut.
TShortCut TextToShortCut(std::string_view text);
// A shortcut from a key and the classic shift state bits (1 Shift, 2 Alt, 4 Ctrl).
TShortCut ShortCut(std::uint16_t key, std::uint32_t shiftBits);
void ShortCutToKey(TShortCut shortCut, std::uint16_t& key, std::uint32_t& shiftBits);
QKeySequence ShortCutToKeySequence(TShortCut shortCut);

}  // namespace velmora::toolkit
