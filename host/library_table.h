// The script function library as the host registers it: one list of families, each
// registering its functions through one registrar. A family joins by adding its line.
#pragma once

#include "engine/component/host_registrar.h"

namespace velmora::host {

// Every family, the GUI ones (forms, pictures) among them (host/library_table.cpp).
void RegisterLibraryFunctions(engine::HostRegistrar& registrar);
// The families that need no GUI, in the same order (host/console_table.cpp).
void RegisterConsoleLibraryFunctions(engine::HostRegistrar& registrar);

}  // namespace velmora::host
