/*
 * Loads a compiled container with an executor that accepts every host procedure, then writes three
 * sections as CR LF lines: the type table, the global variables with their type indexes, and the
 * procedures. Script procedures are decoded one instruction at a time. CodeReader walks the code
 * bytes with a bounds check on every read, and ReadFields reads each field that the instruction
 * table lists, using OperandText and ConstantText for operands and inline constants. ExpandPattern
 * then fills that instruction's listing pattern. The {+}/{-} counter carries from one instruction
 * to the next within a procedure and restarts at zero for each procedure.
 */
#include "engine/executor/listing.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "engine/common/opcodes.h"
#include "engine/executor/exec.h"
#include "engine/executor/values.h"

namespace velmora::engine {

namespace {

// Loads any container: every host procedure it names is accepted without a handler, so
// scripts that call host functions list without their host.
class TMyPSExec final : public TPSExec {
 public:
  // Returning true for every name lets LoadContainer finish without any handlers; MakeListing only
  // reads the loaded tables and never calls these procedures.
  bool BindHostProc(std::string_view, TPSExternalProcRec&) override { return true; }
};

// Every section header, entry, instruction line and error line ends with this pair.
constexpr std::string_view kEndOfLine = "\r\n";

std::string TypeName(const TPSTypeRec& type) {
  // The raw code byte is switched on, so a code with no case below prints as Unknown and its
  // number, e.g. code 27 gives "Unknown 27".
  const auto code = static_cast<std::uint8_t>(type.code);
  switch (code) {
    case 1: return "U8";
    case 2: return "S8";
    case 3: return "U16";
    case 4: return "S16";
    case 5: return "U32";
    case 6: return "S32";
    case 7: return "Single";
    case 8: return "Double";
    case 9: return "Extended";
    case 10: return "String";
    // Records list each field's type recursively, separated by commas with no spaces: a record of
    // an S32 and a String prints Record(S32,String).
    case 11: {
      std::string name = "Record(";
      for (std::size_t i = 0; i < type.fields.size(); ++i) {
        if (i) name += ',';
        name += TypeName(*type.fields[i]);
      }
      return name + ")";
    }
    case 12: return "Array of " + TypeName(*type.element);
    case 13: return "Pointer";
    case 14: return "PChar";
    case 15: return "ResourcePointer";
    case 16: return "Variant";
    case 17: return "S64";
    case 18: return "Char";
    case 19: return "WideString";
    case 20: return "WideChar";
    case 21: return "ProcPtr";
    // Static arrays show their element count and element type, e.g. StaticArray[3] of U8.
    case 22: return "StaticArray[" + std::to_string(type.count) + "] of " + TypeName(*type.element);
    case 23: return "Set";
    case 24: return "Currency";
    case 25: return "Class";
    case 26: return "Interface";
    case 28: return "UnicodeString";
    case 129: return "Enum";
    case 130: return "Type";
    case 131: return "ExtClass";
    default: return "Unknown " + std::to_string(code);
  }
}

// A name of a variable reference: a global, or a stack slot relative to the base.
std::string VarName(std::uint32_t ref) {
  // References below kFirstStackRef are globals, printed by their raw number.
  if (ref < kFirstStackRef) return "GlobalVar[" + std::to_string(ref) + "]";
  // The offset from kStackBaseRef is read as a signed 32-bit value, so a stack reference below the
  // base prints as a negative slot such as Base[-1].
  return "Base[" + std::to_string(static_cast<std::int32_t>(ref - kStackBaseRef)) + "]";
}

// Runs of printable characters in quotes (quotes doubled), control characters as #n.
std::string StringLiteral(std::string_view text) {
  // An empty text still prints as a pair of quotes, so a constant is never blank.
  if (text.empty()) return "''";
  std::string out;
  bool quoted = false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // A control byte closes any open quote run and prints as #n: the text a'b followed by byte 10
    // gives 'a''b'#10.
    if (byte < 32) {
      if (quoted) out += '\'';
      quoted = false;
      out += '#';
      out += std::to_string(byte);
      continue;
    }
    if (!quoted) out += '\'';
    quoted = true;
    out += c;
    if (c == '\'') out += '\'';
  }
  // Closes the final run when the text ends on a printable character.
  if (quoted) out += '\'';
  return out;
}

// The shortest decimal text that reads back as the same value.
template <typename F>
std::string FloatText(F value) {
  // Infinite and NaN values, and a failed conversion, all give the same fixed marker text instead
  // of a number.
  if (!std::isfinite(value)) return "NaNa";
  char buffer[64];
  // std::to_chars without a format gives the shortest round-trip form, e.g. the double 0.1 prints
  // as 0.1.
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  if (result.ec != std::errc()) return "NaNa";
  return std::string(buffer, result.ptr);
}

// Reads one procedure's code block; every read checks the bytes left.
class CodeReader {
 public:
  // pos_ only advances after a size check, so pos_ <= code_.size() always holds and the
  // subtraction in each check cannot wrap.
  explicit CodeReader(std::string_view code) : code_(code) {}
  std::size_t Pos() const { return pos_; }
  bool AtEnd() const { return pos_ >= code_.size(); }
  bool U8(std::uint8_t& v) {
    if (code_.size() - pos_ < 1) return false;
    v = static_cast<std::uint8_t>(code_[pos_++]);
    return true;
  }
  bool U32(std::uint32_t& v) {
    if (code_.size() - pos_ < 4) return false;
    // memcpy allows unaligned positions; the bytes are taken in host byte order.
    std::memcpy(&v, code_.data() + pos_, 4);
    pos_ += 4;
    return true;
  }
  template <typename T>
  bool Value(T& v) {
    if (code_.size() - pos_ < sizeof(T)) return false;
    std::memcpy(&v, code_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return true;
  }
  bool Bytes(std::size_t n, std::string_view& out) {
    if (code_.size() - pos_ < n) return false;
    // The view points into the procedure's code bytes, so it is valid only while they are.
    out = code_.substr(pos_, n);
    pos_ += n;
    return true;
  }

 private:
  std::string_view code_;
  std::size_t pos_ = 0;
};

// The value of an inline constant of the type; false when the code ends first.
bool ConstantText(CodeReader& in, const TPSTypeRec& type, std::string& out) {
  // Each case consumes exactly the bytes that type's inline encoding takes, so the reader lands on
  // the next operand; a short read ends the listing of this procedure.
  switch (type.code) {
    case BaseType::tcU8: { std::uint8_t v; if (!in.Value(v)) return false; out += std::to_string(v); return true; }
    case BaseType::tcS8: { std::int8_t v; if (!in.Value(v)) return false; out += std::to_string(v); return true; }
    case BaseType::tcU16: { std::uint16_t v; if (!in.Value(v)) return false; out += std::to_string(v); return true; }
    case BaseType::tcS16: { std::int16_t v; if (!in.Value(v)) return false; out += std::to_string(v); return true; }
    case BaseType::tcU32: { std::uint32_t v; if (!in.Value(v)) return false; out += std::to_string(v); return true; }
    case BaseType::tcS32: { std::int32_t v; if (!in.Value(v)) return false; out += std::to_string(v); return true; }
    case BaseType::tcS64: { std::int64_t v; if (!in.Value(v)) return false; out += std::to_string(v); return true; }
    // Char constants print as #n, e.g. byte 65 as #65.
    case BaseType::tcChar: { std::uint8_t v; if (!in.Value(v)) return false; out += '#' + std::to_string(v); return true; }
    case BaseType::tcWideChar: { std::uint16_t v; if (!in.Value(v)) return false; out += '#' + std::to_string(v); return true; }
    case BaseType::tcSingle: { float v; if (!in.Value(v)) return false; out += FloatText(v); return true; }
    case BaseType::tcDouble: { double v; if (!in.Value(v)) return false; out += FloatText(v); return true; }
    case BaseType::tcExtended: {
      std::string_view bytes;
      // Extended constants take 10 bytes in the code; they are copied into a zeroed long double
      // before printing.
      if (!in.Bytes(10, bytes)) return false;
      long double v = 0;
      std::memcpy(&v, bytes.data(), 10);
      out += FloatText(v);
      return true;
    }
    case BaseType::tcAnsiString: case BaseType::tcPChar: {
      std::uint32_t n;
      std::string_view text;
      // Ansi strings and PChars are a 32-bit byte count followed by that many bytes.
      if (!in.U32(n) || !in.Bytes(n, text)) return false;
      out += StringLiteral(text);
      return true;
    }
    case BaseType::tcWideString: case BaseType::tcUnicodeString: {
      std::uint32_t n;
      std::string_view bytes;
      // Wide strings give a count of UTF-16 units of 2 bytes each; widening to size_t before
      // doubling keeps a count near 2^32 from wrapping.
      if (!in.U32(n) || !in.Bytes(std::size_t{n} * 2, bytes)) return false;
      std::u16string wide(n, u'\0');
      std::memcpy(wide.data(), bytes.data(), bytes.size());
      out += StringLiteral(Utf16ToUtf8(wide));
      return true;
    }
    case BaseType::tcProcPtr: {
      std::uint32_t index;
      if (!in.U32(index)) return false;
      out += "PROC: " + std::to_string(index);
      return true;
    }
    case BaseType::tcSet: {
      std::string_view bytes;
      // A set constant is SetBytes(type.bits) raw bytes shown through StringLiteral, so bytes
      // below 32 appear as #n.
      if (!in.Bytes(SetBytes(type.bits), bytes)) return false;
      out += StringLiteral(bytes);
      return true;
    }
    default:
      return true;  // not encodable inline: no value bytes
  }
}

// One operand; false when the code ends inside it or names a type that does not exist.
bool OperandText(CodeReader& in, const TPSExec& exec, std::string& out) {
  std::uint8_t kind;
  // The first byte selects the operand kind, and the bytes that follow depend on it.
  if (!in.U8(kind)) return false;
  std::uint32_t ref, second;
  switch (kind) {
    case OperandVar:
      if (!in.U32(ref)) return false;
      out += VarName(ref);
      return true;
    case OperandConst:
      // The type index is checked against the table before TypeAt, so a bad index ends the listing
      // instead of reading outside the table.
      if (!in.U32(ref) || ref >= exec.TypeCount()) return false;
      out += '[';
      if (!ConstantText(in, *exec.TypeAt(ref), out)) return false;
      out += ']';
      return true;
    case OperandVarIndexConst:
      if (!in.U32(ref) || !in.U32(second)) return false;
      // A variable indexed by a constant prints like Base[2].[5]; one indexed by another variable
      // prints like Base[2].GlobalVar[7].
      out += VarName(ref) + ".[" + std::to_string(second) + "]";
      return true;
    case OperandVarIndexVar:
      if (!in.U32(ref) || !in.U32(second)) return false;
      out += VarName(ref) + "." + VarName(second);
      return true;
    default:
      return true;  // unknown kinds carry nothing the listing can read
  }
}

// One field of an instruction as read: its text, or its number (and a jump's target).
struct Field {
  std::string text;
  std::uint32_t number = 0;
  std::uint32_t target = 0;
};

// Reads the fields of one instruction in table order; false ends the procedure's listing.
bool ReadFields(CodeReader& in, const TPSExec& exec, const OpcodeInfo& info, Field* fields) {
  // Fields fill the caller's array in table order, one per fieldCount, and pattern placeholders
  // later pick them by position.
  for (std::uint8_t f = 0; f < info.fieldCount; ++f) {
    Field& field = fields[f];
    const OperandField kind = info.fields[f];
    // Operand fields only append to field.text; their number and target stay zero.
    if (IsOperandField(kind)) {
      if (!OperandText(in, exec, field.text)) return false;
      continue;
    }
    switch (kind) {
      case OperandField::CalcCode:
      case OperandField::CompareCode: {
        std::uint8_t op;
        if (!in.U8(op)) return false;
        const std::string_view symbol =
            kind == OperandField::CalcCode ? CalcOperatorSymbol(op) : CompareOperatorSymbol(op);
        // An operator byte with no symbol is handled like truncated code.
        if (symbol.empty()) return false;
        field.text = symbol;
        break;
      }
      case OperandField::Flag: {
        std::uint8_t flag;
        if (!in.U8(flag)) return false;
        field.number = flag;
        field.text = std::to_string(flag);
        break;
      }
      default:  // u32 fields: indexes, offsets, words
        // Every other field is a 32-bit word. An offset of 20 read with the reader then at
        // position 100 gives target 120, and an offset of 4294967276 wraps to target 80.
        if (!in.U32(field.number)) return false;
        field.text = std::to_string(field.number);
        // A jump counts from the end of its offset, as the executor takes it.
        field.target = static_cast<std::uint32_t>(in.Pos()) + field.number;
        break;
    }
  }
  return true;
}

// The instruction's line from its pattern (opcodes.def): {n}, {n@}, {n:type}, {n?text},
// {+} and {-}.
std::string ExpandPattern(std::string_view pattern, const Field* fields, const TPSExec& exec,
                          std::uint32_t& counter) {
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    // Literal text up to the next brace is copied unchanged; when no brace remains, the rest of
    // the pattern is copied and the loop ends.
    const std::size_t open = pattern.find('{', i);
    out.append(pattern.substr(i, open == std::string_view::npos ? open : open - i));
    if (open == std::string_view::npos) break;
    const std::size_t close = pattern.find('}', open);
    const std::string_view placeholder = pattern.substr(open + 1, close - open - 1);
    i = close + 1;
    if (placeholder == "+" || placeholder == "-") {
      // {+} raises the counter before printing it, and {-} lowers it by a wrapping add, so from
      // zero a {+} prints 1 and a following {-} prints 0.
      counter += placeholder == "+" ? 1u : static_cast<std::uint32_t>(-1);
      out += std::to_string(counter);
      continue;
    }
    // The first character is a one-based field number: {2} names fields[1].
    const Field& field = fields[placeholder[0] - '1'];
    const std::string_view rest = placeholder.substr(1);
    if (rest.empty()) {
      out += field.text;
    } else if (rest == "@") {
      // {n@} prints the absolute jump target computed in ReadFields.
      out += std::to_string(field.target);
    } else if (rest == ":type") {
      // {n:type} names the type whose table index is the field's number, and prints nothing for an
      // index outside the table.
      if (field.number < exec.TypeCount()) out += TypeName(*exec.TypeAt(field.number));
    } else if (rest[0] == '?') {
      // {n?text} prints the text only when the field's number is nonzero.
      if (field.number != 0) out += rest.substr(1);
    }
  }
  return out;
}

void ListCode(std::string_view code, const TPSExec& exec, std::string& out) {
  CodeReader in(code);
  // One counter per call, so {+}/{-} keep counting across this procedure's instructions and start
  // again at zero in the next procedure.
  std::uint32_t counter = 0;
  while (!in.AtEnd()) {
    const auto position = static_cast<std::uint32_t>(in.Pos());
    std::uint8_t opcode;
    // AtEnd was false, so this one-byte read always succeeds.
    in.U8(opcode);
    const OpcodeInfo* info = FindOpcodeOrRetired(opcode);
    // An unknown opcode, or one with no listing pattern, ends this procedure with an error line;
    // the remaining procedures are still listed.
    if (!info || info->listing.empty()) {
      out += " Disasm Error";
      out += kEndOfLine;
      return;
    }
    Field fields[4];
    // Truncated or invalid fields end this procedure quietly, with no partial line for the
    // instruction.
    if (!ReadFields(in, exec, *info, fields)) return;
    // Each line starts with the instruction's byte offset in the procedure, taken before its
    // opcode was read.
    out += " [" + std::to_string(position) + "] ";
    out += ExpandPattern(info->listing, fields, exec, counter);
    out += kEndOfLine;
  }
}

// Bytes 32 to 128 stand for themselves ("\" doubled), all others as \XX.
std::string EscapeDeclaration(std::string_view declaration) {
  // A byte outside the printable range prints as a backslash and two hex digits: byte 9 gives \09
  // and byte 200 gives \C8.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : declaration) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte >= 32 && byte <= 128) {
      out += c;
    } else {
      out += '\\';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

}  // namespace

bool MakeListing(std::string_view container, std::string& text) {
  TMyPSExec exec;
  if (!exec.LoadContainer(container)) return false;
  // The listing is built in a local string and moved into text only after every section is
  // written.
  std::string out;
  const auto line = [&out](std::string_view s) {
    out += s;
    out += kEndOfLine;
  };

  line("[TYPES]");
  // Maps each type record's address to its table index, so globals, which point at their type
  // record, can print that index.
  std::unordered_map<const TPSTypeRec*, std::uint32_t> typeIndex;
  for (std::uint32_t i = 0; i < exec.TypeCount(); ++i) {
    const TPSTypeRec& type = *exec.TypeAt(i);
    typeIndex.emplace(&type, i);
    std::string entry = "Type [" + std::to_string(i) + "]: " + TypeName(type);
    if (!type.exportName.empty()) entry += " Export: " + type.exportName;
    line(entry);
  }

  line("[VARS]");
  for (std::uint32_t i = 0; i < exec.GlobalCount(); ++i) {
    const TPSTypeRec& type = *exec.GlobalVarCell(i)->type;
    const auto found = typeIndex.find(&type);
    // A global whose type record is not in the table prints index 4294967295.
    const std::uint32_t index = found == typeIndex.end() ? 0xFFFFFFFFu : found->second;
    line("Var [" + std::to_string(i) + "]: " + std::to_string(index) + " " + TypeName(type) + " " +
         type.exportName);
  }

  line("[PROCS]");
  for (std::uint32_t i = 0; i < exec.ProcCount(); ++i) {
    const TPSProcRec& proc = *exec.ProcAt(i);
    const std::string head = "Proc [" + std::to_string(i) + "]";
    // Host procedures have no code; they print their escaped declaration bytes when there are any,
    // otherwise only their name.
    if (proc.isHost) {
      const auto& host = static_cast<const TPSExternalProcRec&>(proc);
      if (host.declaration.empty()) {
        line(head + ": External: " + host.name);
      } else {
        line(head + ": External Decl: " + EscapeDeclaration(host.declaration) + " " + host.name);
      }
      continue;
    }
    // Script procedures print a head line, with export name and declaration when exported, and
    // then one line per instruction.
    const auto& script = static_cast<const TPSInternalProcRec&>(proc);
    if (script.exportName.empty()) {
      line(head);
    } else {
      line(head + " Export: " + script.exportName + " " + script.exportDeclaration);
    }
    ListCode(script.code, exec, out);
  }
  text = std::move(out);
  return true;
}

}  // namespace velmora::engine
