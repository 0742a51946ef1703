// Run-time error codes of the executor (the script-visible enumeration TIFException) and
// the message text the executor reports for each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::engine {

// X(name, code, text): the text is the message; %s stands for the error parameter.
#define VELMORA_TIF_EXCEPTIONS(X)                                  \
  X(ErNoError, 0, "No Error")                                      \
  X(erCannotImport, 1, "Cannot Import %s")                         \
  X(erInvalidType, 2, "Invalid Type")                              \
  X(ErInternalError, 3, "Internal error")                          \
  X(erInvalidHeader, 4, "Invalid Header")                          \
  X(erInvalidOpcode, 5, "Invalid Opcode")                          \
  X(erInvalidOpcodeParameter, 6, "Invalid Opcode Parameter")       \
  X(erNoMainProc, 7, "no Main Proc")                               \
  X(erOutOfGlobalVarsRange, 8, "Out of Global Vars range")         \
  X(erOutOfProcRange, 9, "Out of Proc Range")                      \
  X(ErOutOfRange, 10, "Out Of Range")                              \
  X(erOutOfStackRange, 11, "Out Of Stack Range")                   \
  X(ErTypeMismatch, 12, "Type Mismatch")                           \
  X(erUnexpectedEof, 13, "Unexpected End Of File")                 \
  X(erVersionError, 14, "Version error")                           \
  X(ErDivideByZero, 15, "divide by Zero")                          \
  X(ErMathError, 16, "Math error")                                 \
  X(erCouldNotCallProc, 17, "Could not call proc")                 \
  X(erOutofRecordRange, 18, "Out of Record Fields Range")          \
  X(erOutOfMemory, 19, "Out Of Memory")                            \
  X(erException, 20, "Exception: %s")                             \
  X(erNullPointerException, 21, "Null Pointer Exception")          \
  X(erNullVariantError, 22, "Null variant error")                  \
  X(erInterfaceNotSupported, 23, "Interface not supported")        \
  X(erCustomError, 24, "%s")

enum TIFException : std::uint8_t {
#define VELMORA_TIF_ENUM(name, code, text) name = code,
  VELMORA_TIF_EXCEPTIONS(VELMORA_TIF_ENUM)
#undef VELMORA_TIF_ENUM
};
constexpr std::uint8_t kMaxTIFException = erCustomError;

constexpr std::string_view TIFExceptionName(std::uint8_t code) noexcept {
  switch (code) {
#define VELMORA_TIF_NAME(name, value, text) case value: return #name;
    VELMORA_TIF_EXCEPTIONS(VELMORA_TIF_NAME)
#undef VELMORA_TIF_NAME
  }
  return {};
}

// The message the executor reports for a code and its parameter. Codes outside the
// enumeration give "Unknown error".
inline std::string TIFExceptionToString(std::uint8_t code, std::string_view param) {
  if (code == erCannotImport) {
    // Import names may carry a declaration after a control byte; only the name shows.
    std::size_t end = 0;
    while (end < param.size() && static_cast<unsigned char>(param[end]) >= 32) ++end;
    return "Cannot Import " + std::string(param.substr(0, end));
  }
  if (code == erCouldNotCallProc) {
    if (param.empty()) return "Could not call proc";
    return "Could not call proc (" + std::string(param) + ")";
  }
  if (code == erException) return "Exception: " + std::string(param);
  if (code == erCustomError) return std::string(param);
  switch (code) {
#define VELMORA_TIF_TEXT(name, value, text) case value: return text;
    VELMORA_TIF_EXCEPTIONS(VELMORA_TIF_TEXT)
#undef VELMORA_TIF_TEXT
  }
  return "Unknown error";
}

}  // namespace velmora::engine
