/*
 * Every run or check fails with kNoEngineText, and no container ever yields a listing.
 */
#include "ide/script_runner.h"

#include "toolkit/core/exceptions.h"

namespace velmora::ide {

std::unique_ptr<TScriptSession> TNoEngineRunner::NewSession() { throw toolkit::Exception(kNoEngineText); }

bool TNoEngineRunner::MakeListing(const std::string&, std::string&) { return false; }

}  // namespace velmora::ide
