// The built-in routines every executor registers (string handling, conversions, math,
// array and set helpers, exception routines, notification variants).
#pragma once

namespace velmora::engine {

class TPSExec;
struct TPSExternalProcRec;

void RegisterBuiltins(TPSExec& exec);

// Built-ins the run loop does in place when a call is bound to them.
enum class Builtin { kStrGet, kInc, kDec };
bool IsBuiltin(const TPSExternalProcRec& proc, Builtin which);

}  // namespace velmora::engine
