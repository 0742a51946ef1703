// A compact text form of compiled code for the code generator's tests: one instruction
// per line, "position: Name operands", read back through the executor's loader so the
// constants are shown by their types.
//
//   G3      global 3            L0   local (or temporary) 0    P1   parameter 1 (P0: Result)
//   G3[2]   element or field 2 of G3                           G3[L1] element L1 of G3
//   5  'abc'  1.5  [0x0f]  @7   constants: numbers, texts, set bytes, procedure 7
//   ->40    jump target (code position)
#pragma once

#include <cstdint>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>

#include "engine/common/opcodes.h"
#include "engine/executor/exec.h"

namespace velmora::engine::testing {

// Walks one procedure's byte code from its start and prints each instruction's position, name and
// operands, decoding the operands in the order the opcode's field list gives. Constants are shown
// through the executor's type table, so exec_ must outlive the object.
class Disassembler {
 public:
  // When ProcAt's result is not a TPSInternalProcRec, code_ stays empty and Text() returns "".
  Disassembler(TPSExec& exec, std::uint32_t proc) : exec_(exec) {
    auto* internal = dynamic_cast<TPSInternalProcRec*>(exec.ProcAt(proc));
    if (internal != nullptr) code_ = internal->code;
  }

  std::string Text() {
    std::ostringstream out;
    // U32 advances at_ even past the end, so a truncated instruction still ends the loop instead
    // of repeating.
    while (at_ < code_.size()) {
      const std::size_t start = at_;
      const OpcodeInfo* info = FindOpcode(U8());
      // An unknown opcode prints "?" and stops the listing, since its length, and so the start of
      // the next instruction, is unknown.
      if (info == nullptr) {
        out << start << ": ?\n";
        break;
      }
      // The table's names carry a two-character prefix, which is dropped here.
      out << start << ": " << info->name.substr(2);
      if (info->code == static_cast<std::uint8_t>(Opcode::OpPushExcept)) {
        // Four offsets, relative to the end of the last one.
        std::uint32_t offsets[4];
        // Each offset counts from at_ after all four are read, so an offset of 0 names the
        // instruction that follows; kNoFrameOffset prints as "-".
        for (std::uint32_t& offset : offsets) offset = U32();
        for (std::size_t i = 0; i < 4; ++i) {
          out << (i == 0 ? " " : " ") << (offsets[i] == kNoFrameOffset ? std::string("-") : std::to_string(at_ + offsets[i]));
        }
        out << "\n";
        continue;
      }
      for (std::uint8_t i = 0; i < info->fieldCount; ++i) {
        out << (i == 0 ? " " : ", ") << Field(info->fields[i]);
      }
      out << "\n";
    }
    return out.str();
  }

 private:
  // Past the end it yields 0 without moving at_.
  std::uint8_t U8() { return at_ < code_.size() ? static_cast<std::uint8_t>(code_[at_++]) : 0; }
  // Four bytes in host byte order; with fewer left it yields 0 but still moves at_ on by 4.
  std::uint32_t U32() {
    std::uint32_t v = 0;
    if (at_ + 4 <= code_.size()) std::memcpy(&v, code_.data() + at_, 4);
    at_ += 4;
    return v;
  }

  // Example: kStackBaseRef + 1 prints L0 and kStackBaseRef - 1 prints P0, while a reference below
  // kFirstStackRef is a global shown by its own number.
  static std::string Ref(std::uint32_t ref) {
    if (ref < kFirstStackRef) return "G" + std::to_string(ref);
    if (ref == kStackBaseRef) return "RA";
    if (ref > kStackBaseRef) return "L" + std::to_string(ref - kStackBaseRef - 1);
    return "P" + std::to_string(kStackBaseRef - 1 - ref);
  }

