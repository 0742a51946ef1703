// The reader of `external` strings for library imports:
//
//   FunctionName@LibraryName [convention] [option ...]
//   FunctionName@"Library Name With Blanks.so" cdecl delayload
//
// and the import text the executor's library loader reads:
//
//   "dll:" library 0x00 function 0x00 convention delay-load altered-search-path modes...
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/common/opcodes.h"
#include "engine/compiler/symbols.h"

namespace velmora::engine::compiler {

struct ExternalDeclaration {
  std::string function_name;
  std::string library_name;
  CallingConvention convention = ConvRegister;
  bool delay_load = false;
  bool altered_search_path = false;
};

// What an external-procedure hook answers: the registered procedure, or none and the
// error text the compiler reports (empty when the hook gives no reason).
struct ExternalProcResult {
  std::unique_ptr<TPSRegProc> proc;
  std::string error;
};

// Reads an external string. Fails with "Invalid External" (no separator, an empty
// function or library name, an unclosed quote, an unknown option) or "Invalid Calling
// Convention" (an unknown convention word).
ExternalProcResult ReadDllExternal(std::string_view name, const TPSParametersDecl& decl, std::string_view text);

// Only the parsing step; returns the error text, empty on success.
std::string ParseExternalString(std::string_view text, ExternalDeclaration& out);

std::string DllImportText(const ExternalDeclaration& external, const TPSParametersDecl& decl);

}  // namespace velmora::engine::compiler
