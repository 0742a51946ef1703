#include "library/host_services.h"

#include <utility>

namespace velmora::library {
namespace {

// Scripts run on one thread (the GUI thread), so the hooks need no lock.
HostServices& Services() {
  static HostServices services;
  return services;
}

}  // namespace

void SetHostServices(HostServices services) { Services() = std::move(services); }

const HostServices& Host() { return Services(); }

void ProcessMessages() {
  if (Services().processMessages) Services().processMessages();
}

void DebugLog(const std::string& line) {
  if (Services().debugLog) Services().debugLog(line);
}

}  // namespace velmora::library
