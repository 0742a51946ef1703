// Name resolution inside statements and expressions: what a name in a script refers to,
// first match wins, in this order: members of `with` targets (innermost first), Result
// and the parameters, local variables, global variables, types, procedures, constants
// (first declaration).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/compiler/symboltable.h"

namespace velmora::engine::compiler {

enum class NameKind {
  kUnknown,
  kWithField,      // a field of a record `with` target
  kWithMember,     // a method or property of a class `with` target
  kResult,         // index 0 among the parameters of a function
  kParameter,      // parameter index: Result is 0 in a function, then the parameters
  kLocalVariable,  // local index
  kGlobalVariable, // global index
  kType,
  kProcedure,      // procedure number
  kConstant,
};

struct WithTarget {
  TPSType* type = nullptr;  // a record or class type
  int cell = -1;            // the code generator's temporary that points at the target
};

struct ResolvedName {
  NameKind kind = NameKind::kUnknown;
  int index = -1;             // field, parameter, local, global or procedure number
  std::size_t with_level = 0;  // which with target (index into the context's list)
  TPSType* type = nullptr;     // the symbol's type, or the type itself for kType
  TPSConstant* constant = nullptr;
};

struct ResolveContext {
  std::vector<WithTarget> with_targets;         // outermost first
  TPSInternalProcedure* procedure = nullptr;    // null in the main block
};

// Resolves a name; kUnknown means "Unknown identifier '%s'". Using a variable marks it
// used, and naming Result marks the function's result used.
ResolvedName ResolveName(TPSSymbolTable& symbols, const ResolveContext& context, std::string_view name);
// The same for a name already in upper case (an identifier token's text), without a copy.
ResolvedName ResolveUpperName(TPSSymbolTable& symbols, const ResolveContext& context, std::string_view upper);
// The same with the name's NameHash already known (an identifier token's hash).
ResolvedName ResolveUpperName(TPSSymbolTable& symbols, const ResolveContext& context, std::string_view upper,
                              std::uint32_t hash);

// Inside constant expressions only constants count, the last declaration first.
TPSConstant* ResolveConstantName(const TPSSymbolTable& symbols, std::string_view name);

}  // namespace velmora::engine::compiler
