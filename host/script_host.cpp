#include "host/script_host.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <span>

#include "engine/component/dll_plugin.h"
#include "engine/component/host_registrar.h"
#include "engine/imports/classes_import.h"
#include "engine/imports/dateutils_import.h"
#include "engine/imports/db_import.h"
#include "host/console_families.h"
#include "host/library_table.h"
#include "host/mentioned_names.h"
#include "host/table_names.h"
#include "library/debug.h"
#include "library/files.h"
#include "library/host_services.h"
#include "library/shell.h"
#include "toolkit/core/exceptions.h"
#include "toolkit/core/fileio.h"

namespace velmora::host {

namespace {

// A path with a drive letter and colon, or a network share (\\server\share): taken as it
// stands. On this system a path starting with "/" is absolute as well.
bool HasDrivePart(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    return true;
  }
  return path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
}

// The text as the component would have it from the text's lines joined again: every line
// break (CR LF, LF or a lone CR) one LF, and no break after the last line. Done in place,
// so a large script is neither split into lines nor copied.
std::string AsJoinedLines(std::string text) {
  if (text.find('\r') != std::string::npos) {
    std::size_t out = 0;
    for (std::size_t in = 0; in < text.size(); ++in) {
      if (text[in] == '\r') {
        if (in + 1 < text.size() && text[in + 1] == '\n') ++in;
        text[out++] = '\n';
      } else {
        text[out++] = text[in];
      }
    }
    text.resize(out);
  }
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::vector<std::string> LinesOf(const toolkit::TStrings& source) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(source.Count()));
  for (int i = 0; i < source.Count(); ++i) out.push_back(source.Strings(i));
  return out;
}

