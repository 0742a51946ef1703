/*
 * Translates between the classic virtual-key numbers, Qt key codes and shortcut words that pack a
 * key in the low byte with the scShift, scCtrl and scAlt bits. Letters, digits and F1 to F24 are
 * mapped by arithmetic, because their numbers run in parallel ranges. Every other key goes through
 * one table that holds the virtual key, the Qt key and the display name together. Text and
 * key-sequence conversion both reduce a shortcut to its low byte first and then add the modifier
 * parts.
 */
#include "toolkit/gui/keys.h"

#include <QKeySequence>

#include "toolkit/core/text.h"

namespace velmora::toolkit {

namespace {

// One row per key that has no arithmetic mapping; each of the three lookups searches the table
// linearly and takes the first match.
struct NamedKey {
  std::uint16_t key;
  int qt;
  std::string_view name;
};

constexpr NamedKey kNamedKeys[] = {
    {VK_BACK, Qt::Key_Backspace, "BkSp"}, {VK_TAB, Qt::Key_Tab, "Tab"},       {VK_ESCAPE, Qt::Key_Escape, "Esc"},
    {VK_RETURN, Qt::Key_Return, "Enter"}, {VK_SPACE, Qt::Key_Space, "Space"}, {VK_PRIOR, Qt::Key_PageUp, "PgUp"},
    {VK_NEXT, Qt::Key_PageDown, "PgDn"},  {VK_END, Qt::Key_End, "End"},       {VK_HOME, Qt::Key_Home, "Home"},
    {VK_LEFT, Qt::Key_Left, "Left"},      {VK_UP, Qt::Key_Up, "Up"},          {VK_RIGHT, Qt::Key_Right, "Right"},
    {VK_DOWN, Qt::Key_Down, "Down"},      {VK_INSERT, Qt::Key_Insert, "Ins"}, {VK_DELETE, Qt::Key_Delete, "Del"},
};

constexpr std::string_view kShift = "Shift+";
constexpr std::string_view kCtrl = "Ctrl+";
constexpr std::string_view kAlt = "Alt+";

std::string KeyName(std::uint16_t key) {
  // Letters and digits name themselves, and F keys are numbered from VK_F1, so 0x7B gives 0x7B -
  // 0x70 + 1 = 12 and the name "F12". An empty result means the key has no name, and callers treat
  // that as no shortcut.
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, static_cast<char>(key));
  if (key >= VK_F1 && key < VK_F1 + 24) return "F" + std::to_string(key - VK_F1 + 1);
  for (const NamedKey& named : kNamedKeys) {
    if (named.key == key) return std::string(named.name);
  }
  return {};
}

}  // namespace

std::uint16_t VirtualKeyFromQt(int qtKey) {
  if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) {
    return static_cast<std::uint16_t>(qtKey);
  }
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return static_cast<std::uint16_t>(VK_F1 + (qtKey - Qt::Key_F1));
  // Keypad Enter and Backtab are folded into VK_RETURN and VK_TAB before the table, whose rows
  // hold only Key_Return and Key_Tab, so mapping back yields Key_Return and Key_Tab rather than
  // the original codes.
  if (qtKey == Qt::Key_Enter) return VK_RETURN;
  if (qtKey == Qt::Key_Backtab) return VK_TAB;
  switch (qtKey) {
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    default: break;
  }
  for (const NamedKey& named : kNamedKeys) {
    if (named.qt == qtKey) return named.key;
  }
  return 0;
}

int QtKeyFromVirtualKey(std::uint16_t key) {
  // Virtual keys for letters and digits equal Qt's codes for them, so they pass through unchanged.
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return key;
  if (key >= VK_F1 && key < VK_F1 + 24) return Qt::Key_F1 + (key - VK_F1);
  switch (key) {
    case VK_SHIFT: return Qt::Key_Shift;
    case VK_CONTROL: return Qt::Key_Control;
    case VK_MENU: return Qt::Key_Alt;
    default: break;
  }
  for (const NamedKey& named : kNamedKeys) {
    if (named.key == key) return named.qt;
  }
  return 0;
}

