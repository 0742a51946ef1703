// The script function library as the host registers it: one list of families, each
// registering its functions through one registrar. A family joins by adding its line.
#pragma once

#include "engine/component/host_registrar.h"

namespace velmora::host {

void RegisterLibraryFunctions(engine::HostRegistrar& registrar);

}  // namespace velmora::host
