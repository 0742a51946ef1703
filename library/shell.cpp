#include "library/shell.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>
#include <utility>

#include "library/datetime.h"
#include "library/files.h"
#include "library/host_services.h"
#include "toolkit/core/exceptions.h"
#include "toolkit/core/fileio.h"
#include "toolkit/core/text.h"

extern char** environ;

namespace velmora::library {
namespace {

// ---- Command lines ---------------------------------------------------------------------------

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The program name: up to the first blank outside double quotes; quotes only group and
// backslashes are plain characters, so "C:\dir\a b.exe" stays as written.
std::string ReadProgram(std::string_view line, std::size_t& i) {
  std::string program;
  bool quoted = false;
  for (; i < line.size() && (quoted || !IsBlank(line[i])); ++i) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else {
      program += line[i];
    }
  }
  return program;
}

// One argument after the program, by the rules SplitCommandLine describes.
std::string ReadArgument(std::string_view line, std::size_t& i) {
  std::string argument;
  bool quoted = false;
  while (i < line.size() && (quoted || !IsBlank(line[i]))) {
    std::size_t backslashes = 0;
    while (i < line.size() && line[i] == '\\') {
      ++backslashes;
      ++i;
    }
    if (i < line.size() && line[i] == '"') {
      argument.append(backslashes / 2, '\\');
      if (backslashes % 2 == 1) {
        argument += '"';
        ++i;
      } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        argument += '"';  // "" inside quotes: a quote, and the quotes go on
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
      continue;
    }
    argument.append(backslashes, '\\');
    if (i < line.size() && (quoted || !IsBlank(line[i]))) argument += line[i++];
  }
  return argument;
}

void SkipBlanks(std::string_view line, std::size_t& i) {
  while (i < line.size() && IsBlank(line[i])) ++i;
}

std::vector<std::string> SplitArguments(std::string_view line, std::size_t i = 0) {
  std::vector<std::string> arguments;
  for (SkipBlanks(line, i); i < line.size(); SkipBlanks(line, i)) arguments.push_back(ReadArgument(line, i));
  return arguments;
}

// ---- Starting programs -------------------------------------------------------------------------

// Starts argv[0] (looked up on the PATH) with the given arguments and this process's
// standard handles and environment. Signals this process ignores or blocks are restored for
// the program. Returns 0, or the system's error code when it could not be started.
int Spawn(const std::vector<std::string>& argv, pid_t& pid) {
  if (argv.empty() || argv[0].empty()) return ENOENT;
  std::vector<char*> pointers;
  for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int error = posix_spawnp(&pid, pointers[0], nullptr, &attributes, pointers.data(), environ);
  posix_spawnattr_destroy(&attributes);
  return error;
}

// The exit status of a started program once it has ended, or -1 when it was killed.
int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program that is not waited for is still collected when it ends, so none is left
// behind as a zombie for the life of the process.
void CollectWhenEnded(pid_t pid) {
  std::thread([pid] { WaitFor(pid); }).detach();
}

int RunDesktopCommand(const std::vector<std::string>& argv, bool wait) {
  pid_t pid = 0;
  if (const int error = Spawn(argv, pid); error != 0) {
    errno = error;
    return -1;
  }
  if (wait) return WaitFor(pid);
  CollectWhenEnded(pid);
  return 0;
}

DesktopCommandRunner& DesktopRunner() {
  static DesktopCommandRunner runner = RunDesktopCommand;
  return runner;
}

void StartProgram(const std::string& cmdline, const std::string& params, bool wait) {
  const std::string line = cmdline + " " + params;
  const std::vector<std::string> argv = SplitCommandLine(line);
  pid_t pid = 0;
  if (const int error = Spawn(argv, pid); error != 0) {
    throw toolkit::Exception("Failed to execute " + line + " : " + std::to_string(error));
  }
  if (wait) {
    WaitFor(pid);
  } else {
    CollectWhenEnded(pid);
  }
}

// ---- Shell verbs -------------------------------------------------------------------------------

// A file that runs as a program: a regular file with execute permission holding machine
// code or a script with its interpreter line. Other files with execute permission (a
// document on a file system that marks everything executable) are documents.
bool IsProgramFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0) return false;
  char head[4] = {};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t got = read(fd, head, sizeof head);
  close(fd);
  return (got >= 2 && head[0] == '#' && head[1] == '!') || (got == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0);
}

