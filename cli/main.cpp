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
// --timeout and --max-memory stop a run that runs away between two instructions (status 2).
//
// Most scripts need no window, and loading the GUI toolkit costs more than compiling them:
// the tool first compiles on the console host. A script that names nothing only the GUI
// side declares goes on there; any other is handed, untouched, to the GUI part
// (cli/gui_part.h), which does everything again on the full host as velrun would.
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "cli/driver.h"
#include "cli/gui_part.h"
#include "host/gui_names.h"
#include "library/debug.h"
#include "library/host_services.h"
#include "library/shell.h"

namespace {

// Thrown from the console run to hand the script to the GUI part.
struct NeedsGui {};

}  // namespace

int main(int argc, char** argv) {
  velmora::cli::Options options;
  if (const std::optional<int> done = velmora::cli::ParseArguments(argc, argv, options)) return *done;
  std::string stdinText;
  if (options.file == "-") stdinText = velmora::cli::ReadStandardInput();
  try {
    velmora::library::Randomize();
    if (options.command == "run") {
      // What the GUI application sets up for a run and a console script can notice: the
      // user's locale, and debugLog lines of the library reaching the debug output.
      if (!velmora::cli::WantsPlainLocale([](const char* name) { return std::getenv(name); })) {
        std::setlocale(LC_ALL, "");
      }
      velmora::library::HostServices services;
      services.debugLog = [](const std::string& line) { velmora::library::debugLog(line); };
      velmora::library::SetHostServices(std::move(services));
    }
    velmora::host::TScriptHost host;
    host.DeclareOnlyNamedItems();
    return velmora::cli::Drive(host, options, stdinText, [&host] {
      if (velmora::host::NeedsGuiHost(host)) throw NeedsGui{};
    });
  } catch (const NeedsGui&) {
    velmora::library::SetHostServices({});
  }
  return velmora::cli::RunGuiPart(argc, argv, options, stdinText);
}
