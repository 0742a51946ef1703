// The velmora tool's GUI part (velmora-gui.so): the command on TfrmRuntime under a Qt
// application, as velrun runs scripts. It has its own copy of the library's state, so it
// starts over from the arguments.
#include <memory>
#include <optional>
#include <string>

#include "cli/driver.h"
#include "cli/gui_part.h"
#include "host/gui_session.h"
#include "host/runtime.h"
#include "library/shell.h"

extern "C" __attribute__((visibility("default"))) int velmora_gui_main(int argc, char** argv, const char* stdinText,
                                                                     std::size_t stdinSize) {
  velmora::cli::Options options;
  if (const std::optional<int> done = velmora::cli::ParseArguments(argc, argv, options)) return *done;
  velmora::library::Randomize();
  // The application outlives the host: what a script leaves open is freed with the host,
  // and widgets must go before the application does.
  std::optional<velmora::host::TScriptApplication> application;
  if (options.command == "run") application.emplace("velmora");
  auto host = std::make_unique<velmora::host::TfrmRuntime>();
  return velmora::cli::Drive(*host, options, std::string(stdinText, stdinSize), nullptr);
}
