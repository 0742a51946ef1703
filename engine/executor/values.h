// In-memory value model of the executor: type records, reference-counted strings and
// dynamic arrays, variants, and the init / finalise / copy rules every cell follows.
//
// Layouts are the executor's own (64-bit pointers); what scripts observe through SizeOf,
// ranges and texts comes from the container's ValueSize, kept in every type record.
#pragma once

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/basetypes.h"
#include "engine/common/unicode.h"

namespace velmora::engine {

struct TPSTypeRec;

// ---------------------------------------------------------------------------------------
// Reference-counted strings. A cell holds a StrRep pointer, nil for the empty string.
// Counts are plain integers: the executor is single-threaded. Capacity lets an unshared
// string grow in place, so `s := s + t` in a loop appends instead of copying.
template <typename Ch>
struct StrRep {
  std::int32_t refs;
  std::uint32_t length;
  std::uint32_t capacity;  // characters that fit without reallocation (terminator extra)
  Ch* chars() { return reinterpret_cast<Ch*>(this + 1); }
  const Ch* chars() const { return reinterpret_cast<const Ch*>(this + 1); }
};
using AnsiRep = StrRep<char>;
using WideRep = StrRep<char16_t>;

template <typename Ch>
StrRep<Ch>* StrAlloc(std::size_t length, std::size_t capacity);
// Throws std::bad_alloc when no 8-bit string of this length can be made, so that code that
// builds a text elsewhere first refuses it before doing the work.
void CheckAnsiLength(std::size_t length);
template <typename Ch>
inline std::basic_string_view<Ch> StrView(const StrRep<Ch>* rep) {
  return rep ? std::basic_string_view<Ch>(rep->chars(), rep->length) : std::basic_string_view<Ch>();
}
// A negative count marks a constant string that is never freed (the empty PChar text).
template <typename Ch>
inline void StrAddRef(StrRep<Ch>* rep) { if (rep && rep->refs > 0) ++rep->refs; }
template <typename Ch>
inline void StrRelease(StrRep<Ch>*& rep) {
  if (rep && rep->refs > 0 && --rep->refs == 0) ::operator delete(rep);
  rep = nullptr;
}
// The empty zero-terminated text a PChar holds instead of nil.
AnsiRep* EmptyPCharText();
// A new string holding the text (nil when empty).
template <typename Ch>
StrRep<Ch>* StrFrom(std::basic_string_view<Ch> text);
// slot := text.
template <typename Ch>
void StrAssign(StrRep<Ch>*& slot, std::basic_string_view<Ch> text);
// slot := slot + text, in place when the string is unshared and has room.
template <typename Ch>
void StrAppend(StrRep<Ch>*& slot, std::basic_string_view<Ch> text);
// Makes the string unshared so its characters may be changed in place.
template <typename Ch>
Ch* StrUnique(StrRep<Ch>*& slot);
// Changes the length, keeping the leading characters; new characters are zero.
template <typename Ch>
void StrSetLength(StrRep<Ch>*& slot, std::size_t length);


// ---------------------------------------------------------------------------------------
// Dynamic arrays: a counted block of elements of one type; nil is the empty array.
struct ArrRep {
  std::int32_t refs;
  std::uint32_t length;
  TPSTypeRec* element;
  std::uint64_t reserved;  // keeps the elements 16-byte aligned
  std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(this + 1); }
};
ArrRep* ArrAlloc(TPSTypeRec* element, std::size_t length);  // elements initialised
void ArrRelease(ArrRep*& rep);
inline void ArrAddRef(ArrRep* rep) { if (rep) ++rep->refs; }
// Resizes, keeping the leading elements; makes the array unshared first.
void ArrSetLength(ArrRep*& slot, TPSTypeRec* element, std::size_t length);
// Makes the array unshared (element-wise deep copy when shared).
void ArrUnique(ArrRep*& slot);

// ---------------------------------------------------------------------------------------
// Interfaces: a counted reference. Host interfaces reach scripts wrapped in this by the
// class import layer; the executor only counts them.
class TPSInterface {
 public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;
  // The same object's interface of the 16-byte GUID, counted, or nullptr.
  virtual TPSInterface* Query(std::string_view guid) = 0;

 protected:
  ~TPSInterface() = default;
};
inline void IntfAddRef(TPSInterface* intf) { if (intf) intf->AddRef(); }
inline void IntfRelease(TPSInterface*& intf) {
  if (intf) intf->Release();
  intf = nullptr;
}

// ---------------------------------------------------------------------------------------
// Variants: our own tagged value with the platform's type numbers.
enum VarType : std::uint16_t {
  varEmpty = 0, varNull = 1, varSmallint = 2, varInteger = 3, varSingle = 4, varDouble = 5,
  varCurrency = 6, varDate = 7, varOleStr = 8, varDispatch = 9, varError = 10,
  varBoolean = 11, varUnknown = 13, varShortInt = 16, varByte = 17, varWord = 18,
  varLongWord = 19, varInt64 = 20, varQWord = 21, varString = 0x100, varUString = 0x102,
  varArray = 0x2000,  // always an array of variants here (varArray | varVariant)
};

struct Variant {
  std::uint16_t vt;
  std::uint16_t pad1;
  std::uint32_t pad2;
  union {
    std::int64_t i;     // all integer kinds and currency (scaled by 10000)
    std::uint64_t u;
    double d;           // single, double, date
    bool b;
    AnsiRep* s;         // varString
    WideRep* w;         // varOleStr, varUString
    ArrRep* arr;        // varArray: elements are variants
    TPSInterface* obj;  // varDispatch, varUnknown (counted)
  };
};
static_assert(sizeof(Variant) == 16);

