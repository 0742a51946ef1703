/*
 * Runs the velmora command line: ParseArguments turns argv into Options and exits early for help,
 * version or bad usage, and Drive then sends the command to Run or CheckOrList on the host. Drive
 * copies the defines and main file name onto the host before either path. It also turns
 * preprocessor, input/output and other exceptions into exit statuses 1, 3 and 2. Run compiles and
 * runs with a RunGuard attached, while CheckOrList only compiles and, for list, prints the code
 * listing. Script output goes to stdout and messages go to stderr, with stdout flushed first so
 * the two keep the order they were produced in.
 */
#include "cli/driver.h"

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/run_guard.h"
#include "engine/compiler/preprocessor.h"
#include "engine/executor/listing.h"
#include "library/debug.h"
#include "toolkit/core/exceptions.h"
#include "toolkit/core/fileio.h"

namespace velmora::cli {

void WriteOut(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void WriteErr(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

// Reads 64 KB chunks until fread returns 0, which happens at end of input or on a read error;
// either way the text read so far is returned.
std::string ReadStandardInput() {
  std::string text;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) text.append(buffer, n);
  return text;
}

namespace {

using host::TScriptHost;

constexpr const char* kVersion = VELMORA_VERSION;
constexpr const char* kStdinName = "<stdin>";
constexpr const char* kUsage =
    "usage: velmora run FILE       compile and run a script\n"
    "       velmora check FILE     compile only, report the messages\n"
    "       velmora list FILE      print the compiled code listing\n"
    "       velmora --help | --version\n"
    "\n"
    "options:\n"
    "  -D NAME     define NAME for the preprocessor ({$IFDEF NAME}); may be repeated\n"
    "  --timeout SECONDS   stop a run that takes longer (exit status 2)\n"
    "  --max-memory MB     stop a run once the process uses more memory (exit status 2)\n"
    "  --          end of options\n"
    "FILE may be - to read the script from standard input.\n"
    "\n"
    "Debug output (WriteLn, debugWrite, debugLog) goes to stdout as the script writes it;\n"
    "messages go to stderr as FILE:ROW:COL: KIND: TEXT.\n"
    "Exit status: 0 success, 1 compile error, 2 run-time error, 3 missing file or bad usage.\n";

// Writes the problem and then the whole usage text to stderr, and returns kExitUsage (3) so a
// caller can return it directly.
int UsageError(const std::string& problem) {
  WriteErr(std::string("velmora: ") + problem + "\n" + kUsage);
  return kExitUsage;
}

// A positive number, or nullopt.
std::optional<double> PositiveNumber(const std::string& text) {
  // strtod must consume the entire text: "2.5" gives 2.5, while "2.5s", "0", "-1" and "nan" give
  // nullopt. `!(value > 0)` also rejects NaN, and values above 1e9 are refused.
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !(value > 0) || value > 1e9) return std::nullopt;
  return value;
}

// The arguments, or the exit status when there is nothing (more) to do.
}  // namespace

// When LC_ALL is non-empty, it alone decides. Otherwise each category uses its own variable, or
// LANG when that is empty. For example, with LANG=de_DE.UTF-8 and only LC_CTYPE=C, LC_NUMERIC
// falls back to LANG, so the result is false.
bool WantsPlainLocale(const std::function<const char*(const char* name)>& variable) {
  const auto plain = [](std::string_view name) {
    return name.empty() || name == "C" || name == "POSIX" || name == "C.UTF-8" || name == "C.utf8";
  };
  const auto value = [&variable](const char* name) {
    // An unset variable reads as "", which counts as plain.
    const char* text = variable(name);
    return std::string_view(text == nullptr ? "" : text);
  };
  if (const std::string_view all = value("LC_ALL"); !all.empty()) return plain(all);
  const std::string_view lang = value("LANG");
  for (const char* category : {"LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES",
                               "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT",
                               "LC_IDENTIFICATION"}) {
    const std::string_view own = value(category);
    if (!plain(own.empty() ? lang : own)) return false;
  }
  return true;
}

// Arguments are handled left to right, so an unknown option placed before --help is reported
// instead of printing help. Operands are anything that does not start with '-', plus "-", the
// empty string, and everything after "--".
std::optional<int> ParseArguments(int argc, char** argv, Options& options) {
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      operands.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      WriteOut(kUsage);
      return kExitOk;
    } else if (arg == "--version") {
      WriteOut(std::string("velmora ") + kVersion + "\n");
      return kExitOk;
    } else if (arg == "-D") {
      // "-D NAME" takes the next argument as the name whatever it looks like; "-DNAME" is handled
      // by the prefix branch further down.
      if (i + 1 >= argc) return UsageError("-D needs a name");
      options.defines.push_back(argv[++i]);
    } else if (arg == "--timeout" || arg == "--max-memory" || arg.starts_with("--timeout=") ||
               arg.starts_with("--max-memory=")) {
      // Both "--timeout=5" and "--timeout 5" are accepted. In the second form the next argument is
      // consumed even if it is another option, and a missing value stays empty, which
      // PositiveNumber rejects.
      const std::size_t equals = arg.find('=');
      const std::string name = arg.substr(0, equals);
      std::string value;
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < argc) {
        value = argv[++i];
      }
      const std::optional<double> number = PositiveNumber(value);
      if (!number) return UsageError(name + " needs a positive number");
      if (name == "--timeout") {
        options.timeoutSeconds = *number;
      } else {
        // The number of megabytes is truncated toward zero, so 1.9 becomes 1 and 0.5 becomes 0,
        // which is refused.
        options.maxMemoryMb = static_cast<std::uint64_t>(*number);
        if (options.maxMemoryMb == 0) return UsageError(name + " needs at least 1 MB");
      }
    } else if (arg.rfind("-D", 0) == 0) {
      options.defines.push_back(arg.substr(2));
    } else {
      return UsageError("unknown option " + arg);
    }
  }
  // Exactly two operands are needed: the command and then the script file.
  if (operands.empty()) return UsageError("no command given");
  options.command = operands[0];
  if (options.command != "run" && options.command != "check" && options.command != "list") {
    return UsageError("unknown command " + options.command);
  }
  if (operands.size() < 2) return UsageError(options.command + " needs a script file");
  if (operands.size() > 2) return UsageError("too many arguments after " + operands[1]);
  options.file = operands[1];
  return std::nullopt;
}

