// The call bridge's non-template half: argument frames, conversions, variable-argument
// records, host method pointers, interface methods and the generic event entry.
#include "engine/executor/bridge.h"

#include <array>
#include <charconv>

#include "engine/common/namehash.h"

namespace velmora::engine {

namespace bridge {

// ---------------------------------------------------------------------------------------
// Frames and conversions

Cell* Frame::ParamCell(std::uint32_t index) const {
  // Parameter i lies 1 + (result cell) + skip + i cells below the top. In a function with no skip,
  // parameter 0 is at -2 and parameter 1 at -3; in a procedure, parameter 0 is the top. An index
  // at or past params_ leaves the cell null and raises out of stack range, the same as a position
  // the stack does not hold.
  Cell* cell = index < params_ ? stack_.Item(-static_cast<std::int64_t>(1 + (function_ ? 1 : 0) + skip_ + index))
                               : nullptr;
  if (cell == nullptr) ThrowCode(erOutOfStackRange);
  return cell;
}

ValueRef Frame::Param(std::uint32_t index) const {
  Cell* cell = ParamCell(index);
  // A by-reference argument is a pointer cell, so following it once gives the caller's variable; a
  // value cell is returned as it lies.
  return Follow({cell->data, cell->type});
}

ValueRef Frame::VarParam(std::uint32_t index) const {
  Cell* cell = ParamCell(index);
  // Only a pointer cell is accepted, so a var parameter passed by value raises type mismatch
  // instead of writing into a stack temporary.
  if (cell->type->code != BaseType::tcPointer) ThrowCode(ErTypeMismatch);
  return Follow({cell->data, cell->type});
}

ValueRef Frame::Result() const {
  // A procedure has no result cell, so asking for one raises out of stack range.
  Cell* cell = function_ ? stack_.Item(-1) : nullptr;
  if (cell == nullptr) ThrowCode(erOutOfStackRange);
  return Follow({cell->data, cell->type});
}

ValueRef Follow(ValueRef v) {
  // Only one level is followed: a pointer to a pointer comes back as the inner pointer cell.
  if (v.type->code != BaseType::tcPointer) return v;
  const auto pointer = Load<PointerValue>(v.data);
  if (pointer.data == nullptr || pointer.type == nullptr) ThrowTypeMismatch();
  return {pointer.data, pointer.type};
}

namespace {

// One type record per base code, for values the bridge makes itself.
TPSTypeRec* NativeType(BaseType code) {
  // Built once on first use and indexed by the base code, so every code passed in must be at most
  // kMaxBaseTypeCode.
  static std::array<TPSTypeRec, kMaxBaseTypeCode + 1> types = [] {
    std::array<TPSTypeRec, kMaxBaseTypeCode + 1> all;
    for (std::size_t i = 0; i < all.size(); ++i) {
      all[i].code = static_cast<BaseType>(i);
      // Arrays need an element type; the bridge never makes one of them.
      if (all[i].code != BaseType::tcStaticArray) all[i].ComputeSizes();
    }
    return all;
  }();
  return &types[static_cast<std::size_t>(code)];
}

}  // namespace

void AssignNative(ValueRef dest, BaseType code, const void* value) {
  // The native value is copied into a zeroed, 16-byte-aligned buffer and assigned through
  // AssignValue, so dest gets the usual conversions, e.g. an S32 written into a Double cell. For
  // tcExtended the copy length is the C++ long double size rather than the record's memSize.
  alignas(16) std::uint8_t buffer[16] = {};
  const TPSTypeRec* type = NativeType(code);
  std::memcpy(buffer, value, code == BaseType::tcExtended ? sizeof(long double) : type->memSize);
  AssignValue(nullptr, dest, ValueRef{buffer, NativeType(code)});
}

namespace {
template <typename Ch>
void AssignString(ValueRef dest, BaseType code, std::basic_string_view<Ch> text) {
  // When dest already has this string kind, its own representation is reassigned and stored back,
  // because StrAssign may hand back a different representation.
  if (dest.type->code == code) {
    auto* rep = Load<StrRep<Ch>*>(dest.data);
    StrAssign(rep, text);
    Store(dest.data, rep);
    return;
  }
  // Any other dest type gets a temporary string converted by AssignValue; the temporary is
  // released both after the assignment and when it throws.
  StrRep<Ch>* rep = StrFrom(text);
  try {
    // A string cell holds the representation pointer, so the address of rep is what serves as the
    // cell's data.
    AssignValue(nullptr, dest, ValueRef{reinterpret_cast<std::uint8_t*>(&rep), NativeType(code)});
  } catch (...) {
    StrRelease(rep);
    throw;
  }
  StrRelease(rep);
}
}  // namespace

void AssignText(ValueRef dest, std::string_view text) { AssignString(dest, BaseType::tcAnsiString, text); }

void AssignWideText(ValueRef dest, std::u16string_view text) {
  AssignString(dest, BaseType::tcUnicodeString, text);
}

ArrRep* OpenArrayOf(ValueRef v) {
  if (v.type->code != BaseType::tcDynArray) ThrowCode(ErTypeMismatch);
  return Load<ArrRep*>(v.data);
}

void ThrowElementMismatch() { ThrowCode(ErTypeMismatch); }

void CheckDeclaration(const TPSExternalProcRec* proc, const std::vector<int>& modes, bool function) {
  // Only procedures bound by name carry the compact declaration.
  if (proc == nullptr || proc->name.empty()) return;
  const std::string& decl = proc->declaration;
  // The compact declaration is a result flag byte followed by one byte per parameter, where
  // nonzero means by reference. A three-byte declaration with a nonzero first byte fits a function
  // of two parameters. A mode of -1 accepts either kind of byte.
  bool agrees = decl.size() == modes.size() + 1 && (decl[0] != 0) == function;
  for (std::size_t i = 0; agrees && i < modes.size(); ++i) {
    agrees = modes[i] < 0 || (decl[i + 1] != 0) == (modes[i] == 1);
  }
  if (!agrees) {
    throw EHostError("Host function " + proc->name + ": its declaration does not match its native");
  }
}

void CheckStackUnchanged(std::uint32_t before, std::uint32_t after) {
  // Counts are compared, not contents: a handler that pushes one cell and pops another passes.
  if (before != after) throw EHostError("Call bridge: the value stack changed during a host call");
}

}  // namespace bridge

// ---------------------------------------------------------------------------------------
// Variable-argument records

TVarRecList::TVarRecList(const ArrRep* elements) {
  // A null array gives zero records.
  const std::uint32_t count = elements ? elements->length : 0;
  records_.resize(count);
  sources_.resize(count, ValueRef{nullptr, nullptr});
  for (std::uint32_t i = 0; i < count; ++i) {
    TVarRec& rec = records_[i];
    rec = TVarRec{};
    const std::uint8_t* at =
        const_cast<ArrRep*>(elements)->data() + std::size_t{i} * elements->element->memSize;
    // Every element of an array of const must be a pointer cell that refers to the actual value;
    // anything else raises type mismatch.
    if (elements->element->code != BaseType::tcPointer) ThrowCode(ErTypeMismatch);
    const auto element = Load<PointerValue>(at);
    // A nil element becomes a nil vtPointer record with no source, so CopyBack skips it.
    if (element.data == nullptr || element.type == nullptr) {
      rec.VType = vtPointer;
      rec.VPointer = nullptr;
      continue;
    }
    const ValueRef v{element.data, element.type};
    // The source is recorded for CopyBack; the default branch clears it again for kinds that are
    // not copied.
    sources_[i] = v;
    switch (v.type->code) {
      case BaseType::tcU8: case BaseType::tcS8: case BaseType::tcU16: case BaseType::tcS16:
      case BaseType::tcU32: case BaseType::tcS32:
        rec.VType = vtInteger;
        // A U32 is read unsigned and then narrowed, so 4294967295 arrives as -1.
        rec.VInteger = v.type->code == BaseType::tcU32 ? static_cast<std::int32_t>(ReadUInt(v)) : ReadInt(v);
        break;
      case BaseType::tcSingle: case BaseType::tcDouble: case BaseType::tcExtended:
        rec.VType = vtExtended;
        // The temporaries live in unique_ptrs so their addresses stay put when the vectors grow
        // and reallocate.
        extendeds_.push_back(std::make_unique<long double>(ReadReal(v)));
        rec.VExtended = extendeds_.back().get();
        break;
      case BaseType::tcAnsiString:
        rec.VType = vtAnsiString;
        texts_.push_back(std::make_unique<std::string>(ReadAnsi(v)));
        rec.VAnsiString = texts_.back()->c_str();
        break;
      case BaseType::tcPChar:
        rec.VType = vtPChar;
        texts_.push_back(std::make_unique<std::string>(ReadAnsi(v)));
        rec.VPChar = texts_.back()->c_str();
        break;
      case BaseType::tcVariant:
        rec.VType = vtVariant;
        // The variant record points at the script's own storage, so a callee's change needs no
        // copy back.
        rec.VVariant = reinterpret_cast<Variant*>(v.data);
        break;
      case BaseType::tcS64:
        rec.VType = vtInt64;
        int64s_.push_back(std::make_unique<std::int64_t>(Load<std::int64_t>(v.data)));
        rec.VInt64 = int64s_.back().get();
        break;
      case BaseType::tcChar:
        rec.VType = vtChar;
        rec.VChar = static_cast<char>(v.data[0]);
        break;
      case BaseType::tcWideString: case BaseType::tcUnicodeString:
        rec.VType = vtWideString;
        wideTexts_.push_back(std::make_unique<std::u16string>(ReadWide(v)));
        rec.VWideString = wideTexts_.back()->c_str();
        break;
      case BaseType::tcWideChar:
        rec.VType = vtWideChar;
        rec.VWideChar = Load<char16_t>(v.data);
        break;
      case BaseType::tcClass:
        rec.VType = vtObject;
        rec.VObject = Load<void*>(v.data);
        break;
      case BaseType::tcInterface:
        rec.VType = vtInterface;
        rec.VInterface = Load<TPSInterface*>(v.data);
        // The reference taken here is dropped by the destructor; interface records always keep
        // their source, which is what the destructor checks.
        IntfAddRef(rec.VInterface);
        break;
      default:
        sources_[i] = ValueRef{nullptr, nullptr};  // left zero, nothing to copy back
        break;
    }
  }
}

TVarRecList::~TVarRecList() {
  for (TVarRec& rec : records_) {
    // The record's index is recovered from its address to find its source.
    if (rec.VType == vtInterface && sources_[&rec - records_.data()].data != nullptr) {
      IntfRelease(rec.VInterface);
    }
  }
}

void TVarRecList::CopyBack() {
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const ValueRef dest = sources_[i];
    // Nil elements and kinds the constructor did not copy have no source and are left untouched.
    if (dest.data == nullptr) continue;
    const TVarRec& rec = records_[i];
    switch (rec.VType) {
      // Each value goes back through the assignment rules, so a vtInteger written into a U8
      // variable is converted to the element's own type.
      case vtInteger: bridge::AssignNative(dest, BaseType::tcS32, &rec.VInteger); break;
      case vtExtended: bridge::AssignNative(dest, BaseType::tcExtended, rec.VExtended); break;
      case vtInt64: bridge::AssignNative(dest, BaseType::tcS64, rec.VInt64); break;
      case vtChar: bridge::AssignNative(dest, BaseType::tcChar, &rec.VChar); break;
      case vtWideChar: bridge::AssignNative(dest, BaseType::tcWideChar, &rec.VWideChar); break;
      case vtAnsiString: case vtPChar:
        // A null text pointer writes an empty string.
        bridge::AssignText(dest, rec.VAnsiString != nullptr ? rec.VAnsiString : "");
        break;
      case vtWideString:
        bridge::AssignWideText(dest, rec.VWideString != nullptr ? rec.VWideString : u"");
        break;
      // The object pointer is stored as it is, without HostObjectTraits.
      case vtObject: Store(dest.data, rec.VObject); break;
      default: break;  // variants were changed in place; interfaces stay
    }
  }
}