void VarClear(Variant& v);
void VarCopy(Variant& dest, const Variant& src);
// The element type of every variant array: process-wide, so a variant array outlives the
// script whose array it was made from.
TPSTypeRec* VariantElementType();
// A variant array holding copies of the elements (an array of variants).
void VarFromVariantArray(Variant& v, const ArrRep* elements);

// ---------------------------------------------------------------------------------------
// Type records.
struct TPSAttribute {
  std::string typeName;
  struct Value {
    TPSTypeRec* type;
    std::vector<std::uint8_t> data;  // in-memory layout of the value (strings as text)
    std::string text;                 // strings: UTF-8 or UTF-16 bytes as stored
  };
  std::vector<Value> values;
};

struct TPSTypeRec {
  BaseType code = BaseType::tcU8;
  std::uint32_t valueSize = 0;   // container ValueSize, what SizeOf reports
  std::uint32_t memSize = 0;     // bytes of a value in memory
  bool needsFinal = false;       // the value owns something to release
  std::string exportName;        // as written in the container
  std::uint32_t nameHash = 0;
  std::vector<TPSAttribute> attributes;

  // tcRecord
  std::vector<TPSTypeRec*> fields;
  std::vector<std::uint32_t> fieldOffsets;  // in memory
  // tcDynArray, tcStaticArray
  TPSTypeRec* element = nullptr;
  std::uint32_t count = 0;
  std::uint32_t lowBound = 0;
  // tcSet
  std::uint32_t bits = 0;
  // tcProcPtr: declaration; tcClass: host class name; tcInterface: 16-byte GUID
  std::string text;

  // Recomputes valueSize, memSize and needsFinal from the code and the parts above.
  void ComputeSizes();
};

// In-memory layouts of the fixed-size composite values.
struct PointerValue {
  std::uint8_t* data;
  TPSTypeRec* type;
  std::uint64_t owns;
};
struct ProcPtrValue {
  std::uint64_t procIndex;
  void* self;
  void* code;
};
static_assert(sizeof(PointerValue) == 24 && sizeof(ProcPtrValue) == 24);

// Zero-initialises a value (variants empty, records and static arrays field by field).
void InitValue(const TPSTypeRec* type, std::uint8_t* data);
// Releases what the value owns and leaves it zeroed.
void FinalValue(const TPSTypeRec* type, std::uint8_t* data);
// dest := src for two values of the same type (counts raised, deep copy of aggregates).
void CopyValue(const TPSTypeRec* type, std::uint8_t* dest, const std::uint8_t* src);
// A separately allocated, initialised value of the type (owned by a pointer cell).
std::uint8_t* NewValue(const TPSTypeRec* type);
void DisposeValue(const TPSTypeRec* type, std::uint8_t* data);

// Byte count of a set of the given bit count.
constexpr std::uint32_t SetBytes(std::uint32_t bits) { return bits / 8 + (bits % 8 ? 1 : 0); }

template <typename T>
inline T Load(const std::uint8_t* p) { T v; std::memcpy(&v, p, sizeof(T)); return v; }
template <typename T>
inline void Store(std::uint8_t* p, T v) { std::memcpy(p, &v, sizeof(T)); }

// ---------------------------------------------------------------------------------------
// Host exceptions: what host code and value operations throw; the executor maps each to
// a TIFException code at the boundary of the instruction or host call.
class TPSExec;
// The engine's own exception: a script error that reached host code (a script event
// handler that failed), or one the host raises for a script: message, the executor, and
// the procedure and code position the error belongs to.
class EPSException : public std::exception {
 public:
  EPSException(std::string message, int procIndex = -1, std::uint32_t position = 0,
               TPSExec* exec = nullptr)
      : message_(std::move(message)), procIndex_(procIndex), position_(position), exec_(exec) {}
  const char* what() const noexcept override { return message_.c_str(); }
  int ProcIndex() const { return procIndex_; }
  std::uint32_t Position() const { return position_; }
  TPSExec* Exec() const { return exec_; }

 private:
  std::string message_;
  int procIndex_;
  std::uint32_t position_;
  TPSExec* exec_;
};

// A platform error with a message (conversion errors, "Type Mismatch" of a reader ...):
// reported as erException with the message.
class EHostError : public std::exception {
 public:
  explicit EHostError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};
class EDivByZero : public EHostError {
 public:
  EDivByZero() : EHostError("Division by zero") {}
};
class EMathError : public EHostError {
 public:
  explicit EMathError(std::string message = "Invalid floating point operation")
      : EHostError(std::move(message)) {}
};
// An error that must surface as a specific run-time code (ErTypeMismatch, ...).
class ERuntimeCode : public std::exception {
 public:
  explicit ERuntimeCode(std::uint8_t code, std::string param = {})
      : code_(code), param_(std::move(param)) {}
  const char* what() const noexcept override { return "run-time error"; }
  std::uint8_t Code() const { return code_; }
  const std::string& Param() const { return param_; }

 private:
  std::uint8_t code_;
  std::string param_;
};

[[noreturn]] inline void ThrowTypeMismatch() { throw EHostError("Type Mismatch"); }
[[noreturn]] inline void ThrowCode(std::uint8_t code, std::string param = {}) {
  throw ERuntimeCode(code, std::move(param));
}

}  // namespace velmora::engine
