/*
 * Takes one script from text to a run. Compile creates a fresh executor and class importer and
 * lets the plug-ins and OnExecImport bind run-time natives. It then compiles the text, through the
 * preprocessor when enabled, and loads the container into the executor. The compiler calls
 * UsesDispatcher for each used unit: SYSTEM fires the compile-time plug-in stages and OnCompile,
 * where host functions and variables are registered, and any other unit is fetched through
 * OnFindUnknownFile and compiled in place. Registration works only while Compile holds
 * registrations open. Execute runs the loaded container.
 */
#include "engine/component/script_component.h"

#include <exception>
#include <utility>

#include "engine/common/namehash.h"
#include "engine/compiler/text.h"

namespace velmora::engine {

namespace {

// Run-time entry of every host function stored as a HostFunction: data1 is taken to be the element
// of host_functions_ that RegisterHostFunction passed as data.
bool CallHostFunction(TPSExec& exec, TPSExternalProcRec& proc, TPSStack& /*globals*/, TPSStack& stack) {
  return (*static_cast<ScriptComponent::HostFunction*>(proc.data1))(exec, stack);
}

// The tag is the importer that Compile gave when it registered the "class" special import.
bool BindClassImport(TPSExec& exec, TPSExternalProcRec& proc, void* tag) {
  return static_cast<TPSRuntimeClassImporter*>(tag)->BindClassProc(exec, proc);
}

// Maps the compiled text's positions back to the files the preprocessor read. The file
// name is a view into the preprocessor's line information, which outlives the compilation.
TPSPascalCompiler::TranslateLineInfoHandler TranslateThrough(const compiler::TPSPreProcessor& preprocessor) {
  // Captures the preprocessor by reference, so the handler must not outlive it; CompileUnit
  // installs one for a local preprocessor only while that unit compiles.
  return [&preprocessor](TPSPascalCompiler&, std::uint32_t& position, std::uint32_t& row, std::uint32_t& col,
                         std::string_view& file_name) {
    compiler::TPSLineInfoList::Place place;
    // A position the line maps cannot place is left as it is.
    if (preprocessor.LineInfo().LocateOutput(position, place)) {
      position = place.position;
      row = place.row;
      col = place.col;
      file_name = place.info->FileName;
    }
  };
}

}  // namespace

// The compiler and preprocessor callbacks capture this and are set once here. The executor's
// callbacks go through WireExecutor, because Compile replaces the executor.
ScriptComponent::ScriptComponent() : exec_(NewExecutor()) {
  WireExecutor();
  compiler_.OnUses = [this](TPSPascalCompiler&, const std::string& unit) { return UsesDispatcher(unit); };
  compiler_.OnExportCheck = [this](TPSPascalCompiler&, compiler::TPSInternalProcedure& proc,
                                   const std::string& declaration) { return DoVerifyProc(proc, declaration); };
  preprocessor_.OnNeedFile = [this](TPSPreProcessor&, const std::string& origin, std::string& file_name,
                                    std::string& output) { return DoOnNeedFile(origin, file_name, output); };
  preprocessor_.OnProcessDirective = [this](TPSPreProcessor& sender, compiler::TPSPascalPreProcessorParser& parser,
                                            bool active, const std::string& name, const std::string& param,
                                            bool& go_on) {
    // Forwarding through a lambda lets the host assign or replace the event at any time after
    // construction.
    if (OnProcessDirective) OnProcessDirective(sender, parser, active, name, param, go_on);
  };
  preprocessor_.OnProcessUnknowDirective = [this](TPSPreProcessor& sender,
                                                  compiler::TPSPascalPreProcessorParser& parser, bool active,
                                                  const std::string& name, const std::string& param, bool& go_on) {
    if (OnProcessUnknowDirective) OnProcessUnknowDirective(sender, parser, active, name, param, go_on);
  };
}

ScriptComponent::~ScriptComponent() = default;

std::unique_ptr<TPSDebugExec> ScriptComponent::NewExecutor() { return std::make_unique<TPSDebugExec>(); }

void ScriptComponent::WireExecutor() {
  // With no host event assigned, the dispatchers throw instead of returning a value; otherwise
  // these handlers always report success.
  exec_->OnGetNotificationVariant = [this](TPSExec&, std::string_view name, Variant& value) {
    value = DoOnGetNotificationVariant(std::string(name));
    return true;
  };
  exec_->OnSetNotificationVariant = [this](TPSExec&, std::string_view name, const Variant& value) {
    DoOnSetNotificationVariant(std::string(name), value);
    return true;
  };
}

std::string ScriptComponent::About() const { return "Velmora script engine: compiler and virtual machine"; }

// Joins the Script lines with '\n' and no separator after the last. With no lines, the stored text
// is returned. Example: lines "a" and "bc" reserve 2+1+2 = 5 bytes and give "a\nbc".
std::string ScriptComponent::ScriptText() const {
  if (Script.empty()) return script_text_;
  std::string text;
  std::size_t size = Script.size();
  for (const auto& line : Script) size += line.size();
  text.reserve(size);
  for (std::size_t i = 0; i < Script.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text += Script[i];
  }
  return text;
}

void ScriptComponent::SetScriptText(std::string text) {
  // Discarding the lines makes ScriptText return this text from now on.
  Script.clear();
  // Swapped, not assigned: a string given an empty one keeps its buffer, and the host
  // clears a large text this way before the run.
  script_text_.swap(text);
}

// ---------------------------------------------------------------------------------------
// Compiling

bool ScriptComponent::Compile() {
  // A fresh executor: no load, no error, only the built-in host procedures.
  exec_ = NewExecutor();
  // The notification handlers belonged to the replaced executor and must be set on the new one.
  WireExecutor();
  // Natives of the previous compilation go. last_host_function_ is reset so Check never compares
  // against an earlier compilation's registration.
  host_functions_.clear();
  last_host_function_ = nullptr;
  compiler_.OnExternalProc = nullptr;  // the library-import plug-in sets it again
  // Run-side order: ExecImport1 of each plug-in, OnExecImport, ExecImport2, the "class" import
  // bound to this importer, then each plug-in's ExecUses.
  importer_ = std::make_unique<TPSRuntimeClassImporter>();
  // One snapshot of the live plug-ins, so every stage sees the same list even if a plug-in is
  // freed meanwhile.
  const std::vector<std::shared_ptr<TPSPlugin>> plugins = Plugins.Live();
  for (const auto& plugin : plugins) plugin->PluginExecImport1(*this, *exec_, *importer_);
  DoOnExecImport(*importer_);
  for (const auto& plugin : plugins) plugin->PluginExecImport2(*this, *exec_, *importer_);
  exec_->RegisterSpecialImport("class", BindClassImport, importer_.get());
  for (const auto& plugin : plugins) plugin->PluginExecUses(*this);

  compiler_.AllowNoBegin = CompilerOptions.Has(CompilerOption::icAllowNoBegin);
  compiler_.AllowUnit = CompilerOptions.Has(CompilerOption::icAllowUnit);
  compiler_.AllowNoEnd = CompilerOptions.Has(CompilerOption::icAllowNoEnd);
  compiler_.BooleanShortCircuit = CompilerOptions.Has(CompilerOption::icBooleanShortCircuit);
  // Debug info is written only if the code is kept, since debug data is loaded only together with
  // the container.
  compiler_.WriteDebugInfo = UseDebugInfo && KeepCompiledCode;  // only then is the debug text loaded
  compiler_.WriteCode = KeepCompiledCode;
  compiler_.KeepLocalSymbols = KeepLocalSymbols;
  // Registrations are open from here until the compilation returns or throws; the host registers
  // inside the uses callback.
  registrations_allowed_ = true;
  bool compiled = false;
  try {
    if (UsePreProcessor) {
      preprocessor_.Reset();
      preprocessor_.Defines = Defines;
      preprocessor_.MainFileName = main_file_name_;
      compiler_.OnTranslateLineInfo = TranslateThrough(preprocessor_);
      std::string text;
      {
        // A given text is lent to the preprocessor, not copied, and taken back afterwards.
        const bool lend = Script.empty();
        // The preprocessor may use up the lent text only when the host has not asked to keep it.
        preprocessor_.ConsumeMainText = lend && !KeepScriptText;
        if (lend) {
          preprocessor_.MainText.swap(script_text_);
        } else {
          preprocessor_.MainText = ScriptText();
        }
        // TakeBack runs even when Preprocess throws: a lent text is swapped back into
        // script_text_, and a copy is dropped with its buffer.
        struct TakeBack {
          bool lend;
          std::string& from;
          std::string& to;
          ~TakeBack() {
            if (lend) {
              to.swap(from);
            } else {
              std::string().swap(from);
            }
          }
        } take_back{lend, preprocessor_.MainText, script_text_};
        text = preprocessor_.Preprocess(main_file_name_);
      }
      // Positions are translated through the preprocessor's maps during compilation, so
      // AdjustMessages and the release have to come after it.
      compiled = compiler_.Compile(std::move(text));
      preprocessor_.AdjustMessages(compiler_.Messages());
      // Positions are translated while compiling; the maps are not read again.
      preprocessor_.ReleaseLineInfo();
    } else {
      compiler_.OnTranslateLineInfo = nullptr;
      // The stored text is moved into the compiler unless the host keeps it or gave lines, which
      // leaves script_text_ empty.
      if (Script.empty() && !KeepScriptText) {
        compiled = compiler_.Compile(std::exchange(script_text_, std::string()));
      } else {
        compiled = compiler_.Compile(ScriptText());
      }
    }
  } catch (...) {
    // Registration closes on every exit, including a throw from the preprocessor or the compiler.
    registrations_allowed_ = false;
    throw;
  }
  registrations_allowed_ = false;
  if (!compiled) return false;
  // The executor keeps the container and the debug text; nothing else holds a copy.
  if (!exec_->LoadContainer(std::move(compiler_.Output))) {
    // Loading fails when a host procedure the script calls has no native (the declaration
    // was registered, its implementation was not); the host learns which one.
    compiler_.MakeError({}, compiler::ErrorCode::ErrCustom, exec_->LastErrorText()).SetCustomPosition(0, 0, 0);
    // A failed load is recorded as a compiler error at position 0, so the host sees it with the
    // other messages.
    return false;
  }
  // Without kept code, the load above served only to detect natives that are missing. The executor
  // is then cleared and the compile still succeeds.
  if (!KeepCompiledCode) {
    exec_->Clear();
    return true;
  }
  // Debug data follows the container only here, matching WriteDebugInfo above.
  if (UseDebugInfo) {
    exec_->LoadDebugData(std::move(compiler_.DebugOutput));
  }
  return true;
}

// The compiler calls this for each used unit. For SYSTEM the compile stages run in the order
// CompUses, CompImport1, OnCompImport, CompImport2, OnCompile; the unit fails if any of them left
// an error message.
bool ScriptComponent::UsesDispatcher(const std::string& unit) {
  if (unit == "SYSTEM") {
    const std::vector<std::shared_ptr<TPSPlugin>> plugins = Plugins.Live();
    for (const auto& plugin : plugins) plugin->PluginCompUses(*this);
    for (const auto& plugin : plugins) plugin->PluginCompImport1(*this);
    DoOnCompImport();
    for (const auto& plugin : plugins) plugin->PluginCompImport2(*this);
    DoOnCompile();
    return !compiler_.Messages().HasErrors();
  }
  return CompileUnit(unit);
}

// The host supplies the unit text through OnFindUnknownFile, starting with file_name equal to the
// unit name and possibly changing it. An unknown unit becomes an unknown-identifier error.
bool ScriptComponent::CompileUnit(const std::string& unit) {
  std::string file_name = unit;
  std::string text;
  if (!DoOnUnknownUses(main_file_name_, file_name, text)) {
    compiler_.MakeError(unit, compiler::ErrorCode::ErrUnknownIdentifier, unit);
    return false;
  }
  const bool saved_unit = compiler_.AllowUnit;
  // Forced on so the unit syntax is accepted, and restored on every exit path below, including a
  // throw from the preprocessor.
  compiler_.AllowUnit = true;
  // Marks where this unit's messages begin, so only those are remapped below.
  const std::size_t first_message = compiler_.MessageCount();
  bool compiled = false;
  if (UsePreProcessor) {
    // The unit's text has line maps of its own; the main file's stay as they are.
    TPSPreProcessor unit_preprocessor;
    unit_preprocessor.Defines = Defines;
    unit_preprocessor.MainFileName = file_name;
    unit_preprocessor.MainText = text;
    // Sharing the main preprocessor's callbacks sends a unit's includes and directives through the
    // same host events.
    unit_preprocessor.OnNeedFile = preprocessor_.OnNeedFile;
    unit_preprocessor.OnProcessDirective = preprocessor_.OnProcessDirective;
    unit_preprocessor.OnProcessUnknowDirective = preprocessor_.OnProcessUnknowDirective;
    std::string processed;
    try {
      processed = unit_preprocessor.Preprocess(file_name);
    } catch (...) {
      compiler_.AllowUnit = saved_unit;
      throw;
    }
    // The main text's translator is set aside and put back after the unit, because the unit's
    // positions map through its own line information.
    auto saved_translate = std::move(compiler_.OnTranslateLineInfo);
    compiler_.OnTranslateLineInfo = TranslateThrough(unit_preprocessor);
    compiled = compiler_.CompileUnit(processed);
    compiler_.OnTranslateLineInfo = std::move(saved_translate);
    // Each message of the unit that the unit preprocessor can place gets its original file
    // position and name.
    for (std::size_t i = first_message; i < compiler_.MessageCount(); ++i) {
      TPSPascalCompilerMessage& message = compiler_.MessageAt(i);
      if (const auto found = unit_preprocessor.LocatePosition(message.ModuleName, message.Position)) {
        message.SetCustomPosition(found->Position, found->Row, found->Col);
        message.ModuleName = found->FileName;
      }
    }
  } else {
    compiled = compiler_.CompileUnit(text);
    for (std::size_t i = first_message; i < compiler_.MessageCount(); ++i) {
      TPSPascalCompilerMessage& message = compiler_.MessageAt(i);
      // Without a preprocessor, messages with no module name are credited to the unit's file.
      if (message.ModuleName.empty()) message.ModuleName = file_name;
    }
  }
  compiler_.AllowUnit = saved_unit;
  return compiled;
}

// ---------------------------------------------------------------------------------------
// Running

bool ScriptComponent::Running() const { return exec_->Status() == TPSStatus::Running; }

bool ScriptComponent::Execute() {
  // Throws before any event fires if a run is already going.
  if (Running()) throw EScriptComponentError(std::string(kTextAlreadyRunning));
  DoOnExecute();
  // The run needs only the container: the compile's symbols go, their memory is reused
  // by the run. The messages stay.
  if (!compiler_.IsCompiling()) {
    last_host_function_ = nullptr;
    compiler_.ReleaseSymbols();
  }
  exec_->SetDebugEnabled(UseDebugInfo);
  // The step callback is installed only when OnLine is assigned; otherwise any earlier one is
  // removed.
  if (OnLine) {
    exec_->OnStep = [this](TPSExec&) { DoOnLine(); };
  } else {
    exec_->OnStep = nullptr;
  }
  // A run succeeds only if Run returns true and the executor records no error; OnAfterExecute
  // fires for either result.
  const bool ran = exec_->Run() && exec_->LastError() == ErNoError;
  DoAfterExecute();
  return ran;
}

void ScriptComponent::Stop() {
  const TPSStatus status = exec_->Status();
  // Stopping is allowed while running or paused; any other status throws.
  if (status != TPSStatus::Running && status != TPSStatus::Paused) {
    throw EScriptComponentError(std::string(kTextNotRunning));
  }
  exec_->Stop();
}

// ---------------------------------------------------------------------------------------
// Registration

bool ScriptComponent::CanRegister() const { return registrations_allowed_ && compiler_.IsRegistering(); }

// Declares the function with duplicate checking forced on and restores the caller's setting even
// on a throw. It then binds proc->UpperName in the executor to handler and data and records proc
// for HostRegistrar::Check.
bool ScriptComponent::RegisterHostFunction(TPSHostProcHandler handler, std::string_view declaration,
                                           CallingConvention /*convention*/, void* data) {
  if (!CanRegister()) return false;
  const bool saved = compiler_.DuplicateCheck;
  compiler_.DuplicateCheck = true;
  compiler::TPSRegProc* proc = nullptr;
  try {
    proc = compiler_.AddHostFunction(declaration);
  } catch (...) {
    compiler_.DuplicateCheck = saved;
    throw;
  }
  compiler_.DuplicateCheck = saved;
  exec_->RegisterHostProc(proc->UpperName, handler, data);
  last_host_function_ = proc;
  return true;
}

// Stores the callable so its address can travel as data. If the declaration throws, the stored
// entry is removed again.
bool ScriptComponent::RegisterHostFunction(HostFunction function, std::string_view declaration,
                                           CallingConvention convention) {
  if (!CanRegister()) return false;
  host_functions_.push_back(std::move(function));
  try {
    return RegisterHostFunction(CallHostFunction, declaration, convention, &host_functions_.back());
  } catch (...) {
    host_functions_.pop_back();
    throw;
  }
}

// A compiler rejection of the variable is reported as false instead of propagating.
bool ScriptComponent::DeclareHostVariable(std::string_view name, std::string_view type_name) {
  if (!CanRegister()) return false;
  try {
    compiler_.AddVariable(name, type_name);
  } catch (const compiler::EPSCompilerException&) {
    return false;
  }
  return true;
}

void ScriptComponent::CompiledCode(std::string& out) const {
  // Throws when the executor holds no container; otherwise out receives a copy of it.
  if (exec_->Container().empty()) throw EScriptComponentError(std::string(kTextNotCompiled));
  out = exec_->Container();
}

Cell* ScriptComponent::GetVariable(std::string_view name) { return exec_->GlobalVarByName(name); }

// An unknown name gives false. Only a class-typed cell receives the object pointer; a found cell
// of another type is left unchanged but still gives true.
bool ScriptComponent::BindHostVariable(std::string_view name, void* object) {
  Cell* cell = GetVariable(name);
  if (cell == nullptr) return false;
  if (cell->type->code == BaseType::tcClass) Store(cell->data, object);
  return true;
}

// ---------------------------------------------------------------------------------------
// Dispatchers

void ScriptComponent::DoOnLine() {
  if (OnLine) OnLine(*this);
}

// With no event assigned, this is false and the requested file is not supplied.
bool ScriptComponent::DoOnNeedFile(const std::string& origin_file_name, std::string& file_name, std::string& output) {
  return OnNeedFile && OnNeedFile(*this, origin_file_name, file_name, output);
}

bool ScriptComponent::DoOnUnknownUses(const std::string& origin_file_name, std::string& file_name,
                                      std::string& output) {
  return OnFindUnknownFile && OnFindUnknownFile(*this, origin_file_name, file_name, output);
}

void ScriptComponent::DoOnCompImport() {
  if (OnCompImport) OnCompImport(*this, compiler_);
}

void ScriptComponent::DoOnCompile() {
  if (OnCompile) OnCompile(*this);
}

// The host sets error to reject an exported procedure; with no event assigned, every procedure is
// accepted.
bool ScriptComponent::DoVerifyProc(compiler::TPSInternalProcedure& proc, const std::string& declaration) {
  bool error = false;
  if (OnVerifyProc) OnVerifyProc(*this, proc, declaration, error);
  return !error;
}

void ScriptComponent::DoOnExecImport(TPSRuntimeClassImporter& importer) {
  if (OnExecImport) OnExecImport(*this, *exec_, importer);
}

void ScriptComponent::DoOnExecute() {
  if (OnExecute) OnExecute(*this);
}

void ScriptComponent::DoAfterExecute() {
  if (OnAfterExecute) OnAfterExecute(*this);
}

// With no reader assigned, this throws out of the executor's read of a notification variant.
Variant ScriptComponent::DoOnGetNotificationVariant(const std::string& name) {
  if (!OnGetNotificationVariant) throw std::runtime_error(std::string(kTextUnableToReadVariant));
  return OnGetNotificationVariant(*this, name);
}

void ScriptComponent::DoOnSetNotificationVariant(const std::string& name, const Variant& value) {
  if (!OnSetNotificationVariant) throw std::runtime_error(std::string(kTextUnableToWriteVariant));
  OnSetNotificationVariant(*this, name, value);
}

// ---------------------------------------------------------------------------------------
// The debugging component

ScriptDebuggerComponent::ScriptDebuggerComponent() { debugger_.Attach(&DebugExec()); }

void ScriptDebuggerComponent::SetMainFileName(std::string name) {
  // The debugger receives the name as well as the component, so both keep the same main file.
  debugger_.SetMainFileName(name);
  ScriptComponent::SetMainFileName(std::move(name));
}

// Reattach runs when Compile returns or throws and attaches the debugger to whichever executor the
// component holds then.
bool ScriptDebuggerComponent::Compile() {
  // The compilation replaces the executor; the debugger follows the new one.
  debugger_.Attach(nullptr);
  struct Reattach {
    ScriptDebuggerComponent& self;
    ~Reattach() { self.debugger_.Attach(&self.DebugExec()); }
  } reattach{*this};
  return ScriptComponent::Compile();
}

bool ScriptDebuggerComponent::Execute() {
  // The debugger is told of the run before the base Execute, which can still throw if a run is
  // already going.
  debugger_.BeginRun();
  return ScriptComponent::Execute();
}

}  // namespace velmora::engine
