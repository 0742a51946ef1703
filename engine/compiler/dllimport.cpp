/*
 * Turns an external string into a registered import procedure. ParseExternalString splits the
 * string at its last '@' into function and library names, then reads an optional
 * calling-convention word and option words. DllImportText packs the result, followed by the
 * declaration's parameter modes, into a NUL-separated text. ReadDllExternal chains the two steps
 * and returns either a TPSRegProc of text-import kind or the error text.
 */
#include "engine/compiler/dllimport.h"

#include "engine/common/namehash.h"

namespace velmora::engine::compiler {

namespace {

constexpr std::string_view kInvalidExternal = "Invalid External";
constexpr std::string_view kInvalidConvention = "Invalid Calling Convention";

// Splits off the next blank-separated word.
std::string_view NextWord(std::string_view& rest) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  // Leading blanks are skipped first. For example, "  cdecl delayload" gives "cdecl" and leaves "
  // delayload", and a rest of only blanks gives an empty word.
  const std::size_t end = rest.find(' ');
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  return word;
}

}  // namespace

std::string ParseExternalString(std::string_view text, ExternalDeclaration& out) {
  out = ExternalDeclaration{};
  // Splits at the last '@', so a function name may contain '@': "f@x@lib" gives function "f@x" and
  // library "lib".
  const std::size_t separator = text.rfind('@');
  if (separator == std::string_view::npos) return std::string(kInvalidExternal);
  out.function_name = std::string(text.substr(0, separator));
  std::string_view rest = text.substr(separator + 1);
  if (!rest.empty() && rest.front() == '"') {
    const std::size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return std::string(kInvalidExternal);
    // A quoted library name may hold blanks. An empty pair of quotes gives an empty library name,
    // which the next check rejects.
    out.library_name = std::string(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
  } else {
    const std::size_t blank = rest.find(' ');
    out.library_name = std::string(rest.substr(0, blank));
    rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank);
  }
  if (out.function_name.empty() || out.library_name.empty()) return std::string(kInvalidExternal);
  // After the library name only a blank may follow, so `"a.so"cdecl` is rejected.
  if (!rest.empty() && rest.front() != ' ') return std::string(kInvalidExternal);

  const std::string word = UpperName(NextWord(rest));
  // With no convention word the register convention is used; a negative lookup result means the
  // word is unknown.
  const int convention = word.empty() ? ConvRegister : CallingConventionFromName(word);
  if (convention < 0) return std::string(kInvalidConvention);
  out.convention = static_cast<CallingConvention>(convention);
  // Option words are upper-cased, so they match in any case. Repeating an option is harmless, but
  // any unknown word fails the whole string.
  for (std::string option = UpperName(NextWord(rest)); !option.empty(); option = UpperName(NextWord(rest))) {
    if (option == "DELAYLOAD") {
      out.delay_load = true;
    } else if (option == "LOADWITHALTEREDSEARCHPATH") {
      out.altered_search_path = true;
    } else {
      return std::string(kInvalidExternal);
    }
  }
  return {};
}

std::string DllImportText(const ExternalDeclaration& external, const TPSParametersDecl& decl) {
  std::string text = "dll:" + external.library_name;
  // NUL bytes end the two names. The convention and the two flag bytes follow as raw single bytes,
  // so a reader finds them by position after the second NUL.
  text.push_back('\0');
  text += external.function_name;
  text.push_back('\0');
  text.push_back(static_cast<char>(external.convention));
  text.push_back(external.delay_load ? '\1' : '\0');
  text.push_back(external.altered_search_path ? '\1' : '\0');
  text += decl.ParameterModes();
  return text;
}

ExternalProcResult ReadDllExternal(std::string_view name, const TPSParametersDecl& decl, std::string_view text) {
  ExternalProcResult result;
  ExternalDeclaration external;
  result.error = ParseExternalString(text, external);
  // On error proc stays null. The caller's external-procedure path turns this into an ErrCustom
  // error carrying this text.
  if (!result.error.empty()) return result;
  result.proc = std::make_unique<TPSRegProc>();
  result.proc->SetName(name);
  result.proc->Decl = decl;
  result.proc->Kind = TPSRegProcKind::kTextImport;
  result.proc->ImportText = DllImportText(external, decl);
  return result;
}

}  // namespace velmora::engine::compiler
