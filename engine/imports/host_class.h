// The class layer's classes as the run-time class importer sees them: the description of a
// class (toolkit/core/classinfo.h) answers instance tests and serves its published
// properties by name, so a property needs no registration of its own at run time.
//
// Also here: the adapters for constructors (which make an object of the class the script
// names, through that class's constructor of the same signature), the bridge's reading and
// writing of enumerations and sets, and the objects a run made, which are freed with the
// run unless an owner frees them.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>
#include <typeindex>

#include "engine/executor/classimport.h"
#include "engine/imports/object_refs.h"
#include "toolkit/core/classinfo.h"
#include "toolkit/core/exceptions.h"

namespace velmora::engine {

// Enumerations and TSet values through the call bridge, for member adapters.
namespace bridge {

template <class E>
  requires std::is_enum_v<E>
struct Value<E> {
  static E Get(const Frame&, ValueRef v) { return static_cast<E>(ReadInt64(v)); }
  static void Set(const Frame&, ValueRef dest, E value) {
    const auto ordinal = static_cast<std::uint32_t>(value);
    AssignNative(dest, BaseType::tcU32, &ordinal);
  }
};

// The bits of a set cell (at most 32 elements) and back.
std::uint32_t ReadSetBits(ValueRef v);
void WriteSetBits(ValueRef dest, std::uint32_t bits);

// Variants of the class layer, converted to and from the script's.
toolkit::TVariant ReadToolkitVariant(TPSExec& exec, ValueRef v);
void WriteToolkitVariant(TPSExec& exec, ValueRef dest, const toolkit::TVariant& value);

template <>
struct Value<toolkit::TVariant> {
  static toolkit::TVariant Get(const Frame& frame, ValueRef v) { return ReadToolkitVariant(frame.Exec(), v); }
  static void Set(const Frame& frame, ValueRef dest, const toolkit::TVariant& value) {
    WriteToolkitVariant(frame.Exec(), dest, value);
  }
};

template <class E>
struct Value<toolkit::TSet<E>> {
  static toolkit::TSet<E> Get(const Frame&, ValueRef v) { return toolkit::TSet<E>::FromBits(ReadSetBits(v)); }
  static void Set(const Frame&, ValueRef dest, const toolkit::TSet<E>& value) { WriteSetBits(dest, value.Bits()); }
};

}  // namespace bridge

namespace imports {

class ToolkitHostClass final : public TPSHostClass {
 public:
  explicit ToolkitHostClass(const toolkit::TClassInfo& info) : info_(info) {}
  std::string_view ClassName() const override { return info_.Name(); }
  bool IsInstance(void* object) const override;
  const TPSPublishedProperty* FindPublishedProperty(std::string_view upper) const override;
  const toolkit::TClassInfo& Info() const { return info_; }

 private:
  const toolkit::TClassInfo& info_;
};

// The host class of a description, made once for the life of the process.
const ToolkitHostClass& HostClassOf(const toolkit::TClassInfo& info);
template <class T>
const ToolkitHostClass& HostClass() {
  return HostClassOf(T::StaticClassInfo());
}

// Published event properties of a std::function type need its signature known here;
// TNotifyEvent is known from the start.
struct EventConverter {
  ProcPtrValue (*to_script)(TPSExec& exec, const std::any& handler);
  std::any (*from_script)(TPSExec& exec, const ProcPtrValue& value);
};
void RegisterEventConverter(const std::type_info& type, EventConverter converter);
template <class Signature>
EventConverter EventConverterOf() {
  return {[](TPSExec& exec, const std::any& handler) {
            const auto* f = std::any_cast<std::function<Signature>>(&handler);
            return classimport::ToProcPtr<Signature>(exec, f != nullptr ? *f : std::function<Signature>{});
          },
          [](TPSExec& exec, const ProcPtrValue& value) {
            return std::any(classimport::FromProcPtr<Signature>(exec, value));
          }};
}
template <class Signature>
void RegisterEventType() {
  RegisterEventConverter(typeid(std::function<Signature>), EventConverterOf<Signature>());
}

// An object a script made through a constructor: freed when the executor is cleared, if it
// still lives then and no owner frees it.
void TrackCreated(TPSExec& exec, toolkit::TObject* object);

template <class... A>
struct ConstructorAdapter {
  static bool Call(const TPSMemberCall& call, const void*) {
    const auto* host = dynamic_cast<const ToolkitHostClass*>(call.target);
    if (host == nullptr) return false;
    const toolkit::TClassInfo& info = host->Info();
    TPSExec& exec = call.exec;
    return classimport::CallOn<toolkit::TObject, toolkit::TObject*, A...>(call, [&info, &exec](A... args) {
      toolkit::TObject* made = info.Create<A...>(args...);
      TrackCreated(exec, made);
      return made;
    });
  }
};

// A constructor taking A...: the object made is of the class the script names, which must
// describe a constructor of that signature (Factory<T, A...>).
template <class... A>
TPSMemberCode ConstructorCode() {
  return {&ConstructorAdapter<A...>::Call, nullptr};
}

}  // namespace imports
}  // namespace velmora::engine
