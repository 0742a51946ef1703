// The program and unit structure: the top-level loop, uses clauses, procedure bodies,
// the main block, and the checks that close a compilation.
#include <utility>

#include "engine/compiler/codegen.h"

namespace velmora::engine::compiler {

namespace {

using E = ErrorCode;

// Restores the procedure being compiled when a body ends, however it ends.
class ProcedureScope {
 public:
  // Saves the pointer's current value, installs `next`, and restores the saved value on
  // destruction, so every early return from a body still puts the previous procedure back; the
  // pointer variable must outlive the scope, as it is held by reference.
  template <typename State>
  ProcedureScope(State*& current, State* next) : restore_([&current, saved = current] { current = saved; }) {
    current = next;
  }
  ~ProcedureScope() { restore_(); }
  ProcedureScope(const ProcedureScope&) = delete;
  ProcedureScope& operator=(const ProcedureScope&) = delete;

 private:
  std::function<void()> restore_;
};

}  // namespace

// Installs the compiler's constant-expression hook; it ensures the built-in types first because
// the hook may be called before CompileScript has done so.
CodeGenerator::CodeGenerator(TPSPascalCompiler& compiler) : c_(compiler), lexer_(&compiler.Lexer()) {
  c_.ReadConstantExpression = [this](TPSPascalParser& lexer, ConstValue& out) {
    EnsureBuiltinTypes();
    return ReadConstantExpression(lexer, out);
  };
}

CodeGenerator::~CodeGenerator() = default;

// Runs once: a non-null boolean_ marks the lookups as done; boolean-like names absent from the
// compiler are skipped rather than failing.
void CodeGenerator::EnsureBuiltinTypes() {
  if (boolean_ != nullptr) return;
  boolean_ = c_.BooleanType();
  for (std::string_view name : {"BOOLEAN", "LONGBOOL", "WORDBOOL", "BYTEBOOL"}) {
    if (TPSType* type = c_.FindType(name)) boolean_types_.push_back(type);
  }
  pointer_type_ = c_.FindType(HashUpper("___POINTER"));
}

// A status marked as already reported, or any status after a lexical error, adds no error, so the
// first message made stays the one shown.
void CodeGenerator::Report(const CompileStatus& status) {
  if (status.code() == kAlreadyReported || c_.HadLexicalError()) return;
  c_.MakeError(status);
}

// The procedure's index in the compiler's list is its number; the search runs from the end, and -1
// means the procedure is not in the list.
int CodeGenerator::ProcedureNumber(const TPSInternalProcedure& proc) const {
  const auto& procedures = c_.Procedures();
  for (std::size_t i = procedures.size(); i-- > 0;) {
    if (procedures[i].get() == &proc) return static_cast<int>(i);
  }
  return -1;
}

// ---------------------------------------------------------------------------------------
// The whole compilation

bool CodeGenerator::CompileScript() {
  EnsureBuiltinTypes();
  ProcedureState main;
  main.proc = &c_.MainProcedure();
  main.number = 0;
  // One slot per declared label, each unplaced until the label's statement is compiled;
  // ResolveLabels checks them once the block is done.
  main.label_construct.assign(main.proc->Labels().size(), kLabelUnplaced);
  if (c_.WriteCode) {
    // Reserved pages are touched only once written: room for the code of dense text, so
    // that the buffer need not regrow (and copy) as bodies are added.
    procedure_code_.reserve(lexer_->Source().size() * 2 + 4096);
  }
  if (c_.WriteDebugInfo) {
    // A line entry per statement, some six bytes; a statement per dozen bytes of text is
    // dense code. Reserved pages are touched only once written.
    debug_.Reserve(lexer_->Source().size() / 2 + 256);
  }
  CompileStatus status = CompileStatus::Ok();
  {
    // The inner braces end the scope, so proc_ is restored before any error is reported.
    ProcedureScope scope(proc_, &main);
    status = TopLevel(false);
    // Labels are resolved only when the top level compiled without error.
    if (status) status = ResolveLabels();
  }
  if (!status) {
    Report(status);
    return false;
  }
  // in_procedure_code is set by MainBlock only when code is written; the main block then holds the
  // shared buffer, which is moved back here with its start and size recorded.
  if (main.in_procedure_code) {
    // The main block's code came last, after the procedures' in their buffer.
    main.proc->CodeStart = static_cast<std::uint32_t>(main.code.Start());
    main.proc->CodeSize = static_cast<std::uint32_t>(main.code.Size());
    procedure_code_ = main.code.Take();
  }
  // The text is read no more; a big script's is megabytes, better gone before the output.
  lexer_->ReleaseSource();
  // Forwards, exports and hints are checked in this order, and any failure returns before output
  // is written.
  if (!c_.CheckForwards()) return false;
  if (!ExportCheck()) return false;
  UnusedGlobalHints();
  return WriteOutput();
}

// Compiles a unit's text in the middle of another compilation: the lexer position, is_unit_ and
// AllowUnit are saved and restored on every outcome, since nothing here returns early, and errors
// are reported here rather than passed up.
bool CodeGenerator::CompileUnitText(const std::string& text) {
  TPSPascalParser::SavedState saved = lexer_->Save();
  const bool saved_unit = is_unit_;
  const bool saved_allow = c_.AllowUnit;
  c_.AllowUnit = true;
  // Cleared so that the unit's own heading sets it again.
  is_unit_ = false;
  lexer_->SetSource(text);
  const CompileStatus status = TopLevel(true);
  if (!status) Report(status);
  c_.AllowUnit = saved_allow;
  is_unit_ = saved_unit;
  lexer_->Restore(std::move(saved));
  return static_cast<bool>(status);
}

// A state machine over the top-level sections; declared() keeps a section that appears inside a
// unit's interface part in the interface state, and moves any other to kDeclarations, after which
// headings and uses clauses fail.
CompileStatus CodeGenerator::TopLevel(bool unit_text) {
  enum class State { kStart, kAfterHeading, kUnit, kInterface, kInterfaceDeclarations, kImplementation, kDeclarations };
  State state = State::kStart;
  const auto in_interface = [&] { return state == State::kInterface || state == State::kInterfaceDeclarations; };
  const auto declared = [&] { state = in_interface() ? State::kInterfaceDeclarations : State::kDeclarations; };
  for (;;) {
    const PascalToken token = lexer_->TokenKind();
    switch (token) {
      // After a lexical error that error stands alone; otherwise the text may end without "end."
      // only when AllowNoEnd is set.
      case TokEndOfText:
        if (c_.HadLexicalError()) return Fail(kAlreadyReported);
        if (c_.AllowNoEnd) return CompileStatus::Ok();
        return Fail(E::ErrUnexpectedEndOfFile);
      case KwProgram:
      case KwUnit: {
        // "program Name;" or "unit Name;": the name is read and not kept.
        if (state != State::kStart || (token == KwUnit && !c_.AllowUnit)) return Fail(E::ErrBeginExpected);
        is_unit_ = is_unit_ || token == KwUnit;
        lexer_->NextToken();
        if (lexer_->TokenKind() != TokIdentifier) return Fail(E::ErrIdentifierExpected);
        lexer_->NextToken();
        if (lexer_->TokenKind() != TokSemicolon) return Fail(E::ErrSemicolonExpected);
        lexer_->NextToken();
        state = token == KwUnit ? State::kUnit : State::kAfterHeading;
        break;
      }
      case KwInterface:
        if (state != State::kUnit) return Fail(E::ErrBeginExpected);
        lexer_->NextToken();
        state = State::kInterface;
        break;
      case KwImplementation:
        if (!in_interface()) return Fail(E::ErrBeginExpected);
        lexer_->NextToken();
        state = State::kImplementation;
        break;
      case KwUses:
        // A uses clause must come before any declaration: a var section followed by uses fails
        // with begin-expected.
        if (state != State::kStart && state != State::kAfterHeading && state != State::kUnit &&
            state != State::kInterface) {
          return Fail(E::ErrBeginExpected);
        }
        lexer_->NextToken();
        VELMORA_TRY(UsesClause());
        declared();
        break;
      case KwProcedure:
      case KwFunction:
      // An opening bracket here starts an attribute before a procedure.
      case TokOpenBlock:
        VELMORA_TRY(ProcedureDeclaration(in_interface()));
        // Procedures in a unit's interface part leave the state unchanged, so further interface
        // declarations stay allowed.
        if (!in_interface()) state = State::kDeclarations;
        break;
      case KwLabel:
        lexer_->NextToken();
        VELMORA_TRY(LabelSection(c_.MainProcedure()));
        declared();
        break;
      case KwVar:
        lexer_->NextToken();
        VELMORA_TRY(c_.ParseVarSection(*lexer_, nullptr));
        declared();
        break;
      case KwConst:
        lexer_->NextToken();
        VELMORA_TRY(c_.ParseConstSection(*lexer_));
        declared();
        break;
      case KwType:
        lexer_->NextToken();
        VELMORA_TRY(c_.ParseTypeSection(*lexer_));
        declared();
        break;
      case KwBegin:
        // A unit supplied for a uses clause has no main block of its own.
        if (unit_text) return Fail(E::ErrEndExpected);
        return MainBlock();
      case KwEnd:
        // "end." without a main block is accepted only for units or when AllowNoBegin is set.
        if (!c_.AllowNoBegin && !is_unit_) return Fail(E::ErrBeginExpected);
        lexer_->NextToken();
        if (lexer_->TokenKind() != TokPeriod) return Fail(E::ErrPeriodExpected);
        return CompileStatus::Ok();
      default:
        return Fail(E::ErrBeginExpected);
    }
  }
}

// Without a handler every unit is accepted; an exception from the handler becomes a custom error
// and a refusal.
bool CodeGenerator::CallUses(const std::string& unit) {
  if (!c_.OnUses) return true;
  try {
    return c_.OnUses(c_, unit);
  } catch (const std::exception& error) {
    c_.MakeError({}, E::ErrCustom, error.what());
    return false;
  }
}

CompileStatus CodeGenerator::UsesClause() {
  for (;;) {
    if (lexer_->TokenKind() != TokIdentifier) return Fail(E::ErrIdentifierExpected);
    const std::string upper(lexer_->TokenText());
    // SYSTEM and any unit already named are rejected as duplicates, reported with the name as
    // written.
    if (upper == "SYSTEM" || std::find(used_units_.begin(), used_units_.end(), upper) != used_units_.end()) {
      return Fail(E::ErrDuplicateIdentifier, std::string(lexer_->TokenRawText()));
    }
    used_units_.push_back(upper);
    // Asked while the name is the current token, so that a message about it points there.
    if (!CallUses(upper)) return Fail(kAlreadyReported);
    lexer_->NextToken();
    if (lexer_->TokenKind() == TokSemicolon) {
      lexer_->NextToken();
      return CompileStatus::Ok();
    }
    if (lexer_->TokenKind() != TokComma) return Fail(E::ErrSemicolonExpected);
    lexer_->NextToken();
  }
}

// ---------------------------------------------------------------------------------------
// Procedures

CompileStatus CodeGenerator::ProcedureDeclaration(bool interface_part) {
  if (lexer_->TokenKind() == TokOpenBlock) {
    // No attribute types exist in this system, so every attribute is unknown.
    lexer_->NextToken();
    if (lexer_->TokenKind() != TokIdentifier) return Fail(E::ErrIdentifierExpected);
    // Fails with an empty name once the attribute's identifier has been seen.
    return Fail(E::ErrUnknownIdentifier, "");
  }
  TPSInternalProcedure* body = nullptr;
  VELMORA_TRY(c_.DeclareProcedure(interface_part, body));
  // When the declaration returns no body, nothing further is read here.
  if (body == nullptr) return CompileStatus::Ok();
  return ProcedureBody(*body);
}

CompileStatus CodeGenerator::ProcedureBody(TPSInternalProcedure& proc) {
  // Var and label sections may come in any order and number before begin; any other token fails.
  for (;;) {
    if (lexer_->TokenKind() == KwVar) {
      lexer_->NextToken();
      VELMORA_TRY(c_.ParseVarSection(*lexer_, &proc));
    } else if (lexer_->TokenKind() == KwLabel) {
      lexer_->NextToken();
      VELMORA_TRY(LabelSection(proc));
    } else if (lexer_->TokenKind() == KwBegin) {
      break;
    } else {
      return Fail(E::ErrBeginExpected);
    }
  }
  ProcedureState state;
  state.proc = &proc;
  state.number = static_cast<std::uint32_t>(ProcedureNumber(proc));
  state.context.procedure = &proc;
  state.label_construct.assign(proc.Labels().size(), kLabelUnplaced);
  ProcedureScope scope(proc_, &state);
  // The body is written after the bodies before it, in their buffer, which it gives back
  // however it ends.
  state.code.Continue(std::move(procedure_code_));
  // Declared after the scope, so it is destroyed first: the buffer is handed back to
  // procedure_code_ on every exit, errors included, before proc_ is restored.
  struct GiveBack {
    CodeBuilder& code;
    std::string& to;
    ~GiveBack() { to = code.Take(); }
  } give_back{state.code, procedure_code_};

  // Result is named first, for functions, then the parameters in declared order.
  if (c_.WriteDebugInfo) {
    std::vector<std::string> names;
    if (proc.Decl.Result != nullptr) names.emplace_back("Result");
    for (const TPSParameterDecl& param : proc.Decl.Params) names.push_back(param.Name);
    debug_.ParamNames(state.number, names);
    names.clear();
    for (const auto& local : proc.ProcVars()) names.push_back(local->Name);
    debug_.LocalNames(state.number, names);
  }

  // Each local's type is pushed at entry, and height counts these stack slots.
  for (const auto& local : proc.ProcVars()) {
    state.code.Op(Opcode::OpPushType).Word(TypeNumber(local->Type));
    ++state.height;
  }
  lexer_->NextToken();
  VELMORA_TRY(Block(BlockKind::kProcBody));
  WriteLine();
  state.code.Op(Opcode::OpRet);
  // Steps past the token that closed the block, which must be followed by a semicolon.
  lexer_->NextToken();
  if (lexer_->TokenKind() != TokSemicolon) return Fail(E::ErrSemicolonExpected);
  lexer_->NextToken();
  // Labels are resolved before the code's start and size are recorded.
  VELMORA_TRY(ResolveLabels());
  if (c_.WriteCode) {
    proc.CodeStart = static_cast<std::uint32_t>(state.code.Start());
    proc.CodeSize = static_cast<std::uint32_t>(state.code.Size());
  } else {
    // Without code output the body is discarded, and the buffer is still handed back by give_back.
    state.code.Discard();
  }
  UnusedLocalHints(proc);
  // Freed at once, a finished procedure's locals are reused by the next one's.
  if (!c_.WriteCode || !c_.KeepLocalSymbols) TPSSymbolTable::ReleaseLocals(proc);
  return CompileStatus::Ok();
}

CompileStatus CodeGenerator::MainBlock() {
  TPSInternalProcedure& main = c_.MainProcedure();
  // The main procedure's declaration position is the begin token.
  main.DeclarePos = lexer_->TokenStart();
  main.DeclareRow = lexer_->Line();
  main.DeclareCol = lexer_->Column();
  if (c_.WriteCode) {
    // Nothing is written to the main procedure's code before its block.
    proc_->code.Continue(std::move(procedure_code_));
    proc_->in_procedure_code = true;
  }
  lexer_->NextToken();
  VELMORA_TRY(Block(BlockKind::kMainBody));
  WriteLine();
  proc_->code.Op(Opcode::OpRet);
  lexer_->NextToken();
  if (lexer_->TokenKind() != TokPeriod) return Fail(E::ErrPeriodExpected);
  return CompileStatus::Ok();
}

// ---------------------------------------------------------------------------------------
// Closing checks

void CodeGenerator::UnusedLocalHints(const TPSInternalProcedure& proc) {
  for (const auto& local : proc.ProcVars()) {
    if (local->Used) continue;
    c_.MakeHint({}, HintCode::HintVariableNotUsed, local->Name)
        .SetCustomPosition(local->DeclarePos, local->DeclareRow, local->DeclareCol);
  }
  if (proc.Decl.Result != nullptr && !proc.ResultUsed) {
    c_.MakeHint({}, HintCode::HintVariableNotUsed, "Result")
        .SetCustomPosition(proc.DeclarePos, proc.DeclareRow, proc.DeclareCol);
  }
}

void CodeGenerator::UnusedGlobalHints() {
  for (const auto& var : c_.Vars()) {
    // Exported globals are not hinted, since their use lies outside the script.
    if (var->Used || !var->ExportName.empty()) continue;
    c_.MakeHint({}, HintCode::HintVariableNotUsed, var->Name)
        .SetCustomPosition(var->DeclarePos, var->DeclareRow, var->DeclareCol);
  }
}

// Each internal procedure is offered to the handler with its export declaration; the first refusal
// or exception stops the check and fails the compilation.
bool CodeGenerator::ExportCheck() {
  if (!c_.OnExportCheck) return true;
  for (const auto& procedure : c_.Procedures()) {
    auto* internal = procedure->Internal();
    if (internal == nullptr) continue;
    try {
      if (!c_.OnExportCheck(c_, *internal, ExportDeclaration(*internal, true))) return false;
    } catch (const std::exception& error) {
      c_.MakeError({}, E::ErrCustom, error.what());
      return false;
    }
  }
  return true;
}

}  // namespace velmora::engine::compiler
