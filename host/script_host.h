// TScriptHost: what every program that runs scripts shares, with no GUI. It owns the script
// component, registers the function library and the script-visible constants on every
// compile, resolves include files, and turns the compiler's messages into text, one line
// per message:
//
//   12|5| Unknown identifier 'x' | Error
//
// On its own it gives scripts the library's console families and the non-GUI class imports
// (what `velmora` runs a script with when the script needs no window); TfrmRuntime
// (host/runtime.h) adds the GUI plug-ins and families, Self and Application.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component/script_component.h"
#include "toolkit/core/stringlist.h"

namespace velmora::engine::imports {
class TPSImport_Classes;
class TPSImport_DateUtils;
class TPSImport_DB;
}  // namespace velmora::engine::imports

namespace velmora::host {

inline constexpr std::string_view kMissingScriptText = "FATAL ERROR, Missing Script File";
inline constexpr std::string_view kSyntaxOkText = "Syntax Check, OK";

// Where a run-time error happened: the file (the main script's name for its own lines),
// row and column; row 0 when the script has no line information there.
struct SourcePlace {
  std::string fileName;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
};

// The run-time error that ended the last run, if one did.
struct RunError {
  std::uint8_t code = 0;  // a TIFException code; 0: the run ended normally
  std::string text;       // the executor's message
  SourcePlace place;
};

class TScriptHost {
 public:
  TScriptHost();
  virtual ~TScriptHost();
  TScriptHost(const TScriptHost&) = delete;
  TScriptHost& operator=(const TScriptHost&) = delete;

  // Velrun: clears the script, checks that the file exists (else MessagesText says so),
  // loads it, compiles and runs. An unreadable file, a missing include and other
  // preprocessor errors escape as exceptions.
  void RunScriptFile(const std::string& fileName);
  // Velpad: the same run with the editor's lines; MainFileName is the caller's to set.
  void RunScriptText(const toolkit::TStrings& lines);
  // Compile only; with nothing to report, OnSyntaxOk hears "Syntax Check, OK".
  void CheckScriptText(const toolkit::TStrings& lines);
  // The same two with the script as one text (a file's bytes, any line breaks), handed to
  // the compiler without being split into lines.
  void RunScriptSource(std::string text);
  void CheckScriptSource(std::string text);

  // The compiler messages of the last run or check, one line per message.
  const std::string& MessagesText() const { return messages_text_; }
  // The process-wide debug text scripts write.
  static const std::string& DebugText();
  // The texts of the include files the last compile read, in the order it read them.
  const std::vector<std::string>& IncludedTexts() const { return included_texts_; }

  // How the last run or check went.
  bool LastFileMissing() const { return file_missing_; }
  bool LastCompiled() const { return compiled_; }
  const RunError& LastRunError() const { return run_error_; }
  // Whether the text the last compile read names something only the GUI host declares, when
  // that compile looked (DeclareOnlyNamedItems, and it got as far as its declarations).
  std::optional<bool> ScannedGuiName() const { return gui_name_seen_; }

  // From now on a compile declares the library's functions and the class and routine
  // tables of the plug-ins only where the script can see them: a function that the text
  // the compiler reads (includes and all) names, a table that it or the declaration of such
  // a function names something of, with the tables declared before it. What a script can
  // name, its messages and its compiled code stay as with everything declared; most
  // compiles get far cheaper. For this host as it is (a host that adds plug-ins or compiles
  // units through OnFindUnknownFile must not use it), and not where every declaration is
  // listed (completion lists).
  void DeclareOnlyNamedItems();
  // From now on a check keeps no compiled code (sysScript.CompiledCode raises after it),
  // for a caller that wants only its messages: a check then touches far less memory.
  void CheckWithoutCode() { check_keeps_code_ = false; }

  // Says "Syntax Check, OK"; by default through the library's dialogs when the program set
  // them up, else nothing.
  std::function<void(const std::string& text)> OnSyntaxOk;
  // Hears that a run's compilation has ended, before the script runs (a command-line
  // program reports the messages there).
  std::function<void()> OnCompiled;

  // Event handlers of the component (their names are the form's).
  void sysScriptCompile(engine::ScriptComponent& sender);
  void sysScriptCompImport(engine::ScriptComponent& sender, engine::TPSPascalCompiler& x);
  void sysScriptExecute(engine::ScriptComponent& sender);
  bool sysScriptNeedFile(engine::ScriptComponent& sender, const std::string& OrginFileName, std::string& FileName,
                         std::string& Output);

