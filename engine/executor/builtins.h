// The built-in routines every executor registers (string handling, conversions, math,
// array and set helpers, exception routines, notification variants).
#pragma once

namespace velmora::engine {

class TPSExec;

void RegisterBuiltins(TPSExec& exec);

}  // namespace velmora::engine