// Characters up to and including the blank removed from both ends.
std::string_view TrimControls(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string IncludePath(std::string_view base, std::string_view fileName) {
  std::string path(fileName);
  // Quotes go first, so that a quoted absolute name stays absolute.
  std::erase_if(path, [](char c) { return c == '\'' || c == '"'; });
  if (HasDrivePart(path)) return path;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (!path.empty() && path.front() == '/') return path;
  std::string folder(base);
  std::replace(folder.begin(), folder.end(), '\\', '/');
  return folder + path;
}

std::string DisplayFileName(const std::string& mainFileName, const std::string& moduleName) {
  if (moduleName.empty() || moduleName == mainFileName) return mainFileName;
  return IncludePath(library::ExtractFilePath(mainFileName), moduleName);
}

std::string PlaceText(const std::string& mainFileName, const std::string& moduleName, std::uint32_t row,
                      std::uint32_t col, std::string_view unnamed) {
  std::string place = DisplayFileName(mainFileName, moduleName);
  if (place.empty()) place = unnamed;
  if (row > 0) {
    place += ':';
    place += std::to_string(row);
    place += ':';
    place += std::to_string(col);
  }
  return place;
}

std::string MessageLine(const engine::TPSPascalCompilerMessage& message, std::string_view lineEnd) {
  std::string line = std::to_string(message.Row) + "|" + std::to_string(message.Col) + "| " + message.ShortText();
  const std::string full = message.FullText();
  if (full.find("[Error]") != std::string::npos) {
    line += " | Error";
  } else if (full.find("[Warning]") != std::string::npos) {
    line += " | Warning";
  } else if (full.find("[Hint]") != std::string::npos) {
    line += " | Hint";
  }
  line += lineEnd;
  return line;
}

TScriptHost::TScriptHost() {
  sysScript.CompilerOptions = {engine::CompilerOption::icAllowNoBegin, engine::CompilerOption::icAllowUnit,
                               engine::CompilerOption::icAllowNoEnd};
  sysScript.UsePreProcessor = true;
  sysScript.OnCompile = [this](engine::ScriptComponent& sender) { sysScriptCompile(sender); };
  sysScript.OnExecute = [this](engine::ScriptComponent& sender) { sysScriptExecute(sender); };
  sysScript.OnCompImport = [this](engine::ScriptComponent& sender, engine::TPSPascalCompiler& x) {
    sysScriptCompImport(sender, x);
  };
  sysScript.OnNeedFile = [this](engine::ScriptComponent& sender, const std::string& origin, std::string& fileName,
                                std::string& output) { return sysScriptNeedFile(sender, origin, fileName, output); };
  // The plug-ins in the order they add their declarations. The library has its own
  // DateToStr, the same as the date routines'.
  classes_ = std::make_shared<engine::imports::TPSImport_Classes>();
  date_utils_ = std::make_shared<engine::imports::TPSImport_DateUtils>();
  date_utils_->EnableDateToStr = false;
  data_sets_ = std::make_shared<engine::imports::TPSImport_DB>();
  AddPlugins({classes_, date_utils_, std::make_shared<engine::TPSDllPlugin>(), data_sets_});
  OnSyntaxOk = [](const std::string& text) {
    if (const auto& dialogs = library::Host().dialogs) dialogs->Message(text);
  };
}

TScriptHost::~TScriptHost() = default;

// ---------------------------------------------------------------------------------------
// Declaring only what a script names

namespace {

// Lists the library's declarations without registering them.
struct DeclarationLister {
  std::vector<std::string_view> declarations;
  template <class R, class... A>
  bool Add(std::string_view declaration, R (*)(A...)) {
    declarations.push_back(declaration);
    return true;
  }
};

// Registers the library functions a script names, and no others.
struct NamedRegistrar {
  engine::HostRegistrar& to;
  const MentionedNames& names;
  template <class R, class... A>
  bool Add(std::string_view declaration, R (*function)(A...)) {
    return !names.Mentioned(engine::imports::DeclaredNameIn(declaration)) || to.Add(declaration, function);
  }
};

}  // namespace

struct TScriptHost::Visibility {
  const engine::TPSExec* exec = nullptr;  // of the compile it was made for
  bool dateUtils = false;
  bool classes = false;
  bool dataSets = false;
  std::unique_ptr<MentionedNames> names;  // of the library functions and the tables
};

void TScriptHost::DeclareOnlyNamedItems() {
  only_named_ = true;
  date_utils_->Wanted = [this](engine::ScriptComponent& sender) { return Visible(sender).dateUtils; };
  classes_->Wanted = [this](engine::ScriptComponent& sender) { return Visible(sender).classes; };
  data_sets_->Wanted = [this](engine::ScriptComponent& sender) { return Visible(sender).dataSets; };
}

const TScriptHost::Visibility& TScriptHost::Visible(engine::ScriptComponent& sender) {
  // Every compile makes its executor while the one before still exists, so the address
  // tells one compile from the one before.
  if (visible_ != nullptr && visible_->exec == &sender.Exec()) return *visible_;
  auto visible = std::make_unique<Visibility>();
  visible->exec = &sender.Exec();
  DeclarationLister library;
  RegisterConsoleFamilies(library);
  library::RegisterDebugFunctions(library);
  std::vector<std::string_view> names;
  for (const std::string_view declaration : library.declarations) {
    names.push_back(engine::imports::DeclaredNameIn(declaration));
  }
  // The tables' names, table by table in the order the compile declares them (each may
  // name types of those before it), from lists: building the tables costs more than most
  // compiles.
  std::size_t ends[3];
  const std::span<const std::string_view> tables[] = {DateUtilsTableNames(), ClassesTableNames(),
                                                      DataSetsTableNames()};
  for (std::size_t i = 0; i < std::size(tables); ++i) {
    names.insert(names.end(), tables[i].begin(), tables[i].end());
    ends[i] = names.size();
  }
  auto mentioned = std::make_unique<MentionedNames>(names);
  // The same pass answers NeedsGuiHost for this compile.
  bool guiName = false;
  mentioned->Scan(sender.Compiler().Lexer().Source(), &guiName);
  gui_name_seen_ = guiName;
  // A function the script calls brings the types of its declaration (TStringList ...).
  for (const std::string_view declaration : library.declarations) {
    if (mentioned->Mentioned(engine::imports::DeclaredNameIn(declaration))) mentioned->Scan(declaration);
  }
  const auto seen = [&](std::size_t table) {
    const auto first = names.begin() + static_cast<std::ptrdiff_t>(table == 0 ? library.declarations.size() : ends[table - 1]);
    return std::any_of(first, names.begin() + static_cast<std::ptrdiff_t>(ends[table]),
                       [&mentioned](std::string_view name) { return mentioned->Mentioned(name); });
  };
  visible->dataSets = seen(2);
  visible->classes = visible->dataSets || seen(1);
  visible->dateUtils = visible->classes || seen(0);
  visible->names = std::move(mentioned);
  visible_ = std::move(visible);
  return *visible_;
}

void TScriptHost::AddPlugins(const std::vector<std::shared_ptr<engine::TPSPlugin>>& plugins) {
  for (const auto& plugin : plugins) {
    plugins_.push_back(plugin);
    sysScript.Plugins.Add(plugin);
  }
}

const std::string& TScriptHost::DebugText() { return library::DebugText(); }

// ---------------------------------------------------------------------------------------
// Entry points

void TScriptHost::RunScriptFile(const std::string& fileName) {
  sysScript.SetScriptText(std::string());
  sysScript.SetMainFileName(fileName);
  library::ClearDebugText();
  messages_text_.clear();
  file_missing_ = false;
  compiled_ = false;
  run_error_ = {};
  if (!toolkit::FileExists(fileName)) {
    file_missing_ = true;
    messages_text_ = kMissingScriptText;
    return;
  }
  std::string text;
  const toolkit::FileResult read = toolkit::ReadWholeFile(fileName, text);
  if (!read.Ok()) throw toolkit::EInOutError("Cannot read " + fileName + ": " + read.reason, read.error);
  SetScriptSource(std::move(text));
  CompileAndRun(false);
}

void TScriptHost::SetScriptSource(std::string text) {
  sysScript.SetScriptText(AsJoinedLines(std::move(text)));
}

void TScriptHost::SetScriptLines(const toolkit::TStrings& lines) {
  sysScript.SetScriptText(std::string());  // an empty list must not fall back to an older text
  sysScript.Script = LinesOf(lines);
}

void TScriptHost::RunScriptText(const toolkit::TStrings& lines) {
  SetScriptLines(lines);
  RunScript();
}

void TScriptHost::RunScriptSource(std::string text) {
  SetScriptSource(std::move(text));
  RunScript();
}

void TScriptHost::RunScript() {
  file_missing_ = false;
  compiled_ = false;
  run_error_ = {};
  CompileAndRun();
}

void TScriptHost::CompileAndRun(bool keepSource) {
  included_texts_.clear();
  gui_name_seen_.reset();
  // A text dropped after the compile is not copied by it either.
  // Nothing reads a dropped text's symbols after the compile either.
  compiled_ = CompileKeepingText(keepSource, keepSource);
  library::ClearDebugText();
  messages_text_.clear();
  if (OnCompiled) OnCompiled();
  if (!keepSource) {
    sysScript.SetScriptText(std::string());
    std::vector<std::string>().swap(included_texts_);
  }
  const bool ran = sysScript.Execute();
  if (!ran && sysScript.MessageCount() > 0) BuildMessagesText(false);
  if (compiled_ && !ran) NoteRunError();
}

bool TScriptHost::CompileKeepingText(bool keep, bool keepLocals) {
  sysScript.KeepScriptText = keep;
  sysScript.KeepLocalSymbols = keepLocals;
  try {
    const bool compiled = sysScript.Compile();
    sysScript.KeepScriptText = true;
    sysScript.KeepLocalSymbols = true;
    return compiled;
  } catch (...) {
    sysScript.KeepScriptText = true;
    sysScript.KeepLocalSymbols = true;
    throw;
  }
}

void TScriptHost::CheckScriptText(const toolkit::TStrings& lines) {
  SetScriptLines(lines);
  CheckScript();
}

void TScriptHost::CheckScriptSource(std::string text) {
  SetScriptSource(std::move(text));
  CheckScript();
}

void TScriptHost::CheckScript() {
  file_missing_ = false;
  run_error_ = {};
  included_texts_.clear();
  gui_name_seen_.reset();
  // A check never runs what it compiled (a run compiles again), so no line records.
  const bool debugInfo = sysScript.UseDebugInfo;
  sysScript.UseDebugInfo = false;
  // Nothing reads a checked text afterwards but NeedsGuiHost, which a host declaring only
  // what a script names answers from the compile's own scan of it.
  sysScript.KeepCompiledCode = check_keeps_code_;
  try {
    compiled_ = CompileKeepingText(!only_named_);
  } catch (...) {
    sysScript.KeepCompiledCode = true;
    sysScript.UseDebugInfo = debugInfo;
    throw;
  }
  sysScript.KeepCompiledCode = true;
  sysScript.UseDebugInfo = debugInfo;
  library::ClearDebugText();
  messages_text_.clear();
  if (!compiled_) BuildMessagesText(true);
  if (TrimControls(messages_text_).empty() && OnSyntaxOk) OnSyntaxOk(std::string(kSyntaxOkText));
}

void TScriptHost::BuildMessagesText(bool syntaxCheck) {
  messages_text_.clear();
  const std::string_view lineEnd = syntaxCheck ? "\n\r" : "\n";
  for (std::size_t i = 0; i < sysScript.MessageCount(); ++i) {
    messages_text_ += MessageLine(sysScript.MessageAt(i), lineEnd);
  }
}

// Keeps what the executor says of the error, then stops the paused run so that the next
// run starts from the top.
void TScriptHost::NoteRunError() {
  engine::TPSDebugExec& exec = sysScript.DebugExec();
  run_error_.code = exec.LastError();
  run_error_.text = exec.LastErrorText();
  run_error_.place.fileName = sysScript.MainFileName();
  if (exec.LastErrorProc() >= 0) {
    // The error's position is the end of the failing instruction: the statement is the
    // last line record before it.
    const auto found = exec.DebugData().procs.find(static_cast<std::uint32_t>(exec.LastErrorProc()));
    const engine::DebugPosition* best = nullptr;
    if (found != exec.DebugData().procs.end()) {
      for (const engine::DebugPosition& position : found->second.positions) {
        if (position.codePosition < exec.LastErrorPosition() &&
            (best == nullptr || position.codePosition >= best->codePosition)) {
          best = &position;
        }
      }
    }
    if (best != nullptr) {
      if (!best->fileName.empty()) run_error_.place.fileName = best->fileName;
      run_error_.place.row = best->row;
      run_error_.place.col = best->column;
    }
  }
  if (exec.Status() == engine::TPSStatus::Paused) sysScript.Stop();
}

// ---------------------------------------------------------------------------------------
// Component events

void TScriptHost::sysScriptCompile(engine::ScriptComponent& sender) { DeclareHostItems(sender); }

void TScriptHost::DeclareHostItems(engine::ScriptComponent& sender) {
  // dlgColor's result type; the GUI tables declare it on the full host.
  sender.Compiler().AddTypeFromText("TColor", "integer");
  engine::HostRegistrar registrar(sender);
  if (only_named_) {
    NamedRegistrar named{registrar, *Visible(sender).names};
    RegisterConsoleFamilies(named);
    library::RegisterDebugFunctions(named);
  } else {
    RegisterConsoleLibraryFunctions(registrar);
  }
  // Self and Application as the compiled code carries them: the same global variables and
  // class types in the same places, so listings and variable numbers match the full host's.
  // A script that names them runs on the full host, which binds them.
  sender.Compiler().AddClassByName("TComponent", "TFORM");
  sender.Compiler().AddClassByName("TComponent", "TAPPLICATION");
  sender.DeclareHostVariable("Self", "TForm");
  sender.DeclareHostVariable("Application", "TApplication");
  // The open-array types the GUI declarations make: a script's own "array of Integer"
  // takes such a type's name in the compiled code when it exists.
  sender.Compiler().OpenArrayType(sender.Compiler().FindType("TObject"));
  sender.Compiler().OpenArrayType(sender.Compiler().FindType("Longint"));
}

void TScriptHost::sysScriptCompImport(engine::ScriptComponent& sender, engine::TPSPascalCompiler& x) {
  for (const IntegerConstant& constant : kIntegerConstants) x.AddConstant(constant.name, "Integer")->SetInt(constant.value);
  x.AddConstant("scr_Filename", "String")->SetString(sender.MainFileName());
  x.AddConstant("scr_Path", "String")->SetString(library::ExtractFilePath(sender.MainFileName()));
}

void TScriptHost::sysScriptExecute(engine::ScriptComponent& sender) { BindHostItems(sender); }

void TScriptHost::BindHostItems(engine::ScriptComponent&) {}

bool TScriptHost::sysScriptNeedFile(engine::ScriptComponent&, const std::string& /*OrginFileName*/,
                                    std::string& FileName, std::string& Output) {
  namespace fs = std::filesystem;
  // Includes resolve against the main script's folder, which becomes the current one.
  const std::string folder = library::ExtractFilePath(sysScript.MainFileName());
  if (!folder.empty()) {
    std::error_code ignored;
    fs::current_path(folder, ignored);
  }
  std::error_code failed;
  const fs::path current = fs::current_path(failed);
  const std::string path = IncludePath(failed ? std::string() : current.string() + "/", FileName);
  if (!toolkit::FileExists(path) || !toolkit::ReadWholeFile(path, Output).Ok()) return false;
  included_texts_.push_back(Output);
  return true;
}

}  // namespace velmora::host
