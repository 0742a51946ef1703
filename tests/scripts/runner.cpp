// Runs .Velmora scripts through the script host, with the whole function library
// registered as velrun has it, and checks them against the expectations in their comments:
//
//   // expect: TEXT                       the next line the script prints (WriteLn, debugWrite)
//   // expect compile error: ROW:COL: TEXT
//   // expect hint: ROW:COL: TEXT         (and "expect warning:") every other message
//   // expect runtime error: TEXT         the executor's message for the error that ended the run
//   // option: BooleanShortCircuit        a compile option for this script
//
// Messages from an include file are written FILE:ROW:COL: TEXT with the file's base name.
// Any message, output line or error the script does not expect fails it.
//
//   velmora_script_runner SCRIPT...                    each script by its comments
//   velmora_script_runner --compile-only SCRIPT...     compiles without any message

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/runtime.h"
#include "library/debug.h"
#include "toolkit/core/stringlist.h"

namespace {

using velmora::engine::CompilerOption;
using velmora::engine::ScriptComponent;
using velmora::host::TfrmRuntime;

// Collects what one script expects. The expected output and messages are kept in the order their
// comments appear, since they are compared line by line with what the run produced.
struct Expectations {
  std::vector<std::string> output;
  std::vector<std::string> messages;  // "Kind ROW:COL: TEXT" in order
  std::string runtime_error;
  bool expects_runtime_error = false;
  bool short_circuit = false;
};

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  out = text.str();
  return true;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream stream(text);
  while (std::getline(stream, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

Expectations ReadExpectations(const std::vector<std::string>& lines) {
  Expectations expect;
  // Finds the marker anywhere in the line, not only at its start, and returns the text after it. A
  // marker that sits after script code on the same line still counts.
  const auto after = [](const std::string& line, const std::string& marker, std::string& rest) {
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) return false;
    rest = line.substr(at + marker.size());
    return true;
  };
  for (const std::string& line : lines) {
    std::string rest;
    if (after(line, "// expect: ", rest)) {
      expect.output.push_back(rest);
    } else if (line.size() >= 10 && line.compare(line.size() - 10, 10, "// expect:") == 0) {
      expect.output.emplace_back();
    } else if (after(line, "// expect compile error: ", rest)) {
      expect.messages.push_back("Error " + rest);
    } else if (after(line, "// expect hint: ", rest)) {
      expect.messages.push_back("Hint " + rest);
    } else if (after(line, "// expect warning: ", rest)) {
      expect.messages.push_back("Warning " + rest);
    } else if (after(line, "// expect runtime error: ", rest)) {
      // If a script has several runtime-error expectations, only the last one is kept.
      expect.runtime_error = rest;
      expect.expects_runtime_error = true;
    } else if (after(line, "// option: ", rest) && rest == "BooleanShortCircuit") {
      expect.short_circuit = true;
    }
  }
  return expect;
}

struct Outcome {
  bool compiled = false;
  bool ran = false;
  std::vector<std::string> output;
  std::vector<std::string> messages;
  std::string runtime_error;
};

Outcome Run(const std::string& path, bool compile_only, bool short_circuit) {
  Outcome outcome;
  TfrmRuntime host;
  // Options must be set before the script is compiled.
  if (short_circuit) host.sysScript.CompilerOptions.Include(CompilerOption::icBooleanShortCircuit);
  host.OnSyntaxOk = nullptr;
  // Everything the library's debug output writes while the script runs is appended to this
  // outcome.
  velmora::library::SetDebugListener([&outcome](const std::string& line) { outcome.output.push_back(line); });
  host.sysScript.SetMainFileName(path);
  if (compile_only) {
    std::string text;
    ReadFile(path, text);
    velmora::toolkit::TStringList lines;
    lines.SetText(text);
    host.CheckScriptText(lines);
  } else {
    host.RunScriptFile(path);
  }
  // The listener is global and captures this local outcome by reference. Clearing it stops later
  // output from reaching an outcome that no longer exists.
  velmora::library::SetDebugListener(nullptr);
  outcome.compiled = host.LastCompiled();
  for (std::size_t i = 0; i < host.sysScript.MessageCount(); ++i) {
    const auto& message = host.sysScript.MessageAt(i);
    std::string place;
    // Messages from the main script carry no file prefix. Messages from an include file are
    // prefixed with its base name, so "/x/lib.inc" at row 3, col 5 becomes "lib.inc:3:5: ".
    if (!message.ModuleName.empty() && message.ModuleName != path) {
      place = std::filesystem::path(message.ModuleName).filename().string() + ":";
    }
    place += std::to_string(message.Row) + ":" + std::to_string(message.Col) + ": ";
    outcome.messages.push_back(message.KindText() + " " + place + message.ShortText());
  }
  // A script counts as run only if it compiled and ended with error code 0. In every other case
  // the executor's error text is kept, including when the script never compiled.
  outcome.ran = outcome.compiled && host.LastRunError().code == 0;
  if (!outcome.ran) outcome.runtime_error = host.LastRunError().text;
  return outcome;
}

// Describes the first difference between two line lists, or returns "".
std::string Difference(const std::string& what, const std::vector<std::string>& expected,
                       const std::vector<std::string>& actual) {
  // Runs to the longer list's length, so a missing or extra line is also reported. For example,
  // expected [a] and got [a, b] gives "2: expected nothing, got [b]". The brackets keep an empty
  // line distinct from no line at all.
  for (std::size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    const std::string want = i < expected.size() ? "[" + expected[i] + "]" : "nothing";
    const std::string got = i < actual.size() ? "[" + actual[i] + "]" : "nothing";
    if (want != got) return what + " " + std::to_string(i + 1) + ": expected " + want + ", got " + got;
  }
  return {};
}

std::string Check(const std::string& path, bool compile_only) {
  std::string text;
  if (!ReadFile(path, text)) return "cannot read the script";
  const Expectations expect = ReadExpectations(SplitLines(text));
  const Outcome outcome = Run(path, compile_only, expect.short_circuit);
  if (compile_only) {
    if (!outcome.messages.empty()) return "message: " + outcome.messages.front();
    return outcome.compiled ? std::string() : "did not compile";
  }
  // Messages are compared first, so a message mismatch is reported before any compile, run or
  // output check.
  if (std::string diff = Difference("message", expect.messages, outcome.messages); !diff.empty()) return diff;
  // A failed compile is accepted only when the script expected at least one compile error. Such a
  // script then skips the runtime checks and goes straight to the output comparison.
  if (!outcome.compiled && std::none_of(expect.messages.begin(), expect.messages.end(), [](const std::string& m) {
        return m.rfind("Error ", 0) == 0;
      })) {
    return "did not compile";
  }
  if (outcome.compiled) {
    if (outcome.ran && expect.expects_runtime_error) return "expected the run-time error " + expect.runtime_error;
    if (!outcome.ran && !expect.expects_runtime_error) return "run-time error: " + outcome.runtime_error;
    if (!outcome.ran && outcome.runtime_error != expect.runtime_error) {
      return "expected the run-time error [" + expect.runtime_error + "], got [" + outcome.runtime_error + "]";
    }
  }
  return Difference("output line", expect.output, outcome.output);
}

}  // namespace

int main(int argc, char** argv) {
  bool compile_only = false;
  std::vector<std::string> scripts;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--compile-only") {
      compile_only = true;
    } else {
      scripts.push_back(arg);
    }
  }
  if (scripts.empty()) {
    std::cerr << "usage: velmora_script_runner [--compile-only] SCRIPT...\n";
    return 2;
  }
  int failed = 0;
  for (const std::string& script : scripts) {
    std::string problem;
    try {
      // The absolute path is what Run hands to the host as the main file name, and what it
      // compares each message's module name against. An exception only fails its own script; the
      // remaining scripts still run.
      problem = Check(std::filesystem::absolute(script).string(), compile_only);
    } catch (const std::exception& error) {
      problem = std::string("exception: ") + error.what();
    }
    if (problem.empty()) {
      std::cout << "PASS " << script << "\n";
    } else {
      std::cout << "FAIL " << script << ": " << problem << "\n";
      ++failed;
    }
  }
  // Exit code 0 means every script passed, 1 means at least one failed, and 2 (above) means no
  // script was given.
  return failed == 0 ? 0 : 1;
}
