// The compiler's symbols besides types: typed constant values, constants, variables,
// registered host procedures and the procedure list's entries.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/compiler/types.h"

namespace velmora::engine::compiler {

// A value of a type, known at compile time. Integers of every width are kept in an
// int64 at their own width (U32 zero-extended, S64 as is), enumerations as their ordinal,
// Currency as its value times 10000; floats as long double rounded to their own
// precision; 8-bit texts and characters as std::string, wide ones as std::u16string; sets
// as their bytes.
struct ConstValue {
  using Data = std::variant<std::monostate, std::int64_t, long double, std::string, std::u16string,
                            std::vector<std::uint8_t>>;

  bool Assigned() const { return !std::holds_alternative<std::monostate>(Value); }
  // The type with aliases followed.
  TPSType* BaseTypeOf() const { return FollowAlias(Type); }

  // Store a value of this constant's type; the wrong kind of type raises
  // "Constant Value Type Mismatch".
  void SetInt(std::int64_t value);
  void SetString(std::string_view value);
  // Read back; an unassigned value raises "Constant Value is not assigned".
  std::int64_t GetInt() const;
  long double GetReal() const;
  // Texts in either width, converted as needed.
  std::string GetString() const;
  std::u16string GetWideString() const;
  bool IsText() const {
    return std::holds_alternative<std::string>(Value) || std::holds_alternative<std::u16string>(Value);
  }

  TPSType* Type = nullptr;
  Data Value;
};

class TPSConstant : public TPSName, public TPSDeclaration {
 public:
  void SetInt(std::int64_t value) { Value.SetInt(value); }
  void SetString(std::string_view value) { Value.SetString(value); }
  ConstValue Value;
};

// A global variable.
class TPSVar : public TPSName, public TPSDeclaration {
 public:
  TPSType* Type = nullptr;
  bool Used = false;
  // Host-registered variables are exported under their upper-case names; script
  // globals are not exported (empty).
  std::string ExportName;
};

// A local variable of a script procedure.
class TPSProcVar : public TPSName, public TPSDeclaration {
 public:
  TPSType* Type = nullptr;
  bool Used = false;
};

enum class TPSRegProcKind : std::uint8_t {
  // Bound by its upper-case name; the import text is its ParameterModes.
  kNamedImport = 0,
  // Bound through its import text alone ("dll:", "class:", "intf:"); empty import name.
  kTextImport = 1,
};

// A registered host procedure (host function, built-in, DLL external, generated member).
class TPSRegProc : public TPSName {
 public:
  TPSParametersDecl Decl;
  TPSRegProcKind Kind = TPSRegProcKind::kNamedImport;
  std::string ImportText;
};

class TPSInternalProcedure;
class TPSExternalProcedure;

class TPSProcedure {
 public:
  virtual ~TPSProcedure() = default;
  // The name the procedure list answers to: a script procedure's own, a host
  // procedure's registered name.
  virtual const TPSName& ListName() const = 0;
  // The two kinds, without a cast.
  virtual TPSInternalProcedure* Internal() { return nullptr; }
  virtual TPSExternalProcedure* External() { return nullptr; }
  TPSAttributes Attributes;
};

struct TPSLabel {
  int Position = -1;  // code position, -1 while not placed
  std::uint32_t Hash = 0;
  std::string UpperName;
  std::string Name;  // as written, for messages
};

struct TPSPendingGoto {
  std::uint32_t Placeholder = 0;  // code position of the 4-byte offset to fill
  int LabelIndex = 0;
};

// A procedure's locals, labels and gotos: what its body's compile reads, and a host that
// keeps local symbols after it.
struct TPSBodySymbols {
  std::vector<std::unique_ptr<TPSProcVar>> ProcVars;
  std::vector<TPSLabel> Labels;
  std::vector<TPSPendingGoto> Gotos;
};

// A procedure written in the script; procedure 0 is the main block, "!MAIN".
class TPSInternalProcedure final : public TPSProcedure, public TPSName, public TPSDeclaration {
 public:
  // The flags sit together, in the padding after the declaration's place: a script has
  // thousands of procedures.
  bool Forwarded = false;
  bool ResultUsed = false;
  bool Exported = false;
  TPSParametersDecl Decl;
  // Where the bytecode lies in the compilation's code buffer (none until the body is
  // compiled, nor when no code is kept).
  std::uint32_t CodeStart = 0;
  std::uint32_t CodeSize = 0;

  // The body's symbols, empty lists when it has none (yet, or any more).
  // (Views, not a shared empty object: a static with a destructor in a header is one more
  // start-up initialiser in every file that includes it.)
  std::span<const std::unique_ptr<TPSProcVar>> ProcVars() const {
    return body_ != nullptr ? std::span<const std::unique_ptr<TPSProcVar>>(body_->ProcVars)
                            : std::span<const std::unique_ptr<TPSProcVar>>();
  }
  std::span<const TPSLabel> Labels() const {
    return body_ != nullptr ? std::span<const TPSLabel>(body_->Labels) : std::span<const TPSLabel>();
  }
  std::span<const TPSPendingGoto> Gotos() const {
    return body_ != nullptr ? std::span<const TPSPendingGoto>(body_->Gotos) : std::span<const TPSPendingGoto>();
  }
  // Made on first use: a script has thousands of procedures, and once compiled most keep
  // none, so each carries a pointer instead of three empty lists.
  TPSBodySymbols& MutableBody() {
    if (body_ == nullptr) body_ = std::make_unique<TPSBodySymbols>();
    return *body_;
  }
  void ReleaseBody() { body_.reset(); }

  // Index of the local variable with this upper-case name, or -1.
  int FindLocal(std::string_view upper) const { return FindLocal(NameHash(upper), upper); }
  int FindLocal(std::uint32_t hash, std::string_view upper) const {
    const auto vars = ProcVars();
    for (std::size_t i = 0; i < vars.size(); ++i) {
      if (vars[i]->Matches(hash, upper)) return static_cast<int>(i);
    }
    return -1;
  }

  const TPSName& ListName() const override { return *this; }
  TPSInternalProcedure* Internal() override { return this; }

 private:
  std::unique_ptr<TPSBodySymbols> body_;
};

// A host procedure the script refers to.
class TPSExternalProcedure final : public TPSProcedure {
 public:
  explicit TPSExternalProcedure(TPSRegProc* proc) : RegProc(proc) {}
  const TPSName& ListName() const override { return *RegProc; }
  TPSExternalProcedure* External() override { return this; }
  TPSRegProc* RegProc;
};

}  // namespace velmora::engine::compiler
