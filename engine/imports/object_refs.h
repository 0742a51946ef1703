// How scripts hold the class layer's objects: every reference is a TObject*, checked on the
// way in, so that a freed object is refused instead of followed and an object of another
// class than a native expects is "Type Mismatch" instead of a stray pointer.
#pragma once

#include <string>
#include <type_traits>

#include "engine/executor/bridge.h"
#include "toolkit/core/object.h"

namespace velmora::engine {

inline constexpr std::string_view kTextInvalidObject = "Invalid object reference (the object was freed)";

template <class T>
struct HostObjectTraits<T, std::enable_if_t<std::is_base_of_v<toolkit::TObject, T>>> {
  static void* ToRef(T* object) {
    return static_cast<toolkit::TObject*>(const_cast<std::remove_const_t<T>*>(object));
  }
  static T* FromRef(void* ref) {
    if (!toolkit::TObject::IsLiveObject(ref)) ThrowCode(erCustomError, std::string(kTextInvalidObject));
    T* typed = dynamic_cast<T*>(static_cast<toolkit::TObject*>(ref));
    if (typed == nullptr) ThrowCode(ErTypeMismatch);
    return typed;
  }
};

}  // namespace velmora::engine
