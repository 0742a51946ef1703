// Run-time class import: the registry that maps host classes and their members to native
// code, and the "class" special import that binds a container's member procedures to it.
//
// A plug-in describes each host class once per compilation:
//
//   TPSRuntimeClass& cl = importer.BindClass(hostClass);     // a TPSHostClass
//   cl.BindMethod(MethodCode<&TStrings::Add>(), "ADD");
//   cl.BindPropertyHelper(MethodCode<&TStrings::Count>(), {}, "COUNT");
//   cl.BindEventPropertyHelper(EventReadCode<&TStringList::OnChange>(),
//                              EventWriteCode<&TStringList::SetOnChange>(), "ONCHANGE");
//
// The compiler names a member as "class:CLASS|MEMBER|..." (engine/compiler/classes.h);
// loading binds it to the member of that name (the last registration wins), or, for a
// property nobody registered, to the host class's published property of that name.
//
// Stack layout of a member call, from the top: a function's result, the object (for a
// constructor the class's type index), then the parameters, first parameter first. A
// property read is a function of its indexes, a write a procedure of its indexes and the
// value after them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/executor/bridge.h"
#include "engine/executor/exec.h"

namespace velmora::engine {

class TPSHostClass;

// A property of a host class that needs no registration: read and written by name.
class TPSPublishedProperty {
 public:
  virtual ~TPSPublishedProperty() = default;
  virtual void Read(TPSExec& exec, void* object, ValueRef result) const = 0;
  virtual void Write(TPSExec& exec, void* object, ValueRef value) const = 0;
};

// A host class as the importer sees it. Objects are references as class cells hold them.
class TPSHostClass {
 public:
  virtual ~TPSHostClass() = default;
  virtual std::string_view ClassName() const = 0;
  // Whether a live object is of this class or inherits from it.
  virtual bool IsInstance(void* object) const = 0;
  // The published property of that upper-case name, or nullptr.
  virtual const TPSPublishedProperty* FindPublishedProperty(std::string_view /*upper*/) const { return nullptr; }
  // The object's interface of a 16-byte GUID (counted), or nullptr (class-to-interface casts).
  virtual TPSInterface* QueryInterface(void* /*object*/, std::string_view /*guid*/) const { return nullptr; }
};

// Member kinds, by the numbers the registry has always used (2 and 7 are free).
enum class TPSMemberKind : std::uint8_t {
  Method = 0,
  VirtualMethod = 1,
  PropertyHelper = 3,
  Constructor = 4,
  VirtualConstructor = 5,
  EventPropertyHelper = 6,
};

// One call of a member's native code.
struct TPSMemberCall {
  TPSExec& exec;
  TPSStack& stack;
  void* instance;              // the object; nullptr for constructors
  const TPSHostClass* target;  // constructors: the class to make
  std::uint32_t params;        // script parameters (a property: its indexes, plus the value for a write)
  bool function;               // a result cell lies on top
};

// The native side of a member: an adapter made at registration for one C++ signature,
// with a word of data of its own.
struct TPSMemberCode {
  bool (*call)(const TPSMemberCall& call, const void* data) = nullptr;
  const void* data = nullptr;
  explicit operator bool() const { return call != nullptr; }
};

struct TPSRuntimeMember {
  std::string name;  // upper case
  std::uint32_t hash = 0;
  TPSMemberKind kind = TPSMemberKind::Method;
  TPSMemberCode code;   // method, constructor, property read
  TPSMemberCode write;  // property write
};

class TPSRuntimeClass {
 public:
  explicit TPSRuntimeClass(const TPSHostClass& host);
  const TPSHostClass& HostClass() const { return *host_; }
  const std::string& Name() const { return name_; }
  std::uint32_t Hash() const { return hash_; }

  void BindMethod(TPSMemberCode code, std::string_view name);
  // A method whose native code dispatches on the object's class.
  void BindVirtualMethod(TPSMemberCode code, std::string_view name);
  void BindConstructor(TPSMemberCode code, std::string_view name);
  void BindVirtualConstructor(TPSMemberCode code, std::string_view name);
  // Either helper may be empty: a read-only or write-only property.
  void BindPropertyHelper(TPSMemberCode read, TPSMemberCode write, std::string_view name);
  void BindEventPropertyHelper(TPSMemberCode read, TPSMemberCode write, std::string_view name);

