// velrun: runs the script file named by its first argument, then ends. It shows nothing
// of its own: a script that does not compile or fails at run time ends it silently with
// status 0, as a successful one does. Only an exception that escapes the run (a file that
// exists but cannot be read, an include that cannot be found) gives status 1. Without an
// argument it ends at once. Arguments after the first are ignored.
#include <exception>
#include <memory>

#include "host/gui_session.h"
#include "host/runtime.h"
#include "library/shell.h"

int main(int argc, char** argv) {
  velmora::library::Randomize();
  if (argc < 2) return 0;
  velmora::host::TScriptApplication application(argv[0]);
  try {
    auto host = std::make_unique<velmora::host::TfrmRuntime>();
    host->sysScript.SetMainFileName(argv[1]);
    host->RunScriptFile(argv[1]);
  } catch (...) {
    return 1;
  }
  return 0;
}
