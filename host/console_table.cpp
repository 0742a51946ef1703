#include "host/library_table.h"

#include "library/debug.h"
#include "library/encoding.h"
#include "library/files.h"
#include "library/ini.h"
#include "library/network.h"
#include "library/shell.h"
#include "library/strings.h"

namespace velmora::host {
namespace {

using Registrar = engine::HostRegistrar;

constexpr void (*kFamilies[])(Registrar&) = {
    &library::RegisterStringFunctions<Registrar>, &library::RegisterFileFunctions<Registrar>,
    &library::RegisterShellFunctions<Registrar>,  &library::RegisterNetworkFunctions<Registrar>,
    &library::RegisterIniFunctions<Registrar>,    &library::RegisterEncodingFunctions<Registrar>,
};

}  // namespace

void RegisterConsoleLibraryFunctions(Registrar& registrar, void (*guiFamilies)(Registrar&)) {
  for (const auto add : kFamilies) add(registrar);
  if (guiFamilies != nullptr) guiFamilies(registrar);
  library::RegisterDebugFunctions(registrar);
}

}  // namespace velmora::host