// ---------------------------------------------------------------------------------------
// Host methods in procedure variables

bool TPSExec::CallHostMethodPointer(TPSTypeRec* procType, void* self, void* code) {
  const std::string& decl = procType->text;
  // The procedure type's text is the compact declaration, so its size minus the result flag byte
  // is the parameter count. An empty declaration or a null code word makes the call fail.
  if (decl.empty() || code == nullptr) return false;
  const auto* method = static_cast<const TPSHostMethodCode*>(code);
  return method->call(*this, self, stack_, static_cast<std::uint32_t>(decl.size() - 1), decl[0] != 0);
}

// ---------------------------------------------------------------------------------------
// Interface methods: "intf:." slot(u32) convention result-flag modes...

namespace {

constexpr std::string_view kInterfacePrefix = "intf:.";

bool CallInterfaceMethod(TPSExec& exec, TPSExternalProcRec& proc, TPSStack&, TPSStack& stack) {
  // After the prefix come bytes 0-3 as the slot, byte 4 as the convention (unused here), byte 5 as
  // the result flag, and then one mode byte per parameter. A remainder of 8 bytes therefore means
  // two parameters.
  const std::string_view decl = std::string_view(proc.declaration).substr(kInterfacePrefix.size());
  if (decl.size() < 6) return false;
  const std::uint32_t slot = Load<std::uint32_t>(reinterpret_cast<const std::uint8_t*>(decl.data()));
  const bool function = decl[5] != 0;
  const auto params = static_cast<std::uint32_t>(decl.size() - 6);
  // The interface sits between the result and the first parameter: on top for a procedure, at -2
  // for a function. This is why Forward passes skip 1.
  Cell* instance = stack.Item(function ? -2 : -1);
  if (instance == nullptr) ThrowCode(erOutOfStackRange);
  ValueRef v = bridge::Follow({instance->data, instance->type});
  if (v.type->code != BaseType::tcInterface || Load<TPSInterface*>(v.data) == nullptr) {
    ThrowCode(erNullPointerException);
  }
  // An interface that is not a TPSCallableInterface, or a slot it does not know, makes the call
  // return false.
  auto* callable = dynamic_cast<TPSCallableInterface*>(Load<TPSInterface*>(v.data));
  return callable != nullptr && callable->CallMethod(slot, exec, stack, params, function);
}

bool BindInterfaceMethod(TPSExec&, TPSExternalProcRec& proc, void*) {
  const std::string_view decl = proc.declaration;
  // The prefix is checked first, so the size subtraction below cannot wrap.
  if (decl.substr(0, kInterfacePrefix.size()) != kInterfacePrefix) return false;
  if (decl.size() - kInterfacePrefix.size() < 6) return false;
  proc.handler = CallInterfaceMethod;
  return true;
}

}  // namespace

