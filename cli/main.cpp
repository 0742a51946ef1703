// velmora: the command-line tool for people, scripts and CI, on the same host as velrun.
//
//   velmora run FILE      compile and run; debug output (WriteLn ...) on stdout as it comes
//   velmora check FILE    compile only
//   velmora list FILE     print the compiled code listing
//
// Messages go to stderr as FILE:ROW:COL: error|warning|hint: TEXT, a run-time error as
// FILE:ROW:COL: runtime error: TEXT. Exit status: 0 success, 1 compile errors (a
// preprocessor error such as a missing include counts as one), 2 a run-time error, 3 a
// missing or unreadable file or bad usage. FILE "-" reads the script from standard input.
// --timeout and --max-memory stop a runaway run between two instructions (status 2).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/run_guard.h"
#include "engine/compiler/preprocessor.h"
#include "engine/executor/listing.h"
#include "host/gui_session.h"
#include "host/runtime.h"
#include "library/debug.h"
#include "library/shell.h"
#include "toolkit/core/exceptions.h"
#include "toolkit/core/fileio.h"

namespace {

using velmora::host::TfrmRuntime;

constexpr int kExitOk = 0;
constexpr int kExitCompileError = 1;
constexpr int kExitRuntimeError = 2;
constexpr int kExitUsage = 3;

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

struct Options {
  std::string command;
  std::string file;
  std::vector<std::string> defines;
  double timeoutSeconds = 0;
  std::uint64_t maxMemoryMb = 0;
};

int UsageError(const std::string& problem) {
  std::cerr << "velmora: " << problem << "\n" << kUsage;
  return kExitUsage;
}

// A positive number, or nullopt.
std::optional<double> PositiveNumber(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !(value > 0) || value > 1e9) return std::nullopt;
  return value;
}

// The arguments, or the exit status when there is nothing (more) to do.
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
      std::cout << kUsage;
      return kExitOk;
    } else if (arg == "--version") {
      std::cout << "velmora " << kVersion << "\n";
      return kExitOk;
    } else if (arg == "-D") {
      if (i + 1 >= argc) return UsageError("-D needs a name");
      options.defines.push_back(argv[++i]);
    } else if (arg == "--timeout" || arg == "--max-memory" || arg.starts_with("--timeout=") ||
               arg.starts_with("--max-memory=")) {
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
        options.maxMemoryMb = static_cast<std::uint64_t>(*number);
        if (options.maxMemoryMb == 0) return UsageError(name + " needs at least 1 MB");
      }
    } else if (arg.rfind("-D", 0) == 0) {
      options.defines.push_back(arg.substr(2));
    } else {
      return UsageError("unknown option " + arg);
    }
  }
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

// FILE:ROW:COL of a place in the script; standard input has no file name.
std::string Place(const TfrmRuntime& host, const std::string& moduleName, std::uint32_t row, std::uint32_t col) {
  return velmora::host::PlaceText(host.sysScript.MainFileName(), moduleName, row, col, kStdinName);
}

const char* KindWord(const velmora::engine::TPSPascalCompilerMessage& message) {
  const std::string kind = message.KindText();
  if (kind == "Error") return "error";
  if (kind == "Warning") return "warning";
  return "hint";
}

void PrintMessages(TfrmRuntime& host) {
  std::fflush(stdout);
  for (std::size_t i = 0; i < host.sysScript.MessageCount(); ++i) {
    const auto& message = host.sysScript.MessageAt(i);
    std::cerr << Place(host, message.ModuleName, message.Row, message.Col) << ": " << KindWord(message) << ": " << message.ShortText() << "\n";
  }
}

