// The script function library as the host registers it: one list of families, each
// registering its functions through one registrar. A family joins by adding its line.
#pragma once

#include "engine/component/host_registrar.h"

namespace velmora::host {

// Every family, the GUI ones (forms, pictures) among them (host/library_table.cpp).
void RegisterLibraryFunctions(engine::HostRegistrar& registrar);
// The families that need no GUI (host/console_table.cpp); guiFamilies, when given, adds
// its own in their place in the order, before the debug family.
void RegisterConsoleLibraryFunctions(engine::HostRegistrar& registrar,
                                     void (*guiFamilies)(engine::HostRegistrar&) = nullptr);

}  // namespace velmora::host
