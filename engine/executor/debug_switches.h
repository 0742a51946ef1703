// Build switches of the executor for debugging it. Each is 0 or 1; CI builds both
// dispatch forms (the test suite passes with either).
#pragma once

// 1: the run loop jumps from handler to handler through a table of label addresses
// (a GNU extension). 0: a portable switch in a loop. Compilers without the extension
// always get the switch.
#ifndef VELMORA_THREADED_DISPATCH
#if defined(__GNUC__)
#define VELMORA_THREADED_DISPATCH 1
#else
#define VELMORA_THREADED_DISPATCH 0
#endif
#endif

// 1: print every executed instruction (procedure, position, opcode) to stderr.
#ifndef VELMORA_TRACE_INSTRUCTIONS
#define VELMORA_TRACE_INSTRUCTIONS 0
#endif

// 1: print every procedure's instructions with the fused forms chosen for them to stderr
// when a container loads.
#ifndef VELMORA_TRACE_FUSION
#define VELMORA_TRACE_FUSION 0
#endif