void RegisterInterfaceImport(TPSExec& exec) { exec.RegisterSpecialImport("intf", BindInterfaceMethod, nullptr); }

// ---------------------------------------------------------------------------------------
// Script procedures as host callables

namespace {

struct ScriptMethodTable {
  // The records are shared with the callables the host holds, so they outlive this table.
  std::vector<std::shared_ptr<ScriptMethodRecord>> records;
};

void ReleaseScriptMethods(TPSExec&, void* data) {
  auto* table = static_cast<ScriptMethodTable*>(data);
  // Clearing exec in each record makes any callable still held raise "no longer loaded" instead of
  // reaching a dropped executor.
  for (const auto& record : table->records) record->exec = nullptr;
  delete table;
}

// A parameter or result cell of the generic event entry, owning its value.
class OwnedCell {
 public:
  // The cell owns a fresh value of its type and disposes of it when destroyed; copying is deleted
  // so a value is never disposed of twice.
  explicit OwnedCell(TPSTypeRec* type) : cell_{type, NewValue(type), type->code, {}} {}
  ~OwnedCell() { DisposeValue(cell_.type, cell_.data); }
  OwnedCell(const OwnedCell&) = delete;
  OwnedCell& operator=(const OwnedCell&) = delete;
  Cell* Get() { return &cell_; }
  ValueRef Value() { return {cell_.data, cell_.type}; }

