// The library's families that need no GUI, through any registrar with HostRegistrar's Add
// (the host's own, one that keeps to the names a script mentions, one that lists them).
#pragma once

#include "library/debug.h"
#include "library/encoding.h"
#include "library/files.h"
#include "library/ini.h"
#include "library/network.h"
#include "library/shell.h"
#include "library/strings.h"

namespace velmora::host {

// Every console family but the debug one, which goes last (after the GUI families when a
// host has them).
template <class Registrar>
void RegisterConsoleFamilies(Registrar& r) {
  library::RegisterStringFunctions(r);
  library::RegisterFileFunctions(r);
  library::RegisterShellFunctions(r);
  library::RegisterNetworkFunctions(r);
  library::RegisterIniFunctions(r);
  library::RegisterEncodingFunctions(r);
}

}  // namespace velmora::host
