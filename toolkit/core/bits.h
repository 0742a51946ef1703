// TBits: a growable array of bits. Setting a bit past the end grows the array; reading
// one past the end, or using a negative index, raises EBitsError.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/core/object.h"

namespace velmora::toolkit {

class TBits : public TObject {
  VELMORA_CLASS(TBits)

 public:
  TBits() = default;

  bool Bits(int index) const;
  void SetBits(int index, bool value);
  int Size() const { return size_; }
  // Growing adds false bits; shrinking drops the bits at the end.
  void SetSize(int size);
  // The index of the first false bit; Size when every bit is set.
  int OpenBit() const;

 private:
  std::vector<std::uint64_t> words_;
  int size_ = 0;
};

}  // namespace velmora::toolkit