 private:
  Cell cell_;
};

// The words of a public declaration: result type index (or -1), then per parameter a
// mode character and a type index.
struct PublicDeclaration {
  std::int64_t result = -1;
  std::vector<std::pair<char, std::uint32_t>> params;
};

// The words are separated by spaces, and empty words are skipped. "-1 @3 !5" gives result -1 and
// two parameters, (@,3) and (!,5). Empty text, a mode without a number or an unknown mode
// character makes the parse fail.
bool ParsePublicDeclaration(std::string_view text, PublicDeclaration& out) {
  bool first = true;
  while (!text.empty()) {
    const std::size_t end = text.find(' ');
    std::string_view word = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (word.empty()) continue;
    if (first) {
      first = false;
      const auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), out.result);
      if (ec != std::errc() || p != word.data() + word.size()) return false;
      continue;
    }
    const char mode = word.front();
    if (mode != '!' && mode != '%' && mode != '@') return false;
    std::uint32_t type = 0;
    const auto [p, ec] = std::from_chars(word.data() + 1, word.data() + word.size(), type);
    if (ec != std::errc() || p != word.data() + word.size()) return false;
    out.params.emplace_back(mode, type);
  }
  return !first;
}

}  // namespace

std::shared_ptr<ScriptMethodRecord> ScriptMethodFor(TPSExec& exec, std::uint32_t procIndex) {
  // Only script procedures qualify; a host procedure or an index past the end raises out of proc
  // range.
  if (procIndex >= exec.ProcCount() || exec.ProcAt(procIndex)->isHost) ThrowCode(erOutOfProcRange);
  // The table is made lazily, once per executor, and found again by its release callback.
  auto* table = static_cast<ScriptMethodTable*>(exec.LookupResource(ReleaseScriptMethods));
  if (table == nullptr) {
    table = new ScriptMethodTable;
    exec.AttachResource(ReleaseScriptMethods, table);
  }
  // The linear search returns the existing record, so each procedure has one record per executor.
  for (const auto& record : table->records) {
    if (record->procIndex == procIndex) return record;
  }
  table->records.push_back(std::make_shared<ScriptMethodRecord>(ScriptMethodRecord{&exec, procIndex}));
  return table->records.back();
}

