// The compiled code listing: a compiled container as text, for the script writer.
//
//   [TYPES]
//   Type [0]: S32
//   Type [1]: U8 Export: BOOLEAN
//   [VARS]
//   Var [0]: 0 S32 
//   [PROCS]
//   Proc [0] Export: !MAIN -1
//    [0] PUSHTYPE 0(S32) // 1
//    [5] ASSIGN Base[1], [42]
//    [16] RET
//   Proc [1]: External Decl: \01 WRITELN
//
// Every line ends with CR LF; numbers are decimal, unsigned 32-bit where a value can be
// negative (a backward jump of 20 shows as 4294967276). Mnemonics and operand layouts
// come from the instruction table (engine/common/opcodes.def).
#pragma once

#include <string>
#include <string_view>

namespace velmora::engine {

// The listing of the container into text. False when the container does not load; text
// is then left as it was.
bool MakeListing(std::string_view container, std::string& text);

}  // namespace velmora::engine
