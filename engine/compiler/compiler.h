// TPSPascalCompiler: the front end's owner of one compilation's state: the lexer, the
// message list, the compile options and hooks, and (inherited) the symbol layer with its
// registration calls. The code generator adds the parsing of programs and bodies and the
// container writer on top of BeginCompilation and EndCompilation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/compiler/dllimport.h"
#include "engine/compiler/lexer.h"
#include "engine/compiler/messages.h"
#include "engine/compiler/symboltable.h"

namespace velmora::engine::compiler {

class TPSPascalCompiler : public TPSSymbolTable {
 public:
  // (compiler, upper-case unit name) -> accepted. Called with "SYSTEM" first; the host
  // registers its declarations from here.
  using UsesHandler = std::function<bool(TPSPascalCompiler&, const std::string& unit)>;
  // (compiler, parsed declaration, name as written, external string).
  using ExternalProcHandler = std::function<ExternalProcResult(
      TPSPascalCompiler&, const TPSParametersDecl& decl, std::string_view name, std::string_view text)>;
  // (compiler, script procedure, declaration text) -> accepted.
  using ExportCheckHandler =
      std::function<bool(TPSPascalCompiler&, TPSInternalProcedure& procedure, const std::string& declaration)>;

  TPSPascalCompiler();

  // Steps that start every compilation: clears the messages and outputs, loads the text
  // into the lexer, defines the built-in symbols, then asks OnUses for "SYSTEM". False
  // when the hook refused (no message) or raised (its text becomes an ErrCustom error).
  bool BeginCompilation(std::string text);
  // Registration is over; symbols and messages stay until the next compilation.
  void EndCompilation() { EndSymbols(); }

  // Messages at the current token's position; the caller may move them afterwards.
  TPSPascalCompilerError& MakeError(std::string_view module, ErrorCode code, std::string_view param = {});
  TPSPascalCompilerHint& MakeHint(std::string_view module, HintCode code, std::string_view param = {});
  TPSPascalCompilerWarning& MakeWarning(std::string_view module, WarningCode code, std::string_view param = {});
  // Records a failed status as an error at the current token, or where it points.
  TPSPascalCompilerError& MakeError(const CompileStatus& status);

  // Reads a procedure declaration from its `procedure` or `function` keyword to where its
  // body begins: the heading, its semicolon, then `external` (through OnExternalProc),
  // `forward`, or an optional `export`. `body` receives the procedure whose var and label
  // sections and block follow, or null for a forward or external declaration. With
  // `interface_part` every heading is a forward declaration.
  CompileStatus DeclareProcedure(bool interface_part, TPSInternalProcedure*& body);
  // Makes "Unsatisfied Forward %s" at the declaration of the first procedure still
  // waiting for its body; false when there was one.
  bool CheckForwards();

  std::size_t MessageCount() const { return messages_.Count(); }
  TPSPascalCompilerMessage& MessageAt(std::size_t index) const { return messages_.At(index); }
  TPSMessageList& Messages() { return messages_; }

  TPSPascalParser& Lexer() { return lexer_; }
  // A lexical error happened; "Unexpected end of file" is then not added.
  bool HadLexicalError() const { return lexical_error_; }

  // Compile options.
  bool AllowNoBegin = false;          // icAllowNoBegin
  bool AllowNoEnd = false;            // icAllowNoEnd
  bool AllowUnit = false;             // icAllowUnit
  bool BooleanShortCircuit = false;   // icBooleanShortCircuit

  UsesHandler OnUses;
  ExternalProcHandler OnExternalProc;
  ExportCheckHandler OnExportCheck;

  std::string Output;       // the container, after a successful compilation
  std::string DebugOutput;  // the debug information

 private:
  void OnLexicalError(LexError error);

  TPSPascalParser lexer_;
  TPSMessageList messages_;
  bool lexical_error_ = false;
};

}  // namespace velmora::engine::compiler
