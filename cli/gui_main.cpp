// velmora-gui, the velmora tool's GUI part: the command on TfrmRuntime under a Qt
// application, as velrun runs scripts. The tool starts it in its own place with the same
// arguments when a script needs a window (cli/gui_part.h).
#include <memory>
#include <optional>
#include <string>

#include "cli/driver.h"
#include "host/gui_session.h"
#include "host/runtime.h"
#include "library/shell.h"

int main(int argc, char** argv) {
  velmora::cli::Options options;
  if (const std::optional<int> done = velmora::cli::ParseArguments(argc, argv, options)) return *done;
  std::string stdinText;
  if (options.file == "-") stdinText = velmora::cli::ReadStandardInput();
  velmora::library::Randomize();
  // The application outlives the host: what a script leaves open is freed with the host,
  // and widgets must go before the application does.
  std::optional<velmora::host::TScriptApplication> application;
  if (options.command == "run") application.emplace("velmora");
  auto host = std::make_unique<velmora::host::TfrmRuntime>();
  return velmora::cli::Drive(*host, options, stdinText, nullptr);
}
