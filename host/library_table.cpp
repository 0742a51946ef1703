/*
 * Registers every library family: the console ones, with the form and image families added in the
 * GUI slot.
 */
#include "host/library_table.h"

#include "library/gui/script_forms.h"
#include "library/images.h"

namespace velmora::host {

void RegisterLibraryFunctions(engine::HostRegistrar& registrar) {
  // The lambda captures nothing, so it converts to the plain function pointer that guiFamilies
  // takes.
  RegisterConsoleLibraryFunctions(registrar, [](engine::HostRegistrar& r) {
    library::RegisterFormFunctions(r);
    library::RegisterImageFunctions(r);
  });
}

}  // namespace velmora::host