// The script's lines from its file (or standard input); nullopt after reporting why not.
std::optional<std::vector<std::string>> ReadScript(const std::string& file) {
  std::string text;
  if (file == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    if (!velmora::toolkit::FileExists(file)) {
      std::cerr << "velmora: " << file << ": no such script file\n";
      return std::nullopt;
    }
    const velmora::toolkit::FileResult read = velmora::toolkit::ReadWholeFile(file, text);
    if (!read.Ok()) {
      std::cerr << "velmora: cannot read " << file << ": " << read.reason << "\n";
      return std::nullopt;
    }
  }
  velmora::toolkit::TStringList lines;
  lines.SetText(text);
  std::vector<std::string> out;
  for (int i = 0; i < lines.Count(); ++i) out.push_back(lines.Strings(i));
  return out;
}

int Run(TfrmRuntime& host, const Options& options) {
  velmora::host::TScriptApplication application("velmora");
  velmora::library::SetDebugListener([](const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  });
  host.OnCompiled = [&host] { PrintMessages(host); };
  velmora::cli::RunGuard guard(options.timeoutSeconds, options.maxMemoryMb);
  guard.Attach(host.sysScript);
  if (options.file == "-") {
    const auto lines = ReadScript(options.file);
    if (!lines) return kExitUsage;
    velmora::toolkit::TStringList list;
    for (const std::string& line : *lines) list.Add(line);
    host.RunScriptText(list);
  } else {
    host.RunScriptFile(options.file);
    if (host.LastFileMissing()) {
      std::cerr << "velmora: " << options.file << ": no such script file\n";
      return kExitUsage;
    }
  }
  velmora::library::SetDebugListener(nullptr);
  std::fflush(stdout);
  if (!host.LastCompiled()) return kExitCompileError;
  if (!guard.StopReason().empty()) {
    std::cerr << "velmora: " << (options.file == "-" ? std::string(kStdinName) : options.file)
              << ": run stopped: " << guard.StopReason() << "\n";
    return kExitRuntimeError;
  }
  const velmora::host::RunError& error = host.LastRunError();
  if (error.code != 0) {
    std::cerr << Place(host, error.place.fileName, error.place.row, error.place.col) << ": runtime error: " << error.text << "\n";
    return kExitRuntimeError;
  }
  return kExitOk;
}

int CheckOrList(TfrmRuntime& host, const Options& options) {
  const auto lines = ReadScript(options.file);
  if (!lines) return kExitUsage;
  velmora::toolkit::TStringList list;
  for (const std::string& line : *lines) list.Add(line);
  host.OnSyntaxOk = nullptr;
  host.CheckScriptText(list);
  PrintMessages(host);
  if (!host.LastCompiled()) return kExitCompileError;
  if (options.command == "list") {
    std::string container;
    std::string listing;
    host.sysScript.CompiledCode(container);
    if (!velmora::engine::MakeListing(container, listing)) {
      std::cerr << "velmora: the compiled code does not load\n";
      return kExitCompileError;
    }
    // The listing's lines end with CR LF; a terminal tool writes LF.
    std::string out;
    out.reserve(listing.size());
    for (char c : listing) {
      if (c != '\r') out.push_back(c);
    }
    std::cout << out;
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const std::optional<int> done = ParseArguments(argc, argv, options)) return *done;
  velmora::library::Randomize();
  auto host = std::make_unique<TfrmRuntime>();
  host->sysScript.Defines = options.defines;
  host->sysScript.SetMainFileName(options.file == "-" ? std::string() : options.file);
  try {
    return options.command == "run" ? Run(*host, options) : CheckOrList(*host, options);
  } catch (const velmora::engine::compiler::EPSPreProcessor& error) {
    std::fflush(stdout);
    std::cerr << Place(*host, error.FileName, error.Row, error.Col) << ": error: " << error.what() << "\n";
    return kExitCompileError;
  } catch (const velmora::toolkit::EInOutError& error) {
    std::fflush(stdout);
    std::cerr << "velmora: " << error.what() << "\n";
    return kExitUsage;
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::cerr << "velmora: " << error.what() << "\n";
    return kExitRuntimeError;
  }
}
