// The GUI classes' records (TRect, TPoint) through the call bridge: a script record of
// 32-bit integer fields, read and written field by field.
#pragma once

#include <array>
#include <cstdint>

#include "engine/executor/bridge.h"
#include "toolkit/gui/graphics.h"

namespace velmora::engine::bridge {

// The fields of a record cell of at least n integer fields; "Type Mismatch" otherwise.
template <std::size_t N>
std::array<ValueRef, N> RecordFields(ValueRef v) {
  v = Follow(v);
  if (v.type->code != BaseType::tcRecord || v.type->fields.size() < N) ThrowCode(ErTypeMismatch);
  std::array<ValueRef, N> fields{};
  for (std::size_t i = 0; i < N; ++i) fields[i] = ValueRef{v.data + v.type->fieldOffsets[i], v.type->fields[i]};
  return fields;
}

template <>
struct Value<toolkit::TRect> {
  static toolkit::TRect Get(const Frame&, ValueRef v) {
    const auto f = RecordFields<4>(v);
    return {ReadInt(f[0]), ReadInt(f[1]), ReadInt(f[2]), ReadInt(f[3])};
  }
  static void Set(const Frame&, ValueRef dest, const toolkit::TRect& rect) {
    const auto f = RecordFields<4>(dest);
    for (std::size_t i = 0; i < 4; ++i) {
      const std::int32_t value = i == 0 ? rect.Left : i == 1 ? rect.Top : i == 2 ? rect.Right : rect.Bottom;
      AssignNative(f[i], BaseType::tcS32, &value);
    }
  }
};

template <>
struct Value<toolkit::TPoint> {
  static toolkit::TPoint Get(const Frame&, ValueRef v) {
    const auto f = RecordFields<2>(v);
    return {ReadInt(f[0]), ReadInt(f[1])};
  }
  static void Set(const Frame&, ValueRef dest, const toolkit::TPoint& point) {
    const auto f = RecordFields<2>(dest);
    AssignNative(f[0], BaseType::tcS32, &point.x);
    AssignNative(f[1], BaseType::tcS32, &point.y);
  }
};

}  // namespace velmora::engine::bridge
