// Script functions that reach the system and the user: starting programs, shell actions,
// system names and folders, temporary files, the desktop wallpaper, sounds, dialogs, date
// and time texts, random numbers and sleeping.
//
// Programs are started directly, never through a shell: a command line is split into the
// program and its arguments by the Windows quoting rules (SplitCommandLine) and every
// argument arrives exactly as written. Desktop helpers (xdg-open, lp, gsettings) are
// started the same way, through a runner that tests can replace.
//
// The dialogs and the sounds go through the host's Dialogs and SoundOutput
// (library/host_services.h); the GUI library supplies the Qt ones. Without dialogs a
// dialog function raises a run-time error; without a sound output sounds are silent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/core/colors.h"

namespace velmora::library {

using toolkit::TColor;

// ---- Services the family calls -------------------------------------------------------------

// The dialogs of the dlg functions. Each is modal and returns once the user has answered.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A message box with an OK button.
  virtual void Message(const std::string& text) = 0;
  // An input box; the text entered, or nothing when the user cancels.
  virtual std::optional<std::string> Input(const std::string& caption, const std::string& prompt,
                                           const std::string& defaultText) = 0;
  // The yes/no form TfrmAsk; its modal result (kAnswerYes, kAnswerNo or kAnswerClosed).
  virtual int Ask(const std::string& tipText) = 0;
  // The user and password form TfrmUserPass, preset from the two texts; true on OK, with
  // the texts replaced by what the fields hold.
  virtual bool UserPass(std::string& username, std::string& password) = 0;
  // File dialogs with a filter in the "description|pattern|..." form; the chosen file, or
  // nothing when cancelled.
  virtual std::optional<std::string> OpenFile(const std::string& title, const std::string& filter) = 0;
  virtual std::optional<std::string> SaveFile(const std::string& title, const std::string& filter,
                                              const std::string& defaultExtension) = 0;
  // A colour dialog; the chosen colour, or nothing when cancelled.
  virtual std::optional<TColor> Color(const std::string& title) = 0;
};

// The modal results dlgAsk returns.
inline constexpr int kAnswerClosed = 2;  // the close box
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;      // also the Escape key

// Where sounds go.
class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // Starts playing a sound file without waiting; a sound still playing stops first.
  virtual void PlayWave(const std::string& fileName) = 0;
  // Carries out a media-control command string (library/media_commands.h).
  virtual void SendMediaCommand(const std::string& command) = 0;
};

// Runs a desktop helper program (argv[0] is looked up on the PATH). With wait, returns its
// exit status once it has ended; without, 0 once it has started. A program that cannot be
// started gives -1 with errno set, one that was killed -1.
using DesktopCommandRunner = std::function<int(const std::vector<std::string>& argv, bool wait)>;

// Replaces the runner of desktop helpers; an empty function restores the real one.
void SetDesktopCommandRunner(DesktopCommandRunner runner);

// ---- Helpers for other parts of the system (not script functions) ---------------------------

// A command line split by the Windows rules: blanks and tabs separate arguments; double
// quotes group, and "" inside quotes is a literal quote; 2n backslashes before a quote give
// n backslashes and the quote groups, 2n+1 give n backslashes and a literal quote; other
// backslashes are literal. The first argument (the program) ends at the next quote or
// blank and takes backslashes literally.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Seeds the random generator from the millisecond tick (the host calls it at start-up).
void Randomize();

// ---- Programs and shell --------------------------------------------------------------------

// Starts cmdline + " " + params without waiting. The window type cannot be honoured by
// programs started on this system and has no effect. A program that cannot be started
// raises "Failed to execute <line> : <system error code>".
void ShellRun(const std::string& cmdline, const std::string& params, std::int32_t WindowType);
// As ShellRun, and returns once the program has ended.
void ShellRunWait(const std::string& cmdline, const std::string& params, std::int32_t WindowType);

// Verbs: "open" or "" starts a Document that is a program (a file with execute permission
// that holds machine code or starts with "#!", looked up on the PATH when the name has no
// "/") with Params split as its arguments, and opens any other document, folder or URL with
// the desktop's default handler; "edit" always opens with the default handler; "print"
// hands the file to the print spooler; any other verb does nothing. Nothing happens for an
// empty Document, and failures are silent.
void ShellVerb(const std::string& Verb, const std::string& Document);
void ShellVerbParams(const std::string& Verb, const std::string& Document, const std::string& Params);
// The "open" verb with no parameters.
void shellOpen(const std::string& doc);

// ---- System information and temporary files -------------------------------------------------

