/*
 * Runs one compilation for TPSPascalCompiler. Compile builds a CodeGenerator on the stack and
 * points generator_ at it so CompileUnit can reach it. It then runs BeginCompilation and the
 * generator. On every exit, including a thrown exception, it clears that pointer and ends symbol
 * registration. Lexer errors arrive through a callback set in the constructor and become a single
 * error message. Messages are stamped with the lexer's current token position. DeclareProcedure
 * sorts a heading into an external, forward or body-bearing declaration and pairs a body with its
 * earlier forward; CheckForwards then reports a forward left without a body.
 */
#include "engine/compiler/compiler.h"

#include <exception>
#include <memory>

#include "engine/compiler/codegen.h"
#include "engine/compiler/literals.h"

namespace velmora::engine::compiler {

namespace {

// Copies the lexer's current token start, line and column, plus the module and parameter text,
// into any message type. It returns the same message so a caller can chain SetCustomPosition.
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
  // The lambda captures this, so the hook stays valid only while this compiler lives. The lexer
  // reference it receives is ignored because the compiler reports on its own lexer_.
  lexer_.OnLexError = [this](TPSPascalParser&, LexError error) { OnLexicalError(error); };
}

TPSPascalCompiler::~TPSPascalCompiler() = default;

bool TPSPascalCompiler::Compile(std::string text) {
  CodeGenerator generator(*this);
  // generator_ points at a local object, so both exit paths below reset it before Compile returns.
  // Otherwise IsCompiling and CompileUnit would see a dead generator.
  generator_ = &generator;
  bool ok = false;
  try {
    // Short-circuits: when BeginCompilation fails because OnUses refused or raised, CompileScript
    // never runs.
    ok = BeginCompilation(std::move(text)) && generator.CompileScript();
  } catch (...) {
    // A host hook or registration call raised outside the places that report it; the
    // compilation still ends in a known state.
    generator_ = nullptr;
    EndCompilation();
    ReadConstantExpression = nullptr;
    throw;
  }
  generator_ = nullptr;
  EndCompilation();
  ReadConstantExpression = nullptr;
  // A failed compile leaves no partial container in Output; the messages explain the failure.
  if (!ok) Output.clear();
  return ok;
}

bool TPSPascalCompiler::CompileUnit(const std::string& text) {
  // Outside Compile there is no generator, so a unit can only be compiled during a running
  // compilation, for example from the OnUses hook.
  if (generator_ == nullptr) return false;
  return generator_->CompileUnitText(text);
}

void TPSPascalCompiler::OnLexicalError(LexError error) {
  // Only the first lexical error counts: a rescan of the same place fails the same way.
  if (lexical_error_) return;
  lexical_error_ = true;
  // Lexer errors other than comment, string and char errors fall back to a general syntax error.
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
  DebugOutput = DebugRecords{};
  lexical_error_ = false;
  // Symbols are begun before OnUses is asked for "SYSTEM", so the host's registrations land in the
  // freshly begun symbol layer.
  BeginSymbols();
  lexer_.SetSource(std::move(text));
  if (!OnUses) return true;
  try {
    return OnUses(*this, "SYSTEM");
  } catch (const std::exception& error) {
    // Only std::exception is caught here. Anything else propagates to Compile's catch-all, which
    // ends the compilation and rethrows.
    MakeError({}, ErrorCode::ErrCustom, error.what());
    return false;
  }
}

TPSPascalCompilerError& TPSPascalCompiler::MakeError(std::string_view module, ErrorCode code, std::string_view param) {
  auto& message = messages_.Add(std::make_unique<TPSPascalCompilerError>(static_cast<std::uint8_t>(code)));
  return Place(message, lexer_, module, param);
}

TPSPascalCompilerError& TPSPascalCompiler::MakeError(const CompileStatus& status) {
  TPSPascalCompilerError& message = MakeError({}, status.code(), status.param());
  // A status that carries its own position overrides the current token's position. For example, a
  // duplicate-name error points back at the heading's name.
  if (status.has_position()) message.SetCustomPosition(status.position(), status.row(), status.col());
  return message;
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

CompileStatus TPSPascalCompiler::DeclareProcedure(bool interface_part, TPSInternalProcedure*& body) {
  body = nullptr;
  // Nothing before a procedure heading is read again: a long script's text is given back
  // as its procedures go by.
  lexer_.ReleaseReadText();
  HeadingOptions options;
  options.allow_anonymous_types = true;
  ParsedHeading heading;
  CompileStatus status = ParseHeading(lexer_, options, heading);
  if (!status) return status;

  const std::string upper = UpperName(heading.Name);
  TPSInternalProcedure* forwarded = nullptr;
  // A name that is already declared is reused only when it is an internal procedure still marked
  // Forwarded. In every other case the duplicate check below decides.
  if (const int existing = FindDeclaredProc(upper); existing >= 0) {
    TPSInternalProcedure* internal = Procedures()[static_cast<std::size_t>(existing)]->Internal();
    if (internal != nullptr && internal->Forwarded) forwarded = internal;
  }
  if (forwarded == nullptr && IsDuplicate(upper, kTypes | kProcedures | kVariables | kConstants)) {
    return CompileStatus::Error(ErrorCode::ErrDuplicateIdentifier, heading.Name)
        .At(heading.DeclarePos, heading.DeclareRow, heading.DeclareCol);
  }
  if (lexer_.TokenKind() != TokSemicolon) return CompileStatus::Error(ErrorCode::ErrSemicolonExpected);
  lexer_.NextToken();

  const auto new_procedure = [&](bool forward) {
    auto procedure = std::make_unique<TPSInternalProcedure>();
    procedure->SetName(heading.Name);
    // Copies only the TPSDeclaration base part of the heading. Decl is then moved in separately,
    // leaving heading.Decl empty, so this lambda is only called after the heading's declaration is
    // no longer needed.
    static_cast<TPSDeclaration&>(*procedure) = heading;
    procedure->Decl = std::move(heading.Decl);
    procedure->Forwarded = forward;
    TPSInternalProcedure* added = procedure.get();
    AddProcedure(std::move(procedure));
    return added;
  };

  // An external directive is honoured only when OnExternalProc is set. Without a hook, the check
  // after this block reports it as a missing semicolon.
  if (lexer_.TokenKind() == KwExternal && OnExternalProc) {
    lexer_.NextToken();
    if (lexer_.TokenKind() != TokString && lexer_.TokenKind() != TokChar) {
      return CompileStatus::Error(ErrorCode::ErrStringExpected);
    }
    StringLiteral text;
    status = ReadStringLiteral(lexer_, text);
    if (!status) return status;
    // If the hook returns no procedure and an empty error text, the result is ErrCustom with an
    // empty parameter.
    ExternalProcResult result = OnExternalProc(*this, heading.Decl, heading.Name, text.narrow);
    if (result.proc == nullptr) return CompileStatus::Error(ErrorCode::ErrCustom, result.error);
    AddProcedure(std::make_unique<TPSExternalProcedure>(AddRegProc(std::move(result.proc))));
    if (lexer_.TokenKind() != TokSemicolon) return CompileStatus::Error(ErrorCode::ErrSemicolonExpected);
    lexer_.NextToken();
    return CompileStatus::Ok();
  }
  if (lexer_.TokenKind() == KwExternal) return CompileStatus::Error(ErrorCode::ErrSemicolonExpected);

  // In an interface part, no forward keyword is read; the heading alone makes the forward
  // declaration. Forwarding a name that is already forwarded is reported as ErrBeginExpected,
  // since its body was due.
  if (interface_part || lexer_.TokenKind() == KwForward) {
    if (forwarded != nullptr) return CompileStatus::Error(ErrorCode::ErrBeginExpected);
    if (!interface_part) {
      lexer_.NextToken();
      if (lexer_.TokenKind() != TokSemicolon) return CompileStatus::Error(ErrorCode::ErrSemicolonExpected);
      lexer_.NextToken();
    }
    new_procedure(true);
    return CompileStatus::Ok();
  }

  if (forwarded != nullptr) {
    // The body's parameter list must match the forward declaration. A mismatch is reported at the
    // body's heading.
    if (!forwarded->Decl.Same(heading.Decl)) {
      return CompileStatus::Error(ErrorCode::ErrForwardParameterMismatch)
          .At(heading.DeclarePos, heading.DeclareRow, heading.DeclareCol);
    }
    // The body's parameter names are the ones its code uses.
    forwarded->Decl = std::move(heading.Decl);
    // Clearing Forwarded here is what lets CheckForwards accept this procedure.
    forwarded->Forwarded = false;
    body = forwarded;
  } else {
    body = new_procedure(false);
  }
  // An export directive is only reached after a declaration that has a body; forward and external
  // paths return earlier.
  if (lexer_.TokenKind() == KwExport) {
    lexer_.NextToken();
    if (lexer_.TokenKind() != TokSemicolon) return CompileStatus::Error(ErrorCode::ErrSemicolonExpected);
    lexer_.NextToken();
    body->Exported = true;
  }
  return CompileStatus::Ok();
}

bool TPSPascalCompiler::CheckForwards() {
  for (const auto& procedure : Procedures()) {
    const TPSInternalProcedure* internal = procedure->Internal();
    // Only internal procedures can be waiting for a body; procedures without an Internal record
    // are skipped.
    if (internal == nullptr || !internal->Forwarded) continue;
    MakeError({}, ErrorCode::ErrUnsatisfiedForward, internal->Name)
        .SetCustomPosition(internal->DeclarePos, internal->DeclareRow, internal->DeclareCol);
    // Stops at the first one found, so each call adds at most one unsatisfied-forward error.
    return false;
  }
  return true;
}

}  // namespace velmora::engine::compiler
