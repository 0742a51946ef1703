// What the velmora tool does once it has a host: its arguments, and the run, check or list
// of a script with the messages, output and exit status people and scripts see. Shared by
// the tool itself (console host) and its GUI part (TfrmRuntime, cli/gui_main.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/script_host.h"

namespace velmora::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitCompileError = 1;
inline constexpr int kExitRuntimeError = 2;
inline constexpr int kExitUsage = 3;

struct Options {
  std::string command;
  std::string file;
  std::vector<std::string> defines;
  double timeoutSeconds = 0;
  std::uint64_t maxMemoryMb = 0;
};

// The arguments, or the exit status when there is nothing (more) to do.
std::optional<int> ParseArguments(int argc, char** argv, Options& options);

// Whether the locale the environment names (LC_ALL, else each LC_ category, else LANG) is,
// for every category, the C locale under one of its names ("C", "POSIX", "C.UTF-8", or
// none at all). Loading that from the system's files changes nothing the tool does, and
// costs a run a few hundred KB of mapped files. `variable` reads the environment.
bool WantsPlainLocale(const std::function<const char*(const char* name)>& variable);

// Standard output and error through C stdio: the tool keeps iostream out of its start-up
// (its static init builds the whole classic locale).
void WriteOut(std::string_view text);
void WriteErr(std::string_view text);
// All of standard input.
std::string ReadStandardInput();

// Runs the command on the host. stdinText is the script when FILE is "-" (read once by the
// caller). afterCompile, when given, hears that the script compiled (or failed to), before
// anything is reported or run; it may throw to abandon the command.
int Drive(host::TScriptHost& host, const Options& options, const std::string& stdinText,
          const std::function<void()>& afterCompile);

}  // namespace velmora::cli