// $TMPDIR, else "/tmp", with "/" at the end.
std::string strGetTempPath();
// Creates a new empty file "~" + up to four hexadecimal digits + ".tmp" in the temporary
// folder and returns that name with its extension replaced by Extension (which carries its
// dot). The returned name does not exist yet; the ".tmp" file stays. Empty on failure.
std::string strMakeTempFile(const std::string& Extension);
// The name of the user the process runs as; empty on failure.
std::string strGetUserName();
// The computer's host name; empty on failure.
std::string strGetComputerName();
// "/etc", the system's own settings folder.
std::string strGetWindowsDirectory();
// A user folder by its Windows shell-folder name (Desktop, Personal, My Music, My Pictures,
// My Video, Templates, Fonts, Startup, AppData, Local AppData, Cache, Start Menu, Programs
// and the Downloads folder's identifier; any letter case), from the XDG user directories,
// with "/" appended; an unknown name gives "/" alone.
std::string strReturnSystemDir(const std::string& DirName);

// ---- Desktop and sound ---------------------------------------------------------------------

// Sets the desktop wallpaper through the desktop's settings service (gsettings): the
// picture's file URI and the placement of the style (the wp_ constants). An empty Filename
// removes the wallpaper. A missing or failing service raises a run-time error.
void sysWallpaper(const std::string& Filename, std::int32_t style);
// Plays an existing sound file without waiting; a missing file does nothing.
void sndPlaySound(const std::string& FileName);
// Sends a media-control command string (library/media_commands.h); its result is ignored.
void sndMCIString(const std::string& str);

// ---- Dialogs -------------------------------------------------------------------------------

void dlgMessage(const std::string& text);
// The text entered, or empty when cancelled.
std::string dlgInput(const std::string& Caption, const std::string& Title);
// 6 for Yes, 7 for No or Escape, 2 for the close box.
std::int32_t dlgAsk(const std::string& TipText);
// On OK both variables receive the edited texts; otherwise both become empty.
void dlgUserPass(std::string& username, std::string& password);
std::string dlgOpen(const std::string& Title, const std::string& Filter);
std::string dlgSave(const std::string& Title, const std::string& Filter, const std::string& DefaultEXT);
// The chosen colour, or white when cancelled.
TColor dlgColor(const std::string& Title);

// ---- Date, time, random numbers, sleep -------------------------------------------------------

std::string DateTimeToStr(double DateTime);
std::string DateToStr(double Date);
std::string TimeToStr(double Time);
// From 0 to range - 1 for a positive range, 0 for 0, from range + 1 to 0 for a negative one.
std::int32_t Random(std::int32_t range);
// Blocks the calling thread; a negative time does not sleep.
void Sleep(std::int32_t Milliseconds);

// The functions with the declarations scripts see them by.
template <class Registrar>
void RegisterShellFunctions(Registrar& r) {
  r.Add("procedure ShellRun(cmdline, params : String; WindowType : Integer);", &ShellRun);
  r.Add("procedure ShellRunWait(cmdline, params : String; WindowType : Integer);", &ShellRunWait);
  r.Add("procedure ShellVerb(Verb, Document : String);", &ShellVerb);
  r.Add("procedure ShellVerbParams(Verb, Document, Params : String);", &ShellVerbParams);
  r.Add("procedure shellOpen(const doc : String);", &shellOpen);
  r.Add("Procedure dlgMessage(text : String);", &dlgMessage);
  r.Add("Procedure ShowMessage(const MSG: string);", &dlgMessage);
  r.Add("function dlgInput(const Caption : String; const Title : String) : String;", &dlgInput);
  r.Add("Function dlgAsk(const TipText : String) : Integer;", &dlgAsk);
  r.Add("procedure dlgUserPass(var username, password : String);", &dlgUserPass);
  r.Add("function dlgOpen(Title, Filter: String) : String;", &dlgOpen);
  r.Add("function dlgSave(Title, Filter, DefaultEXT : String) : String;", &dlgSave);
  r.Add("function dlgColor(Title : String) : TColor;", &dlgColor);
  r.Add("procedure sndPlaySound(FileName: string);", &sndPlaySound);
  r.Add("procedure sndMCIString(const str : String);", &sndMCIString);
  r.Add("procedure sysWallpaper(const Filename : String; const style : Integer);", &sysWallpaper);
  r.Add("function strGetTempPath: String;", &strGetTempPath);
  r.Add("function strMakeTempFile(const Extension: string): string;", &strMakeTempFile);
  r.Add("function strGetUserName : String;", &strGetUserName);
  r.Add("function strGetComputerName : String;", &strGetComputerName);
  r.Add("function strGetWindowsDirectory : String;", &strGetWindowsDirectory);
  r.Add("function strReturnSystemDir(const DirName : String) : String; ", &strReturnSystemDir);
  r.Add("function DateTimeToStr(DateTime: TDateTime): string;", &DateTimeToStr);
  r.Add("function DateToStr(Date: TDateTime): string;", &DateToStr);
  r.Add("function TimeToStr(Time: TDateTime): string;", &TimeToStr);
  r.Add("procedure Randomize;", &Randomize);
  r.Add("function Random(const range : Integer) : Integer;", &Random);
  r.Add("procedure Sleep(const Milliseconds : Integer);", &Sleep);
}

}  // namespace velmora::library