// The program a document names: the file itself when the name has a "/", else the first
// program of that name on the PATH.
std::optional<std::string> ProgramNamed(const std::string& document) {
  if (document.find('/') != std::string::npos) {
    if (IsProgramFile(document)) return document;
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty()) continue;
    std::string candidate = folder + "/" + document;
    if (IsProgramFile(candidate)) return candidate;
  }
  return std::nullopt;
}

// A relative name that starts with "-" would read as an option to the helper.
std::string AsOperand(const std::string& document) { return document.front() == '-' ? "./" + document : document; }

void ShellExecute(const std::string& verb, const std::string& document, const std::string& params) {
  if (document.empty()) return;
  const std::string action = toolkit::LowerCase(verb);
  if (action.empty() || action == "open") {
    if (std::optional<std::string> program = ProgramNamed(document)) {
      std::vector<std::string> argv{*program};
      for (std::string& argument : SplitArguments(params)) argv.push_back(std::move(argument));
      pid_t pid = 0;
      if (Spawn(argv, pid) == 0) CollectWhenEnded(pid);
      return;
    }
    DesktopRunner()({"xdg-open", AsOperand(document)}, false);
  } else if (action == "edit") {
    DesktopRunner()({"xdg-open", AsOperand(document)}, false);
  } else if (action == "print") {
    DesktopRunner()({"lp", "--", document}, false);
  }
}

// ---- Folders -----------------------------------------------------------------------------------

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string HomeFolder() {
  std::string home = Environment("HOME");
  if (!home.empty()) return home;
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) return found->pw_dir;
  return "/";
}

// An XDG base folder: the variable's value when it is an absolute path, else the default
// below the home folder.
std::string BaseFolder(const char* variable, const char* underHome) {
  std::string value = Environment(variable);
  if (!value.empty() && value.front() == '/') return value;
  return HomeFolder() + "/" + underHome;
}

// A user folder from the XDG user-dirs file: the value of XDG_<key>_DIR, "$HOME" standing
// for the home folder. An entry that is missing gives the fallback below the home folder.
std::string UserFolder(const std::string& key, const std::string& fallback) {
  std::string contents;
  toolkit::ReadWholeFile(BaseFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs", contents);
  const std::string wanted = "XDG_" + key + "_DIR";
  std::size_t start = 0;
  while (start < contents.size()) {
    std::size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    std::string_view line(contents.data() + start, end - start);
    start = end + 1;
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || line.substr(0, equals) != wanted) continue;
    std::string_view quoted = line.substr(equals + 1);
    if (quoted.size() < 2 || quoted.front() != '"') continue;
    quoted = quoted.substr(1, quoted.rfind('"') - 1);
    std::string value;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
      if (quoted[i] == '\\' && i + 1 < quoted.size()) ++i;
      value += quoted[i];
    }
    if (value.rfind("$HOME", 0) == 0) return HomeFolder() + value.substr(5);
    if (!value.empty() && value.front() == '/') return value;
  }
  return fallback.empty() ? HomeFolder() : HomeFolder() + "/" + fallback;
}

