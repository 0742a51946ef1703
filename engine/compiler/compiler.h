// TPSPascalCompiler: the owner of one compilation's state: the lexer, the message list,
// the compile options and hooks, and (inherited) the symbol layer with its registration
// calls. Compile runs a whole compilation; the code generator (codegen.h) parses programs
// and bodies and writes the container and the debug information.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/common/debug_records.h"
#include "engine/compiler/dllimport.h"
#include "engine/compiler/lexer.h"
#include "engine/compiler/messages.h"
#include "engine/compiler/symboltable.h"

namespace velmora::engine::compiler {

class CodeGenerator;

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

  // (compiler) -> go on; false fails the compilation before the output is written.
  using BeforeOutputHandler = std::function<bool(TPSPascalCompiler&)>;
  // (compiler, source position) -> write a line record for the statement there.
  using WriteLineHandler = std::function<bool(TPSPascalCompiler&, std::uint32_t position)>;
  // (compiler, position, row, column, file name), all in and out: maps a position of the
  // compiled text to where it stands in the source files. The file name is a view (it is
  // asked for on every statement): it must stay valid until the compilation ends.
  using TranslateLineInfoHandler = std::function<void(TPSPascalCompiler&, std::uint32_t& position,
                                                      std::uint32_t& row, std::uint32_t& col,
                                                      std::string_view& file_name)>;

  TPSPascalCompiler();
  ~TPSPascalCompiler() override;

  // Compiles a whole (preprocessed) script. True when it compiled; Output and DebugOutput
  // then hold the container and the debug information. The messages tell why not.
  bool Compile(std::string text);
  // Compiles a unit's text in place while a uses clause of the running compilation is
  // read (the uses hook supplies units this way). False after an error message.
  bool CompileUnit(const std::string& text);
  bool IsCompiling() const { return generator_ != nullptr; }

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
  // Off: DebugOutput stays empty. A statement's line entry and its source lookup are a
  // good part of the compile's cost, wasted when nobody loads them.
  bool WriteDebugInfo = true;
  // Off: each procedure's code is dropped once it is compiled and the container gets a
  // bare return for every body. For a check: its container is only loaded to find host
  // procedures without a native, and the code is most of the memory a compile touches.
  bool WriteCode = true;
  // Off: a procedure's locals, labels and gotos are freed once it is compiled, for a
  // host that reads no symbols after the compile. A check (WriteCode off) frees them anyway.
  bool KeepLocalSymbols = true;

  UsesHandler OnUses;
  ExternalProcHandler OnExternalProc;
  ExportCheckHandler OnExportCheck;
  BeforeOutputHandler OnBeforeOutput;
  WriteLineHandler OnWriteLine;
  TranslateLineInfoHandler OnTranslateLineInfo;

  std::string Output;       // the container, after a successful compilation
  DebugRecords DebugOutput;  // the debug information (its string: DebugOutput.Text())

 private:
  void OnLexicalError(LexError error);

  TPSPascalParser lexer_;
  TPSMessageList messages_;
  bool lexical_error_ = false;
  CodeGenerator* generator_ = nullptr;  // while Compile runs
};

}  // namespace velmora::engine::compiler
