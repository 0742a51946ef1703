/*
 * Registers the console families, then any GUI families passed in, then the debug family, which
 * always comes last.
 */
#include "host/console_families.h"
#include "host/library_table.h"

namespace velmora::host {

void RegisterConsoleLibraryFunctions(engine::HostRegistrar& registrar,
                                     void (*guiFamilies)(engine::HostRegistrar&)) {
  RegisterConsoleFamilies(registrar);
  if (guiFamilies != nullptr) guiFamilies(registrar);
  library::RegisterDebugFunctions(registrar);
}

}  // namespace velmora::host