std::optional<std::string> SystemFolder(const std::string& name) {
  struct UserDirectory {
    std::string_view name;
    std::string_view key;
  };
  static constexpr UserDirectory kUserDirectories[] = {
      {"Desktop", "DESKTOP"},       {"Personal", "DOCUMENTS"},   {"My Music", "MUSIC"},
      {"My Pictures", "PICTURES"},  {"My Video", "VIDEOS"},      {"Templates", "TEMPLATES"},
      {"{374DE290-123F-4565-9164-39C4925E467B}", "DOWNLOAD"},
  };
  for (const UserDirectory& entry : kUserDirectories) {
    if (toolkit::SameText(name, entry.name)) {
      // Only the desktop has a folder of its own when the file names none.
      return UserFolder(std::string(entry.key), entry.key == "DESKTOP" ? "Desktop" : "");
    }
  }
  struct BaseDirectory {
    std::string_view name;
    const char* variable;
    const char* underHome;
    std::string_view below;
  };
  static constexpr BaseDirectory kBaseDirectories[] = {
      {"AppData", "XDG_CONFIG_HOME", ".config", ""},
      {"Startup", "XDG_CONFIG_HOME", ".config", "/autostart"},
      {"Local AppData", "XDG_DATA_HOME", ".local/share", ""},
      {"Fonts", "XDG_DATA_HOME", ".local/share", "/fonts"},
      {"Start Menu", "XDG_DATA_HOME", ".local/share", "/applications"},
      {"Programs", "XDG_DATA_HOME", ".local/share", "/applications"},
      {"Cache", "XDG_CACHE_HOME", ".cache", ""},
  };
  for (const BaseDirectory& entry : kBaseDirectories) {
    if (toolkit::SameText(name, entry.name)) return BaseFolder(entry.variable, entry.underHome) + std::string(entry.below);
  }
  return std::nullopt;
}

// ---- Wallpaper ---------------------------------------------------------------------------------

constexpr const char* kBackgroundSchema = "org.gnome.desktop.background";

// The desktop's placement of a wallpaper for a wp_ style.
std::string PlacementOf(std::int32_t style) {
  switch (style) {
    case 1:
      return "wallpaper";  // wp_Tile
    case 2:
      return "stretched";  // wp_Stretch
    case 6:
      return "scaled";  // wp_Fit
    case 10:
      return "zoom";  // wp_Fill
    case 22:
      return "spanned";
    default:
      return "centered";  // wp_Center, and what an unknown style shows
  }
}

// A file URI with every byte but the unreserved ones and "/" percent-encoded.
std::string FileUri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path) {
    const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (alphanumeric || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

// A text as a quoted string value of the settings service.
std::string SettingText(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\\' || c == '\'') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

// Sets one key of the desktop background; with `required`, a failure raises.
void SetBackground(const std::string& key, const std::string& value, bool required) {
  const int status = DesktopRunner()({"gsettings", "set", kBackgroundSchema, key, SettingText(value)}, true);
  if (status == 0 || !required) return;
  if (status < 0) {
    const int error = errno;
    throw toolkit::Exception("sysWallpaper: the desktop's settings service (gsettings) cannot be started: " +
                             std::string(std::strerror(error)));
  }
  throw toolkit::Exception("sysWallpaper: the desktop's settings service refused the key " + key +
                           " (gsettings exit status " + std::to_string(status) + ")");
}

// ---- Dialogs and sound -------------------------------------------------------------------------

Dialogs& RequireDialogs(std::string_view function) {
  if (!Host().dialogs) throw toolkit::Exception(std::string(function) + ": this program cannot show dialogs");
  return *Host().dialogs;
}

// ---- Random numbers ----------------------------------------------------------------------------

// The generator of Random; scripts run on one thread, so it needs no lock.
std::mt19937& Generator() {
  static std::mt19937 generator;
  return generator;
}

// Milliseconds since the system started, wrapping at 2^32 as the system's tick does.
std::uint32_t TickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000);
}

}  // namespace

void SetDesktopCommandRunner(DesktopCommandRunner runner) {
  DesktopRunner() = runner ? std::move(runner) : DesktopCommandRunner(RunDesktopCommand);
}

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  std::size_t i = 0;
  SkipBlanks(commandLine, i);
  if (i == commandLine.size()) return {};
  std::vector<std::string> arguments{ReadProgram(commandLine, i)};
  for (std::string& argument : SplitArguments(commandLine, i)) arguments.push_back(std::move(argument));
  return arguments;
}

void Randomize() { Generator().seed(TickCount()); }

void ShellRun(const std::string& cmdline, const std::string& params, std::int32_t) {
  StartProgram(cmdline, params, false);
}

void ShellRunWait(const std::string& cmdline, const std::string& params, std::int32_t) {
  StartProgram(cmdline, params, true);
}