  // The value follows its type index inline, laid out by the type's base code; an index outside
  // the type table prints "?" and reads nothing more.
  std::string Constant(std::uint32_t type_index) {
    if (type_index >= exec_.TypeCount()) return "?";
    const TPSTypeRec* type = exec_.TypeAt(type_index);
    std::ostringstream out;
    const auto raw = [&](std::size_t n) {
      std::uint64_t v = 0;
      if (at_ + n <= code_.size()) std::memcpy(&v, code_.data() + at_, n);
      at_ += n;
      return v;
    };
    switch (type->code) {
      case BaseType::tcU8: case BaseType::tcU16: case BaseType::tcU32:
        out << raw(FixedValueSize(type->code));
        break;
      // The int cast prints the number rather than the raw character byte.
      case BaseType::tcS8: out << static_cast<int>(static_cast<std::int8_t>(raw(1))); break;
      case BaseType::tcS16: out << static_cast<std::int16_t>(raw(2)); break;
      case BaseType::tcS32: out << static_cast<std::int32_t>(raw(4)); break;
      case BaseType::tcS64: out << static_cast<std::int64_t>(raw(8)); break;
      case BaseType::tcChar: out << "#" << raw(1); break;
      case BaseType::tcWideChar: out << "#" << raw(2); break;
      case BaseType::tcSingle: {
        const auto bits = static_cast<std::uint32_t>(raw(4));
        float f = 0;
        std::memcpy(&f, &bits, 4);
        out << f;
        break;
      }
      case BaseType::tcDouble: {
        const std::uint64_t bits = raw(8);
        double d = 0;
        std::memcpy(&d, &bits, 8);
        out << d;
        break;
      }
      case BaseType::tcExtended: {
        long double v = 0;
        if (at_ + 10 <= code_.size()) std::memcpy(&v, code_.data() + at_, 10);
        at_ += 10;
        out << static_cast<double>(v);
        break;
      }
      // Length-prefixed: a four-byte count, then that many bytes.
      case BaseType::tcAnsiString: case BaseType::tcPChar: {
        const std::uint32_t n = U32();
        out << "'" << code_.substr(at_, n) << "'";
        at_ += n;
        break;
      }
      case BaseType::tcWideString: case BaseType::tcUnicodeString: {
        const std::uint32_t n = U32();
        out << "w'";
        for (std::uint32_t i = 0; i < n; ++i) out << static_cast<char>(raw(2));
        out << "'";
        break;
      }
      // valueSize bytes, each as two hex digits, lowest address first, after a single "0x".
      case BaseType::tcSet: {
        out << "[0x";
        for (std::uint32_t i = 0; i < type->valueSize; ++i) {
          out << std::hex << std::setw(2) << std::setfill('0') << raw(1) << std::dec;
        }
        out << "]";
        break;
      }
      case BaseType::tcProcPtr: out << "@" << U32(); break;
      default: out << "?"; break;
    }
    return out.str();
  }

  // Every operand starts with a kind byte and a four-byte reference or type index; the two indexed
  // kinds add a second four-byte word, a constant index or a variable reference.
  std::string Operand() {
    const std::uint8_t kind = U8();
    const std::uint32_t first = U32();
    switch (kind) {
      case OperandVar: return Ref(first);
      case OperandConst: return Constant(first);
      case OperandVarIndexConst: return Ref(first) + "[" + std::to_string(U32()) + "]";
      case OperandVarIndexVar: return Ref(first) + "[" + Ref(U32()) + "]";
      default: return "?";
    }
  }

  std::string Field(OperandField field) {
    switch (field) {
      case OperandField::Value: case OperandField::Target: case OperandField::Variable:
      case OperandField::RawVariable: case OperandField::RawValue:
        return Operand();
      // Operator names are printed without their fixed prefixes of four and three characters.
      case OperandField::CalcCode: return std::string(CalcOperatorName(U8()).substr(4));
      case OperandField::CompareCode: return std::string(CompareOperatorName(U8()).substr(3));
      case OperandField::Flag: return std::to_string(U8());
      case OperandField::ProcIndex: return "#" + std::to_string(U32());
      case OperandField::TypeIndex: return "T" + std::to_string(U32());
      // The target is the position after the offset plus the signed offset: an offset of 4 read so
      // that at_ ends at 36 prints ->40, and a negative one points back.
      case OperandField::Jump: {
        const auto offset = static_cast<std::int32_t>(U32());
        return "->" + std::to_string(static_cast<std::int64_t>(at_) + offset);
      }
      case OperandField::FrameOffset: case OperandField::Word:
        return std::to_string(U32());
    }
    return "?";
  }

  TPSExec& exec_;
  std::string code_;
  std::size_t at_ = 0;
};

}  // namespace velmora::engine::testing
