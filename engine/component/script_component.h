// ScriptComponent: the one object a host uses to compile and run a script.
//
// It owns the compiler, the preprocessor and the executor, fires the host's events at
// fixed points of a compilation and a run, and offers what a host needs:
//
//   ScriptComponent script;
//   script.Script = lines;                       // or UsePreProcessor + MainFileName
//   script.OnCompile = [](ScriptComponent& s) {  // the only time registrations count
//     s.RegisterHostFunction(WriteLine, "procedure WriteLn(const s: String);");
//     s.DeclareHostVariable("Counter", "Integer");
//   };
//   if (!script.Compile()) { for i < MessageCount(): MessageAt(i).FullText() ... }
//   script.OnExecute = [](ScriptComponent& s) { s.BindHostVariable("Self", form); };
//   script.Execute();                            // false: Exec().LastErrorText()
//
// Compile and run failures are results, never exceptions; only the guard operations
// (Execute while running, Stop while idle, CompiledCode before a compilation) raise
// EScriptComponentError. Registration misuse raises the compiler's EPSCompilerException,
// and preprocessor errors reach the caller as EPSPreProcessor.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/opcodes.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/preprocessor.h"
#include "engine/component/plugin.h"
#include "engine/component/runtime_importer.h"
#include "engine/executor/debugexec.h"
#include "engine/executor/debugger.h"
#include "engine/executor/exec.h"

namespace velmora::engine {

using compiler::TPSPascalCompiler;
using compiler::TPSPascalCompilerMessage;
using compiler::TPSPreProcessor;

class EScriptComponentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kTextAlreadyRunning = "Script engine already running";
inline constexpr std::string_view kTextNotRunning = "Not running";
inline constexpr std::string_view kTextNotCompiled = "Script is not compiled";
inline constexpr std::string_view kTextUnableToReadVariant = "Unable to read variant";
inline constexpr std::string_view kTextUnableToWriteVariant = "Unable to write variant";

enum class CompilerOption : std::uint8_t {
  icAllowNoBegin,         // declarations ended by end and a period, without a main begin
  icAllowUnit,            // a unit heading is accepted
  icAllowNoEnd,           // the text may end after its declarations
  icBooleanShortCircuit,  // and/or on Booleans skip the right operand when the left decides
};

class CompilerOptionSet {
 public:
  CompilerOptionSet() = default;
  CompilerOptionSet(std::initializer_list<CompilerOption> options) {
    for (CompilerOption option : options) Include(option);
  }
  bool Has(CompilerOption option) const { return (bits_ & Bit(option)) != 0; }
  void Include(CompilerOption option) { bits_ = static_cast<std::uint8_t>(bits_ | Bit(option)); }
  void Exclude(CompilerOption option) { bits_ = static_cast<std::uint8_t>(bits_ & ~Bit(option)); }
  bool operator==(const CompilerOptionSet&) const = default;

 private:
  static std::uint8_t Bit(CompilerOption option) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(option)); }
  std::uint8_t bits_ = 0;
};

class ScriptComponent {
 public:
  // A host function in its plain form: it reads its parameters from the value stack and
  // writes its result there (a function's result is the top cell, index -1, the first
  // parameter below it; a procedure's first parameter is the top). False without an
  // error pending makes the executor raise "Could not call proc".
  using HostFunction = std::function<bool(TPSExec& exec, TPSStack& stack)>;

  using NotifyEvent = std::function<void(ScriptComponent& sender)>;
  using CompImportEvent = std::function<void(ScriptComponent& sender, TPSPascalCompiler& compiler)>;
  using ExecImportEvent = std::function<void(ScriptComponent& sender, TPSExec& exec, TPSRuntimeClassImporter& importer)>;
  // (sender, origin file name, file name in and out, text out) -> found.
  using NeedFileEvent = std::function<bool(ScriptComponent& sender, const std::string& origin_file_name,
                                           std::string& file_name, std::string& output)>;
  using DirectiveEvent = TPSPreProcessor::DirectiveHandler;
  // (sender, procedure, declaration, error out): error = true rejects the procedure.
  using VerifyProcEvent = std::function<void(ScriptComponent& sender, compiler::TPSInternalProcedure& proc,
                                             const std::string& declaration, bool& error)>;
  using GetNotificationEvent = std::function<Variant(ScriptComponent& sender, const std::string& name)>;
  using SetNotificationEvent = std::function<void(ScriptComponent& sender, const std::string& name, const Variant& value)>;

  ScriptComponent();
  virtual ~ScriptComponent();
  ScriptComponent(const ScriptComponent&) = delete;
  ScriptComponent& operator=(const ScriptComponent&) = delete;

  // --- properties
  std::vector<std::string> Script;  // the source lines
  CompilerOptionSet CompilerOptions;
  bool UseDebugInfo = true;
  TPSPlugins Plugins;
  bool UsePreProcessor = false;
  std::vector<std::string> Defines;  // the preprocessor's initial defines
  // False: the next Compile may build its text in the given text's memory and leave
  // GivenScriptText empty, for a host that drops the text after the compile anyway.
  bool KeepScriptText = true;
  // False: the next Compile is a check. The code is dropped as it is compiled and what
  // remains is loaded only to bind the host procedures (a missing native is still an
  // error message), then let go: CompiledCode raises and Execute has nothing to run.
  bool KeepCompiledCode = true;
  // False: the next Compile frees each procedure's locals once it is compiled, for a host
  // that reads no symbols through Compiler() afterwards (completion and the debugger do).
  bool KeepLocalSymbols = true;
  const std::string& MainFileName() const { return main_file_name_; }
  virtual void SetMainFileName(std::string name) { main_file_name_ = std::move(name); }
  std::string About() const;

