/*
 * Builds import tables as ordered lists of steps and replays them at each stage. Each table step
 * (type, constant, host function or class) is one variant alternative kept in insertion order, so
 * Declare, Bind, NamesAny and Unbound all walk the same sequence. A ClassImport keeps its members
 * as a flat list: Declare hands each to DeclareMember, which declares it on the compiler's class
 * or, given a pending list, parks it with its class name so that DeclarePending can retry it after
 * later tables ran. Bind looks members up again by their declared names and binds them to the
 * run-time class of the host description; classes without one are skipped.
 */
#include "engine/imports/import_table.h"

#include "engine/common/namehash.h"
#include "engine/component/script_component.h"

namespace velmora::engine::imports {

namespace {

// One step of a table, per stage.
template <class... F>
struct Visitor : F... {
  using F::operator()...;
};
// The deduction guide lets Visitor{...} be built straight from lambdas; their call operators are
// merged, so std::visit picks the one whose parameter matches the step's alternative.
template <class... F>
Visitor(F...) -> Visitor<F...>;

// Only ASCII letters, digits and the underscore count; any other byte, non-ASCII ones included,
// ends a name.
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether every name of a property's type list is a declared type.
bool TypesDeclared(compiler::TPSPascalCompiler& compiler, std::string_view types) {
  // Words are split on single spaces, and the empty words that runs of blanks produce are skipped;
  // "String Integer" looks up "String", then "Integer". An empty list answers true.
  std::size_t i = 0;
  while (i < types.size()) {
    while (i < types.size() && types[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < types.size() && types[i] != ' ') ++i;
    // The first type the compiler does not know decides the answer.
    if (i > start && compiler.FindType(types.substr(start, i - start)) == nullptr) return false;
  }
  return true;
}

// Every byte at or below a space counts as blank; the cast keeps bytes above 127 from comparing as
// negative and being trimmed.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// Declares one member now, or hands it to the pending list when its types are unknown.
void DeclareMember(compiler::TPSPascalCompiler& compiler, compiler::TPSCompileTimeClass& cls,
                   std::string_view className, PendingMember member, std::vector<PendingMember>* pending) {
  // A method the compiler refuses is parked under its class name when there is a pending list, and
  // dropped without one.
  if (member.method) {
    if (!cls.DeclareMethod(member.text) && pending != nullptr) {
      member.className = std::string(className);
      pending->push_back(std::move(member));
    }
    return;
  }
  // Without a pending list SetDefaultArrayProperty is called whether or not the property is found.
  if (member.makeDefault) {
    // A default waits for its property.
    if (cls.FindProperty(UpperName(member.text)) == nullptr && pending != nullptr) {
      member.className = std::string(className);
      pending->push_back(std::move(member));
      return;
    }
    cls.SetDefaultArrayProperty(member.text);
    return;
  }
  // The type check runs only with a pending list; without one every property goes straight to
  // DeclareProperty.
  if (pending != nullptr && !TypesDeclared(compiler, member.types)) {
    member.className = std::string(className);
    pending->push_back(std::move(member));
    return;
  }
  cls.DeclareProperty(member.text, member.types, member.access);
}

}  // namespace

// The copy outlives the caller's declaration text, which the view of DeclaredNameIn points into.
std::string DeclaredName(std::string_view declaration) { return std::string(DeclaredNameIn(declaration)); }

// Skips blanks, the first word (the keyword), blanks again, then takes the next run of name
// characters: "  function Find(S: String)" gives "Find". A declaration with no keyword, as in
// "Find(S)", takes "Find" as the keyword and gives an empty name.
std::string_view DeclaredNameIn(std::string_view declaration) {
  std::size_t i = 0;
  const auto skip_blanks = [&] {
    while (i < declaration.size() && static_cast<unsigned char>(declaration[i]) <= ' ') ++i;
  };
  skip_blanks();
  while (i < declaration.size() && IsNameChar(declaration[i])) ++i;  // the keyword
  skip_blanks();
  const std::size_t start = i;
  while (i < declaration.size() && IsNameChar(declaration[i])) ++i;
  return declaration.substr(start, i - start);
}

// ---------------------------------------------------------------------------------------
// Classes

ClassImport& ClassImport::Method(std::string_view declaration, TPSMemberCode code) {
  // A method keeps its native in `code`; its access and write code are never used.
  members_.push_back(Member{Kind::kMethod, std::string(declaration), {}, ReadWrite, code, {}});
  return *this;
}

ClassImport& ClassImport::Property(std::string_view name, std::string_view types, TPSPropertyAccess access,
                                   TPSMemberCode read, TPSMemberCode write) {
  // Read code goes into `code` and write code into `write`, the fields Bind and Unbound test.
  members_.push_back(Member{Kind::kProperty, std::string(name), std::string(types), access, read, write});
  return *this;
}

ClassImport& ClassImport::Event(std::string_view name, std::string_view type, TPSMemberCode read,
                                TPSMemberCode write) {
  members_.push_back(Member{Kind::kEvent, std::string(name), std::string(type), ReadWrite, read, write});
  return *this;
}

// "Left, Top: Integer; Canvas: TCanvas readonly" gives the entries "Left, Top: Integer" and
// "Canvas: TCanvas readonly"; the second loses its mark, becoming Property("Canvas", "TCanvas",
// ReadOnly).
ClassImport& ClassImport::Published(std::string_view list) {
  while (!list.empty()) {
    const std::size_t end = list.find(';');
    const std::string_view entry = Trim(list.substr(0, end));
    // The last entry has no ';' and empties the list, which ends the loop; empty entries, such as
    // after a trailing ';', are skipped.
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    if (entry.empty()) continue;
    const std::size_t colon = entry.find(':');
    std::string_view type = Trim(entry.substr(colon + 1));
    TPSPropertyAccess access = ReadWrite;
    for (const auto& [mark, mode] : {std::pair{std::string_view(" readonly"), ReadOnly},
                                     std::pair{std::string_view(" writeonly"), WriteOnly}}) {
      // The mark is matched case-sensitively and only with a blank before it.
      if (type.size() > mark.size() && type.substr(type.size() - mark.size()) == mark) {
        type = Trim(type.substr(0, type.size() - mark.size()));
        access = mode;
      }
    }
    std::string_view names = entry.substr(0, colon);
    // Each comma-separated name becomes its own property with the same type and access; empty
    // names are skipped.
    while (!names.empty()) {
      const std::size_t comma = names.find(',');
      const std::string_view name = Trim(names.substr(0, comma));
      names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
      if (!name.empty()) Property(name, type, access);
    }
  }
  return *this;
}

ClassImport& ClassImport::Default(std::string_view property) {
  // Only the property's name is kept; whether it exists is settled at Declare time.
  members_.push_back(Member{Kind::kDefault, std::string(property), {}, ReadWrite, {}, {}});
  return *this;
}

void ClassImport::Declare(compiler::TPSPascalCompiler& compiler, std::vector<PendingMember>* pending) const {
  // The class is added with its parent before any member, so members are declared on it.
  compiler::TPSCompileTimeClass* cls = compiler.AddClassByName(parent_, name_);
  if (abstract_) cls->Abstract = true;
  for (const Member& member : members_) {
    // Each member is copied into a PendingMember so that DeclareMember may move it into the
    // pending list.
    PendingMember declared;
    declared.method = member.kind == Kind::kMethod;
    declared.makeDefault = member.kind == Kind::kDefault;
    declared.text = member.text;
    declared.types = member.types;
    declared.access = member.access;
    DeclareMember(compiler, *cls, name_, std::move(declared), pending);
  }
}

// Swapping first empties the caller's list, so the members that still fail are appended to it
// afresh; each waiting member is tried once per call, and those whose class is not found are
// dropped.
void DeclarePending(compiler::TPSPascalCompiler& compiler, std::vector<PendingMember>& pending) {
  std::vector<PendingMember> waiting;
  waiting.swap(pending);
  for (PendingMember& member : waiting) {
    compiler::TPSCompileTimeClass* cls = compiler.FindClass(member.className);
    if (cls == nullptr) continue;
    // A copy is needed because the member is moved into the call while its class name is passed as
    // a view into it.
    const std::string className = member.className;
    DeclareMember(compiler, *cls, className, std::move(member), &pending);
  }
}

void ClassImport::Bind(TPSRuntimeClassImporter& importer) const {
  // A class the compiler alone knows has nothing to bind.
  if (host_ == nullptr) return;
  TPSRuntimeClass& cls = importer.BindClass(*host_);
  for (const Member& member : members_) {
    switch (member.kind) {
      case Kind::kMethod: {
        // A method without code stays declared only and is reported by Unbound.
        if (!member.code) break;
        const std::string name = DeclaredName(member.text);
        // The first word, up to the first space, decides; it is compared after UpperName against
        // the upper-case keyword.
        const bool constructor = UpperName(member.text.substr(0, member.text.find(' '))) == "CONSTRUCTOR";
        if (constructor) {
          cls.BindConstructor(member.code, name);
        } else {
          cls.BindMethod(member.code, name);
        }
        break;
      }
      case Kind::kProperty:
        // A property with neither read nor write code binds nothing here; the run serves it from
        // the host's published property of that name.
        if (member.code || member.write) cls.BindPropertyHelper(member.code, member.write, member.text);
        break;
      case Kind::kEvent:
        if (member.code || member.write) cls.BindEventPropertyHelper(member.code, member.write, member.text);
        break;
      // A default array property matters to the compiler only.
      case Kind::kDefault:
        break;
    }
  }
}

std::vector<std::string> ClassImport::Unbound() const {
  std::vector<std::string> unbound;
  if (host_ == nullptr) return unbound;
  for (const Member& member : members_) {
    switch (member.kind) {
      case Kind::kMethod:
        if (!member.code) unbound.push_back(name_ + "." + DeclaredName(member.text));
        break;
      case Kind::kProperty: case Kind::kEvent: {
        // A WriteOnly property counts as coded by its write code, any other by its read code: a
        // ReadWrite property with only write code that the class does not publish is listed.
        const bool coded = member.access == WriteOnly ? static_cast<bool>(member.write) : static_cast<bool>(member.code);
        if (!coded && host_->FindPublishedProperty(UpperName(member.text)) == nullptr) {
          unbound.push_back(name_ + "." + member.text);
        }
        break;
      }
      case Kind::kDefault:
        break;
    }
  }
  return unbound;
}

// ---------------------------------------------------------------------------------------
// Tables

ImportTable& ImportTable::Type(std::string_view name, std::string_view text) {
  steps_.push_back(TypeStep{std::string(name), std::string(text)});
  return *this;
}

ImportTable& ImportTable::Types(std::initializer_list<NamedText> types) {
  for (const NamedText& type : types) Type(type.name, type.text);
  return *this;
}

// The empty text marks a named type for Declare.
ImportTable& ImportTable::NamedType(std::string_view name, BaseType code) {
  steps_.push_back(TypeStep{std::string(name), {}, code});
  return *this;
}

ImportTable& ImportTable::Constant(std::string_view name, std::string_view type, std::int64_t value) {
  steps_.push_back(ConstantStep{std::string(name), std::string(type), value});
  return *this;
}

ImportTable& ImportTable::Constant(std::string_view name, std::string_view type, std::string_view text) {
  steps_.push_back(ConstantStep{std::string(name), std::string(type), std::string(text)});
  return *this;
}

ClassImport& ImportTable::AddClass(std::string_view name, std::string_view parent, const TPSHostClass* host) {
  // Held by pointer so the returned reference stays valid when steps_ grows and reallocates.
  auto cls = std::make_unique<ClassImport>(name, parent, host);
  ClassImport& added = *cls;
  steps_.emplace_back(std::move(cls));
  return added;
}

void ImportTable::Declare(compiler::TPSPascalCompiler& compiler, std::vector<PendingMember>* pending) const {
  for (const auto& step : steps_) {
    std::visit(Visitor{
                   [&](const TypeStep& type) {
                     if (type.text.empty()) {
                       compiler.AddType(type.name, compiler::Code(type.code))->ExportName = true;
                     } else {
                       compiler.AddTypeFromText(type.name, type.text);
                     }
                   },
                   [&](const ConstantStep& constant) {
                     compiler::TPSConstant* added = compiler.AddConstant(constant.name, constant.type);
                     // Which alternative the value holds depends on the Constant overload that
                     // recorded it.
                     if (const auto* number = std::get_if<std::int64_t>(&constant.value)) {
                       added->SetInt(*number);
                     } else {
                       added->SetString(std::get<std::string>(constant.value));
                     }
                   },
                   [&](const FunctionStep& function) { compiler.AddHostFunction(function.declaration); },
                   [&](const std::unique_ptr<ClassImport>& cls) { cls->Declare(compiler, pending); },
               },
               step);
  }
}

// With `wanted` unset the table is only declared, its binding left to the run stage; set, a table
// is made, declared and bound only when it answers true. No pending list is passed, so members
// naming undeclared types are left out.
void DeclareWantedTable(const TableWanted& wanted, ScriptComponent& sender, const std::function<ImportTable()>& make,
                        TPSRuntimeClassImporter* importer) {
  if (!wanted) {
    make().Declare(sender.Compiler());
  } else if (wanted(sender)) {
    const ImportTable table = make();
    table.Declare(sender.Compiler());
    table.Bind(sender.Exec(), importer);
  }
}

bool ImportTable::NamesAny(const std::function<bool(std::string_view name)>& named) const {
  for (const auto& step : steps_) {
    const bool hit = std::visit(
        Visitor{
            [&](const TypeStep& type) {
              if (named(type.name)) return true;
              // An enumeration's elements are constants of their own.
              const std::string_view text = Trim(type.text);
              // Only text starting with '(' is read as an enumeration; every run of name
              // characters in it is tested, so "(dupIgnore, dupAccept)" tests "dupIgnore", then
              // "dupAccept".
              if (text.empty() || text.front() != '(') return false;
              for (std::size_t i = 0; i < text.size();) {
                if (!IsNameChar(text[i])) {
                  ++i;
                  continue;
                }
                const std::size_t start = i;
                while (i < text.size() && IsNameChar(text[i])) ++i;
                if (named(text.substr(start, i - start))) return true;
              }
              return false;
            },
            [&](const ConstantStep& constant) { return named(constant.name); },
            [&](const FunctionStep& function) { return named(DeclaredName(function.declaration)); },
            [&](const std::unique_ptr<ClassImport>& cls) { return named(cls->Name()); },
        },
        step);
    // The walk stops at the first step that names a match.
    if (hit) return true;
  }
  return false;
}

std::vector<std::string> ImportTable::Unbound() const {
  std::vector<std::string> unbound;
  for (const auto& step : steps_) {
    // Only class steps can have unbound members; a class without a host reports none.
    if (const auto* cls = std::get_if<std::unique_ptr<ClassImport>>(&step)) {
      for (std::string& member : (*cls)->Unbound()) unbound.push_back(std::move(member));
    }
  }
  return unbound;
}

void ImportTable::Bind(TPSExec& exec, TPSRuntimeClassImporter* importer) const {
  for (const auto& step : steps_) {
    if (const auto* function = std::get_if<FunctionStep>(&step)) {
      // Host functions are registered under their upper-cased declared name, with or without an
      // importer.
      exec.RegisterHostProc(UpperName(DeclaredName(function->declaration)), function->handler, function->data);
    } else if (const auto* cls = std::get_if<std::unique_ptr<ClassImport>>(&step); cls != nullptr && importer) {
      (*cls)->Bind(*importer);
    }
  }
}

}  // namespace velmora::engine::imports
