// Code emission: operands, temporaries, writing values into destinations, and calls.
#include <algorithm>
#include <array>
#include <cstring>

#include "engine/compiler/codegen.h"
#include "engine/compiler/text.h"

namespace velmora::engine::compiler {

namespace {

using E = ErrorCode;

// Globals and parameters have their own reference spaces; every other kind, including the stack
// temporaries made by NewTemp, is addressed as a local by its index.
std::uint32_t BaseRef(const TPSValue& value) {
  switch (value.kind) {
    case ValueKind::kGlobalVar: return GlobalRef(value.index);
    case ValueKind::kParamVar: return ParamRef(value.index);
    default: return LocalRef(value.index);
  }
}

// A bare cell with no element selection, tagged OperandVar.
void VarOperand(std::uint32_t ref, OperandBytes& out) { out.SetReference(OperandVar, ref); }

// `kind` chooses the constant-index or variable-index form: `index` is either a fixed element
// number or the reference of the cell that holds the index.
void IndexedOperand(std::uint8_t kind, std::uint32_t ref, std::uint32_t index, OperandBytes& out) {
  out.SetReference(kind, ref, index);
}

// A variable usable as an index operand as it is: a plain cell of a small integer type.
bool PlainIndex(const TPSValue& index) {
  // Any selector would need its own operand, so only a bare variable can be named directly as an
  // index.
  if (!index.IsVariable() || !index.selectors.empty()) return false;
  // Only the 8-, 16- and 32-bit integer codes qualify; a 64-bit or non-integer index goes through
  // a LONGINT temporary in IndexReference.
  switch (ExecutorCode(index.type)) {
    case BaseType::tcU8: case BaseType::tcS8: case BaseType::tcU16: case BaseType::tcS16:
    case BaseType::tcU32: case BaseType::tcS32:
      return true;
    default:
      return false;
  }
}

// A variable whose operand needs no helper temporaries.
bool IsSimpleOperand(const TPSValue& value) {
  // Simple means one selector at most, so VariableOperand never builds a pointer temporary for it.
  if (!value.IsVariable()) return false;
  if (value.selectors.empty()) return true;
  if (value.selectors.size() > 1) return false;
  const TPSSubSelector& selector = value.selectors.front();
  // A constant selector needs nothing, and a variable index needs no temporary only when
  // IndexReference can use its cell as it is. Example: a[i] with i an Integer and the array
  // starting at 0 is simple; with bounds 1..10 the low bound is 1 and it is not.
  return !selector.by_value || (selector.low_bound == 0 && PlainIndex(*selector.index));
}

// Structural comparison used to skip writes onto the same cell. A variable index counts as equal
// only when both indexes are plain and name the same cell, so a computed index never matches; a
// wrong "different" costs only a redundant copy.
bool SameVariable(const TPSValue& a, const TPSValue& b) {
  if (!a.IsVariable() || !b.IsVariable() || a.kind != b.kind || a.index != b.index) return false;
  if (a.selectors.size() != b.selectors.size()) return false;
  for (std::size_t i = 0; i < a.selectors.size(); ++i) {
    const TPSSubSelector& x = a.selectors[i];
    const TPSSubSelector& y = b.selectors[i];
    if (x.by_value != y.by_value) return false;
    // Constant selectors match on the element number alone.
    if (!x.by_value) {
      if (x.number != y.number) return false;
      continue;
    }
    // Plain indexes have no selectors, so this recursion is one level deep.
    if (x.low_bound != y.low_bound || !PlainIndex(*x.index) || !PlainIndex(*y.index) ||
        !SameVariable(*x.index, *y.index)) {
      return false;
    }
  }
  return true;
}

// A cell no other name of the procedure, and no procedure it calls, can reach: its
// locals and temporaries, its value parameters, and its Result. Result points at the
// caller's result cell, which is kept private the same way: a call writes its result
// straight into the destination only when the destination is private too.
bool IsPrivate(const TPSValue& value) {
  // Only a with pointer (a by-reference stack cell) and var parameters other than Result can refer
  // to another procedure's or another name's storage; those, like globals, are not private.
  switch (value.kind) {
    case ValueKind::kLocalVar: return true;
    case ValueKind::kAllocatedStackVar: return !value.by_reference;
    case ValueKind::kParamVar: return !value.by_reference || value.is_result;
    default: return false;
  }
}

// A pointer made by a with statement: it may refer to any variable.
bool IsWithPointer(const TPSValue& value) {
  return value.kind == ValueKind::kAllocatedStackVar && value.by_reference;
}

// Whether writing `dest` may change what reading `value` gives.
bool MayAlias(const TPSValue& value, const TPSValue& dest) {
  // Same base cell, whatever the selectors: a write to one element is assumed to change reads of
  // any element.
  if (value.kind == dest.kind && value.index == dest.index) return true;
  // A temporary is never a with statement's target, so no with pointer reaches it.
  const auto temporary = [](const TPSValue& v) { return v.kind == ValueKind::kAllocatedStackVar && !v.by_reference; };
  // A private temporary can only be reached under its own index, which the check above already
  // covers.
  if (temporary(value) || temporary(dest)) return false;
  if (IsWithPointer(value) || IsWithPointer(dest)) return true;
  // A private cell is reachable only under its own name, and that name already differs here. For
  // two globals with indexes 3 and 5 the result is false; for two var parameters 0 and 1 it is
  // true, since both may point at one caller cell; a global and a var parameter may always alias.
  if (IsPrivate(dest) || IsPrivate(value)) return false;
  // Left: globals and var parameters, each of which may be the other.
  return value.kind != dest.kind || value.kind == ValueKind::kParamVar;
}

// Whether evaluating `value` reads the destination (or what may be it): a call may read
// any destination that is not private.
bool ReadsDestination(const TPSValue& value, const TPSValue& dest) {
  // Reading a variable means reading its own cell plus every index expression it evaluates.
  if (value.IsVariableKind()) {
    // The computed base is evaluated into a temporary first, so only the base can read the
    // destination.
    if (value.kind == ValueKind::kComputed) return ReadsDestination(*value.base, dest);
    if (MayAlias(value, dest)) return true;
    for (const TPSSubSelector& selector : value.selectors) {
      if (selector.by_value && ReadsDestination(*selector.index, dest)) return true;
    }
    return false;
  }
  // A call reaches globals and var parameters through code not visible here, so any non-private
  // destination counts as read.
  if (value.IsCall() && !IsPrivate(dest)) return true;
  // Other expressions read the destination if any operand, argument or range end does.
  if (value.left && ReadsDestination(*value.left, dest)) return true;
  if (value.right && ReadsDestination(*value.right, dest)) return true;
  for (const ValuePtr& arg : value.args) {
    if (arg && ReadsDestination(*arg, dest)) return true;
  }
  for (const ValuePtr& arg : value.range_ends) {
    if (arg && ReadsDestination(*arg, dest)) return true;
  }
  return false;
}

// Whether two types are stored alike, so that a value of one may be computed straight
// into a cell of the other.
bool SameStorage(TPSType* a, TPSType* b) {
  // Used to decide whether a binary, unary, array or call result may be built in the destination
  // itself; a false answer sends the value through a temporary and an assignment.
  a = FollowAlias(a);
  b = FollowAlias(b);
  // Identical types always match, records and arrays included.
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  const BaseType code = ExecutorCode(a);
  if (code != ExecutorCode(b)) return false;
  switch (code) {
    // Two set types match only with equal bit counts, because their byte sizes may differ.
    case BaseType::tcSet: return static_cast<TPSSetType*>(a)->BitCount() == static_cast<TPSSetType*>(b)->BitCount();
    // Distinct structured and reference types are never treated as alike, even with the same code.
    case BaseType::tcRecord: case BaseType::tcStaticArray: case BaseType::tcDynArray: case BaseType::tcProcPtr:
    case BaseType::tcClass: case BaseType::tcInterface:
      return false;
    default:
      // Scalars with the same code match; two distinct integer types both coded tcS32 are computed
      // straight across.
      return true;
  }
}

// Integer division uses CalcDiv; every other operator number is used as the calc sub-code as it
// stands.
std::uint8_t CalcCode(std::uint8_t op) { return op == kOpIntDiv ? std::uint8_t{CalcDiv} : op; }

// Any operator not listed encodes as CmpIn.
std::uint8_t CompareCode(std::uint8_t op) {
  switch (op) {
    case kOpGreaterEqual: return CmpGreaterEqual;
    case kOpLessEqual: return CmpLessEqual;
    case kOpGreater: return CmpGreater;
    case kOpLess: return CmpLess;
    case kOpEqual: return CmpEqual;
    case kOpNotEqual: return CmpNotEqual;
    case kOpIs: return CmpIs;
    default: return CmpIn;
  }
}

// Writes the bytes of `value` through OperandBytes::Put.
template <typename T>
void AppendRaw(OperandBytes& out, T value) {
  out.Put(value);
}

}  // namespace

// Bytes stay in the inline buffer while they fit. On the first overflow they move, with everything
// so far, into a heap string that then receives every later append.
void OperandBytes::Append(const void* bytes, std::size_t count) {
  if (!heap_ && size_ + count <= kInline) {
    std::memcpy(inline_ + size_, bytes, count);
    size_ = static_cast<std::uint8_t>(size_ + count);
    return;
  }
  // The inline bytes become the start of the heap string, keeping the order of all appended bytes.
  if (!heap_) heap_ = std::make_unique<std::string>(inline_, size_);
  heap_->append(static_cast<const char*>(bytes), count);
}

// ---------------------------------------------------------------------------------------
// Temporaries

namespace {

// An instruction's opcode bytes and operands appended in one piece: one bounds check and
// one copy rather than one of each per part.
template <std::size_t kHead, typename... Operands>
void AppendInstruction(CodeBuilder& code, const std::array<std::uint8_t, kHead>& head, const Operands&... operands) {
  // When every operand is inline, the whole instruction is assembled in a stack buffer sized for
  // the head plus kInline bytes per operand.
  if ((operands.IsInline() && ...)) {
    char buffer[kHead + sizeof...(Operands) * OperandBytes::kInline];
    std::memcpy(buffer, head.data(), kHead);
    char* end = buffer + kHead;
    ((end = operands.CopyInline(end)), ...);
    code.Bytes(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
    return;
  }
  // Otherwise the head goes byte by byte and each operand as its own view.
  for (const std::uint8_t byte : head) code.Byte(byte);
  (code.Bytes(operands.View()), ...);
}

// An opcode and the fixed bytes that follow it (sub-codes, numbers, references).
template <typename... Parts>
std::array<std::uint8_t, 1 + (sizeof(Parts) + ... + 0)> Head(Opcode op, Parts... parts) {
  // The size is one opcode byte plus the size of each part. Example: Head(OpSetPointer,
  // std::uint8_t, std::uint32_t) gives 6 bytes.
  std::array<std::uint8_t, 1 + (sizeof(Parts) + ... + 0)> head{};
  head[0] = static_cast<std::uint8_t>(op);
  std::size_t at = 1;
  ((std::memcpy(head.data() + at, &parts, sizeof parts), at += sizeof parts), ...);
  return head;
}

template <std::size_t kHead>
void AppendHead(CodeBuilder& code, const std::array<std::uint8_t, kHead>& head) {
  // For instructions that carry no variable-length operands.
  code.Bytes(std::string_view(reinterpret_cast<const char*>(head.data()), kHead));
}

}  // namespace

// Pushes a cell of `type` at run time. Its index is the stack height before the push, and that
// same index is the local reference used to name it. Temporaries must be popped in reverse order,
// normally by PopTo with a mark saved before they were made.
ValuePtr CodeGenerator::NewTemp(TPSType* type) {
  AppendHead(proc_->code, Head(Opcode::OpPushType, TypeNumber(type)));
  auto node = MakeValue(ValueKind::kAllocatedStackVar);
  // The compile-time height must track the run-time stack exactly, or later LocalRef indexes would
  // name the wrong cells.
  node->index = proc_->height++;
  node->type = type;
  return node;
}

// Every Pop must match an earlier push, or the height gets out of step with the stack.
void CodeGenerator::Pop() {
  proc_->code.Op(Opcode::OpPop);
  --proc_->height;
}

// Does nothing when the height is already at or below `height`.
void CodeGenerator::PopTo(std::uint32_t height) {
  while (proc_->height > height) Pop();
}

// Makes the pointer cell `pointer_ref` refer to whatever `target` selects; callers use this to
// pass by-reference arguments and to step through selector levels.
void CodeGenerator::EmitSetPointer(std::uint32_t pointer_ref, const OperandBytes& target) {
  AppendInstruction(proc_->code, Head(Opcode::OpSetPointer, std::uint8_t{OperandVar}, pointer_ref), target);
}

// `placeholder` receives the position JumpHere returns, for later patching when the target is
// known.
void CodeGenerator::EmitGoto(std::size_t& placeholder) {
  proc_->code.Op(Opcode::OpGoto);
  placeholder = proc_->code.JumpHere();
}

// Example: 5 pops become three OpPop followed by OpPop2Goto; 0 pops is a plain OpGoto. The height
// is not changed here.
void CodeGenerator::EmitPopGoto(std::uint32_t pops, std::size_t& placeholder) {
  // The compact forms pop one or two cells with the jump.
  while (pops > 2) {
    proc_->code.Op(Opcode::OpPop);
    --pops;
  }
  proc_->code.Op(pops == 2 ? Opcode::OpPop2Goto : pops == 1 ? Opcode::OpPopGoto : Opcode::OpGoto);
  placeholder = proc_->code.JumpHere();
}

// ---------------------------------------------------------------------------------------
// Operands

bool CodeGenerator::EncodeConstant(const ConstValue& value, TPSType* type, OperandBytes& out) {
  // Turns a constant into its raw bytes for the executor type of `type` and returns false,
  // appending nothing, when it has no encoding.
  const BaseType code = ExecutorCode(type);
  std::int64_t integer = 0;
  // One-character texts count as their code unit; any other non-integer leaves the integer value
  // at 0.
  if (const auto* i = std::get_if<std::int64_t>(&value.Value)) {
    integer = *i;
  } else if (const auto* text = std::get_if<std::string>(&value.Value); text != nullptr && text->size() == 1) {
    integer = static_cast<unsigned char>((*text)[0]);
  } else if (const auto* wide = std::get_if<std::u16string>(&value.Value); wide != nullptr && wide->size() == 1) {
    integer = (*wide)[0];
  }
  // A non-real constant uses its integer value converted to real, so an integer constant encodes
  // into a real type.
  long double real = 0;
  if (const auto* r = std::get_if<long double>(&value.Value)) {
    real = *r;
  } else {
    real = static_cast<long double>(integer);
  }
  // Integers are cut to the width of the code. Example: 300 encoded as tcU8 writes 44, which is
  // 300 mod 256.
  switch (code) {
    case BaseType::tcU8: case BaseType::tcS8: case BaseType::tcChar:
      AppendRaw(out, static_cast<std::uint8_t>(integer));
      return true;
    case BaseType::tcU16: case BaseType::tcS16: case BaseType::tcWideChar:
      AppendRaw(out, static_cast<std::uint16_t>(integer));
      return true;
    case BaseType::tcU32: case BaseType::tcS32:
      AppendRaw(out, static_cast<std::uint32_t>(integer));
      return true;
    case BaseType::tcS64:
      AppendRaw(out, integer);
      return true;
    case BaseType::tcSingle:
      AppendRaw(out, static_cast<float>(real));
      return true;
    case BaseType::tcDouble:
      AppendRaw(out, static_cast<double>(real));
      return true;
    // Only the first 10 bytes of the host long double representation are written.
    case BaseType::tcExtended: {
      char bytes[sizeof(long double)] = {};
      std::memcpy(bytes, &real, sizeof(long double));
      out.Append(bytes, 10);
      return true;
    }
    // Texts are a 32-bit length followed by the bytes, and a 16-bit wide text is a length in units
    // followed by each unit.
    case BaseType::tcAnsiString: case BaseType::tcPChar: {
      if (!value.IsText()) return false;
      const std::string text = value.GetString();
      AppendRaw(out, static_cast<std::uint32_t>(text.size()));
      out.Append(text);
      return true;
    }
    case BaseType::tcWideString: case BaseType::tcUnicodeString: {
      if (!value.IsText()) return false;
      const std::u16string text = value.GetWideString();
      AppendRaw(out, static_cast<std::uint32_t>(text.size()));
      for (char16_t unit : text) AppendRaw(out, static_cast<std::uint16_t>(unit));
      return true;
    }
    case BaseType::tcSet: {
      const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&value.Value);
      if (bytes == nullptr) return false;
      std::vector<std::uint8_t> sized = *bytes;
      // The stored bytes are padded with zeros, or cut, to the set type's byte size.
      sized.resize(static_cast<TPSSetType*>(FollowAlias(type))->ByteSize(), 0);
      out.Append(sized.data(), sized.size());
      return true;
    }
    case BaseType::tcProcPtr:
      AppendRaw(out, static_cast<std::uint32_t>(integer));
      return true;
    // Currency, pointers, records and other codes have no inline constant form.
    default:
      return false;
  }
}

// Gives the operand bytes that stand for any value. Variables get a reference form and constants
// an inline form. Anything else is computed into a new temporary that stays pushed until the
// caller pops to its mark.
CompileStatus CodeGenerator::GeneralOperand(TPSValue& value, OperandBytes& out) {
  // Encoded straight into `out`: EncodeConstant appends nothing when it refuses.
  const auto constant = [&](TPSType* type, const ConstValue& data) {
    // `out` may hold earlier bytes, so it is cleared before the marker, the type number and the
    // encoded value are written.
    out.Clear();
    out.Byte(OperandConst);
    out.Word(TypeNumber(type));
    if (EncodeConstant(data, type, out)) return true;
    out.Clear();
    return false;
  };
  switch (value.kind) {
    case ValueKind::kGlobalVar: case ValueKind::kLocalVar: case ValueKind::kParamVar:
    case ValueKind::kAllocatedStackVar: case ValueKind::kComputed:
      return VariableOperand(value, out);
    // A refused constant falls through to the temporary path below.
    case ValueKind::kData: {
      if (ExecutorCode(value.type) == BaseType::tcCurrency) {
        // Currency has no inline form: an extended constant converts exactly enough.
        ConstValue real;
        real.Type = c_.FindBaseType(Code(BaseType::tcExtended));
        real.Value = value.data.GetReal();
        if (constant(real.Type, real)) return CompileStatus::Ok();
      } else if (constant(value.type, value.data)) {
        return CompileStatus::Ok();
      }
      break;
    }
    // An untyped nil is treated as a U32.
    case ValueKind::kNil: {
      TPSType* type = value.type != nullptr ? value.type : c_.FindBaseType(Code(BaseType::tcU32));
      ConstValue empty;
      empty.Type = type;
      if (IsAnsiLike(type)) {
        empty.Value = std::string();
      } else {
        empty.Value = std::int64_t{0};
      }
      // Text types get an empty string and integer types a 0; for other types a constant is not
      // tried.
      if (IsAnsiLike(type) || IsIntegerType(FollowAlias(type))) {
        if (constant(type, empty)) return CompileStatus::Ok();
      }
      // A zeroed cell of the type stands for nil.
      ValuePtr temp = NewTemp(type);
      VarOperand(LocalRef(temp->index), out);
      return CompileStatus::Ok();
    }
    // A procedure pointer constant is the procedure number in the pointer's type, or in U32 when
    // it has none.
    case ValueKind::kProcPtr: {
      ConstValue index;
      index.Value = std::int64_t{value.proc_no};
      TPSType* type = value.type != nullptr ? value.type : c_.FindBaseType(Code(BaseType::tcU32));
      index.Type = type;
      if (constant(type, index)) return CompileStatus::Ok();
      break;
    }
    // A type value becomes its type number; a U32 always encodes, so the result is not checked.
    case ValueKind::kTypeValue: {
      ConstValue number;
      number.Value = std::int64_t{TypeNumber(value.type)};
      TPSType* u32 = c_.FindBaseType(Code(BaseType::tcU32));
      number.Type = u32;
      constant(u32, number);
      return CompileStatus::Ok();
    }
    default:
      break;
  }
  // Without a type no temporary can be made.
  if (value.type == nullptr) return FailAt(E::ErrTypeMismatch, value.pos);
  ValuePtr temp = NewTemp(value.type);
  VELMORA_TRY(WriteValue(*temp, value));
  VarOperand(LocalRef(temp->index), out);
  return CompileStatus::Ok();
}

// Yields a reference to a cell holding the zero-based index of `selector`. When no conversion is
// needed it is the index variable itself. Otherwise it is a LONGINT temporary, left pushed for the
// caller's mark.
CompileStatus CodeGenerator::IndexReference(TPSSubSelector& selector, std::uint32_t& ref) {
  TPSValue& index = *selector.index;
  if (selector.low_bound == 0 && PlainIndex(index)) {
    ref = BaseRef(index);
    return CompileStatus::Ok();
  }
  TPSType* s32 = c_.FindType(HashUpper("LONGINT"));
  ValuePtr temp = NewTemp(s32);
  VELMORA_TRY(WriteValue(*temp, index));
  // Rebases the index in place. Example: for bounds 5..9 and an index of 7, the temporary gets 7
  // and then 7 - 5 = 2.
  if (selector.low_bound != 0) {
    ConstValue low;
    low.Type = s32;
    low.Value = std::int64_t{selector.low_bound};
    OperandBytes encoded;
    EncodeConstant(low, s32, encoded);
    proc_->code.Op(Opcode::OpCalc).Byte(CalcSub);
    proc_->code.Var(LocalRef(temp->index));
    proc_->code.Byte(OperandConst).Word(TypeNumber(s32));
    proc_->code.Bytes(encoded.View());
  }
  ref = LocalRef(temp->index);
  return CompileStatus::Ok();
}

// Builds the reference operand for a variable; any temporaries it pushes are left for the caller
// to pop.
CompileStatus CodeGenerator::VariableOperand(TPSValue& value, OperandBytes& out) {
  std::uint32_t ref = 0;
  // A computed base is first evaluated into a temporary of the base's type, which the selectors
  // then address.
  if (value.kind == ValueKind::kComputed) {
    ValuePtr temp = NewTemp(value.base->type);
    VELMORA_TRY(WriteValue(*temp, *value.base));
    ref = LocalRef(temp->index);
  } else {
    ref = BaseRef(value);
  }
  if (value.selectors.empty()) {
    VarOperand(ref, out);
    return CompileStatus::Ok();
  }
  // Builds one selection step off `ref`, the current base cell or pointer.
  const auto element = [&](TPSSubSelector& selector, OperandBytes& operand) -> CompileStatus {
    if (!selector.by_value) {
      IndexedOperand(OperandVarIndexConst, ref, selector.number, operand);
      return CompileStatus::Ok();
    }
    std::uint32_t index_ref = 0;
    VELMORA_TRY(IndexReference(selector, index_ref));
    IndexedOperand(OperandVarIndexVar, ref, index_ref, operand);
    return CompileStatus::Ok();
  };
  // Each level but the last goes through a pointer to the element it selects.
  for (std::size_t i = 0; i + 1 < value.selectors.size(); ++i) {
    // Example: for a[i].f, a pointer temporary is set to a[i], and the operand returned selects
    // field f through that pointer.
    OperandBytes selected;
    VELMORA_TRY(element(value.selectors[i], selected));
    ValuePtr pointer = NewTemp(pointer_type_);
    EmitSetPointer(LocalRef(pointer->index), selected);
    ref = LocalRef(pointer->index);
  }
  return element(value.selectors.back(), out);
}

// ---------------------------------------------------------------------------------------
// Writing values

CompileStatus CodeGenerator::Assign(TPSValue& dest, TPSValue& source) {
  // The destination's operand is built first, so its helper temporaries lie below the source's,
  // and both sets are popped together after the single OpAssign.
  const std::uint32_t mark = proc_->height;
  OperandBytes to;
  OperandBytes from;
  VELMORA_TRY(Operand(dest, to));
  VELMORA_TRY(Operand(source, from));
  AppendInstruction(proc_->code, Head(Opcode::OpAssign), to, from);
  PopTo(mark);
  return CompileStatus::Ok();
}

CompileStatus CodeGenerator::WriteValue(TPSValue& dest, TPSValue& source) {
  // Writing a cell onto itself emits nothing.
  if (SameVariable(dest, source)) return CompileStatus::Ok();
  switch (source.kind) {
    // A call's result goes straight into `dest`.
    case ValueKind::kProcNo:
    case ValueKind::kProcVal:
      return WriteCall(source, &dest);
    case ValueKind::kBinOp:
      return WriteBinary(dest, source);
    case ValueKind::kUnOp:
      return WriteUnary(dest, source);
    case ValueKind::kArray:
      return WriteArray(dest, source);
    case ValueKind::kStringIndex:
    case ValueKind::kNotification:
      return FailAt(E::ErrInternalError, source.pos, "00015");
    // Constants, variables and other kinds go through a plain assignment.
    default:
      return Assign(dest, source);
  }
}

// Used when the destination cannot be built in place: its storage differs, or computing the value
// reads it. The assignment does any conversion, and the temporary is popped at once.
CompileStatus CodeGenerator::WriteThroughTemp(TPSValue& dest, TPSValue& source) {
  ValuePtr temp = NewTemp(source.type);
  VELMORA_TRY(WriteValue(*temp, source));
  VELMORA_TRY(Assign(dest, *temp));
  Pop();
  return CompileStatus::Ok();
}

// Computes `dest := left op right` as a copy of left into dest followed by an in-place `dest op=
// right`. Comparisons are the exception: they take the destination and both operands in one
// instruction.
CompileStatus CodeGenerator::WriteBinary(TPSValue& dest, TPSValue& source) {
  if (!SameStorage(dest.type, source.type)) return WriteThroughTemp(dest, source);
  TPSValue& left = *source.left;
  TPSValue& right = *source.right;
  if (IsComparisonOp(source.op)) {
    const std::uint32_t mark = proc_->height;
    OperandBytes to;
    OperandBytes a;
    OperandBytes b;
    VELMORA_TRY(Operand(dest, to));
    VELMORA_TRY(Operand(left, a));
    VELMORA_TRY(Operand(right, b));
    AppendInstruction(proc_->code, Head(Opcode::OpCompare, CompareCode(source.op)), to, a, b);
    PopTo(mark);
    return CompileStatus::Ok();
  }
  // Short-circuit and/or applies only when enabled in the compiler and when the result type is
  // boolean.
  const bool short_circuit = c_.BooleanShortCircuit && (source.op == kOpAnd || source.op == kOpOr) &&
                             IsBooleanType(boolean_types_, source.type);
  // The flag operand is built before the jump and its bytes are reused after it, so it must push
  // no temporaries.
  if (short_circuit && !IsSimpleOperand(dest)) return WriteThroughTemp(dest, source);
  if (!SameVariable(dest, left)) {
    // Copying left into dest first would change what right reads. Example: x := y - x would read
    // the new x, so the value is built in a temporary.
    if (ReadsDestination(right, dest)) return WriteThroughTemp(dest, source);
    VELMORA_TRY(WriteValue(dest, left));
  }
  // Once dest holds left, `and` skips the right side when dest is false and `or` skips it when
  // dest is true, leaving dest as the result.
  std::size_t skip = 0;
  if (short_circuit) {
    OperandBytes flag;
    VELMORA_TRY(Operand(dest, flag));
    proc_->code.Op(source.op == kOpAnd ? Opcode::OpCondNotGoto : Opcode::OpCondGoto);
    skip = proc_->code.JumpHere();
    proc_->code.Bytes(flag.View());
  }
  // The helpers of this step are popped before landing, so both paths reach the landing with the
  // same height.
  const std::uint32_t mark = proc_->height;
  OperandBytes to;
  OperandBytes from;
  VELMORA_TRY(Operand(dest, to));
  VELMORA_TRY(Operand(right, from));
  AppendInstruction(proc_->code, Head(Opcode::OpCalc, CalcCode(source.op)), to, from);
  PopTo(mark);
  if (short_circuit) proc_->code.Land(skip);
  return CompileStatus::Ok();
}

// Copies the operand into dest and then negates or inverts it in place.
CompileStatus CodeGenerator::WriteUnary(TPSValue& dest, TPSValue& source) {
  TPSValue& operand = *source.left;
  // The storage check comes first, so a conversion between unlike types also goes through a
  // temporary.
  if (!SameStorage(dest.type, source.type)) return WriteThroughTemp(dest, source);
  // A conversion is the assignment's own conversion.
  if (source.op == kOpConvert) return WriteValue(dest, operand);
  if (!SameVariable(dest, operand)) VELMORA_TRY(WriteValue(dest, operand));
  const std::uint32_t mark = proc_->height;
  OperandBytes target;
  VELMORA_TRY(Operand(dest, target));
  // Negation uses OpNeg, `not` on a boolean uses OpBoolNot, and any other `not` is bitwise.
  const Opcode op = source.op == kOpNegate                            ? Opcode::OpNeg
                   : IsBooleanType(boolean_types_, source.type) ? Opcode::OpBoolNot
                                                                : Opcode::OpIntNot;
  AppendInstruction(proc_->code, Head(op), target);
  PopTo(mark);
  return CompileStatus::Ok();
}

// Builds a set constructor or an open array in the destination. The destination's type must match
// the constructor's after aliases, or it is built in a temporary and assigned whole.
CompileStatus CodeGenerator::WriteArray(TPSValue& dest, TPSValue& source) {
  TPSType* type = FollowAlias(source.type);
  if (type == nullptr) return FailAt(E::ErrTypeMismatch, source.pos);
  if (!SameStorage(dest.type, type) && FollowAlias(dest.type) != type) return WriteThroughTemp(dest, source);
  if (type->BaseTypeCode == Code(BaseType::tcSet)) {
    // The constant elements at once, then each element known only at run time.
    if (!IsSimpleOperand(dest)) return WriteThroughTemp(dest, source);
    // The constant part of the set, held in `source.data`, is assigned first; only elements not
    // known as constants are added after that, one at a time.
    TPSValue constant(ValueKind::kData);
    constant.type = source.type;
    constant.data = source.data;
    VELMORA_TRY(Assign(dest, constant));
    const int include = c_.FindProc("INCLUDE");
    for (ValuePtr& element : source.args) {
      if (element->kind == ValueKind::kData) continue;
      const std::uint32_t mark = proc_->height;
      // The byte is pushed before the pointer to the set. Arguments go last to first, as in
      // WriteCall, so the set is INCLUDE's first argument.
      ValuePtr byte = NewTemp(c_.FindType(HashUpper("BYTE")));
      VELMORA_TRY(WriteValue(*byte, *element));
      ValuePtr pointer = NewTemp(pointer_type_);
      OperandBytes set;
      VELMORA_TRY(Operand(dest, set));
      EmitSetPointer(LocalRef(pointer->index), set);
      proc_->code.Op(Opcode::OpCall).Word(static_cast<std::uint32_t>(include));
      PopTo(mark);
    }
    return CompileStatus::Ok();
  }
  // An open array: its length, then each element.
  if (!dest.IsVariable() || !dest.selectors.empty()) return WriteThroughTemp(dest, source);
  {
    // The length and the pointer are pushed as arguments of SETARRAYLENGTH, again last argument
    // first, then popped.
    const std::uint32_t mark = proc_->height;
    TPSValue count(ValueKind::kData);
    count.type = c_.FindType(HashUpper("LONGINT"));
    count.data.Type = count.type;
    count.data.Value = static_cast<std::int64_t>(source.args.size());
    ValuePtr length = NewTemp(count.type);
    VELMORA_TRY(Assign(*length, count));
    ValuePtr pointer = NewTemp(pointer_type_);
    OperandBytes array;
    VELMORA_TRY(Operand(dest, array));
    EmitSetPointer(LocalRef(pointer->index), array);
    proc_->code.Op(Opcode::OpCall).Word(static_cast<std::uint32_t>(c_.FindProc("SETARRAYLENGTH")));
    PopTo(mark);
  }
  // Each element is written through a slot made by adding one constant selector to dest, which is
  // why dest has to be a bare variable. Example: for [a, b, 3] the length is 3 and the slots are
  // 0, 1 and 2.
  TPSType* element_type = static_cast<TPSArrayType*>(type)->ElementType;
  const bool copy_pointers = ExecutorCode(element_type) == BaseType::tcPointer;
  for (std::size_t i = 0; i < source.args.size(); ++i) {
    TPSValue slot(dest.kind);
    slot.index = dest.index;
    slot.by_reference = dest.by_reference;
    slot.type = element_type;
    TPSSubSelector selector;
    selector.number = static_cast<std::uint32_t>(i);
    selector.type = element_type;
    slot.selectors.push_back(std::move(selector));
    if (!copy_pointers) {
      VELMORA_TRY(WriteValue(slot, *source.args[i]));
      continue;
    }
    // Elements of an array of const own a copy of each value, whatever its type.
    const std::uint32_t mark = proc_->height;
    // A pointer element takes its value through OpSetCopyPointer rather than an assignment.
    OperandBytes to;
    OperandBytes from;
    VELMORA_TRY(Operand(slot, to));
    VELMORA_TRY(Operand(*source.args[i], from));
    proc_->code.Op(Opcode::OpSetCopyPointer);
    proc_->code.Bytes(to.View());
    proc_->code.Bytes(from.View());
    PopTo(mark);
  }
  return CompileStatus::Ok();
}

// ---------------------------------------------------------------------------------------
// Calls

CompileStatus CodeGenerator::WriteCall(TPSValue& call, TPSValue* dest) {
  // Everything pushed for the call, from held cells to the result temporary, lies above this mark
  // and is gone by the return.
  const std::uint32_t mark = proc_->height;
  // Inc and Dec have no result, so they cannot write to a destination.
  if (call.op == kCallInc || call.op == kCallDec) {
    if (dest != nullptr) return FailAt(E::ErrNoResult, call.pos);
    TPSValue& target = *call.args[0];
    OperandBytes operand;
    // A lone non-character target is stepped in place; a character, or a given amount, uses an add
    // or subtract. Example: Inc(x, 5) gives x := x + 5, and Inc(c) on a Char adds a LONGINT 1.
    const bool in_place = call.args.size() == 1 && ExecutorCode(target.type) != BaseType::tcChar &&
                          ExecutorCode(target.type) != BaseType::tcWideChar;
    VELMORA_TRY(Operand(target, operand));
    if (in_place) {
      proc_->code.Op(call.op == kCallInc ? Opcode::OpInc : Opcode::OpDec);
      proc_->code.Bytes(operand.View());
    } else {
      OperandBytes amount;
      if (call.args.size() == 2) {
        VELMORA_TRY(Operand(*call.args[1], amount));
      } else {
        TPSValue one(ValueKind::kData);
        one.type = c_.FindType(HashUpper("LONGINT"));
        one.data.Type = one.type;
        one.data.Value = std::int64_t{1};
        VELMORA_TRY(Operand(one, amount));
      }
      proc_->code.Op(Opcode::OpCalc).Byte(call.op == kCallInc ? CalcAdd : CalcSub);
      proc_->code.Bytes(operand.View());
      proc_->code.Bytes(amount.View());
    }
    PopTo(mark);
    return CompileStatus::Ok();
  }

  const TPSParametersDecl* decl = nullptr;
  // A procedure variable's parameters come from its procedural type; a direct call's come from the
  // procedure number.
  if (call.kind == ValueKind::kProcVal) {
    decl = &static_cast<TPSProceduralType*>(FollowAlias(call.left->type))->ProcDef;
  } else {
    decl = DeclOfProc(call.proc_no);
  }
  if (decl == nullptr) return FailAt(E::ErrInternalError, call.pos, "00016");
  TPSType* result_type = call.type;
  // A call used as a value must return one.
  if (dest != nullptr && result_type == nullptr) return FailAt(E::ErrNoResult, call.pos);
  const std::size_t count = decl->Params.size();

  // Below the call frame: the procedure variable, and the cells that by-reference
  // arguments point to but that exist only for this call.
  ValuePtr callee;
  // A callee that is not simple is evaluated before the frame, so none of its helper cells end up
  // among the arguments.
  if (call.kind == ValueKind::kProcVal && !IsSimpleOperand(*call.left)) {
    callee = NewTemp(call.left->type);
    VELMORA_TRY(WriteValue(*callee, *call.left));
  }
  // Most calls take a few arguments: their cells are held on the stack.
  constexpr std::size_t kHeldInline = 8;
  std::array<ValuePtr, kHeldInline> held_inline;
  // The heap vector is only allocated for more than kHeldInline parameters; entries stay null
  // unless a cell is held.
  std::vector<ValuePtr> held_heap(count > kHeldInline ? count : 0);
  ValuePtr* const held = count > kHeldInline ? held_heap.data() : held_inline.data();
  for (std::size_t i = 0; i < count; ++i) {
    // By-value parameters are copied into the frame below and need no held cell.
    if (decl->Params[i].Mode == ParamMode::ParamIn) continue;
    TPSValue& arg = *call.args[i];
    TPSType* want = decl->Params[i].Type;
    // A by-reference argument must have a cell to point at: a computed one is evaluated into a
    // temporary, and a dynamic array of another type is converted into a temporary of the
    // parameter type.
    if (arg.kind == ValueKind::kComputed) {
      held[i] = NewTemp(arg.type);
      VELMORA_TRY(WriteValue(*held[i], *arg.base));
    } else if (want != nullptr && want != c_.StringType() && FollowAlias(want) != FollowAlias(arg.type) &&
               ExecutorCode(want) == BaseType::tcDynArray) {
      held[i] = NewTemp(want);
      VELMORA_TRY(WriteValue(*held[i], arg));
    }
  }

  TPSValue* result_cell = nullptr;
  ValuePtr result_temp;
  if (result_type != nullptr) {
    // The callee may write straight into dest only when dest is simple, private and stored like
    // the result, and no by-reference argument may alias it.
    bool direct = dest != nullptr && SameStorage(dest->type, result_type) && IsSimpleOperand(*dest) && IsPrivate(*dest);
    for (std::size_t i = 0; direct && i < count; ++i) {
      if (decl->Params[i].Mode != ParamMode::ParamIn && MayAlias(*call.args[i], *dest)) direct = false;
    }
    if (direct) {
      result_cell = dest;
    } else {
      // Otherwise the result lands in a temporary below the frame and is assigned to dest after
      // the call.
      result_temp = NewTemp(result_type);
      result_cell = result_temp.get();
    }
  }

  const std::uint32_t frame = proc_->height;
  // Arguments are pushed from last to first, so the first argument is nearest the top of the
  // stack.
  for (std::size_t n = count; n-- > 0;) {
    const TPSParameterDecl& param = decl->Params[n];
    TPSValue& arg = held[n] ? *held[n] : *call.args[n];
    if (param.Mode == ParamMode::ParamIn) {
      TPSType* type = param.Type;
      // Type choice: when the call uses its own types or the parameter is untyped, the argument's
      // type is kept. For a string parameter, a WideString or AnsiString argument stays as it is;
      // other wide-like text becomes UnicodeString, and anything else becomes AnsiString. A PChar
      // parameter is passed as AnsiString, and a type still missing falls back to U32.
      if (call.op == kCallOwnTypes || type == nullptr) {
        type = arg.type;
      } else if (type == c_.StringType()) {
        type = IsWideLike(arg.type) ? (ExecutorCode(arg.type) == BaseType::tcWideString
                                           ? arg.type
                                           : c_.FindBaseType(Code(BaseType::tcUnicodeString)))
               : ExecutorCode(arg.type) == BaseType::tcAnsiString ? arg.type
                                                                   : c_.FindBaseType(Code(BaseType::tcAnsiString));
      } else if (ExecutorCode(type) == BaseType::tcPChar) {
        type = c_.FindBaseType(Code(BaseType::tcAnsiString));
      }
      if (type == nullptr) type = c_.FindBaseType(Code(BaseType::tcU32));
      ValuePtr temp = NewTemp(type);
      VELMORA_TRY(WriteValue(*temp, arg));
      continue;
    }
    // The pointer is pushed first so it stays; the helpers for its target are popped as soon as it
    // points there.
    ValuePtr pointer = NewTemp(pointer_type_);
    const std::uint32_t helpers = proc_->height;
    OperandBytes target;
    VELMORA_TRY(Operand(arg, target));
    EmitSetPointer(LocalRef(pointer->index), target);
    PopTo(helpers);
  }
  if (result_cell != nullptr) {
    OperandBytes result;
    VELMORA_TRY(Operand(*result_cell, result));
    // The reference to the result cell is pushed last, above every argument.
    AppendInstruction(proc_->code, Head(Opcode::OpPushVar), result);
    ++proc_->height;
  }
  if (call.kind == ValueKind::kProcVal) {
    OperandBytes target;
    VELMORA_TRY(Operand(callee ? *callee : *call.left, target));
    // A procedure variable is called through its cell, or through the temporary that holds it.
    AppendInstruction(proc_->code, Head(Opcode::OpCallVar), target);
  } else {
    AppendHead(proc_->code, Head(Opcode::OpCall, static_cast<std::uint32_t>(call.proc_no)));
  }
  // The result reference is popped first, then the arguments down to the frame mark, leaving the
  // result temporary alive for the assignment.
  if (result_cell != nullptr) Pop();
  PopTo(frame);
  if (result_temp != nullptr && dest != nullptr) VELMORA_TRY(Assign(*dest, *result_temp));
  // The held cells, the callee and the result temporary are popped last.
  PopTo(mark);
  return CompileStatus::Ok();
}

CompileStatus CodeGenerator::Evaluate(TPSValue& value) {
  // Only calls can stand as statements; their result, if any, goes to a temporary that is then
  // popped.
  if (!value.IsCall()) return FailAt(E::ErrInternalError, value.pos, "20");
  return WriteCall(value, nullptr);
}

}  // namespace velmora::engine::compiler
