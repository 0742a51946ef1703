// Value operations on every base type: assignment, operators, comparisons, readers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/common/opcodes.h"
#include "engine/executor/exec.h"
#include "engine/executor/valueops.h"

namespace velmora::engine {
namespace {

using B = BaseType;

// A standalone value of a base type, finalised when it goes.
class Val {
 public:
  // The type record belongs to this value alone, and bits is used only by sets. ComputeSizes fills
  // in the sizes, including the memSize that Int reads. Because the buffer starts zeroed, a fresh
  // value is the zero or empty value of its type, such as a nil interface.
  explicit Val(B code, std::uint32_t bits = 0) : type_(std::make_shared<TPSTypeRec>()) {
    type_->code = code;
    type_->bits = bits;
    type_->ComputeSizes();
  }
  // Copying is disabled because the destructor finalises the buffer, and two copies would release
  // the same strings or interfaces twice.
  Val(const Val&) = delete;
  // Finalisation releases what the value holds; InterfacesAreCounted relies on it to bring the
  // count back to 1.
  ~Val() { FinalValue(type_.get(), data_); }
  ValueRef Ref() { return {data_, type_.get()}; }
  TPSTypeRec* Type() { return type_.get(); }
  std::uint8_t* Data() { return data_; }

 private:
  std::shared_ptr<TPSTypeRec> type_;
  // 64 bytes hold the largest value built here; a 256-bit set needs only 32 of them.
  alignas(16) std::uint8_t data_[64] = {};
};

std::unique_ptr<Val> Int(B code, std::int64_t v) {
  auto val = std::make_unique<Val>(code);
  // Only the first memSize bytes of the 64-bit value are copied. For currency the integer is the
  // raw scaled value, so 125000 stands for 12.5.
  std::memcpy(val->Data(), &v, val->Type()->memSize);
  return val;
}
std::unique_ptr<Val> Real(B code, long double v) {
  auto val = std::make_unique<Val>(code);
  // WriteReal stores the number in the value's own float format, which a raw byte copy could not
  // do for single or extended.
  WriteReal(val->Ref(), v);
  return val;
}
std::unique_ptr<Val> Text(B code, std::string_view text) {
  auto val = std::make_unique<Val>(code);
  // Wide codes get UTF-16 converted from the UTF-8 argument, so test texts are always written in
  // UTF-8. Other codes keep the bytes as given.
  if (IsWideCode(code)) {
    Store(val->Data(), StrFrom(std::u16string_view(Utf8ToUtf16(text))));
  } else {
    Store(val->Data(), StrFrom(text));
  }
  return val;
}
std::unique_ptr<Val> Var(std::string_view text) {
  auto val = std::make_unique<Val>(B::tcVariant);
  Variant v{};
  VarFromAnsi(v, text);
  Store(val->Data(), v);
  return val;
}
std::unique_ptr<Val> VarInt(std::int64_t i) {
  auto val = std::make_unique<Val>(B::tcVariant);
  Variant v{};
  VarFromInt(v, i);
  Store(val->Data(), v);
  return val;
}

// One executor, built on the first call, serves as the context every value operation takes; no
// container is ever loaded into it.
TPSExec& Exec() {
  static TPSExec exec;
  return exec;
}

// --- assignment

struct AssignCase {
  const char* name;
  // These are factories, so each test instance builds fresh values and owns them.
  std::unique_ptr<Val> (*dest)();
  std::unique_ptr<Val> (*src)();
  const char* expected;  // the destination read as text
};

class AssignConversions : public ::testing::TestWithParam<AssignCase> {};

TEST_P(AssignConversions, ConvertToTheDestination) {
  auto dest = GetParam().dest();
  auto src = GetParam().src();
  AssignValue(&Exec(), dest->Ref(), src->Ref());
  std::string text;
  // The destination is read back by its own code: floats as text, currency as its raw scaled
  // integer, ordinals and S64 as integers, and everything else as ANSI text. A Char therefore
  // prints its code, 65 for A.
  const B code = dest->Type()->code;
  if (IsFloatCode(code)) {
    text = FloatToText(ReadReal(dest->Ref()));
  } else if (code == B::tcCurrency) {
    text = std::to_string(Load<std::int64_t>(dest->Data()));
  } else if (IsOrdinalCode(code) || code == B::tcS64) {
    text = std::to_string(ReadInt64(dest->Ref()));
  } else {
    text = ReadAnsi(dest->Ref());
  }
  EXPECT_EQ(text, GetParam().expected);
}

// Worked values: 300 into U8 leaves 300 - 256 = 44, and U8 200 into S8 reads -56. 0x100000005 into
// S32 keeps its low part, 5, and S8 -1 into U32 gives 2^32 - 1. 0.1 into single rounds to
// 0.100000001490116. Currency from 12.5 is 125000, and 1e30, outside currency's range, ends as the
// lowest 64-bit value.
INSTANTIATE_TEST_SUITE_P(
    Values, AssignConversions,
    ::testing::Values(
        AssignCase{"U8FromS32Truncates", [] { return Int(B::tcU8, 0); }, [] { return Int(B::tcS32, 300); }, "44"},
        AssignCase{"S8FromU8", [] { return Int(B::tcS8, 0); }, [] { return Int(B::tcU8, 200); }, "-56"},
        AssignCase{"CharFromOneCharVariant", [] { return Int(B::tcChar, 0); }, [] { return Var("A"); }, "65"},
        AssignCase{"S32FromS64Truncates", [] { return Int(B::tcS32, 0); }, [] { return Int(B::tcS64, 0x100000005LL); }, "5"},
        AssignCase{"U32FromS8SignExtends", [] { return Int(B::tcU32, 0); }, [] { return Int(B::tcS8, -1); }, "4294967295"},
        AssignCase{"S32FromVariantText", [] { return Int(B::tcS32, 0); }, [] { return Var("123"); }, "123"},
        AssignCase{"DoubleFromS32", [] { return Real(B::tcDouble, 0); }, [] { return Int(B::tcS32, -3); }, "-3"},
        AssignCase{"SingleRoundsExtended", [] { return Real(B::tcSingle, 0); }, [] { return Real(B::tcExtended, 0.1L); }, "0.100000001490116"},
        AssignCase{"DoubleFromCurrency", [] { return Real(B::tcDouble, 0); }, [] { return Int(B::tcCurrency, 125000); }, "12.5"},
        AssignCase{"S64FromU32", [] { return Int(B::tcS64, 0); }, [] { return Int(B::tcU32, 4000000000LL); }, "4000000000"},
        AssignCase{"CurrencyFromDouble", [] { return Int(B::tcCurrency, 0); }, [] { return Real(B::tcDouble, 12.5); }, "125000"},
        AssignCase{"CurrencyOutOfRange", [] { return Int(B::tcCurrency, 0); }, [] { return Real(B::tcDouble, 1e30); }, "-9223372036854775808"},
        AssignCase{"AnsiFromWide", [] { return Text(B::tcAnsiString, ""); }, [] { return Text(B::tcWideString, "h\xC3\xA9llo"); }, "h\xC3\xA9llo"},
        AssignCase{"WideFromChar", [] { return Text(B::tcUnicodeString, "x"); }, [] { return Int(B::tcChar, 'q'); }, "q"},
        AssignCase{"AnsiFromVariantNumber", [] { return Text(B::tcAnsiString, ""); }, [] { return VarInt(-17); }, "-17"},
        AssignCase{"VariantFromS32", [] { return std::make_unique<Val>(B::tcVariant); }, [] { return Int(B::tcS32, 9); }, "9"},
        AssignCase{"VariantFromDouble", [] { return std::make_unique<Val>(B::tcVariant); }, [] { return Real(B::tcDouble, 2.25); }, "2.25"}),
    [](const ::testing::TestParamInfo<AssignCase>& info) { return std::string(info.param.name); });

TEST(Assign, RefusalsRaiseTheirErrors) {
  // Readers refuse with the host exception "Type Mismatch" ...
  EXPECT_THROW(AssignValue(&Exec(), Int(B::tcChar, 0)->Ref(), Var("AB")->Ref()), EHostError);
  EXPECT_THROW(AssignValue(&Exec(), Int(B::tcU8, 0)->Ref(), Real(B::tcDouble, 1)->Ref()), EHostError);
  // ... assignments that take no such source refuse with ErTypeMismatch.
  try {
    // Here the refusal comes from the assignment itself. U8 from double, above, fails inside the
    // reader instead, so the same source gives a different exception depending on the destination.
    AssignValue(&Exec(), Int(B::tcS32, 0)->Ref(), Real(B::tcDouble, 1)->Ref());
    ADD_FAILURE();
  } catch (const ERuntimeCode& e) {
    EXPECT_EQ(e.Code(), ErTypeMismatch);
  }
  Val set16(B::tcSet, 16), set8(B::tcSet, 8);
  // An 8-bit set is refused for a 16-bit destination.
  EXPECT_THROW(AssignValue(&Exec(), set16.Ref(), set8.Ref()), ERuntimeCode);
  Val cls(B::tcClass);
  EXPECT_THROW(AssignValue(&Exec(), cls.Ref(), Text(B::tcAnsiString, "x")->Ref()), ERuntimeCode);
}

// Pairings the assignment does not take: either the assignment refuses (ErTypeMismatch)
// or the reader it uses does (the host error "Type Mismatch", reported as erException).
struct RefusedCase {
  const char* name;
  B dest;
  std::unique_ptr<Val> (*src)();
  // Chooses which exception to catch. A pairing that throws the other kind escapes the catch and
  // fails the test as uncaught.
  bool refusedByAssignment;
};

class AssignRefusals : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(AssignRefusals, Refuse) {
  // Set destinations get 16 bits, so SetFromSmallerSet meets an 8-bit source. Other codes ignore
  // bits.
  Val dest(GetParam().dest, GetParam().dest == B::tcSet ? 16 : 0);
  auto src = GetParam().src();
  if (GetParam().refusedByAssignment) {
    try {
      AssignValue(&Exec(), dest.Ref(), src->Ref());
      ADD_FAILURE() << "accepted";
    } catch (const ERuntimeCode& e) {
      EXPECT_EQ(e.Code(), ErTypeMismatch);
    }
  } else {
    try {
      AssignValue(&Exec(), dest.Ref(), src->Ref());
      ADD_FAILURE() << "accepted";
    } catch (const EHostError& e) {
      // The reader's refusal carries the text "Type Mismatch" rather than a runtime code.
      EXPECT_STREQ(e.what(), "Type Mismatch");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, AssignRefusals,
    ::testing::Values(
        RefusedCase{"S32FromDouble", B::tcS32, [] { return Real(B::tcDouble, 1); }, true},
        RefusedCase{"S32FromText", B::tcS32, [] { return Text(B::tcAnsiString, "1"); }, true},
        RefusedCase{"SetFromSmallerSet", B::tcSet, [] { return std::make_unique<Val>(B::tcSet, 8); }, true},
        RefusedCase{"DynArrayFromText", B::tcDynArray, [] { return Text(B::tcAnsiString, "x"); }, true},
        RefusedCase{"ClassFromText", B::tcClass, [] { return Text(B::tcAnsiString, "x"); }, true},
        RefusedCase{"InterfaceFromInteger", B::tcInterface, [] { return Int(B::tcS32, 1); }, true},
        RefusedCase{"VariantFromClass", B::tcVariant, [] { return std::make_unique<Val>(B::tcClass); }, true},
        RefusedCase{"ByteFromDouble", B::tcU8, [] { return Real(B::tcDouble, 1); }, false},
        RefusedCase{"CharFromText", B::tcChar, [] { return Text(B::tcAnsiString, "a"); }, false},
        RefusedCase{"DoubleFromText", B::tcDouble, [] { return Text(B::tcAnsiString, "1"); }, false},
        RefusedCase{"Int64FromDouble", B::tcS64, [] { return Real(B::tcDouble, 1); }, false},
        RefusedCase{"CurrencyFromText", B::tcCurrency, [] { return Text(B::tcAnsiString, "1"); }, false},
        RefusedCase{"TextFromInteger", B::tcAnsiString, [] { return Int(B::tcS32, 1); }, false},
        RefusedCase{"WideFromDouble", B::tcUnicodeString, [] { return Real(B::tcDouble, 1); }, false},
        RefusedCase{"ProcPtrFromText", B::tcProcPtr, [] { return Text(B::tcAnsiString, "x"); }, false}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(Assign, StringsShareUntilChanged) {
  auto a = Text(B::tcAnsiString, "shared");
  Val b(B::tcAnsiString);
  AssignValue(&Exec(), b.Ref(), a->Ref());
  // After the assignment both values hold the same representation pointer. The append then gives b
  // its own copy, which leaves a unchanged.
  EXPECT_EQ(Load<AnsiRep*>(a->Data()), Load<AnsiRep*>(b.Data()));
  CalcValue(Exec(), CalcAdd, b.Ref(), Text(B::tcAnsiString, "!")->Ref());
  EXPECT_EQ(ReadAnsi(a->Ref()), "shared");
  EXPECT_EQ(ReadAnsi(b.Ref()), "shared!");
}

// refs starts at 1 for the test's own reference. AddRef and Release only count, so the object
// never frees itself.
class Counted : public TPSInterface {
 public:
  void AddRef() override { ++refs; }
  void Release() override { --refs; }
  TPSInterface* Query(std::string_view) override { return nullptr; }
  int refs = 1;
};

TEST(Assign, InterfacesAreCounted) {
  Counted object;
  {
    Val a(B::tcInterface), b(B::tcInterface), v(B::tcVariant);
    // Count trace: 1 at the start, 2 after this AddRef for a, 3 once b shares it, and 2 when nil
    // replaces b. It rises to 3 after the AddRef for the variant and to 4 once b takes it from the
    // varUnknown variant. Leaving the block finalises a, b and v, which brings it back to 1.
    object.AddRef();
    Store(a.Data(), static_cast<TPSInterface*>(&object));
    AssignValue(&Exec(), b.Ref(), a.Ref());
    EXPECT_EQ(object.refs, 3);
    // The temporary nil interface holds nothing, so finalising it at the end of the statement
    // releases nothing.
    AssignValue(&Exec(), b.Ref(), Val(B::tcInterface).Ref());  // nil
    EXPECT_EQ(object.refs, 2);
    Variant unknown{};
    unknown.vt = varUnknown;
    unknown.obj = &object;
    object.AddRef();
    Store(v.Data(), unknown);
    AssignValue(&Exec(), b.Ref(), v.Ref());
    EXPECT_EQ(object.refs, 4);
  }
  EXPECT_EQ(object.refs, 1);
}

TEST(Assign, EmptyPCharIsNotNil) {
  Val p(B::tcPChar);
  AssignValue(&Exec(), p.Ref(), Text(B::tcAnsiString, "")->Ref());
  // An empty ANSI string assigned to a PChar still gives a non-null pointer, which reads back as
  // empty text.
  EXPECT_NE(Load<AnsiRep*>(p.Data()), nullptr);
  EXPECT_EQ(ReadAnsi(p.Ref()), "");
}

// --- operators

struct CalcCase {
  const char* name;
  std::unique_ptr<Val> (*dest)();
  std::uint8_t op;
  std::unique_ptr<Val> (*src)();
  const char* expected;
};

class Operators : public ::testing::TestWithParam<CalcCase> {};

TEST_P(Operators, Compute) {
  auto dest = GetParam().dest();
  auto src = GetParam().src();
  CalcValue(Exec(), GetParam().op, dest->Ref(), src->Ref());
  // Unlike the assignment test, currency prints through CurrencyToText, and only integer codes
  // print as numbers. A Char result therefore prints as its character, so 'A' + 2 gives C.
  const B code = dest->Type()->code;
  std::string text;
  if (IsFloatCode(code)) text = FloatToText(ReadReal(dest->Ref()));
  else if (code == B::tcCurrency) text = CurrencyToText(Load<std::int64_t>(dest->Data()));
  else if (IsIntegerCode(code) || code == B::tcS64) text = std::to_string(ReadInt64(dest->Ref()));
  else text = ReadAnsi(dest->Ref());
  EXPECT_EQ(text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, Operators,
    ::testing::Values(
        CalcCase{"U8AddWraps", [] { return Int(B::tcU8, 255); }, CalcAdd, [] { return Int(B::tcU8, 1); }, "0"},
        CalcCase{"S16MulWraps", [] { return Int(B::tcS16, 300); }, CalcMul, [] { return Int(B::tcS16, 300); }, "24464"},
        CalcCase{"S32DivTruncates", [] { return Int(B::tcS32, -7); }, CalcDiv, [] { return Int(B::tcS32, 2); }, "-3"},
        CalcCase{"S32ModKeepsSign", [] { return Int(B::tcS32, -7); }, CalcMod, [] { return Int(B::tcS32, 2); }, "-1"},
        CalcCase{"S32MinDivMinusOne", [] { return Int(B::tcS32, INT32_MIN); }, CalcDiv, [] { return Int(B::tcS32, -1); }, "-2147483648"},
        CalcCase{"U32DivIsUnsigned", [] { return Int(B::tcU32, 4000000000LL); }, CalcDiv, [] { return Int(B::tcU32, 2); }, "2000000000"},
        CalcCase{"ShlCountModulo32", [] { return Int(B::tcS32, 1); }, CalcShl, [] { return Int(B::tcS32, 33); }, "2"},
        CalcCase{"ShrShiftsInZeros", [] { return Int(B::tcS32, -1); }, CalcShr, [] { return Int(B::tcS32, 28); }, "15"},
        CalcCase{"XorOfBytes", [] { return Int(B::tcU8, 0xF0); }, CalcXor, [] { return Int(B::tcU8, 0xFF); }, "15"},
        CalcCase{"S64MulWraps", [] { return Int(B::tcS64, INT64_MAX); }, CalcMul, [] { return Int(B::tcS64, 2); }, "-2"},
        CalcCase{"S64Shl40", [] { return Int(B::tcS64, 1); }, CalcShl, [] { return Int(B::tcS64, 40); }, "1099511627776"},
        CalcCase{"DoubleDivides", [] { return Real(B::tcDouble, 7); }, CalcDiv, [] { return Int(B::tcS32, 2); }, "3.5"},
        CalcCase{"ExtendedPlusCurrency", [] { return Real(B::tcExtended, 1); }, CalcAdd, [] { return Int(B::tcCurrency, 5000); }, "1.5"},
        CalcCase{"CurrencyProduct", [] { return Int(B::tcCurrency, 25000); }, CalcMul, [] { return Int(B::tcCurrency, 25000); }, "6.25"},
        CalcCase{"CurrencyQuotientRounds", [] { return Int(B::tcCurrency, 10000); }, CalcDiv, [] { return Int(B::tcCurrency, 30000); }, "0.3333"},
        CalcCase{"CharPlusCode", [] { return Int(B::tcChar, 'A'); }, CalcAdd, [] { return Int(B::tcU8, 2); }, "C"},
        CalcCase{"AnsiPlusChar", [] { return Text(B::tcAnsiString, "ab"); }, CalcAdd, [] { return Int(B::tcChar, 'c'); }, "abc"},
        CalcCase{"WidePlusAnsi", [] { return Text(B::tcWideString, "w"); }, CalcAdd, [] { return Text(B::tcAnsiString, "\xC3\xA9"); }, "w\xC3\xA9"},
        CalcCase{"VariantNumberPlusText", [] { return VarInt(3); }, CalcAdd, [] { return Var("4"); }, "7"},
        CalcCase{"VariantTextPlusText", [] { return Var("a"); }, CalcAdd, [] { return Var("b"); }, "ab"},
        CalcCase{"VariantDividesIntegers", [] { return VarInt(7); }, CalcDiv, [] { return VarInt(2); }, "3"},
        CalcCase{"VariantPlusDouble", [] { return VarInt(1); }, CalcAdd, [] { return Real(B::tcDouble, 0.5); }, "1.5"}),
    [](const ::testing::TestParamInfo<CalcCase>& info) { return std::string(info.param.name); });

TEST(Operators, SetsUniteSubtractAndIntersect) {
  Val a(B::tcSet, 16), b(B::tcSet, 16);
  // a holds bits 1 and 2, b holds bits 0 and 1. + unites them to 0111, then - removes b's bits to
  // leave 0100, and * intersects 0110 with 0011 to give 0010.
  a.Data()[0] = 0b0110;
  b.Data()[0] = 0b0011;
  CalcValue(Exec(), CalcAdd, a.Ref(), b.Ref());
  EXPECT_EQ(a.Data()[0], 0b0111);
  CalcValue(Exec(), CalcSub, a.Ref(), b.Ref());
  EXPECT_EQ(a.Data()[0], 0b0100);
  a.Data()[0] = 0b0110;
  CalcValue(Exec(), CalcMul, a.Ref(), b.Ref());
  EXPECT_EQ(a.Data()[0], 0b0010);
}

TEST(Operators, RefusalsAndArithmeticErrors) {
  // Maps each exception kind to an error code, or to ErNoError when nothing throws, so one
  // expectation covers both runtime codes and arithmetic exceptions.
  auto code = [](auto&& f) -> int {
    try {
      f();
    } catch (const ERuntimeCode& e) {
      return e.Code();
    } catch (const EDivByZero&) {
      return ErDivideByZero;
    } catch (const EMathError&) {
      return ErMathError;
    }
    return ErNoError;
  };
  // Strings take no minus, floats no mod, and Char no multiply; CalcAs is refused between two
  // integers.
  EXPECT_EQ(code([] { CalcValue(Exec(), CalcSub, Text(B::tcAnsiString, "a")->Ref(), Text(B::tcAnsiString, "b")->Ref()); }), ErTypeMismatch);
  EXPECT_EQ(code([] { CalcValue(Exec(), CalcMod, Real(B::tcDouble, 1)->Ref(), Real(B::tcDouble, 1)->Ref()); }), ErTypeMismatch);
  EXPECT_EQ(code([] { CalcValue(Exec(), CalcMul, Int(B::tcChar, 1)->Ref(), Int(B::tcU8, 1)->Ref()); }), ErTypeMismatch);
  // Zero divisors fail for float division and S64 mod alike, and 1e300 * 1e300 overflows double
  // and raises the math error.
  EXPECT_EQ(code([] { CalcValue(Exec(), CalcDiv, Real(B::tcDouble, 1)->Ref(), Real(B::tcDouble, 0)->Ref()); }), ErDivideByZero);
  EXPECT_EQ(code([] { CalcValue(Exec(), CalcMod, Int(B::tcS64, 1)->Ref(), Int(B::tcS64, 0)->Ref()); }), ErDivideByZero);
  EXPECT_EQ(code([] { CalcValue(Exec(), CalcMul, Real(B::tcDouble, 1e300)->Ref(), Real(B::tcDouble, 1e300)->Ref()); }), ErMathError);
  EXPECT_EQ(code([] { CalcValue(Exec(), CalcAs, Int(B::tcS32, 1)->Ref(), Int(B::tcU32, 0)->Ref()); }), ErTypeMismatch);
}

// --- comparisons

struct CompareCase {
  const char* name;
  std::unique_ptr<Val> (*a)();
  std::uint8_t op;
  std::unique_ptr<Val> (*b)();
  bool expected;
};

class Comparisons : public ::testing::TestWithParam<CompareCase> {};

TEST_P(Comparisons, Compare) {
  auto a = GetParam().a();
  auto b = GetParam().b();
  Val result(B::tcU8);
  // The result is preset to 7, so a comparison that writes nothing, or writes something other than
  // 0 or 1, fails.
  result.Data()[0] = 7;
  CompareValue(Exec(), GetParam().op, result.Ref(), a->Ref(), b->Ref());
  EXPECT_EQ(result.Data()[0], GetParam().expected ? 1 : 0);
}

// U32 5 > S32 -1 is expected to be false even though 5 exceeds -1 arithmetically. A byte equals a
// one-character text by its code, and text compares by bytes with case counting. Currency 25000
// equals 2.5, and a variant holding "10" compares as a number against 9.
INSTANTIATE_TEST_SUITE_P(
    Values, Comparisons,
    ::testing::Values(
        CompareCase{"S32Less", [] { return Int(B::tcS32, -3); }, CmpLess, [] { return Int(B::tcS32, 5); }, true},
        CompareCase{"U32AgainstNegative", [] { return Int(B::tcU32, 5); }, CmpGreater, [] { return Int(B::tcS32, -1); }, false},
        CompareCase{"ByteAgainstOneCharText", [] { return Int(B::tcU8, 'A'); }, CmpEqual, [] { return Text(B::tcAnsiString, "A"); }, true},
        CompareCase{"TextByteOrder", [] { return Text(B::tcAnsiString, "abc"); }, CmpLess, [] { return Text(B::tcAnsiString, "abd"); }, true},
        CompareCase{"TextIsCaseSensitive", [] { return Text(B::tcAnsiString, "a"); }, CmpEqual, [] { return Text(B::tcAnsiString, "A"); }, false},
        CompareCase{"CharAgainstText", [] { return Int(B::tcChar, 'x'); }, CmpEqual, [] { return Text(B::tcAnsiString, "x"); }, true},
        CompareCase{"WideAgainstAnsi", [] { return Text(B::tcUnicodeString, "\xC3\xA9"); }, CmpEqual, [] { return Text(B::tcAnsiString, "\xC3\xA9"); }, true},
        CompareCase{"DoubleAgainstInteger", [] { return Real(B::tcDouble, 2.5); }, CmpGreaterEqual, [] { return Int(B::tcS32, 2); }, true},
        CompareCase{"Int64", [] { return Int(B::tcS64, INT64_MIN); }, CmpLess, [] { return Int(B::tcS64, 0); }, true},
        CompareCase{"Currency", [] { return Int(B::tcCurrency, 25000); }, CmpEqual, [] { return Real(B::tcDouble, 2.5); }, true},
        CompareCase{"VariantAgainstInteger", [] { return VarInt(4); }, CmpNotEqual, [] { return Int(B::tcS32, 4); }, false},
        CompareCase{"VariantTextAgainstNumber", [] { return Var("10"); }, CmpGreater, [] { return Int(B::tcS32, 9); }, true}),
    [](const ::testing::TestParamInfo<CompareCase>& info) { return std::string(info.param.name); });

TEST(Comparisons, SetsCompareAsSets) {
  Val a(B::tcSet, 16), b(B::tcSet, 16), result(B::tcU8);
  a.Data()[0] = 0b0010;
  b.Data()[0] = 0b0110;
  // a is a subset of b, so <= is true and >= is false; strict < is refused for sets.
  CompareValue(Exec(), CmpLessEqual, result.Ref(), a.Ref(), b.Ref());
  EXPECT_EQ(result.Data()[0], 1);
  CompareValue(Exec(), CmpGreaterEqual, result.Ref(), a.Ref(), b.Ref());
  EXPECT_EQ(result.Data()[0], 0);
  try {
    CompareValue(Exec(), CmpLess, result.Ref(), a.Ref(), b.Ref());
    ADD_FAILURE();
  } catch (const ERuntimeCode& e) {
    EXPECT_EQ(e.Code(), ErTypeMismatch);
  }
}

TEST(Comparisons, MembershipAndItsRange) {
  Val set(B::tcSet, 256), result(B::tcS32);
  // Byte 1, bit 1 is element 8 * 1 + 1 = 9. Element 8 is byte 1, bit 0, which is clear.
  set.Data()[1] = 0b10;  // element 9
  CompareValue(Exec(), CmpIn, result.Ref(), Int(B::tcU8, 9)->Ref(), set.Ref());
  EXPECT_EQ(Load<std::int32_t>(result.Data()), 1);
  CompareValue(Exec(), CmpIn, result.Ref(), Int(B::tcU8, 8)->Ref(), set.Ref());
  EXPECT_EQ(Load<std::int32_t>(result.Data()), 0);
  try {
    // 300 lies beyond the 256-element set, so it raises erOutofRecordRange instead of answering
    // false.
    CompareValue(Exec(), CmpIn, result.Ref(), Int(B::tcS32, 300)->Ref(), set.Ref());
    ADD_FAILURE();
  } catch (const ERuntimeCode& e) {
    EXPECT_EQ(e.Code(), erOutofRecordRange);
  }
}

TEST(Comparisons, ResultGoesIntoIntegersOrAVariant) {
  Val v(B::tcVariant);
  // A variant destination gets a varBoolean, integer destinations get 1 or 0, and a double
  // destination is refused.
  CompareValue(Exec(), CmpEqual, v.Ref(), Int(B::tcS32, 1)->Ref(), Int(B::tcS32, 1)->Ref());
  const Variant result = Load<Variant>(v.Data());
  EXPECT_EQ(result.vt, varBoolean);
  EXPECT_TRUE(result.b);
  Val d(B::tcDouble);
  EXPECT_THROW(CompareValue(Exec(), CmpEqual, d.Ref(), Int(B::tcS32, 1)->Ref(), Int(B::tcS32, 1)->Ref()),
               ERuntimeCode);
}

// --- readers and texts

TEST(Readers, OrdinalsVariantsAndTexts) {
  // A one-character variant text reads as its code, 65 for A, while an empty one is refused.
  // Currency 15000 reads as 1.5, WideChar 0xE9 becomes the two UTF-8 bytes C3 A9, and an integer
  // is refused as text.
  EXPECT_EQ(ReadUInt(Var("A")->Ref()), 65u);
  EXPECT_THROW(ReadUInt(Var("")->Ref()), EHostError);
  EXPECT_EQ(ReadInt(Int(B::tcS16, -2)->Ref()), -2);
  EXPECT_EQ(ReadReal(Int(B::tcCurrency, 15000)->Ref()), 1.5L);
  EXPECT_EQ(ReadAnsi(Int(B::tcWideChar, 0xE9)->Ref()), "\xC3\xA9");
  EXPECT_THROW(ReadAnsi(Int(B::tcS32, 1)->Ref()), EHostError);
}

TEST(Texts, NumbersAsThePlatformWritesThem) {
  // Floats print with an uppercase E and no plus sign at large or small magnitudes, while a
  // 15-digit whole number stays plain. Currency drops trailing zeros, so 20000 prints as 2.
  EXPECT_EQ(FloatToText(3.5), "3.5");
  EXPECT_EQ(FloatToText(-0.001), "-0.001");
  EXPECT_EQ(FloatToText(1e20), "1E20");
  EXPECT_EQ(FloatToText(1.5e-10), "1.5E-10");
  EXPECT_EQ(FloatToText(123456789012345.0), "123456789012345");
  EXPECT_EQ(CurrencyToText(-12345), "-1.2345");
  EXPECT_EQ(CurrencyToText(20000), "2");
  std::int64_t i;
  // Leading spaces are skipped and $ means hexadecimal ($FF = 255). Trailing characters and 2^63
  // are rejected, but -2^63 is accepted. TextToReal reads an exponent and rejects inf.
  EXPECT_TRUE(TextToInt64(" 42", i));
  EXPECT_EQ(i, 42);
  EXPECT_TRUE(TextToInt64("$FF", i));
  EXPECT_EQ(i, 255);
  EXPECT_FALSE(TextToInt64("12a", i));
  EXPECT_FALSE(TextToInt64("9223372036854775808", i));
  EXPECT_TRUE(TextToInt64("-9223372036854775808", i));
  long double r;
  EXPECT_TRUE(TextToReal("2.5e3", r));
  EXPECT_EQ(r, 2500.0L);
  EXPECT_FALSE(TextToReal("inf", r));
}

}  // namespace
}  // namespace velmora::engine
