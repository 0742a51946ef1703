// Expression trees: what the parser knows about an expression before any code is written.
//
// The parser describes an expression completely (a constant, a variable with its chain of
// selectors, an operation, a call) and the code generator emits instructions only when the
// consumer of the value is known: an assignment writes straight into its destination, an
// operand becomes a variable reference or an inline constant, and only what fits neither
// is computed into a temporary cell first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/compiler/symbols.h"
#include "engine/compiler/types.h"

namespace velmora::engine::compiler {

enum class ValueKind : std::uint8_t {
  // Variables: a base cell and a chain of selectors.
  kGlobalVar,          // TPSValueGlobalVar: global by index
  kLocalVar,           // TPSValueLocalVar: local by index
  kParamVar,           // TPSValueParamVar: parameter by index (Result is 0 in a function)
  kAllocatedStackVar,  // TPSValueAllocatedStackVar: compiler temporary by local index
  kComputed,           // a value (call result ...) stored in a temporary before selectors apply
  // Values.
  kData,          // TPSValueData: constant
  kNil,           // TPSValueNil
  kProcPtr,       // TPSValueProcPtr: @ of a script procedure
  kTypeValue,     // a type named where a value stands (casts, Low/High, is/as)
  kUnOp,          // TPSUnValueOp
  kBinOp,         // TPSBinValueOp
  kProcNo,        // TPSValueProcNo: call by procedure number
  kProcVal,       // TPSValueProcVal: call through a procedure variable
  kArray,         // TPSValueArray: open-array arguments and set constructors
  kStringIndex,   // s[i] of a string or variant: STRGET when read, STRSET when written
  kNotification,  // a notification variant (global by index): read and written through hidden routines
};

// Internal operator codes of binary nodes (the order is the instruction table's).
enum BinaryOp : std::uint8_t {
  kOpAdd = 0, kOpSub = 1, kOpMul = 2, kOpDivide = 3, kOpMod = 4, kOpShl = 5, kOpShr = 6,
  kOpAnd = 7, kOpOr = 8, kOpXor = 9, kOpAs = 10, kOpIntDiv = 11,
  kOpGreaterEqual = 12, kOpLessEqual = 13, kOpGreater = 14, kOpLess = 15, kOpEqual = 16,
  kOpNotEqual = 17, kOpIs = 18, kOpIn = 19,
};
constexpr bool IsComparisonOp(std::uint8_t op) { return op >= kOpGreaterEqual; }

enum UnaryOp : std::uint8_t {
  kOpNot = 0,      // logical not of booleans, bitwise not of integers
  kOpNegate = 1,
  kOpConvert = 2,  // conversion to the node's type (casts, Ord, Chr)
};

struct TPSValue;
// Frees a node out of line: with the default deleter every unique_ptr, vector and node
// destructor is part of one recursive cycle the optimiser leaves as calls, even for the
// empty members most nodes have.
struct TPSValueDeleter {
  void operator()(TPSValue* value) const noexcept;
};
using ValuePtr = std::unique_ptr<TPSValue, TPSValueDeleter>;

// Where a node came from, for messages made after parsing.
struct SourcePos {
  std::uint32_t position = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
};

// One selector of a variable: TPSSubNumber (a constant field or element number) or
// TPSSubValue (the element number is held in another value).
struct TPSSubSelector {
  bool by_value = false;
  std::uint32_t number = 0;   // field or element number
  ValuePtr index;             // by_value: an integer expression
  std::int32_t low_bound = 0; // by_value on a static array: subtracted before use
  TPSType* type = nullptr;    // the type selected
};

// A member that can own memory must also be tested in OwnsNothing (values.cpp): leaves
// that pass it are reused without their destructor.
struct TPSValue {
  ValueKind kind;
  TPSType* type = nullptr;  // the value's type; for kTypeValue the type named
  SourcePos pos;

  // Variables: the base's index; kComputed: the value stored first.
  std::uint32_t index = 0;
  ValuePtr base;
  std::vector<TPSSubSelector> selectors;
  bool by_reference = false;  // the base cell is a pointer (var and out parameters, with targets)
  bool is_result = false;     // the function's Result: a pointer to a cell no other name reaches

  // kData
  ConstValue data;

  // kProcPtr, kProcNo: procedure number.
  int proc_no = -1;

  // kUnOp, kBinOp: the operator; operands in left (and right). kStringIndex: left is the
  // text, right the index, op the flavour (see StringIndexKind). kProcVal: left is the
  // procedure variable.
  std::uint8_t op = 0;
  ValuePtr left;
  ValuePtr right;

  // kProcNo, kProcVal: arguments in parameter order. kArray: elements; range_ends holds
  // the upper end of each element that is a range lo..hi (null otherwise).
  std::vector<ValuePtr> args;
  std::vector<ValuePtr> range_ends;

  // Longest chain of nested nodes below and including this one (bounds the recursion of
  // code emission).
  std::uint32_t depth = 1;

  explicit TPSValue(ValueKind k) : kind(k) {}
  // A constant integer, its value made in place rather than assigned over an empty one.
  TPSValue(TPSType* integer_type, std::int64_t integer, SourcePos where)
      : kind(ValueKind::kData), type(integer_type), pos(where), data{integer_type, integer} {}

  // Nodes live for one statement or less and a script makes hundreds of thousands of them:
  // freed nodes are kept for the next ones instead of going back to the allocator.
  static void* operator new(std::size_t size);
  static void operator delete(void* node, std::size_t size) noexcept;

  bool IsVariableKind() const {
    return kind == ValueKind::kGlobalVar || kind == ValueKind::kLocalVar || kind == ValueKind::kParamVar ||
           kind == ValueKind::kAllocatedStackVar || kind == ValueKind::kComputed;
  }
  // A cell the script may write to (assignment targets, var arguments).
  bool IsVariable() const { return IsVariableKind() && kind != ValueKind::kComputed; }
  bool IsCall() const { return kind == ValueKind::kProcNo || kind == ValueKind::kProcVal; }
};

// A new node, from the spare ones when there are.
ValuePtr MakeValue(ValueKind kind);
// A new constant integer node (literals are the most common constants).
ValuePtr MakeInteger(TPSType* type, std::int64_t value, SourcePos where);

enum StringIndexKind : std::uint8_t { kIndexAnsi = 0, kIndexWide = 1, kIndexVariant = 2 };

}  // namespace velmora::engine::compiler