  // The member of that upper-case name registered last, or nullptr.
  const TPSRuntimeMember* FindMember(std::string_view upper) const;

 private:
  void Add(TPSMemberKind kind, TPSMemberCode code, TPSMemberCode write, std::string_view name);

  const TPSHostClass* host_;
  std::string name_;
  std::uint32_t hash_;
  std::deque<TPSRuntimeMember> members_;  // bound procedures keep pointers to them
};

class TPSRuntimeClassImporter {
 public:
  TPSRuntimeClassImporter() = default;
  virtual ~TPSRuntimeClassImporter() = default;
  TPSRuntimeClassImporter(const TPSRuntimeClassImporter&) = delete;
  TPSRuntimeClassImporter& operator=(const TPSRuntimeClassImporter&) = delete;

  // The record of the host class's name, made on first request.
  TPSRuntimeClass& BindClass(const TPSHostClass& host);
  // By name (case ignored), the latest registration first; nullptr when none.
  TPSRuntimeClass* FindRuntimeClass(std::string_view name) const;

  // Binds one "class:" procedure of a loading container (the special import handler).
  virtual bool BindClassProc(TPSExec& exec, TPSExternalProcRec& proc);
  // Whether a live object is an instance of the class a tcClass type names.
  bool IsInstance(void* object, const TPSTypeRec& classType) const;