  engine::ScriptComponent sysScript;

 protected:
  // Adds plug-ins after the console ones, in the order they add their declarations.
  void AddPlugins(const std::vector<std::shared_ptr<engine::TPSPlugin>>& plugins);
  // The library functions and host variables of each compile; the console families here.
  virtual void DeclareHostItems(engine::ScriptComponent& sender);
  // Binds the host variables before each run; none here.
  virtual void BindHostItems(engine::ScriptComponent& sender);

 private:
  void SetScriptSource(std::string text);
  void SetScriptLines(const toolkit::TStrings& lines);
  void RunScript();
  void CheckScript();
  // keepSource false: the script's text and included files are let go once OnCompiled has
  // seen them, for a run from a file, which reads the file again each time.
  void CompileAndRun(bool keepSource = true);
  // keep false: the compile may use up a text given as one (GivenScriptText is then empty).
  // keepLocals false: each procedure's locals are freed as soon as it is compiled.
  bool CompileKeepingText(bool keep, bool keepLocals = true);
  void BuildMessagesText(bool syntaxCheck);
  void NoteRunError();
  // What the script of the compile under way can see, decided at the first question.
  struct Visibility;
  const Visibility& Visible(engine::ScriptComponent& sender);

  std::vector<std::shared_ptr<engine::TPSPlugin>> plugins_;
  std::shared_ptr<engine::imports::TPSImport_Classes> classes_;
  std::shared_ptr<engine::imports::TPSImport_DateUtils> date_utils_;
  std::shared_ptr<engine::imports::TPSImport_DB> data_sets_;
  bool only_named_ = false;
  bool check_keeps_code_ = true;
  std::unique_ptr<Visibility> visible_;
  std::optional<bool> gui_name_seen_;
  std::vector<std::string> included_texts_;
  std::string messages_text_;
  bool file_missing_ = false;
  bool compiled_ = false;
  RunError run_error_;
};

// Where an include directive's file name leads: quotes removed, "\" read as "/", and a
// relative name taken in the folder `base` (which ends with a delimiter, or is empty). A
// name with a drive part ("C:", "\\server\share") stays as it is.
std::string IncludePath(std::string_view base, std::string_view fileName);
// How a message's file name shows to a person: the main script as given, an include by
// the path it was read from (relative to where the main script's name is).
std::string DisplayFileName(const std::string& mainFileName, const std::string& moduleName);

// A place in a script as FILE:ROW:COL (just FILE without a row), the file shown as
// DisplayFileName gives it, or as `unnamed` for the text of a script without a name.
std::string PlaceText(const std::string& mainFileName, const std::string& moduleName, std::uint32_t row,
                      std::uint32_t col, std::string_view unnamed);

// One message line: row, "|", column, "| ", the text, then " | Error", " | Warning" or
// " | Hint" as the full text says, and the line end.
std::string MessageLine(const engine::TPSPascalCompilerMessage& message, std::string_view lineEnd);

// The integer constants scripts see, in declaration order (al_Bottom twice: an ordinary
// expression finds 0, a constant expression 5).
struct IntegerConstant {
  const char* name;
  std::int32_t value;
};
inline constexpr IntegerConstant kIntegerConstants[] = {
    {"wp_Center", 0},  {"wp_Tile", 1},        {"wp_Stretch", 2},      {"wp_Fit", 6},        {"wp_Fill", 10},
    {"wt_Min", 0},     {"wt_Max", 1},         {"wt_Hide", 2},         {"wt_ShowNormal", 3}, {"ir_Nearest", 0},
    {"ir_Draft", 1},   {"ir_Linear", 2},      {"ir_Kernel", 3},       {"ctButton", 0},      {"ctEdit", 1},
    {"ctLabel", 2},    {"ctImage", 3},        {"bs_Dialog", 0},       {"bs_None", 1},       {"bs_Single", 2},
    {"bs_Sizeable", 3}, {"bs_SizeToolWin", 4}, {"bs_ToolWindow", 5},  {"al_Bottom", 0},     {"al_Client", 1},
    {"al_Left", 2},    {"al_Right", 3},       {"al_Top", 4},          {"al_Bottom", 5},     {"al_None", 6},
};

}  // namespace velmora::host
