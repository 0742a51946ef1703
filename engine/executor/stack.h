// Cells and the stacks that hold them (value stack and globals).
//
// A cell is a type reference plus its value. Values up to 24 bytes live inside the cell;
// larger ones (records, static arrays) in the stack's arena, taken and given back in stack
// order. Both blocks are reserved once at their full size and never move, so a pointer
// cell that refers to another cell stays valid however deep the stack gets; the memory
// is only touched as the stack grows. A push past the reserve fails, which the executor
// reports as a run-time error instead of crashing on runaway recursion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/executor/values.h"
#include "engine/executor/valueops.h"

namespace velmora::engine {

struct Cell {
  TPSTypeRec* type;
  std::uint8_t* data;
  BaseType code;  // type->code, kept here so the run loop's type checks need no extra load
  alignas(8) std::uint8_t inl[24];
};
constexpr std::uint32_t kInlineValueBytes = 24;

class TPSStack {
 public:
  // Reserves room for maxCells cells and arenaBytes of large values.
  TPSStack(std::uint32_t maxCells, std::size_t arenaBytes);
  ~TPSStack();
  TPSStack(const TPSStack&) = delete;
  TPSStack& operator=(const TPSStack&) = delete;

  // Empties the stack and changes its reserve.
  void Reserve(std::uint32_t maxCells, std::size_t arenaBytes);

  std::uint32_t Count() const { return count_; }
  Cell* At(std::uint32_t index) { return &cells_[index]; }
  Cell* Cells() { return cells_; }
  Cell* Top() { return &cells_[count_ - 1]; }

  // A new initialised cell on top, or nullptr when the reserve is used up.
  Cell* Push(TPSTypeRec* type) {
    if (count_ == maxCells_ || !cells_) return PushSlow(type);
    Cell* cell = &cells_[count_];
    if (type->memSize <= kInlineValueBytes) {
      cell->data = cell->inl;
      std::memset(cell->inl, 0, sizeof(cell->inl));
    } else {
      return PushSlow(type);
    }
    cell->type = type;
    cell->code = type->code;
    ++count_;
    return cell;
  }
  // Finalises and removes the top cell.
  void Pop() {
    Cell* cell = &cells_[--count_];
    if (cell->type->needsFinal) FinalValue(cell->type, cell->data);
    if (cell->data != cell->inl) arenaUsed_ = static_cast<std::size_t>(cell->data - arena_);
  }
  // Removes the top cell when it holds nothing to release (checked by the caller).
  void DropTop() { --count_; }
  // The run loop's fused forms: room is checked once for several cells, so these push an
  // inline cell and drop cells that own nothing without checking again.
  std::uint32_t Capacity() const { return cells_ ? maxCells_ : 0; }
  Cell* PushInline(TPSTypeRec* type) {
    Cell* cell = &cells_[count_++];
    cell->type = type;
    cell->code = type->code;
    cell->data = cell->inl;
    std::memset(cell->inl, 0, sizeof(cell->inl));
    return cell;
  }
  void Drop(std::uint32_t n) { count_ -= n; }
  // Cells written in place by the caller above the count (room checked): now on the stack.
  void SetCount(std::uint32_t count) { count_ = count; }
  void PopTo(std::uint32_t count) {
    while (count_ > count) Pop();
  }
  void Clear() { PopTo(0); }

  // Host-facing access: a non-negative index counts from the bottom, a negative one from
  // the top (-1 is the top cell). Out of range gives nullptr.
  Cell* Item(std::int64_t index) {
    if (index < 0) index += count_;
    if (index < 0 || index >= count_) return nullptr;
    return &cells_[index];
  }

  // Typed accessors: the cell (pointer cells followed) read or written as the requested
  // kind with the value-operation rules; an impossible conversion throws "Type Mismatch".
  std::int32_t GetInt(std::int64_t index);
  std::uint32_t GetUInt(std::int64_t index);
  std::int64_t GetInt64(std::int64_t index);
  long double GetReal(std::int64_t index);
  std::int64_t GetCurrency(std::int64_t index);  // scaled by 10000
  std::string GetAnsiString(std::int64_t index);
  std::u16string GetWideString(std::int64_t index);
  bool GetBool(std::int64_t index);
  void* GetClass(std::int64_t index);
  void SetInt(std::int64_t index, std::int32_t value);
  void SetUInt(std::int64_t index, std::uint32_t value);
  void SetInt64(std::int64_t index, std::int64_t value);
  void SetReal(std::int64_t index, long double value);
  void SetCurrency(std::int64_t index, std::int64_t value);
  void SetAnsiString(std::int64_t index, std::string_view value);
  void SetWideString(std::int64_t index, std::u16string_view value);
  void SetBool(std::int64_t index, bool value);
  void SetClass(std::int64_t index, void* value);

 private:
  Cell* PushSlow(TPSTypeRec* type);
  // The cell's value, pointer cells followed; throws "Type Mismatch" when impossible.
  ValueRef Value(std::int64_t index);

  Cell* cells_ = nullptr;
  std::uint32_t count_ = 0;
  std::uint32_t maxCells_;
  std::uint8_t* arena_ = nullptr;
  std::size_t arenaUsed_ = 0;
  std::size_t arenaBytes_;
};

}  // namespace velmora::engine