  // --- events
  NotifyEvent OnLine;
  NotifyEvent OnCompile;
  CompImportEvent OnCompImport;
  NotifyEvent OnExecute;
  NotifyEvent OnAfterExecute;
  ExecImportEvent OnExecImport;
  NeedFileEvent OnNeedFile;
  NeedFileEvent OnFindUnknownFile;
  DirectiveEvent OnProcessDirective;
  DirectiveEvent OnProcessUnknowDirective;
  VerifyProcEvent OnVerifyProc;
  GetNotificationEvent OnGetNotificationVariant;
  SetNotificationEvent OnSetNotificationVariant;

  // --- operations
  // Compiles Script and loads the result; false when it did not compile or load. A load
  // failure (a called host procedure without a native) is reported as an error message
  // without a position.
  virtual bool Compile();
  // Runs the loaded script; false after a run-time error (Exec().LastError()) or when
  // nothing is loaded.
  virtual bool Execute();
  virtual void Stop();
  bool Running() const;

  std::size_t MessageCount() const { return compiler_.MessageCount(); }
  const TPSPascalCompilerMessage& MessageAt(std::size_t index) const { return compiler_.MessageAt(index); }

  // Declares a host function from its declaration text and binds it to the handler; only
  // during a compilation (OnCompile), false otherwise. A declaration that does not parse
  // or names something already declared raises EPSCompilerException. The calling
  // convention is kept for the typed bridge; stack handlers do not use it.
  bool RegisterHostFunction(TPSHostProcHandler handler, std::string_view declaration,
                            CallingConvention convention = ConvRegister, void* data = nullptr);
  bool RegisterHostFunction(HostFunction function, std::string_view declaration,
                            CallingConvention convention = ConvRegister);
  // The compiler's record of the host function registered last (its parsed declaration),
  // for registrars that check a native's signature against it; nullptr before any.
  const compiler::TPSRegProc* LastHostFunction() const { return last_host_function_; }
  // Declares a global the host binds before each run, exported under its own name.
  bool DeclareHostVariable(std::string_view name, std::string_view type_name);
  // The container of the last successful compilation; raises when there is none.
  void CompiledCode(std::string& out) const;
  // The exported global of that name after loading, or nullptr.
  Cell* GetVariable(std::string_view name);
  // Stores an object reference into a declared host variable of a class type (other types
  // are left alone); false when no such variable was declared.
  bool BindHostVariable(std::string_view name, void* object);

  // --- the engine parts, for hosts that need more than the above
  TPSPascalCompiler& Compiler() { return compiler_; }
  TPSExec& Exec() { return *exec_; }
  TPSDebugExec& DebugExec() { return *exec_; }
  TPSPreProcessor& PreProcessor() { return preprocessor_; }
  // The debug information of the last successful compilation (when UseDebugInfo).
  const std::string& DebugInformation() const { return exec_->DebugText(); }
  // The script lines as one text, or the text given to SetScriptText.
  std::string ScriptText() const;
  // Hands over the whole script as one text (lines split by LF) and empties Script; Compile
  // reads it in place. Lines put into Script afterwards take precedence over it.
  void SetScriptText(std::string text);
  // The text given to SetScriptText (empty when none); Script wins when it holds lines.
  const std::string& GivenScriptText() const { return script_text_; }

 protected:
  // Dispatchers: each calls its event when assigned.
  virtual void DoOnLine();
  virtual bool DoOnNeedFile(const std::string& origin_file_name, std::string& file_name, std::string& output);
  virtual bool DoOnUnknownUses(const std::string& origin_file_name, std::string& file_name, std::string& output);
  virtual void DoOnCompImport();
  virtual void DoOnCompile();
  virtual bool DoVerifyProc(compiler::TPSInternalProcedure& proc, const std::string& declaration);
  virtual void DoOnExecImport(TPSRuntimeClassImporter& importer);
  virtual void DoOnExecute();
  virtual void DoAfterExecute();
  virtual Variant DoOnGetNotificationVariant(const std::string& name);
  virtual void DoOnSetNotificationVariant(const std::string& name, const Variant& value);

 private:
  static std::unique_ptr<TPSDebugExec> NewExecutor();
  void WireExecutor();
  bool UsesDispatcher(const std::string& unit);
  bool CompileUnit(const std::string& unit);
  bool CanRegister() const;

  TPSPascalCompiler compiler_;
  TPSPreProcessor preprocessor_;
  std::string script_text_;
  std::unique_ptr<TPSDebugExec> exec_;
  std::unique_ptr<TPSRuntimeClassImporter> importer_;
  std::deque<HostFunction> host_functions_;  // stable addresses for the executor
  std::string main_file_name_;
  bool registrations_allowed_ = false;
  const compiler::TPSRegProc* last_host_function_ = nullptr;
};

// The component with a debugger: breakpoints by file and row, and the pause and step
// operations (guarded: "Not running", "No script"). The debugger follows each new
// executor a compilation makes; OnBreakpoint, OnLineInfo and OnIdle are its events.
class ScriptDebuggerComponent : public ScriptComponent {
 public:
  ScriptDebuggerComponent();
  void SetMainFileName(std::string name) override;
  bool Compile() override;
  bool Execute() override;

  void Pause() { debugger_.Pause(); }
  void Resume() { debugger_.Resume(); }
  void StepInto() { debugger_.StepInto(); }
  void StepOver() { debugger_.StepOver(); }
  ScriptDebugger& Debugger() { return debugger_; }

 private:
  ScriptDebugger debugger_;
};

}  // namespace velmora::engine