void ShellVerb(const std::string& Verb, const std::string& Document) { ShellExecute(Verb, Document, ""); }

void ShellVerbParams(const std::string& Verb, const std::string& Document, const std::string& Params) {
  ShellExecute(Verb, Document, Params);
}

void shellOpen(const std::string& doc) { ShellExecute("open", doc, ""); }

std::string strGetTempPath() {
  std::string folder = Environment("TMPDIR");
  if (folder.empty()) folder = "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string strMakeTempFile(const std::string& Extension) {
  const std::string folder = strGetTempPath();
  // Names are tried from a point that differs between calls, so a folder full of earlier
  // names does not make every call walk through them.
  const unsigned start = TickCount() & 0xFFFF;
  for (unsigned n = 0; n < 0xFFFF; ++n) {
    const unsigned unique = (start + n) % 0xFFFF + 1;
    char name[16];
    std::snprintf(name, sizeof name, "~%X.tmp", unique);
    const std::string path = folder + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return ChangeFileExt(path, Extension);
    }
    if (errno != EEXIST) return "";
  }
  return "";
}

std::string strGetUserName() {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) return found->pw_name;
  return Environment("USER");
}

std::string strGetComputerName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

std::string strGetWindowsDirectory() { return "/etc"; }

std::string strReturnSystemDir(const std::string& DirName) { return SystemFolder(DirName).value_or("") + "/"; }

void sysWallpaper(const std::string& Filename, std::int32_t style) {
  if (Filename.empty()) {
    SetBackground("picture-options", "none", true);
    SetBackground("picture-uri", "", true);
    SetBackground("picture-uri-dark", "", false);
    return;
  }
  std::error_code ignored;
  const std::string uri = FileUri(std::filesystem::absolute(Filename, ignored).lexically_normal().string());
  SetBackground("picture-options", PlacementOf(style), true);
  SetBackground("picture-uri", uri, true);
  // The picture for the dark style; desktops older than the key fail here harmlessly.
  SetBackground("picture-uri-dark", uri, false);
}

void sndPlaySound(const std::string& FileName) {
  if (!Host().sound || !toolkit::FileExists(FileName)) return;
  Host().sound->PlayWave(FileName);
}

void sndMCIString(const std::string& str) {
  if (Host().sound) Host().sound->SendMediaCommand(str);
}

void dlgMessage(const std::string& text) { RequireDialogs("dlgMessage").Message(text); }

std::string dlgInput(const std::string& Caption, const std::string& Title) {
  return RequireDialogs("dlgInput").Input(Caption, Title, "").value_or("");
}

std::int32_t dlgAsk(const std::string& TipText) { return RequireDialogs("dlgAsk").Ask(TipText); }

void dlgUserPass(std::string& username, std::string& password) {
  std::string user = username;
  std::string pass = password;
  if (RequireDialogs("dlgUserPass").UserPass(user, pass)) {
    username = std::move(user);
    password = std::move(pass);
  } else {
    username.clear();
    password.clear();
  }
}

std::string dlgOpen(const std::string& Title, const std::string& Filter) {
  return RequireDialogs("dlgOpen").OpenFile(Title, Filter).value_or("");
}

std::string dlgSave(const std::string& Title, const std::string& Filter, const std::string& DefaultEXT) {
  return RequireDialogs("dlgSave").SaveFile(Title, Filter, DefaultEXT).value_or("");
}

TColor dlgColor(const std::string& Title) { return RequireDialogs("dlgColor").Color(Title).value_or(toolkit::clWhite); }

std::string DateTimeToStr(double DateTime) { return DateTimeText(DateTime); }
std::string DateToStr(double Date) { return DateText(Date); }
std::string TimeToStr(double Time) { return TimeText(Time); }

std::int32_t Random(std::int32_t range) {
  // The 32-bit draw scaled by the range, truncated towards zero.
  const auto draw = static_cast<std::int64_t>(Generator()());
  return static_cast<std::int32_t>(draw * range / (std::int64_t{1} << 32));
}

void Sleep(std::int32_t Milliseconds) {
  if (Milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

}  // namespace velmora::library
