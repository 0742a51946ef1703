#include "engine/compiler/compiler.h"

#include <exception>
#include <memory>

namespace velmora::engine::compiler {

namespace {

template <typename Message>
Message& Place(Message& message, const TPSPascalParser& lexer, std::string_view module, std::string_view param) {
  message.Position = lexer.TokenStart();
  message.Row = lexer.Line();
  message.Col = lexer.Column();
  message.ModuleName = std::string(module);
  message.Param = std::string(param);
  return message;
}

}  // namespace

TPSPascalCompiler::TPSPascalCompiler() {
  lexer_.OnLexError = [this](TPSPascalParser&, LexError error) { OnLexicalError(error); };
}

void TPSPascalCompiler::OnLexicalError(LexError error) {
  // Only the first lexical error counts: a rescan of the same place fails the same way.
  if (lexical_error_) return;
  lexical_error_ = true;
  ErrorCode code = ErrorCode::ErrSyntaxError;
  switch (error) {
    case LexError::LexCommentError: code = ErrorCode::ErrCommentError; break;
    case LexError::LexStringError: code = ErrorCode::ErrStringError; break;
    case LexError::LexCharError: code = ErrorCode::ErrCharError; break;
    default: break;
  }
  MakeError({}, code);
}

bool TPSPascalCompiler::BeginCompilation(std::string text) {
  messages_.Clear();
  Output.clear();
  DebugOutput.clear();
  lexical_error_ = false;
  BeginSymbols();
  lexer_.SetSource(std::move(text));
  if (!OnUses) return true;
  try {
    return OnUses(*this, "SYSTEM");
  } catch (const std::exception& error) {
    MakeError({}, ErrorCode::ErrCustom, error.what());
    return false;
  }
}

TPSPascalCompilerError& TPSPascalCompiler::MakeError(std::string_view module, ErrorCode code, std::string_view param) {
  auto& message = messages_.Add(std::make_unique<TPSPascalCompilerError>(static_cast<std::uint8_t>(code)));
  return Place(message, lexer_, module, param);
}

TPSPascalCompilerHint& TPSPascalCompiler::MakeHint(std::string_view module, HintCode code, std::string_view param) {
  auto& message = messages_.Add(std::make_unique<TPSPascalCompilerHint>(static_cast<std::uint8_t>(code)));
  return Place(message, lexer_, module, param);
}

TPSPascalCompilerWarning& TPSPascalCompiler::MakeWarning(std::string_view module, WarningCode code,
                                                         std::string_view param) {
  auto& message = messages_.Add(std::make_unique<TPSPascalCompilerWarning>(static_cast<std::uint8_t>(code)));
  return Place(message, lexer_, module, param);
}

}  // namespace velmora::engine::compiler
