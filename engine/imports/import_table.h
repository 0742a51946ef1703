// Import tables: what a plug-in gives scripts, written once and read by both stages of a
// compilation: the compile stage declares it to the compiler (types, constants, host
// functions, classes with their members), the run stage binds the same members, by name,
// to native code.
//
//   ImportTable table;
//   table.Type("TDuplicates", "(dupIgnore, dupAccept, dupError)");
//   table.Class<TStringList>("TStringList", "TStrings")
//       .Method("function Find(S: String; var Index: Integer): Boolean;", MethodCode<&TStringList::Find>())
//       .Property("Sorted", "Boolean")                          // published: no code needed
//       .Property("Count", "Integer", ReadOnly, MethodCode<&TStrings::Count>())
//       .Event("OnChange", "TNotifyEvent", EventReadCode<&TStringList::OnChange>(),
//              EventWriteCode<&TStringList::SetOnChange>());
//   table.Declare(compiler);       // compile stage, in table order
//   table.Bind(exec, &importer);   // run stage
//
// Declarations follow the compiler's rules for class members: one that names a type not
// declared yet is left out without a word, which makes the order of a table matter. A
// member given no native code is declared only; at run time a property without code is
// served by the class's published property of that name.
//
// Tables that name each other's types (the GUI tables) declare with a list of pending
// members: a member whose types are not declared yet waits there, and is declared once the
// last of those tables has run (DeclarePending).
//
// Published properties, many at a time, in Pascal's own form:
//   .Published("Left, Top, Width, Height: Integer; Hint: String; Canvas: TCanvas readonly")
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/compiler/compiler.h"
#include "engine/executor/classimport.h"
#include "engine/imports/host_class.h"

namespace velmora::engine {
class ScriptComponent;
}  // namespace velmora::engine

namespace velmora::engine::imports {

using compiler::TPSPropertyAccess;
inline constexpr TPSPropertyAccess ReadWrite = TPSPropertyAccess::AccessReadWrite;
inline constexpr TPSPropertyAccess ReadOnly = TPSPropertyAccess::AccessReadOnly;
inline constexpr TPSPropertyAccess WriteOnly = TPSPropertyAccess::AccessWriteOnly;

// The name a declaration string declares ("function Find(...)" gives "Find").
std::string DeclaredName(std::string_view declaration);
// The same name as a part of the declaration's text.
std::string_view DeclaredNameIn(std::string_view declaration);

// A member that named a type not declared when its table ran.
struct PendingMember {
  std::string className;
  bool method = false;
  std::string text;   // the declaration, or the property name
  std::string types;  // properties
  TPSPropertyAccess access = TPSPropertyAccess::AccessReadWrite;
  bool makeDefault = false;  // the class's default array property, once declared
};

class ClassImport {
 public:
  // host: the class's run-time side; none for a class declared for the compiler only.
  ClassImport(std::string_view name, std::string_view parent, const TPSHostClass* host)
      : name_(name), parent_(parent), host_(host) {}

  // Scripts constructing it directly get the warning "Abstract Class Construction".
  ClassImport& Abstract() {
    abstract_ = true;
    return *this;
  }
  // A method, or with "constructor" a constructor.
  ClassImport& Method(std::string_view declaration, TPSMemberCode code = {});
  // types: the property type, then the index parameter types, separated by blanks.
  ClassImport& Property(std::string_view name, std::string_view types, TPSPropertyAccess access = ReadWrite,
                        TPSMemberCode read = {}, TPSMemberCode write = {});
  // A property holding an event handler (a procedure type).
  ClassImport& Event(std::string_view name, std::string_view type, TPSMemberCode read, TPSMemberCode write);
  // Properties the class publishes (no code: the published-property thunk serves them):
  // "A, B: Type; C: Type readonly; D: Type writeonly".
  ClassImport& Published(std::string_view list);
  // Makes one of this class's array properties the default.
  ClassImport& Default(std::string_view property);