 private:
  std::vector<std::unique_ptr<TPSRuntimeClass>> classes_;
};

// The importer registered on an executor as its "class" special import, or nullptr.
TPSRuntimeClassImporter* ClassImporterOf(const TPSExec& exec);
// InstanceOfScriptClass: false for nil, without an importer, or when no runtime class has
// the type's name; otherwise whether the object is of that class or inherits from it.
bool InstanceOfScriptClass(const TPSExec& exec, void* instance, const TPSTypeRec& classType);

// ---------------------------------------------------------------------------------------
// Adapters: native code for members from C++ member functions and helpers. The object
// comes through HostObjectTraits, so a wrong class is "Type Mismatch".

namespace classimport {

template <class C, class R, class... A, class F>
bool CallOn(const TPSMemberCall& call, F&& fn) {
  if (call.params != bridge::ScriptParamCount<A...>() || call.function == std::is_void_v<R>) return false;
  return bridge::Invoke<R, A...>(call.exec, call.stack, nullptr, std::forward<F>(fn), 1);
}

template <auto Method>
struct MethodAdapter;

template <class C, class R, class... A, R (C::*Method)(A...)>
struct MethodAdapter<Method> {
  static bool Call(const TPSMemberCall& call, const void*) {
    C* object = HostObjectTraits<C>::FromRef(call.instance);
    return CallOn<C, R, A...>(call, [object](A... args) -> R { return (object->*Method)(std::forward<A>(args)...); });
  }
};

template <class C, class R, class... A, R (C::*Method)(A...) const>
struct MethodAdapter<Method> {
  static bool Call(const TPSMemberCall& call, const void*) {
    const C* object = HostObjectTraits<C>::FromRef(call.instance);
    return CallOn<C, R, A...>(call, [object](A... args) -> R { return (object->*Method)(std::forward<A>(args)...); });
  }
};

template <class C, class R, class... A>
struct HelperAdapter {
  static bool Call(const TPSMemberCall& call, const void* data) {
    auto* fn = reinterpret_cast<R (*)(C*, A...)>(const_cast<void*>(data));
    C* object = HostObjectTraits<C>::FromRef(call.instance);
    return CallOn<C, R, A...>(call, [fn, object](A... args) -> R { return fn(object, std::forward<A>(args)...); });
  }
};

// Host callables in script procedure variables: the self word of the method pointer is a
// copy of the callable the executor keeps until it is cleared.
template <class Signature>
struct CallableMethod;
template <class R, class... A>
struct CallableMethod<R(A...)> {
  static bool Call(TPSExec& exec, void* self, TPSStack& stack, std::uint32_t params, bool function) {
    if (params != bridge::ScriptParamCount<A...>() || function == std::is_void_v<R>) return false;
    auto& callable = *static_cast<std::function<R(A...)>*>(self);
    if (!callable) ThrowCode(erNullPointerException);
    return bridge::Invoke<R, A...>(exec, stack, nullptr, callable);
  }
  static constexpr TPSHostMethodCode kCode{&Call};
};

template <class Signature>
void FreeCallable(TPSExec&, void* data) {
  delete static_cast<std::function<Signature>*>(data);
}

// A script's view of a host event handler: a script procedure of this executor by its
// index, any other callable as a host method pointer.
template <class Signature>
ProcPtrValue ToProcPtr(TPSExec& exec, const std::function<Signature>& handler) {
  if (!handler) return ProcPtrValue{0, nullptr, nullptr};
  if (const std::uint32_t index = ScriptMethodProc(handler, exec); index != 0) return {index, nullptr, nullptr};
  auto* copy = new std::function<Signature>(handler);
  exec.AttachResource(&FreeCallable<Signature>, copy);
  return ProcPtrValue{0, copy, const_cast<TPSHostMethodCode*>(&CallableMethod<Signature>::kCode)};
}

template <class Signature>
std::function<Signature> FromProcPtr(TPSExec& exec, const ProcPtrValue& value) {
  if (value.procIndex != 0) return MakeScriptMethod<Signature>(exec, static_cast<std::uint32_t>(value.procIndex));
  if (value.code == nullptr) return {};
  if (value.code == &CallableMethod<Signature>::kCode) return *static_cast<std::function<Signature>*>(value.self);
  ThrowCode(ErTypeMismatch);  // a host method of another signature
}

// The handler in a procedure-variable cell (a bare procedure number is accepted too).
ProcPtrValue ReadProcPtr(ValueRef cell);
void WriteProcPtr(ValueRef cell, const ProcPtrValue& value);

template <class T>
struct EventSignature;
template <class R, class... A>
struct EventSignature<std::function<R(A...)>> {
  using Type = R(A...);
};

template <auto Getter>
struct EventReadAdapter;
template <class C, class E, E (C::*Getter)() const>
struct EventReadAdapter<Getter> {
  using Signature = typename EventSignature<std::remove_cvref_t<E>>::Type;
  static bool Call(const TPSMemberCall& call, const void*) {
    if (call.params != 0 || !call.function) return false;
    const C* object = HostObjectTraits<C>::FromRef(call.instance);
    Cell* result = call.stack.Item(-1);
    WriteProcPtr({result->data, result->type}, ToProcPtr<Signature>(call.exec, (object->*Getter)()));
    return true;
  }
};

template <auto Setter>
struct EventWriteAdapter;
template <class C, class E, void (C::*Setter)(E)>
struct EventWriteAdapter<Setter> {
  using Signature = typename EventSignature<std::remove_cvref_t<E>>::Type;
  static bool Call(const TPSMemberCall& call, const void*) {
    if (call.params != 1 || call.function) return false;
    C* object = HostObjectTraits<C>::FromRef(call.instance);
    Cell* value = call.stack.Item(-2);
    (object->*Setter)(FromProcPtr<Signature>(call.exec, ReadProcPtr({value->data, value->type})));
    return true;
  }
};

}  // namespace classimport

// A member function (methods, property getters and setters with their index parameters
// first and the value last).
template <auto Method>
TPSMemberCode MethodCode() {
  return {&classimport::MethodAdapter<Method>::Call, nullptr};
}

// A free function taking the object first, for members the class has no function for.
template <class C, class R, class... A>
TPSMemberCode HelperCode(R (*helper)(C*, A...)) {
  return {&classimport::HelperAdapter<C, R, A...>::Call, reinterpret_cast<const void*>(helper)};
}

// An event property's getter (returning the std::function) and setter (taking it).
template <auto Getter>
TPSMemberCode EventReadCode() {
  return {&classimport::EventReadAdapter<Getter>::Call, nullptr};
}
template <auto Setter>
TPSMemberCode EventWriteCode() {
  return {&classimport::EventWriteAdapter<Setter>::Call, nullptr};
}

}  // namespace velmora::engine
