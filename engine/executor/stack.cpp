/*
 * Implements the out-of-line parts of TPSStack. The slow push path allocates the cell block and
 * arena on first use and places values over 24 bytes in the arena. The host-facing typed accessors
 * all resolve their index through Value, which follows pointer cells to their target. Getters read
 * with the Read* rules. Setters write through AssignValue from a temporary of the value's base
 * type, or store directly where the target already has the requested 32-bit integer, float or ansi
 * string type.
 */
#include "engine/executor/stack.h"

#include "engine/executor/valueops.h"

namespace velmora::engine {

TPSStack::TPSStack(std::uint32_t maxCells, std::size_t arenaBytes)
    : maxCells_(maxCells), arenaBytes_(arenaBytes) {}

TPSStack::~TPSStack() {
  // Clear finalises every live value before the blocks that hold them are freed.
  Clear();
  delete[] cells_;
  delete[] arena_;
}

void TPSStack::Reserve(std::uint32_t maxCells, std::size_t arenaBytes) {
  // Values are finalised before their blocks are freed; new blocks are allocated by the next push
  // that needs them.
  Clear();
  delete[] cells_;
  delete[] arena_;
  cells_ = nullptr;
  arena_ = nullptr;
  arenaUsed_ = 0;
  maxCells_ = maxCells;
  arenaBytes_ = arenaBytes;
}

Cell* TPSStack::PushSlow(TPSTypeRec* type) {
  if (!cells_) {
    // A zero cell reserve makes every push fail.
    if (maxCells_ == 0) return nullptr;
    // Left uninitialised: pages are only touched as the stack grows into them.
    cells_ = new Cell[maxCells_];
  }
  if (count_ == maxCells_) return nullptr;
  Cell* cell = &cells_[count_];
  if (type->memSize <= kInlineValueBytes) {
    cell->data = cell->inl;
    std::memset(cell->inl, 0, sizeof(cell->inl));
  } else {
    // Arena values are rounded up to 16 bytes, e.g. a 40-byte record takes 48, so every arena
    // offset stays a multiple of 16.
    const std::size_t size = (std::size_t{type->memSize} + 15) & ~std::size_t{15};
    // The room check subtracts used from total, which cannot wrap because arenaUsed_ never exceeds
    // arenaBytes_; Pop gives the bytes back by resetting arenaUsed_ to the popped value's offset.
    if (type->memSize == 0xFFFFFFFFu || size > arenaBytes_ - arenaUsed_) return nullptr;
    if (!arena_) arena_ = new std::uint8_t[arenaBytes_];
    cell->data = arena_ + arenaUsed_;
    arenaUsed_ += size;
    InitValue(type, cell->data);
  }
  cell->type = type;
  cell->code = type->code;
  ++count_;
  return cell;
}

ValueRef TPSStack::Value(std::int64_t index) {
  Cell* cell = Item(index);
  // An index outside the stack is reported as a type mismatch, the same as an impossible
  // conversion.
  if (!cell) ThrowTypeMismatch();
  if (cell->type->code == BaseType::tcPointer) {
    const auto p = Load<PointerValue>(cell->data);
    if (!p.data || !p.type) ThrowTypeMismatch();
    return {p.data, p.type};
  }
  return {cell->data, cell->type};
}

namespace {
// Writes through the assignment rules from a temporary of the given base type.
template <typename T>
void AssignFrom(ValueRef dest, BaseType code, T value) {
  // The temporary type has only its base code set before ComputeSizes.
  TPSTypeRec type;
  type.code = code;
  type.ComputeSizes();
  // The buffer is zeroed, so bytes beyond sizeof(T) read as zero.
  std::uint8_t buffer[16] = {};
  std::memcpy(buffer, &value, sizeof(T));
  // The executor argument only matters for class and interface conversions.
  AssignValue(nullptr, dest, ValueRef{buffer, &type});
}
}  // namespace

std::int32_t TPSStack::GetInt(std::int64_t index) {
  const ValueRef v = Value(index);
  // S32 and U32 values are read as their raw 32 bits, skipping ReadInt's dispatch.
  if (v.type->code == BaseType::tcS32 || v.type->code == BaseType::tcU32) return Load<std::int32_t>(v.data);
  return ReadInt(v);
}
std::uint32_t TPSStack::GetUInt(std::int64_t index) {
  return ReadUInt(Value(index));
}
std::int64_t TPSStack::GetInt64(std::int64_t index) {
  return ReadInt64(Value(index));
}
long double TPSStack::GetReal(std::int64_t index) {
  return ReadReal(Value(index));
}
std::int64_t TPSStack::GetCurrency(std::int64_t index) {
  return ReadCurrency(Value(index));
}
std::string TPSStack::GetAnsiString(std::int64_t index) {
  return ReadAnsi(Value(index));
}
std::u16string TPSStack::GetWideString(std::int64_t index) {
  return ReadWide(Value(index));
}
// True when the value, read as unsigned 32-bit, is nonzero.
bool TPSStack::GetBool(std::int64_t index) { return GetUInt(index) != 0; }
void* TPSStack::GetClass(std::int64_t index) {
  const ValueRef v = Value(index);
  if (v.type->code != BaseType::tcClass) ThrowTypeMismatch();
  return Load<void*>(v.data);
}

void TPSStack::SetInt(std::int64_t index, std::int32_t value) {
  const ValueRef v = Value(index);
  if (v.type->code == BaseType::tcS32 || v.type->code == BaseType::tcU32) {
    Store(v.data, value);  // what the assignment rules do for these, without a temporary
    return;
  }
  AssignFrom(v, BaseType::tcS32, value);
}
void TPSStack::SetUInt(std::int64_t index, std::uint32_t value) {
  const ValueRef v = Value(index);
  if (v.type->code == BaseType::tcS32 || v.type->code == BaseType::tcU32) {
    Store(v.data, value);
    return;
  }
  AssignFrom(v, BaseType::tcU32, value);
}
void TPSStack::SetInt64(std::int64_t index, std::int64_t value) {
  AssignFrom(Value(index), BaseType::tcS64, value);
}
void TPSStack::SetReal(std::int64_t index, long double value) {
  const ValueRef v = Value(index);
  if (IsFloatCode(v.type->code)) {
    WriteReal(v, value);
    return;
  }
  std::uint8_t buffer[16] = {};
  // Non-float targets go through a temporary Extended holding the value's 10 bytes.
  std::memcpy(buffer, &value, 10);
  TPSTypeRec type;
  type.code = BaseType::tcExtended;
  type.ComputeSizes();
  AssignValue(nullptr, v, {buffer, &type});
}
void TPSStack::SetCurrency(std::int64_t index, std::int64_t value) {
  AssignFrom(Value(index), BaseType::tcCurrency, value);
}
namespace {
template <typename Ch>
void AssignText(ValueRef dest, BaseType code,
                std::basic_string_view<Ch> value) {
  // The temporary string's own reference is released on both the normal and the throwing path;
  // AssignValue takes its own reference or copies the text.
  StrRep<Ch>* rep = StrFrom(value);
  try {
    AssignFrom(dest, code, rep);
  } catch (...) {
    StrRelease(rep);
    throw;
  }
  StrRelease(rep);
}
}  // namespace

void TPSStack::SetAnsiString(std::int64_t index, std::string_view value) {
  const ValueRef v = Value(index);
  if (v.type->code == BaseType::tcAnsiString) {
    // A string cell takes the text itself.
    auto* rep = Load<AnsiRep*>(v.data);
    // Ansi string cells skip the temporary: StrAssign updates the cell's string, and the result is
    // stored back.
    StrAssign(rep, value);
    Store(v.data, rep);
    return;
  }
  AssignText(v, BaseType::tcAnsiString, value);
}
void TPSStack::SetWideString(std::int64_t index, std::u16string_view value) {
  // Wide text goes through a UnicodeString temporary for every target kind.
  AssignText(Value(index), BaseType::tcUnicodeString, value);
}
void TPSStack::SetBool(std::int64_t index, bool value) {
  // Booleans are assigned as a U8 holding 0 or 1.
  AssignFrom(Value(index), BaseType::tcU8, static_cast<std::uint8_t>(value ? 1 : 0));
}
void TPSStack::SetClass(std::int64_t index, void* value) {
  const ValueRef v = Value(index);
  if (v.type->code != BaseType::tcClass) ThrowTypeMismatch();
  Store(v.data, value);
}

}  // namespace velmora::engine
