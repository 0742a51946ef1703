/*
 * Binds a loading container's "class:" procedures to native thunks and keeps the registry of
 * runtime classes and members they resolve against. BindClassProc parses the declaration and finds
 * the class, then the member or a published property. It allocates a BoundMember record owned by
 * the executor, stores it in data1 and sets the handler, then cuts the declaration down to what
 * follows the second bar. At call time each thunk finds the object (or class-index) cell on the
 * stack, checks its type, and forwards to the member's TPSMemberCode with the parameter count and
 * whether a result cell lies on top. Registry lookups compare a hash, then the upper-case name,
 * newest entry first.
 */
#include "engine/executor/classimport.h"

#include <cstring>

#include "engine/common/namehash.h"

namespace velmora::engine {

namespace {

// Raised as custom errors by CastThunk when the source is not of the destination class or yields
// no interface.
constexpr std::string_view kCannotCastObject = "Cannot cast an object";
constexpr std::string_view kCannotCastInterface = "Cannot cast an interface";

// What a bound procedure's first data word points to, per kind of thunk.
struct BoundMember {
  // Null for casts, nil assignment and published properties.
  const TPSRuntimeMember* member;
  // Casts and constructors look up runtime classes through it at call time.
  const TPSRuntimeClassImporter* importer;
  // Set only when the name matched no registered member.
  const TPSPublishedProperty* published;
  // From a trailing '@' on the member name; it picks the write code and swaps which of the top two
  // cells is the object.
  bool write;
};

// Index -1 is the top cell; a missing cell raises erOutOfStackRange instead of reaching a null
// dereference.
Cell* CellAt(TPSStack& stack, std::int64_t index) {
  Cell* cell = stack.Item(index);
  if (cell == nullptr) ThrowCode(erOutOfStackRange);
  return cell;
}

// The object of a member call: a class cell holding a live reference.
void* InstanceAt(TPSStack& stack, std::int64_t index) {
  Cell* cell = stack.Item(index);
  if (cell == nullptr || cell->type->code != BaseType::tcClass) ThrowCode(erNullPointerException);
  // Both a non-class cell and a nil reference raise erNullPointerException.
  void* object = Load<void*>(cell->data);
  if (object == nullptr) ThrowCode(erNullPointerException);
  return object;
}

// Valid only for procedures bound through Bind, which set data1 to a BoundMember.
const BoundMember& Bound(const TPSExternalProcRec& proc) { return *static_cast<const BoundMember*>(proc.data1); }

// Methods: the declaration is the convention byte, the result byte and the mode bytes.
bool MethodThunk(TPSExec& exec, TPSExternalProcRec& proc, TPSStack&, TPSStack& stack) {
  const std::string& decl = proc.declaration;
  if (decl.size() < 2) return false;
  // A nonzero result byte means a result cell is on top, so the object sits at -2 instead of -1.
  const bool function = decl[1] != 0;
  void* object = InstanceAt(stack, function ? -2 : -1);
  const TPSMemberCode& code = Bound(proc).member->code;
  // The remaining bytes are one mode byte per parameter, so a 5-byte declaration gives 3
  // parameters.
  const TPSMemberCall call{exec, stack, object, nullptr, static_cast<std::uint32_t>(decl.size() - 2), function};
  return code.call(call, code.data);
}

bool ConstructorThunk(TPSExec& exec, TPSExternalProcRec& proc, TPSStack&, TPSStack& stack) {
  const std::string& decl = proc.declaration;
  // A constructor must be a function: the new object goes into the result cell on top.
  if (decl.size() < 2 || decl[1] == 0) return false;
  Cell* self = CellAt(stack, -2);
  if (self->type->code == BaseType::tcClass && Load<void*>(self->data) == nullptr) ThrowCode(erNullPointerException);
  // A class cell holding a live object fails the call; only a u32 class index in the object slot
  // is accepted.
  if (self->type->code != BaseType::tcU32) return false;  // called on an object, not a class
  const std::uint32_t type_index = Load<std::uint32_t>(self->data);
  // The index must name a tcClass type of this executor.
  if (type_index >= exec.TypeCount() || exec.TypeAt(type_index)->code != BaseType::tcClass) return false;
  // The class made is the one the stack's type names, which can differ from the class the member
  // was registered on.
  const TPSRuntimeClass* target = Bound(proc).importer->FindRuntimeClass(exec.TypeAt(type_index)->exportName);
  if (target == nullptr) return false;
  const TPSMemberCode& code = Bound(proc).member->code;
  const TPSMemberCall call{exec, stack, nullptr, &target->HostClass(), static_cast<std::uint32_t>(decl.size() - 2),
                           true};
  return code.call(call, code.data);
}

// Properties: the declaration is a u32 count of the indexes plus the value.
bool PropertyParams(const TPSExternalProcRec& proc, const TPSStack& stack, std::uint32_t& count) {
  if (proc.declaration.size() <= 3) return false;
  std::memcpy(&count, proc.declaration.data(), 4);
  return count >= 1 && stack.Count() >= count + 1;
}

bool PropertyThunk(TPSExec& exec, TPSExternalProcRec& proc, TPSStack&, TPSStack& stack) {
  std::uint32_t count = 0;
  if (!PropertyParams(proc, stack, count)) return false;
  const BoundMember& bound = Bound(proc);
  Cell* cell = CellAt(stack, bound.write ? -1 : -2);
  // Unlike InstanceAt, a nil reference here makes the thunk return false instead of raising.
  if (cell->type->code != BaseType::tcClass) ThrowCode(erNullPointerException);
  void* object = Load<void*>(cell->data);
  if (object == nullptr) return false;
  // BindClassProc already refused a binding whose code for this direction is empty.
  const TPSMemberCode& code = bound.write ? bound.member->write : bound.member->code;
  // A write passes the indexes and the value, a read only the indexes: for Items[i] the count is
  // 2, so a read gets 1 parameter and a write 2.
  const TPSMemberCall call{exec, stack, object, nullptr, bound.write ? count : count - 1, !bound.write};
  return code.call(call, code.data);
}

bool EventPropertyThunk(TPSExec& exec, TPSExternalProcRec& proc, TPSStack&, TPSStack& stack) {
  std::uint32_t count = 0;
  if (!PropertyParams(proc, stack, count)) return false;
  const BoundMember& bound = Bound(proc);
  void* object = InstanceAt(stack, bound.write ? -1 : -2);
  // The value cell lies opposite the object: below it for a write, the result on top for a read.
  Cell* value = CellAt(stack, bound.write ? -2 : -1);
  const BaseType value_code = bridge::Follow({value->data, value->type}).type->code;
  // These are the two cell kinds ReadProcPtr and WriteProcPtr accept.
  if (value_code != BaseType::tcProcPtr && value_code != BaseType::tcU32) ThrowCode(ErTypeMismatch);
  const TPSMemberCode& code = bound.write ? bound.member->write : bound.member->code;
  const TPSMemberCall call{exec, stack, object, nullptr, bound.write ? count : count - 1, !bound.write};
  return code.call(call, code.data);
}

bool PublishedThunk(TPSExec& exec, TPSExternalProcRec& proc, TPSStack&, TPSStack& stack) {
  std::uint32_t count = 0;
  // Only unindexed published properties bind: the count must be exactly 1, the value alone.
  if (!PropertyParams(proc, stack, count) || count != 1) return false;
  const BoundMember& bound = Bound(proc);
  void* object = InstanceAt(stack, bound.write ? -1 : -2);
  Cell* value = CellAt(stack, bound.write ? -2 : -1);
  // Follow resolves a reference cell to the variable, so Read fills the caller's result and Write
  // reads its value.
  const ValueRef ref = bridge::Follow({value->data, value->type});
  if (bound.write) {
    bound.published->Write(exec, object, ref);
  } else {
    bound.published->Read(exec, object, ref);
  }
  return true;
}

// x := nil: the variable the top cell points to.
bool NilThunk(TPSExec&, TPSExternalProcRec&, TPSStack&, TPSStack& stack) {
  Cell* cell = CellAt(stack, -1);
  if (cell->type->code != BaseType::tcPointer) ThrowCode(erNullPointerException);
  const auto pointer = Load<PointerValue>(cell->data);
  if (pointer.data == nullptr || pointer.type == nullptr) ThrowCode(erNullPointerException);
  // A class variable is simply cleared; an interface is released before being cleared so its count
  // drops; any other type raises.
  if (pointer.type->code == BaseType::tcClass) {
    Store<void*>(pointer.data, nullptr);
  } else if (pointer.type->code == BaseType::tcInterface) {
    auto* intf = Load<TPSInterface*>(pointer.data);
    IntfRelease(intf);
    Store<TPSInterface*>(pointer.data, nullptr);
  } else {
    ThrowCode(erNullPointerException);
  }
  return true;
}

// Casts: the result (the destination) on top, the source, then the target's type index.
bool CastThunk(TPSExec& exec, TPSExternalProcRec& proc, TPSStack&, TPSStack& stack) {
  Cell* result = CellAt(stack, -1);
  const ValueRef dest = bridge::Follow({result->data, result->type});
  Cell* source_cell = CellAt(stack, -2);
  const ValueRef source = bridge::Follow({source_cell->data, source_cell->type});
  Cell* type_cell = CellAt(stack, -3);
  if (type_cell->type->code != BaseType::tcU32) return false;
  const std::uint32_t type_index = Load<std::uint32_t>(type_cell->data);
  // The type operand must name exactly the destination's type.
  if (type_index >= exec.TypeCount() || exec.TypeAt(type_index) != dest.type) return false;
  const TPSRuntimeClassImporter* importer = static_cast<const BoundMember*>(proc.data1)->importer;

  if (dest.type->code == BaseType::tcInterface) {
    TPSInterface* found = nullptr;
    if (source.type->code == BaseType::tcInterface) {
      TPSInterface* from = Load<TPSInterface*>(source.data);
      // A nil source interface leaves found null, so the cast raises below.
      if (from != nullptr) found = from->Query(dest.type->text);
    } else if (source.type->code == BaseType::tcClass) {
      void* object = Load<void*>(source.data);
      const TPSRuntimeClass* cls = importer->FindRuntimeClass(source.type->exportName);
      if (object != nullptr && cls != nullptr) found = cls->HostClass().QueryInterface(object, dest.type->text);
    } else {
      return false;
    }
    // The old interface is released and found stored before the throw, so a failed cast leaves the
    // destination nil, not its old value.
    auto* old = Load<TPSInterface*>(dest.data);
    IntfRelease(old);
    Store<TPSInterface*>(dest.data, found);
    if (found == nullptr) ThrowCode(erCustomError, std::string(kCannotCastInterface));
    return true;
  }
  // Apart from interface destinations, only class-to-class casts are handled.
  if (dest.type->code != BaseType::tcClass || source.type->code != BaseType::tcClass) return false;
  const TPSRuntimeClass* target = importer->FindRuntimeClass(dest.type->exportName);
  if (target == nullptr) return false;
  void* object = Load<void*>(source.data);
  // A nil source passes through and makes the destination nil; a live object must be the target
  // class or inherit from it.
  if (object != nullptr && !target->HostClass().IsInstance(object)) ThrowCode(erCustomError, std::string(kCannotCastObject));
  Store(dest.data, object);
  return true;
}

// The binding records live as long as the executor's load: they are its resources.
void FreeBound(TPSExec&, void* data) { delete static_cast<BoundMember*>(data); }

// Each procedure gets its own copy; AttachResource hands it to the executor, which frees it
// through FreeBound.
void Bind(TPSExec& exec, TPSExternalProcRec& proc, TPSHostProcHandler handler, BoundMember bound) {
  auto* record = new BoundMember(bound);
  exec.AttachResource(&FreeBound, record);
  proc.handler = handler;
  proc.data1 = record;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Runtime classes

TPSRuntimeClass::TPSRuntimeClass(const TPSHostClass& host)
    : host_(&host), name_(UpperName(host.ClassName())), hash_(NameHash(name_)) {}

// A deque keeps the addresses of earlier members when one is appended, so pointers held by bound
// procedures stay valid; a duplicate name is appended too, not replaced.
void TPSRuntimeClass::Add(TPSMemberKind kind, TPSMemberCode code, TPSMemberCode write, std::string_view name) {
  TPSRuntimeMember& member = members_.emplace_back();
  member.name = UpperName(name);
  member.hash = NameHash(member.name);
  member.kind = kind;
  member.code = code;
  member.write = write;
}

// The Bind* wrappers differ only in kind; non-property members leave the write code empty.
void TPSRuntimeClass::BindMethod(TPSMemberCode code, std::string_view name) {
  Add(TPSMemberKind::Method, code, {}, name);
}
void TPSRuntimeClass::BindVirtualMethod(TPSMemberCode code, std::string_view name) {
  Add(TPSMemberKind::VirtualMethod, code, {}, name);
}
void TPSRuntimeClass::BindConstructor(TPSMemberCode code, std::string_view name) {
  Add(TPSMemberKind::Constructor, code, {}, name);
}
void TPSRuntimeClass::BindVirtualConstructor(TPSMemberCode code, std::string_view name) {
  Add(TPSMemberKind::VirtualConstructor, code, {}, name);
}
void TPSRuntimeClass::BindPropertyHelper(TPSMemberCode read, TPSMemberCode write, std::string_view name) {
  Add(TPSMemberKind::PropertyHelper, read, write, name);
}
void TPSRuntimeClass::BindEventPropertyHelper(TPSMemberCode read, TPSMemberCode write, std::string_view name) {
  Add(TPSMemberKind::EventPropertyHelper, read, write, name);
}

// The caller must pass an upper-case name; the reverse scan makes the last registration win.
const TPSRuntimeMember* TPSRuntimeClass::FindMember(std::string_view upper) const {
  const std::uint32_t hash = NameHash(upper);
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
    if (it->hash == hash && it->name == upper) return &*it;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// The importer

TPSRuntimeClass& TPSRuntimeClassImporter::BindClass(const TPSHostClass& host) {
  // Matched by name, so a second host object with the same class name gets the first record and
  // its host.
  if (TPSRuntimeClass* existing = FindRuntimeClass(host.ClassName())) return *existing;
  // Records sit behind unique_ptr so their addresses survive vector growth.
  classes_.push_back(std::make_unique<TPSRuntimeClass>(host));
  return *classes_.back();
}

TPSRuntimeClass* TPSRuntimeClassImporter::FindRuntimeClass(std::string_view name) const {
  // Unlike FindMember, the name is upper-cased here, so any case matches.
  const std::string upper = UpperName(name);
  const std::uint32_t hash = NameHash(upper);
  for (auto it = classes_.rbegin(); it != classes_.rend(); ++it) {
    if ((*it)->Hash() == hash && (*it)->Name() == upper) return it->get();
  }
  return nullptr;
}

bool TPSRuntimeClassImporter::IsInstance(void* object, const TPSTypeRec& classType) const {
  if (object == nullptr) return false;
  const TPSRuntimeClass* cls = FindRuntimeClass(classType.exportName);
  return cls != nullptr && cls->HostClass().IsInstance(object);
}

bool TPSRuntimeClassImporter::BindClassProc(TPSExec& exec, TPSExternalProcRec& proc) {
  constexpr std::string_view kPrefix = "class:";
  std::string_view text = proc.declaration;
  // Declarations without the prefix are left untouched for other handlers.
  if (text.substr(0, kPrefix.size()) != kPrefix) return false;
  text.remove_prefix(kPrefix.size());
  BoundMember bound{nullptr, this, nullptr, false};
  // "class:+" binds a cast and "class:-" a nil assignment; both keep their declaration.
  if (text == "+") {
    Bind(exec, proc, CastThunk, bound);
    return true;
  }
  if (text == "-") {
    Bind(exec, proc, NilThunk, bound);
    return true;
  }
  // Two bars are required, as in "class:TSTRINGS|ADD|" followed by the call's bytes.
  const std::size_t bar = text.find('|');
  if (bar == std::string_view::npos) return false;
  const std::size_t second = text.find('|', bar + 1);
  if (second == std::string_view::npos) return false;
  const TPSRuntimeClass* cls = FindRuntimeClass(text.substr(0, bar));
  if (cls == nullptr) return false;
  std::string member_name = UpperName(text.substr(bar + 1, second - bar - 1));
  // A member name ending in '@' selects the property's write side, and the '@' is dropped before
  // lookup.
  const bool write = !member_name.empty() && member_name.back() == '@';
  if (write) member_name.pop_back();
  // Copied because text views proc.declaration, which is overwritten below.
  const std::string rest(text.substr(second + 1));
  bound.write = write;

  if (const TPSRuntimeMember* member = cls->FindMember(member_name)) {
    bound.member = member;
    TPSHostProcHandler handler = nullptr;
    switch (member->kind) {
      case TPSMemberKind::Method:
      case TPSMemberKind::VirtualMethod:
        // A member without native code fails binding; a property needs the helper for the
        // direction asked.
        if (!member->code) return false;
        handler = MethodThunk;
        break;
      case TPSMemberKind::Constructor:
      case TPSMemberKind::VirtualConstructor:
        if (!member->code) return false;
        handler = ConstructorThunk;
        break;
      case TPSMemberKind::PropertyHelper:
        if (!(write ? member->write : member->code)) return false;
        handler = PropertyThunk;
        break;
      case TPSMemberKind::EventPropertyHelper:
        if (!(write ? member->write : member->code)) return false;
        handler = EventPropertyThunk;
        break;
    }
    Bind(exec, proc, handler, bound);
    // The thunks then find the convention bytes or the property count at the start of the
    // declaration.
    proc.declaration = rest;
    return true;
  }
  // A registered member of the name always wins over a published property.
  const TPSPublishedProperty* published = cls->HostClass().FindPublishedProperty(member_name);
  if (published == nullptr) return false;
  bound.published = published;
  Bind(exec, proc, PublishedThunk, bound);
  proc.declaration = rest;
  return true;
}

// ---------------------------------------------------------------------------------------

TPSRuntimeClassImporter* ClassImporterOf(const TPSExec& exec) {
  // The static_cast assumes whatever is registered under the "class" tag is an importer.
  return static_cast<TPSRuntimeClassImporter*>(exec.SpecialImportTag("class"));
}

bool InstanceOfScriptClass(const TPSExec& exec, void* instance, const TPSTypeRec& classType) {
  if (instance == nullptr) return false;
  const TPSRuntimeClassImporter* importer = ClassImporterOf(exec);
  return importer != nullptr && importer->IsInstance(instance, classType);
}

namespace classimport {

ProcPtrValue ReadProcPtr(ValueRef cell) {
  cell = bridge::Follow(cell);
  // A bare procedure number yields that index with no self or code; any other cell type except
  // tcProcPtr raises ErTypeMismatch.
  if (cell.type->code == BaseType::tcU32) return {Load<std::uint32_t>(cell.data), nullptr, nullptr};
  if (cell.type->code != BaseType::tcProcPtr) ThrowCode(ErTypeMismatch);
  return Load<ProcPtrValue>(cell.data);
}

void WriteProcPtr(ValueRef cell, const ProcPtrValue& value) {
  cell = bridge::Follow(cell);
  if (cell.type->code == BaseType::tcU32) {
    // A bare number has no room for a host method: it reads as no procedure.
    Store<std::uint32_t>(cell.data, static_cast<std::uint32_t>(value.procIndex));
    return;
  }
  if (cell.type->code != BaseType::tcProcPtr) ThrowCode(ErTypeMismatch);
  Store(cell.data, value);
}

}  // namespace classimport

}  // namespace velmora::engine