  // With a pending list, members naming undeclared types wait there instead of being lost.
  void Declare(compiler::TPSPascalCompiler& compiler, std::vector<PendingMember>* pending = nullptr) const;
  void Bind(TPSRuntimeClassImporter& importer) const;
  // "Class.Member" of each member the run could not bind: a method without code, a
  // property without code that the class does not publish.
  std::vector<std::string> Unbound() const;
  const std::string& Name() const { return name_; }

 private:
  enum class Kind : std::uint8_t { kMethod, kProperty, kEvent, kDefault };
  struct Member {
    Kind kind;
    std::string text;   // the declaration, or the property name
    std::string types;  // properties
    TPSPropertyAccess access = ReadWrite;
    TPSMemberCode code;
    TPSMemberCode write;
  };

  std::string name_;
  std::string parent_;
  const TPSHostClass* host_;
  bool abstract_ = false;
  std::vector<Member> members_;
};

class ImportTable {
 public:
  // A type from a declaration text (an enumeration declares its elements as constants).
  ImportTable& Type(std::string_view name, std::string_view text);
  // Several such types in order, from a table of names and declaration texts.
  struct NamedText {
    std::string_view name;
    std::string_view text;
  };
  ImportTable& Types(std::initializer_list<NamedText> types);
  // A type of a base type code that carries its own name (TDateTime: a Double).
  ImportTable& NamedType(std::string_view name, BaseType code);
  ImportTable& Constant(std::string_view name, std::string_view type, std::int64_t value);
  ImportTable& Constant(std::string_view name, std::string_view type, std::string_view text);
  // A host function with its native, through the typed call bridge.
  template <class R, class... A>
  ImportTable& Function(std::string_view declaration, R (*native)(A...)) {
    steps_.push_back(FunctionStep{std::string(declaration), MakeHostHandler(native), HostFunctionData(native)});
    return *this;
  }
  // A class (its name, its parent's name, and T's description for the run), or a class
  // the compiler alone knows (no T).
  template <class T>
  ClassImport& Class(std::string_view name, std::string_view parent) {
    return AddClass(name, parent, &HostClass<T>());
  }
  ClassImport& Class(std::string_view name, std::string_view parent) { return AddClass(name, parent, nullptr); }

  void Declare(compiler::TPSPascalCompiler& compiler, std::vector<PendingMember>* pending = nullptr) const;
  // Registers the host functions on the executor and, with an importer, binds the classes.
  void Bind(TPSExec& exec, TPSRuntimeClassImporter* importer) const;
  // The unbound members of every class that has a run-time side.
  std::vector<std::string> Unbound() const;
  // Whether `named` holds for one of the global names the table declares, as written: its
  // types with an enumeration's elements, constants, host functions and classes.
  bool NamesAny(const std::function<bool(std::string_view name)>& named) const;

 private:
  struct TypeStep {
    std::string name;
    std::string text;
    BaseType code = BaseType::tcReturnAddress;  // NamedType's; the text is empty then
  };
  struct ConstantStep {
    std::string name;
    std::string type;
    std::variant<std::int64_t, std::string> value;
  };
  struct FunctionStep {
    std::string declaration;
    TPSHostProcHandler handler;
    void* data;
  };
  ClassImport& AddClass(std::string_view name, std::string_view parent, const TPSHostClass* host);

  std::vector<std::variant<TypeStep, ConstantStep, FunctionStep, std::unique_ptr<ClassImport>>> steps_;
};

// Set on a plug-in, a table is left out of a compile in which the script cannot see it: the
// table is declared, and bound for the run, only when this answers true, asked at the
// table's compile stage (the script's text is known then). Unset: always.
using TableWanted = std::function<bool(ScriptComponent& sender)>;

// A plug-in's compile stage for a table: declares it, and when `wanted` is set binds it as
// well (the run stage left that to this one, importer its importer), unless `wanted`
// answers false.
void DeclareWantedTable(const TableWanted& wanted, ScriptComponent& sender, const std::function<ImportTable()>& make,
                        TPSRuntimeClassImporter* importer);

// Declares the pending members whose types exist now; those that still name an unknown
// type stay in the list.
void DeclarePending(compiler::TPSPascalCompiler& compiler, std::vector<PendingMember>& pending);

}  // namespace velmora::engine::imports
