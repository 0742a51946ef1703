/*
 * Turns message codes into their texts and formats messages for display. The text tables are built
 * from the same macro lists as the code enums, so a code indexes its own text. FullText joins a
 * message's kind, module, row and column to its short text. HasErrors looks through the list by
 * the dynamic type of each message. ThrowCompilerException formats a registration text and throws
 * it.
 */
#include "engine/compiler/messages.h"

#include <array>

#include "engine/compiler/text.h"

namespace velmora::engine::compiler {

namespace {

template <std::size_t N>
std::string TextFromTable(const std::array<std::string_view, N>& table, std::uint8_t code,
                          std::string_view param, std::string_view unknown) {
  // A code past the table gets the fixed unknown text; otherwise FormatText fills the entry's %s
  // with param.
  if (code >= N) return std::string(unknown);
  return FormatText(table[code], param);
}

#define VELMORA_MESSAGE_TEXT(name, code, text) text,
// Each size equals its list's entry count (42, 3, 4), and the lists give codes from 0 upward in
// order.
constexpr std::array<std::string_view, 42> kErrorTexts{VELMORA_COMPILER_ERRORS(VELMORA_MESSAGE_TEXT)};
constexpr std::array<std::string_view, 3> kHintTexts{VELMORA_COMPILER_HINTS(VELMORA_MESSAGE_TEXT)};
constexpr std::array<std::string_view, 4> kWarningTexts{VELMORA_COMPILER_WARNINGS(VELMORA_MESSAGE_TEXT)};
#undef VELMORA_MESSAGE_TEXT

}  // namespace

std::string TPSPascalCompilerMessage::FullText() const {
  std::string text;
  // For example, error 7 in module Main at row 3, column 5 reads "[Error] Main(3:5): Semicolon
  // (';') expected".
  text.append("[").append(KindText()).append("] ").append(ModuleName);
  text.append("(").append(std::to_string(Row)).append(":").append(std::to_string(Col)).append("): ");
  text.append(ShortText());
  return text;
}

std::string ErrorShortText(std::uint8_t code, std::string_view param) {
  return TextFromTable(kErrorTexts, code, param, "Unknown error");
}

std::string TPSPascalCompilerError::ShortText() const { return ErrorShortText(Code, Param); }

std::string TPSPascalCompilerHint::ShortText() const {
  return TextFromTable(kHintTexts, Code, Param, "Unknown hint");
}

std::string TPSPascalCompilerWarning::ShortText() const {
  return TextFromTable(kWarningTexts, Code, Param, "Unknown warning");
}

bool TPSMessageList::HasErrors() const {
  for (const auto& message : items_) {
    // Only the error subclass counts: hints and warnings never make this true.
    if (dynamic_cast<const TPSPascalCompilerError*>(message.get()) != nullptr) return true;
  }
  return false;
}

void ThrowCompilerException(std::string_view pattern, std::string_view argument) {
  throw EPSCompilerException(FormatText(pattern, argument));
}

}  // namespace velmora::engine::compiler
