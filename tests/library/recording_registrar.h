// A registrar for the library's registration tables that records every pair of declaration
// and function, checks that the C++ signature is the one the declaration describes (the
// way the host's typed adapters will read it), and hands the functions back by script name.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "toolkit/core/stringlist.h"
#include "toolkit/core/text.h"

namespace velmora::testing {

// One parameter or result as the script sees it: a type name in lower case, and whether the
// function may change the caller's variable.
struct ScriptType {
  std::string type;
  bool var = false;
  bool operator==(const ScriptType&) const = default;
};

inline void PrintTo(const ScriptType& t, std::ostream* os) { *os << (t.var ? "var " : "") << t.type; }

struct ScriptSignature {
  std::string name;
  std::vector<ScriptType> parameters;
  std::string result;  // empty for a procedure
};

// Reads "function Name(a, b: T; var c: U): R;" and "procedure Name(...)", with or without
// a parameter list (the final semicolon may be missing). Names and types keep their text;
// types are lower-cased.
inline ScriptSignature ParseDeclaration(std::string_view text) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == ';')) s.remove_suffix(1);
    return s;
  };
  auto lower = [](std::string_view s) { return toolkit::LowerCase(s); };
  ScriptSignature signature;
  std::size_t space = text.find(' ');
  std::string kind = lower(text.substr(0, space));
  if (kind != "function" && kind != "procedure") throw std::invalid_argument("not a declaration");
  std::size_t open = text.find('(');
  std::size_t close = text.rfind(')');
  if ((open == std::string_view::npos) != (close == std::string_view::npos)) {
    throw std::invalid_argument("unbalanced parentheses");
  }
  if (open == std::string_view::npos) {
    // No parameter list: "procedure Name;" or "function Name : Type;".
    open = std::min(text.find(':'), text.size());
    close = open - 1;
  }
  signature.name = std::string(trim(text.substr(space, open - space)));
  std::string_view parameters = close > open ? text.substr(open + 1, close - open - 1) : std::string_view();
  while (!parameters.empty()) {
    std::size_t end = parameters.find(';');
    std::string_view group = trim(parameters.substr(0, end));
    parameters = end == std::string_view::npos ? std::string_view() : parameters.substr(end + 1);
    bool var = false;
    for (std::string_view mode : {"const ", "var "}) {
      if (lower(group.substr(0, mode.size())) == mode) {
        var = mode == "var ";
        group = trim(group.substr(mode.size()));
      }
    }
    std::size_t colon = group.find(':');
    std::string type = lower(trim(group.substr(colon + 1)));
    std::string_view names = group.substr(0, colon);
    for (std::size_t comma = 0; comma != std::string_view::npos; names.remove_prefix(comma + 1)) {
      comma = names.find(',');
      signature.parameters.push_back({type, var});
    }
  }
  std::string_view tail = trim(text.substr(close + 1));
  if (kind == "function") {
    if (tail.empty() || tail.front() != ':') throw std::invalid_argument("function without a result");
    signature.result = lower(trim(tail.substr(1)));
  } else if (!tail.empty()) {
    throw std::invalid_argument("procedure with a result");
  }
  return signature;
}

// The script type of a C++ parameter or result type, as the bridge will map it.
template <class T>
struct ScriptTypeOf;
template <>
struct ScriptTypeOf<const std::string&> {
  static ScriptType Get() { return {"string", false}; }
};
template <>
struct ScriptTypeOf<std::string&> {
  static ScriptType Get() { return {"string", true}; }
};
template <>
struct ScriptTypeOf<std::string> {
  static ScriptType Get() { return {"string", false}; }
};
template <>
struct ScriptTypeOf<std::int32_t> {
  static ScriptType Get() { return {"integer", false}; }
};
template <>
struct ScriptTypeOf<std::int32_t&> {
  static ScriptType Get() { return {"integer", true}; }
};
template <>
struct ScriptTypeOf<double> {
  static ScriptType Get() { return {"double", false}; }
};
template <>
struct ScriptTypeOf<bool> {
  static ScriptType Get() { return {"boolean", false}; }
};
template <>
struct ScriptTypeOf<char> {
  static ScriptType Get() { return {"char", false}; }
};
template <>
struct ScriptTypeOf<toolkit::TStringList*> {
  static ScriptType Get() { return {"tstringlist", false}; }
};
template <>
struct ScriptTypeOf<toolkit::TStringList*&> {
  static ScriptType Get() { return {"tstringlist", true}; }
};
template <>
struct ScriptTypeOf<void> {
  static ScriptType Get() { return {"", false}; }
};

class RecordingRegistrar {
 public:
  struct Entry {
    std::string declaration;
    ScriptSignature script;
    ScriptSignature native;  // what the C++ function's type says
    std::type_index type;
    void (*function)();
  };

  template <class R, class... A>
  void Add(std::string_view declaration, R (*function)(A...)) {
    ScriptSignature script = ParseDeclaration(declaration);
    ScriptSignature native{script.name, {ScriptTypeOf<A>::Get()...}, ScriptTypeOf<R>::Get().type};
    entries_.push_back({std::string(declaration), std::move(script), std::move(native),
                        std::type_index(typeid(function)), reinterpret_cast<void (*)()>(function)});
  }

  const std::vector<Entry>& Entries() const { return entries_; }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Entry& entry : entries_) names.push_back(entry.script.name);
    return names;
  }

  // The function registered under a script name (any case), as the type F it must have.
  template <class F>
  F Get(std::string_view name) const {
    for (const Entry& entry : entries_) {
      if (toolkit::SameText(entry.script.name, name)) {
        if (entry.type != std::type_index(typeid(F))) throw std::logic_error("wrong type for " + std::string(name));
        return reinterpret_cast<F>(entry.function);
      }
    }
    throw std::out_of_range("not registered: " + std::string(name));
  }

 private:
  std::vector<Entry> entries_;
};

// The C++ type name of a script type that the bridge carries as another: a colour as an
// integer, a date and time as a double.
inline std::string NativeTypeName(const std::string& scriptType) {
  if (scriptType == "tcolor") return "integer";
  if (scriptType == "tdatetime") return "double";
  return scriptType;
}

// Every declaration of a family names its function with the parameters and result the
// function has, and the family registers exactly the expected names.
inline void ExpectFaithfulTable(const RecordingRegistrar& registrar, const std::vector<std::string>& expectedNames) {
  EXPECT_EQ(registrar.Names(), expectedNames);
  for (const RecordingRegistrar::Entry& entry : registrar.Entries()) {
    SCOPED_TRACE(entry.declaration);
    std::vector<ScriptType> parameters = entry.script.parameters;
    for (ScriptType& parameter : parameters) parameter.type = NativeTypeName(parameter.type);
    EXPECT_EQ(parameters, entry.native.parameters);
    EXPECT_EQ(NativeTypeName(entry.script.result), entry.native.result);
  }
}

}  // namespace velmora::testing
