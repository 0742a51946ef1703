#include "toolkit/core/bits.h"

#include <bit>
#include <string>

#include "toolkit/core/exceptions.h"

namespace velmora::toolkit {

namespace {

// A script may ask for any index; beyond this the bits would need gigabytes.
constexpr int kMaxBits = 0x7FFFFFF0;

[[noreturn]] void BitsError(int index) {
  throw EBitsError("Bits index out of range (" + std::to_string(index) + ")");
}

}  // namespace

VELMORA_DEFINE_CLASS(TBits, TObject, {}, {Factory<TBits>()})

bool TBits::Bits(int index) const {
  if (index < 0 || index >= size_) BitsError(index);
  return (words_[static_cast<std::size_t>(index) / 64] >> (index % 64) & 1u) != 0;
}

void TBits::SetBits(int index, bool value) {
  if (index < 0 || index >= kMaxBits) BitsError(index);
  if (index >= size_) SetSize(index + 1);
  std::uint64_t& word = words_[static_cast<std::size_t>(index) / 64];
  const std::uint64_t mask = std::uint64_t{1} << (index % 64);
  word = value ? word | mask : word & ~mask;
}

void TBits::SetSize(int size) {
  if (size < 0 || size > kMaxBits) BitsError(size);
  words_.resize((static_cast<std::size_t>(size) + 63) / 64, 0);
  // Bits beyond the new end are cleared, so growing again shows false bits.
  if (size % 64 != 0) words_.back() &= (std::uint64_t{1} << (size % 64)) - 1;
  size_ = size;
}

int TBits::OpenBit() const {
  for (std::size_t i = 0; i < words_.size(); ++i) {
    if (words_[i] != ~std::uint64_t{0}) {
      const int bit = static_cast<int>(i * 64) + std::countr_one(words_[i]);
      return bit < size_ ? bit : size_;
    }
  }
  return size_;
}

}  // namespace velmora::toolkit
