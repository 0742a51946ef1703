/*
 * Implements the executor's memory rules. Strings and arrays are counted blocks, each a header
 * followed by its payload. Variants own a string, array or interface according to their tag. Type
 * records drive the init, finalise, copy and dispose of any cell. Every allocator throws
 * std::bad_alloc before reserving an oversized block. Copies raise counts and share blocks, while
 * StrUnique, ArrUnique and the setters copy a block only when it is shared and change an unshared
 * one in place. FinalValue and CopyValue recurse through records and static arrays using offsets
 * and needsFinal flags that ComputeSizes must have filled first.
 */
#include "engine/executor/values.h"

#include <algorithm>
#include <new>

namespace velmora::engine {

namespace {
// A fuzzing build gives scripts a smaller heap: the largest strings and arrays (2 GB) are no
// fault, but a handful of them would exhaust the fuzzer, and refusing them early exercises
// the out-of-memory paths.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr bool OverFuzzCap(std::size_t bytes) { return bytes > (std::size_t{64} << 20); }
#else
// Outside fuzzing builds this refuses nothing, so only the fixed caps of the callers apply.
constexpr bool OverFuzzCap(std::size_t) { return false; }
#endif
}  // namespace

// ---------------------------------------------------------------------------------------
// Strings

void CheckAnsiLength(std::size_t length) {
  // Applies the same per-string cap as StrAlloc with 8-bit characters, so callers can fail before
  // building text that could never be stored.
  if (length > 0x7FFFFFF0u || OverFuzzCap(length)) throw std::bad_alloc();
}

// Allocates one block holding the header plus capacity+1 characters, with one count. Only the
// terminator at length is written, so callers must fill the first length characters. Both counts
// are checked against the cap divided by the character size, so char16_t strings allow half as
// many characters and the byte product cannot overflow.
template <typename Ch>
StrRep<Ch>* StrAlloc(std::size_t length, std::size_t capacity) {
  if (length > 0x7FFFFFF0u / sizeof(Ch) || capacity > 0x7FFFFFF0u / sizeof(Ch)) throw std::bad_alloc();
  // A capacity below the length is raised to it, so (10, 4) allocates room for 10.
  capacity = std::max(capacity, length);
  if (OverFuzzCap(capacity * sizeof(Ch))) throw std::bad_alloc();
  void* raw = ::operator new(sizeof(StrRep<Ch>) + (capacity + 1) * sizeof(Ch));
  auto* rep = static_cast<StrRep<Ch>*>(raw);
  rep->refs = 1;
  rep->length = static_cast<std::uint32_t>(length);
  rep->capacity = static_cast<std::uint32_t>(capacity);
  rep->chars()[length] = 0;
  return rep;
}

// Empty text gives nil rather than a zero-length block, which keeps nil the only empty string.
template <typename Ch>
StrRep<Ch>* StrFrom(std::basic_string_view<Ch> text) {
  if (text.empty()) return nullptr;
  StrRep<Ch>* rep = StrAlloc<Ch>(text.size(), text.size());
  std::memcpy(rep->chars(), text.data(), text.size() * sizeof(Ch));
  return rep;
}

// The new block is built before the old one is released, so text that views the slot's own
// characters is still readable while it is copied.
template <typename Ch>
void StrAssign(StrRep<Ch>*& slot, std::basic_string_view<Ch> text) {
  StrRep<Ch>* fresh = StrFrom(text);
  StrRelease(slot);
  slot = fresh;
}

// Appends in place only when the block is unshared and the result fits; otherwise a larger block
// receives a copy of both parts.
template <typename Ch>
void StrAppend(StrRep<Ch>*& slot, std::basic_string_view<Ch> text) {
  if (text.empty()) return;
  StrRep<Ch>* rep = slot;
  if (!rep) {
    slot = StrFrom(text);
    return;
  }
  const std::size_t oldLength = rep->length;
  const std::size_t newLength = oldLength + text.size();
  if (rep->refs == 1 && newLength <= rep->capacity) {
    // text may point into this very string (s := s + s): memmove handles the overlap.
    std::memmove(rep->chars() + oldLength, text.data(), text.size() * sizeof(Ch));
    rep->length = static_cast<std::uint32_t>(newLength);
    rep->chars()[newLength] = 0;
    return;
  }
  // Growth leaves half again plus 16 spare. A 10-character string appended with 5 gets length 15
  // and capacity 15 + 7 + 16 = 38, so the next appends fit in place.
  StrRep<Ch>* grown = StrAlloc<Ch>(newLength, newLength + newLength / 2 + 16);
  std::memcpy(grown->chars(), rep->chars(), oldLength * sizeof(Ch));
  std::memcpy(grown->chars() + oldLength, text.data(), text.size() * sizeof(Ch));
  grown->chars()[newLength] = 0;
  // Releasing only after both copies keeps text valid when it points into the old block.
  StrRelease(slot);
  slot = grown;
}

// Returns nil for the empty string. A shared block is replaced by a private copy with refs 1, and
// the other holders keep the original.
template <typename Ch>
Ch* StrUnique(StrRep<Ch>*& slot) {
  if (!slot) return nullptr;
  if (slot->refs != 1) {
    StrRep<Ch>* copy = StrFrom(StrView(slot));
    StrRelease(slot);
    slot = copy;
  }
  return slot->chars();
}

template <typename Ch>
void StrSetLength(StrRep<Ch>*& slot, std::size_t length) {
  // Length zero always leaves the slot nil.
  if (length == 0) {
    StrRelease(slot);
    return;
  }
  // keep is how many existing characters survive: growing 3 to 6 keeps 3, and shrinking 6 to 2
  // keeps 2.
  const std::size_t keep = std::min<std::size_t>(length, slot ? slot->length : 0);
  // Resizes in place for an unshared block with room: characters from keep up to length are zeroed
  // and the terminator moves to length.
  if (slot && slot->refs == 1 && length <= slot->capacity) {
    std::fill(slot->chars() + keep, slot->chars() + length, Ch(0));
    slot->length = static_cast<std::uint32_t>(length);
    slot->chars()[length] = 0;
    return;
  }
  // Otherwise a block of exactly length receives the kept prefix, followed by zeros.
  StrRep<Ch>* fresh = StrAlloc<Ch>(length, length);
  if (keep) std::memcpy(fresh->chars(), slot->chars(), keep * sizeof(Ch));
  std::fill(fresh->chars() + keep, fresh->chars() + length, Ch(0));
  StrRelease(slot);
  slot = fresh;
}

// The templates are defined only in this file, so each is instantiated here for both char and
// char16_t; any other width would not link.
template StrRep<char>* StrAlloc<char>(std::size_t, std::size_t);
template StrRep<char16_t>* StrAlloc<char16_t>(std::size_t, std::size_t);
template StrRep<char>* StrFrom<char>(std::string_view);
template StrRep<char16_t>* StrFrom<char16_t>(std::u16string_view);
template void StrAssign<char>(StrRep<char>*&, std::string_view);
template void StrAssign<char16_t>(StrRep<char16_t>*&, std::u16string_view);
template void StrAppend<char>(StrRep<char>*&, std::string_view);
template void StrAppend<char16_t>(StrRep<char16_t>*&, std::u16string_view);
template char* StrUnique<char>(StrRep<char>*&);
template char16_t* StrUnique<char16_t>(StrRep<char16_t>*&);
template void StrSetLength<char>(StrRep<char>*&, std::size_t);
template void StrSetLength<char16_t>(StrRep<char16_t>*&, std::size_t);

namespace {
// The empty PChar text: a constant string block, never counted or freed.
struct EmptyTextBlock {
  // Header and text lie next to each other, so chars() of the header finds the zero terminator.
  AnsiRep rep;
  char text[8];
};
// refs -1 makes StrAddRef and StrRelease leave this block alone; its length and capacity are 0.
EmptyTextBlock emptyPCharText{{-1, 0, 0}, {0}};
}  // namespace

AnsiRep* EmptyPCharText() { return &emptyPCharText.rep; }

// ---------------------------------------------------------------------------------------
// Dynamic arrays

ArrRep* ArrAlloc(TPSTypeRec* element, std::size_t length) {
  // Length zero returns nil, the empty array.
  if (length == 0) return nullptr;
  const std::size_t size = element->memSize;
  // Caps the payload at 2^31 bytes using a division, so length * size cannot overflow; zero-size
  // elements skip the check.
  if (size != 0 && length > (std::size_t{1} << 31) / size) throw std::bad_alloc();
  if (OverFuzzCap(length * size)) throw std::bad_alloc();
  void* raw = ::operator new(sizeof(ArrRep) + length * size);
  auto* rep = static_cast<ArrRep*>(raw);
  rep->refs = 1;
  rep->length = static_cast<std::uint32_t>(length);
  rep->element = element;
  rep->reserved = 0;
  std::uint8_t* data = rep->data();
  // Element types that need finalising, and records and static arrays, are set up one element at a
  // time through InitValue; all other types are cleared with a single memset.
  if (element->needsFinal || element->code == BaseType::tcRecord ||
      element->code == BaseType::tcStaticArray) {
    for (std::size_t i = 0; i < length; ++i) InitValue(element, data + i * size);
  } else {
    std::memset(data, 0, length * size);
  }
  return rep;
}

// The slot is nil on return whatever the count, so the caller's reference is always given up.
void ArrRelease(ArrRep*& rep) {
  ArrRep* r = rep;
  rep = nullptr;
  if (!r || --r->refs != 0) return;
  // Elements are finalised only when their type owns something; plain data is freed along with the
  // block.
  if (r->element->needsFinal) {
    const std::size_t size = r->element->memSize;
    for (std::size_t i = 0; i < r->length; ++i) FinalValue(r->element, r->data() + i * size);
  }
  ::operator delete(r);
}

// Nil and unshared arrays are left as they are. A shared one gets a fresh block whose elements are
// copied with CopyValue, which raises the counts of owned strings, arrays and interfaces.
void ArrUnique(ArrRep*& slot) {
  if (!slot || slot->refs == 1) return;
  TPSTypeRec* element = slot->element;
  ArrRep* copy = ArrAlloc(element, slot->length);
  const std::size_t size = element->memSize;
  for (std::size_t i = 0; i < slot->length; ++i) {
    CopyValue(element, copy->data() + i * size, slot->data() + i * size);
  }
  ArrRelease(slot);
  slot = copy;
}

// Resizing always leaves the slot unshared. An equal length only unshares, zero releases, and any
// other length builds a new block and moves or copies the kept elements into it.
void ArrSetLength(ArrRep*& slot, TPSTypeRec* element, std::size_t length) {
  const std::size_t old = slot ? slot->length : 0;
  if (length == old) {
    ArrUnique(slot);
    return;
  }
  if (length == 0) {
    ArrRelease(slot);
    return;
  }
  ArrRep* fresh = ArrAlloc(element, length);
  const std::size_t keep = std::min(old, length);
  const std::size_t size = element->memSize;
  if (keep) {
    // An unshared array of plain elements is moved by bytes, and the old block then frees nothing
    // per element.
    if (slot->refs == 1 && !element->needsFinal) {
      std::memcpy(fresh->data(), slot->data(), keep * size);
    } else if (slot->refs == 1) {
      // Move the kept elements: swap bytes so the old block finalises what the new one
      // does not keep.
      for (std::size_t i = 0; i < keep; ++i) {
        // Each kept element trades places with the new block's zeroed one, so ArrRelease
        // afterwards finalises only zeros and the dropped tail.
        std::uint8_t* a = fresh->data() + i * size;
        std::uint8_t* b = slot->data() + i * size;
        std::swap_ranges(a, a + size, b);
      }
    } else {
      // A shared old block must stay valid for its other holders, so kept elements are copied with
      // their counts raised.
      for (std::size_t i = 0; i < keep; ++i) {
        CopyValue(element, fresh->data() + i * size, slot->data() + i * size);
      }
    }
  }
  // Drops this holder's reference; a shared old block survives for the others.
  ArrRelease(slot);
  slot = fresh;
}

// ---------------------------------------------------------------------------------------
// Variants

void VarClear(Variant& v) {
  // Releases whatever the tag says the union owns; all other kinds hold plain data.
  switch (v.vt) {
    case varString: StrRelease(v.s); break;
    case varOleStr: case varUString: StrRelease(v.w); break;
    case varArray: ArrRelease(v.arr); break;
    case varDispatch: case varUnknown: IntfRelease(v.obj); break;
    default: break;
  }
  v.vt = varEmpty;
  // Zeroing the whole 64-bit union leaves no stale pointer behind the new tag.
  v.i = 0;
}

// Copying a variant into itself does nothing, which also keeps VarClear from freeing what it would
// then copy.
void VarCopy(Variant& dest, const Variant& src) {
  if (&dest == &src) return;
  // The count is raised on a local copy before dest is cleared, so when dest and src hold the same
  // block, clearing dest cannot free it.
  Variant copy = src;
  switch (copy.vt) {
    case varString: StrAddRef(copy.s); break;
    case varOleStr: case varUString: StrAddRef(copy.w); break;
    case varArray: ArrAddRef(copy.arr); break;
    case varDispatch: case varUnknown: IntfAddRef(copy.obj); break;
    default: break;
  }
  VarClear(dest);
  dest = copy;
}

// Built once on first use and never freed, so all variant arrays share one element type that no
// script owns.
TPSTypeRec* VariantElementType() {
  static TPSTypeRec* const type = [] {
    auto* t = new TPSTypeRec;
    t->code = BaseType::tcVariant;
    t->ComputeSizes();
    return t;
  }();
  return type;
}

// The new array is filled before v is cleared, so elements may be the very array v holds. Elements
// are read at a stride of sizeof(Variant).
void VarFromVariantArray(Variant& v, const ArrRep* elements) {
  const std::uint32_t count = elements ? elements->length : 0;
  ArrRep* fresh = ArrAlloc(VariantElementType(), count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = std::size_t{i} * sizeof(Variant);
    CopyValue(VariantElementType(), fresh->data() + at,
              const_cast<ArrRep*>(elements)->data() + at);
  }
  VarClear(v);
  v.vt = varArray;
  v.arr = fresh;
}

// ---------------------------------------------------------------------------------------
// Type records and value lifetimes

void TPSTypeRec::ComputeSizes() {
  // needsFinal starts false and is set only by a part or kind that owns something.
  needsFinal = false;
  switch (code) {
    case BaseType::tcRecord: {
      // 64-bit sums keep large field totals from wrapping before the check below.
      std::uint64_t value = 0, mem = 0;
      fieldOffsets.clear();
      for (TPSTypeRec* f : fields) {
        // Fields are packed one after another with no padding: memSizes of 1, 8 and 4 give offsets
        // 0, 1 and 9.
        fieldOffsets.push_back(static_cast<std::uint32_t>(mem));
        value += f->valueSize;
        mem += f->memSize;
        needsFinal = needsFinal || f->needsFinal;
      }
      valueSize = static_cast<std::uint32_t>(value);
      // An oversized total saturates to 0xFFFFFFFF, which NewValue refuses rather than allocating
      // a truncated size.
      memSize = mem > 0x40000000u ? 0xFFFFFFFFu : static_cast<std::uint32_t>(mem);
      return;
    }
    case BaseType::tcStaticArray: {
      valueSize = static_cast<std::uint32_t>(std::uint64_t{element->valueSize} * count);
      const std::uint64_t mem = std::uint64_t{element->memSize} * count;
      memSize = mem > 0x40000000u ? 0xFFFFFFFFu : static_cast<std::uint32_t>(mem);
      // A zero-length static array owns nothing, even when its element type does.
      needsFinal = element->needsFinal && count > 0;
      return;
    }
    case BaseType::tcSet:
      // Sets round up to whole bytes, so 10 bits take 2.
      valueSize = memSize = SetBytes(bits);
      return;
    default:
      break;
  }
  const int fixed = FixedValueSize(code);
  // Kinds with no fixed size report 0 as their value size.
  valueSize = fixed < 0 ? 0 : static_cast<std::uint32_t>(fixed);
  switch (code) {
    case BaseType::tcU8: case BaseType::tcS8: case BaseType::tcChar: memSize = 1; break;
    case BaseType::tcU16: case BaseType::tcS16: case BaseType::tcWideChar: memSize = 2; break;
    case BaseType::tcU32: case BaseType::tcS32: case BaseType::tcSingle: memSize = 4; break;
    case BaseType::tcDouble: case BaseType::tcS64: case BaseType::tcCurrency: memSize = 8; break;
    case BaseType::tcExtended: memSize = 16; break;
    case BaseType::tcAnsiString: case BaseType::tcPChar: case BaseType::tcWideString:
    case BaseType::tcUnicodeString: case BaseType::tcDynArray: case BaseType::tcInterface:
      // Each of these kinds holds one counted pointer, so finalising must release it.
      memSize = 8; needsFinal = true; break;
    case BaseType::tcClass: case BaseType::tcResourcePointer: memSize = 8; break;
    // A pointer cell may own its target through the owns flag, which is why it needs finalising.
    case BaseType::tcPointer: memSize = sizeof(PointerValue); needsFinal = true; break;
    case BaseType::tcProcPtr: memSize = sizeof(ProcPtrValue); break;
    case BaseType::tcReturnAddress: memSize = 24; break;
    case BaseType::tcVariant: memSize = sizeof(Variant); needsFinal = true; break;
    default: memSize = 0; break;
  }
}

// Uses only memSize, so no field-by-field work is done, even for records.
void InitValue(const TPSTypeRec* type, std::uint8_t* data) {
  // Every layout's zero state is all bytes zero, variants included (varEmpty = 0).
  std::memset(data, 0, type->memSize);
}

// Leaf kinds release their reference and then zero the whole cell. Records and static arrays
// instead recurse into the parts that need it and return early, without clearing the aggregate in
// one go.
void FinalValue(const TPSTypeRec* type, std::uint8_t* data) {
  switch (type->code) {
    case BaseType::tcAnsiString: case BaseType::tcPChar: {
      auto* rep = Load<AnsiRep*>(data);
      StrRelease(rep);
      break;
    }
    case BaseType::tcWideString: case BaseType::tcUnicodeString: {
      auto* rep = Load<WideRep*>(data);
      StrRelease(rep);
      break;
    }
    case BaseType::tcDynArray: {
      auto* rep = Load<ArrRep*>(data);
      ArrRelease(rep);
      break;
    }
    case BaseType::tcVariant: {
      // Cells are byte buffers, so the variant is loaded into a local to be cleared, and the cell
      // itself is zeroed below.
      Variant v = Load<Variant>(data);
      VarClear(v);
      break;
    }
    case BaseType::tcPointer: {
      auto p = Load<PointerValue>(data);
      // Only an owning, non-nil pointer frees its target, through DisposeValue with the target's
      // type.
      if (p.owns && p.data) DisposeValue(p.type, p.data);
      break;
    }
    case BaseType::tcInterface: {
      auto* intf = Load<TPSInterface*>(data);
      IntfRelease(intf);
      break;
    }
    case BaseType::tcRecord:
      for (std::size_t i = 0; i < type->fields.size(); ++i) {
        if (type->fields[i]->needsFinal) FinalValue(type->fields[i], data + type->fieldOffsets[i]);
      }
      return;
    case BaseType::tcStaticArray:
      if (type->element->needsFinal) {
        for (std::uint32_t i = 0; i < type->count; ++i) {
          FinalValue(type->element, data + std::size_t{i} * type->element->memSize);
        }
      }
      return;
    default:
      return;
  }
  std::memset(data, 0, type->memSize);
}

// Copying a cell onto itself does nothing. Counted kinds share the source block instead of
// duplicating it, and aggregates recurse into their parts.
void CopyValue(const TPSTypeRec* type, std::uint8_t* dest, const std::uint8_t* src) {
  if (dest == src) return;
  switch (type->code) {
    case BaseType::tcAnsiString: case BaseType::tcPChar: {
      auto* s = Load<AnsiRep*>(src);
      auto* d = Load<AnsiRep*>(dest);
      // The source count is raised before the destination is released, so assigning a cell a block
      // it already holds keeps that block alive.
      StrAddRef(s);
      StrRelease(d);
      Store(dest, s);
      return;
    }
    case BaseType::tcWideString: case BaseType::tcUnicodeString: {
      auto* s = Load<WideRep*>(src);
      auto* d = Load<WideRep*>(dest);
      StrAddRef(s);
      StrRelease(d);
      Store(dest, s);
      return;
    }
    case BaseType::tcDynArray: {
      auto* s = Load<ArrRep*>(src);
      auto* d = Load<ArrRep*>(dest);
      ArrAddRef(s);
      ArrRelease(d);
      Store(dest, s);
      return;
    }
    case BaseType::tcVariant: {
      // VarCopy works on Variant objects, so the destination goes through a local copy and is
      // stored back afterwards.
      Variant d = Load<Variant>(dest);
      VarCopy(d, Load<Variant>(src));
      Store(dest, d);
      return;
    }
    case BaseType::tcInterface: {
      auto* s = Load<TPSInterface*>(src);
      auto* d = Load<TPSInterface*>(dest);
      IntfAddRef(s);
      IntfRelease(d);
      Store(dest, s);
      return;
    }
    case BaseType::tcPointer: {
      // A copy of a pointer never owns: ownership stays with the original cell.
      auto s = Load<PointerValue>(src);
      auto d = Load<PointerValue>(dest);
      // An owned target of the destination is disposed before the destination is overwritten.
      if (d.owns && d.data) DisposeValue(d.type, d.data);
      s.owns = 0;
      Store(dest, s);
      return;
    }
    case BaseType::tcRecord:
      // Aggregates with no owned parts fall through to one memmove of memSize bytes; the others
      // are copied part by part so that counts are raised.
      if (!type->needsFinal) break;
      for (std::size_t i = 0; i < type->fields.size(); ++i) {
        CopyValue(type->fields[i], dest + type->fieldOffsets[i], src + type->fieldOffsets[i]);
      }
      return;
    case BaseType::tcStaticArray:
      if (!type->needsFinal) break;
      for (std::uint32_t i = 0; i < type->count; ++i) {
        const std::size_t at = std::size_t{i} * type->element->memSize;
        CopyValue(type->element, dest + at, src + at);
      }
      return;
    default:
      break;
  }
  // Plain kinds are copied byte for byte.
  std::memmove(dest, src, type->memSize);
}

std::uint8_t* NewValue(const TPSTypeRec* type) {
  // Refuses the saturated size that ComputeSizes gives oversized types.
  if (type->memSize == 0xFFFFFFFFu || OverFuzzCap(type->memSize)) throw std::bad_alloc();
  // Allocates at least one byte, so zero-size types still get a distinct block that operator
  // delete can free.
  auto* data = static_cast<std::uint8_t*>(::operator new(std::max<std::size_t>(type->memSize, 1)));
  InitValue(type, data);
  return data;
}

void DisposeValue(const TPSTypeRec* type, std::uint8_t* data) {
  // Releases what the value owns before its memory is freed.
  if (type->needsFinal) FinalValue(type, data);
  ::operator delete(data);
}

}  // namespace velmora::engine