void CallScriptMethod(const ScriptMethodRecord& record, ScriptMethodArguments& arguments,
                      const std::vector<bool>& byRef, bool function) {
  TPSExec* exec = record.exec;
  if (exec == nullptr) throw EPSException("The script of this event handler is no longer loaded");
  const auto& proc = static_cast<const TPSInternalProcRec&>(*exec->ProcAt(record.procIndex));
  PublicDeclaration decl;
  // The procedure must match the call: parameter count, result presence and in-range type indexes.
  // '@' marks a by-value parameter, and any other mode must meet a by-reference C++ argument.
  bool fits = ParsePublicDeclaration(proc.exportDeclaration, decl) &&
              decl.params.size() == byRef.size() && (decl.result >= 0) == function &&
              (decl.result < 0 || decl.result < exec->TypeCount());
  for (std::size_t i = 0; fits && i < byRef.size(); ++i) {
    fits = (decl.params[i].first != '@') == byRef[i] && decl.params[i].second < exec->TypeCount();
  }
  if (!fits) {
    throw EPSException("The script procedure " + proc.exportName + " does not take this event's parameters",
                       static_cast<int>(record.procIndex), 0, exec);
  }

  std::vector<std::unique_ptr<OwnedCell>> cells;
  for (const auto& [mode, type] : decl.params) cells.push_back(std::make_unique<OwnedCell>(exec->TypeAt(type)));
  std::unique_ptr<OwnedCell> result;
  if (function) result = std::make_unique<OwnedCell>(exec->TypeAt(static_cast<std::uint32_t>(decl.result)));
  // Every parameter, var ones included, starts out with the host's value.
  for (std::size_t i = 0; i < cells.size(); ++i) arguments.In(i, cells[i]->Value());

  // Pushed last parameter first, so the first ends just below the result (or on top).
  std::vector<Cell*> params;
  // With two parameters and a result the order is parameter 1, parameter 0, result.
  for (std::size_t i = cells.size(); i-- > 0;) params.push_back(cells[i]->Get());
  if (result) params.push_back(result->Get());

  // A host boundary: an unhandled error stops at this call instead of unwinding into
  // the script frames of a run that called the host.
  auto& frames = exec->ExceptionFrames();
  TPSExceptionHandler boundary;
  boundary.proc = nullptr;
  boundary.stackBase = exec->StackBase();
  boundary.stackCount = exec->Stack().Count();
  frames.push_back(boundary);
  const std::size_t boundaryAt = frames.size() - 1;
  const bool ran = exec->RunProcedure(params, record.procIndex);
  // The boundary is removed only if it is still at its index and unchanged.
  if (frames.size() > boundaryAt && frames[boundaryAt].proc == nullptr &&
      frames[boundaryAt].stackCount == boundary.stackCount) {
    frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(boundaryAt));
  }

  if (!ran) {
    // The error is captured and then reset, so the executor does not keep it. The host's own
    // exception takes precedence when there is one.
    const std::exception_ptr object = exec->LastErrorObject();
    EPSException error(exec->LastErrorText(), static_cast<int>(exec->LastErrorProc()),
                       exec->LastErrorPosition(), exec);
    exec->ResetLastError();
    if (object) std::rethrow_exception(object);
    throw error;
  }
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // Only by-reference parameters are read back into the host's arguments.
    if (byRef[i]) arguments.Out(i, cells[i]->Value());
  }
  if (result) arguments.Result(result->Value());
}

}  // namespace velmora::engine
