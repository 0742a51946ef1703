// How scripts hold the class layer's objects: every reference is a TObject, so the call
// bridge checks on the way in that an object is of the class a native expects (a wrong
// one is "Type Mismatch" instead of a stray pointer).
#pragma once

#include <type_traits>

#include "engine/executor/bridge.h"
#include "toolkit/core/object.h"

namespace velmora::engine {

template <class T>
struct HostObjectTraits<T, std::enable_if_t<std::is_base_of_v<toolkit::TObject, T>>> {
  static void* ToRef(T* object) {
    return static_cast<toolkit::TObject*>(const_cast<std::remove_const_t<T>*>(object));
  }
  static T* FromRef(void* ref) {
    T* typed = dynamic_cast<T*>(static_cast<toolkit::TObject*>(ref));
    if (typed == nullptr) ThrowCode(ErTypeMismatch);
    return typed;
  }
};

}  // namespace velmora::engine