namespace {

// FILE:ROW:COL of a place in the script; standard input has no file name.
std::string Place(const TScriptHost& host, const std::string& moduleName, std::uint32_t row, std::uint32_t col) {
  // Drive sets an empty main file name for standard input, so kStdinName is passed along for that
  // case.
  return host::PlaceText(host.sysScript.MainFileName(), moduleName, row, col, kStdinName);
}

const char* KindWord(const engine::TPSPascalCompilerMessage& message) {
  const std::string kind = message.KindText();
  // Every kind other than "Error" and "Warning" is printed as "hint".
  if (kind == "Error") return "error";
  if (kind == "Warning") return "warning";
  return "hint";
}

void PrintMessages(TScriptHost& host) {
  // Flushing first keeps script output that was written before the messages ahead of them when
  // stdout and stderr share a terminal.
  std::fflush(stdout);
  for (std::size_t i = 0; i < host.sysScript.MessageCount(); ++i) {
    const auto& message = host.sysScript.MessageAt(i);
    WriteErr(Place(host, message.ModuleName, message.Row, message.Col) + ": " + KindWord(message) + ": " + message.ShortText() + "\n");
  }
}

// The script's text from its file (or standard input); nullopt after reporting why not.
std::optional<std::string> ReadScript(const std::string& file, const std::string& stdinText) {
  // Standard input was already read by the caller, so "-" simply returns that text, even when it
  // is empty.
  if (file == "-") return stdinText;
  if (!toolkit::FileExists(file)) {
    WriteErr(std::string("velmora: ") + file + ": no such script file\n");
    return std::nullopt;
  }
  std::string text;
  const toolkit::FileResult read = toolkit::ReadWholeFile(file, text);
  if (!read.Ok()) {
    WriteErr(std::string("velmora: cannot read ") + file + ": " + read.reason + "\n");
    return std::nullopt;
  }
  return text;
}

int Run(TScriptHost& host, const Options& options, const std::string& stdinText, const std::function<void()>& afterCompile) {
  // Each debug line gets a newline and a flush, so output shows up while the script is still
  // running rather than at exit.
  library::SetDebugListener([](const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  });
  // afterCompile runs before the messages are printed, so anything it reports comes first.
  host.OnCompiled = [&host, &afterCompile] {
    if (afterCompile) afterCompile();
    PrintMessages(host);
  };
  // The guard is attached before the script starts, so the time and memory limits cover the whole
  // run.
  cli::RunGuard guard(options.timeoutSeconds, options.maxMemoryMb);
  guard.Attach(host.sysScript);
  if (options.file == "-") {
    std::optional<std::string> text = ReadScript(options.file, stdinText);
    if (!text) return kExitUsage;
    host.RunScriptSource(std::move(*text));
  } else {
    // For a file, the host reads the file itself; a missing file is detected afterwards through
    // LastFileMissing and ends with exit status 3.
    host.RunScriptFile(options.file);
    if (host.LastFileMissing()) {
      WriteErr(std::string("velmora: ") + options.file + ": no such script file\n");
      return kExitUsage;
    }
  }
  library::SetDebugListener(nullptr);
  std::fflush(stdout);
  // The checks run in this order: a compile failure (1) outranks a guard stop (2), and a guard
  // stop is reported instead of whatever run error it caused.
  if (!host.LastCompiled()) return kExitCompileError;
  if (!guard.StopReason().empty()) {
    WriteErr(std::string("velmora: ") + (options.file == "-" ? std::string(kStdinName) : options.file) + ": run stopped: " + guard.StopReason() + "\n");
    return kExitRuntimeError;
  }
  const host::RunError& error = host.LastRunError();
  if (error.code != 0) {
    WriteErr(Place(host, error.place.fileName, error.place.row, error.place.col) + ": runtime error: " + error.text + "\n");
    return kExitRuntimeError;
  }
  return kExitOk;
}

int CheckOrList(TScriptHost& host, const Options& options, const std::string& stdinText,
                const std::function<void()>& afterCompile) {
  std::optional<std::string> text = ReadScript(options.file, stdinText);
  if (!text) return kExitUsage;
  host.OnSyntaxOk = nullptr;
  if (options.command == "check") host.CheckWithoutCode();  // only a listing reads the code
  host.CheckScriptSource(std::move(*text));
  // On this path afterCompile and the messages follow the compile directly, in the same order
  // Run's OnCompiled hook uses.
  if (afterCompile) afterCompile();
  PrintMessages(host);
  if (!host.LastCompiled()) return kExitCompileError;
  if (options.command == "list") {
    std::string container;
    std::string listing;
    host.sysScript.CompiledCode(container);
    // Compiled code that MakeListing cannot load counts as a compile error, with exit status 1.
    if (!engine::MakeListing(container, listing)) {
      WriteErr("velmora: the compiled code does not load\n");
      return kExitCompileError;
    }
    // The listing's lines end with CR LF; a terminal tool writes LF.
    std::string out;
    out.reserve(listing.size());
    for (char c : listing) {
      if (c != '\r') out.push_back(c);
    }
    WriteOut(out);
  }
  return kExitOk;
}

}  // namespace

int Drive(TScriptHost& host, const Options& options, const std::string& stdinText,
          const std::function<void()>& afterCompile) {
  // These settings are made before both commands, so preprocessor defines and message places are
  // the same for run, check and list.
  host.sysScript.Defines = options.defines;
  host.sysScript.SetMainFileName(options.file == "-" ? std::string() : options.file);
  try {
    return options.command == "run" ? Run(host, options, stdinText, afterCompile)
                                    : CheckOrList(host, options, stdinText, afterCompile);
  } catch (const engine::compiler::EPSPreProcessor& error) {
    std::fflush(stdout);
    WriteErr(Place(host, error.FileName, error.Row, error.Col) + ": error: " + error.what() + "\n");
    return kExitCompileError;
  } catch (const toolkit::EInOutError& error) {
    std::fflush(stdout);
    WriteErr(std::string("velmora: ") + error.what() + "\n");
    return kExitUsage;
  } catch (const std::exception& error) {
    std::fflush(stdout);
    WriteErr(std::string("velmora: ") + error.what() + "\n");
    return kExitRuntimeError;
  }
}

}  // namespace velmora::cli