std::string ShortCutToText(TShortCut shortCut) {
  // Only the low byte is the key, so 0x4053 is Ctrl with 'S' and gives "Ctrl+S". Modifiers are
  // always written in the order Shift, Ctrl, Alt.
  const std::string name = KeyName(static_cast<std::uint16_t>(shortCut & 0xFF));
  if (name.empty()) return {};
  std::string text;
  if ((shortCut & scShift) != 0) text += kShift;
  if ((shortCut & scCtrl) != 0) text += kCtrl;
  if ((shortCut & scAlt) != 0) text += kAlt;
  return text + name;
}

TShortCut TextToShortCut(std::string_view text) {
  TShortCut shift = 0;
  // The modifiers stand in front, in any order.
  for (bool more = true; more;) {
    more = false;
    for (const auto& [prefix, bit] : {std::pair{kShift, scShift}, std::pair{kCtrl, scCtrl}, std::pair{kAlt, scAlt}}) {
      // The size test keeps at least one character after a prefix, so "Ctrl+" alone stays as key
      // text and then fails the lookup. Passes repeat until none matches: "ctrl+shift+f1" loses
      // Ctrl in the first pass and Shift in the second, which leaves "f1".
      if (text.size() > prefix.size() && SameText(text.substr(0, prefix.size()), prefix)) {
        shift |= bit;
        text.remove_prefix(prefix.size());
        more = true;
      }
    }
  }
  if (text.empty()) return 0;
  // Every key from 8 to 255 is tried through KeyName, so parsing accepts exactly the names that
  // printing produces. "f1" matches 0x70, and with Ctrl and Shift the result is 0x70 | 0x6000 =
  // 0x6070.
  for (std::uint16_t key = 8; key < 256; ++key) {
    const std::string name = KeyName(key);
    if (!name.empty() && SameText(name, text)) return static_cast<TShortCut>(key | shift);
  }
  return 0;
}

TShortCut ShortCut(std::uint16_t key, std::uint32_t shiftBits) {
  // A key above the low byte would collide with the modifier bits, so it gives 0. With the bits 1
  // Shift, 2 Alt and 4 Ctrl, key 'S' with bits 5 gives 0x53 | 0x2000 | 0x4000 = 0x6053.
  if ((key & 0xFF00) != 0) return 0;
  TShortCut result = key;
  if ((shiftBits & 1u) != 0) result |= scShift;
  if ((shiftBits & 4u) != 0) result |= scCtrl;
  if ((shiftBits & 2u) != 0) result |= scAlt;
  return result;
}

void ShortCutToKey(TShortCut shortCut, std::uint16_t& key, std::uint32_t& shiftBits) {
  // This is the inverse of ShortCut, so only bits 1, 2 and 4 are ever set.
  key = static_cast<std::uint16_t>(shortCut & 0xFF);
  shiftBits = 0;
  if ((shortCut & scShift) != 0) shiftBits |= 1u;
  if ((shortCut & scAlt) != 0) shiftBits |= 2u;
  if ((shortCut & scCtrl) != 0) shiftBits |= 4u;
}

QKeySequence ShortCutToKeySequence(TShortCut shortCut) {
  const int key = QtKeyFromVirtualKey(static_cast<std::uint16_t>(shortCut & 0xFF));
  // A key that Qt has no code for gives an empty sequence rather than a sequence of modifiers
  // alone.
  if (key == 0) return {};
  int combined = key;
  if ((shortCut & scShift) != 0) combined |= Qt::SHIFT;
  if ((shortCut & scCtrl) != 0) combined |= Qt::CTRL;
  if ((shortCut & scAlt) != 0) combined |= Qt::ALT;
  return QKeySequence(combined);
}

}  // namespace velmora::toolkit
