// Library imports of `external` declarations: loading through dlopen and calling through
// libffi. Every calling convention of a declaration maps to the platform's C ABI; safecall
// keeps its form (result through a hidden last argument, a negative status is an error).
//
// Import text: "dll:" library 0x00 function 0x00 convention delay-load altered-search-path
// then the compact declaration (result flag, one mode byte per parameter). The altered
// search path has no counterpart in the system's loader and is ignored.
#include <dlfcn.h>
#include <ffi.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <functional>
#include <type_traits>

#include "engine/common/namehash.h"
#include "engine/common/opcodes.h"
#include "engine/executor/bridge.h"

namespace velmora::engine {

namespace {

constexpr std::string_view kDllPrefix = "dll:";

struct LoadedLibrary {
  std::string fileName;
  std::uint32_t hash;
  void* handle;
};

struct DllImport {
  std::string library;
  std::string function;
  std::uint8_t convention = ConvRegister;
  bool delayLoad = false;
  std::string modes;  // result flag, then 1 per by-reference parameter
  void* code = nullptr;
};

// The operating system's error code after the last library call (errno).
struct DllState {
  int lastError = 0;
};

void ReleaseLibrary(TPSExec&, void* data) {
  auto* library = static_cast<LoadedLibrary*>(data);
  dlclose(library->handle);
  delete library;
}

void ReleaseImport(TPSExec&, void* data) { delete static_cast<DllImport*>(data); }

void ReleaseState(TPSExec&, void* data) { delete static_cast<DllState*>(data); }

DllState& State(TPSExec& exec) {
  auto* state = static_cast<DllState*>(exec.LookupResource(ReleaseState));
  if (state == nullptr) {
    state = new DllState;
    exec.AttachResource(ReleaseState, state);
  }
  return *state;
}

LoadedLibrary* FindLibrary(TPSExec& exec, std::string_view fileName) {
  const std::uint32_t hash = NameHash(fileName);
  std::size_t start = 0;
  while (void* data = exec.LookupResourceFrom(ReleaseLibrary, start)) {
    auto* library = static_cast<LoadedLibrary*>(data);
    if (library->hash == hash && library->fileName == fileName) return library;
  }
  return nullptr;
}

std::string LoaderError(std::string_view fallback) {
  const char* text = dlerror();
  return text != nullptr ? std::string(text) : std::string(fallback);
}

// Loads the import's library (once per executor and file) and finds its function.
bool LoadImport(TPSExec& exec, DllImport& import, std::string& error) {
  LoadedLibrary* library = FindLibrary(exec, import.library);
  if (library == nullptr) {
    dlerror();
    void* handle = dlopen(import.library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      error = LoaderError("cannot load " + import.library);
      return false;
    }
    library = new LoadedLibrary{import.library, NameHash(import.library), handle};
    exec.AttachResource(ReleaseLibrary, library);
  }
  dlerror();
  void* code = dlsym(library->handle, import.function.c_str());
  if (code == nullptr) {
    error = LoaderError(import.function + " not found in " + import.library);
    return false;
  }
  import.code = code;
  return true;
}

// libffi, opened by the first library call: few scripts make one, and a library loaded
// at start costs every run its pages and the loader's work.
struct FfiLibrary {
  std::string error;  // empty once every entry is there
  decltype(&ffi_prep_cif) prepCif = nullptr;
  decltype(&ffi_call) call = nullptr;
  ffi_type *voidType = nullptr, *uint8 = nullptr, *sint8 = nullptr, *uint16 = nullptr,
           *sint16 = nullptr, *uint32 = nullptr, *sint32 = nullptr, *sint64 = nullptr,
           *floatType = nullptr, *doubleType = nullptr, *longDouble = nullptr, *pointer = nullptr;
};

FfiLibrary LoadFfi() {
  FfiLibrary ffi;
  dlerror();
  void* handle = dlopen(VELMORA_FFI_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    ffi.error = LoaderError("cannot load " VELMORA_FFI_SONAME);
    return ffi;
  }
  auto bind = [&](const char* name, auto& entry) {
    void* address = dlsym(handle, name);
    if (address == nullptr && ffi.error.empty()) ffi.error = std::string(name) + " not found in " VELMORA_FFI_SONAME;
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(address);
  };
  bind("ffi_prep_cif", ffi.prepCif);
  bind("ffi_call", ffi.call);
  bind("ffi_type_void", ffi.voidType);
  bind("ffi_type_uint8", ffi.uint8);
  bind("ffi_type_sint8", ffi.sint8);
  bind("ffi_type_uint16", ffi.uint16);
  bind("ffi_type_sint16", ffi.sint16);
  bind("ffi_type_uint32", ffi.uint32);
  bind("ffi_type_sint32", ffi.sint32);
  bind("ffi_type_sint64", ffi.sint64);
  bind("ffi_type_float", ffi.floatType);
  bind("ffi_type_double", ffi.doubleType);
  bind("ffi_type_longdouble", ffi.longDouble);
  bind("ffi_type_pointer", ffi.pointer);
  // Kept open for the rest of the process, as a library loaded at start would be.
  return ffi;
}

const FfiLibrary& Ffi() {
  static const FfiLibrary ffi = LoadFfi();
  return ffi;
}

bool IsOpenArray(const TPSTypeRec* type) { return type->exportName.rfind("!OPENARRAY", 0) == 0; }

// Storage of one call: the argument values libffi reads, the temporaries they point to,
// and what to copy back into script variables afterwards.
class CallBuilder {
 public:
  void Add(ffi_type* type, void* value) {
    types_.push_back(type);
    values_.push_back(value);
  }
  // A fresh 16-byte slot for a value the bridge makes.
  void* Slot() { return slots_.emplace_back().bytes; }
  void* PointerSlot(void* pointer) {
    void* slot = Slot();
    std::memcpy(slot, &pointer, sizeof pointer);
    return slot;
  }
  std::string& Text(std::string text) { return texts_.emplace_back(std::move(text)); }
  std::u16string& WideText(std::u16string text) { return wideTexts_.emplace_back(std::move(text)); }
  TVarRecList& Records(const ArrRep* elements) { return *records_.emplace_back(std::make_unique<TVarRecList>(elements)); }
  void After(std::function<void()> step) { after_.push_back(std::move(step)); }

  std::vector<ffi_type*>& Types() { return types_; }
  void** Values() { return values_.data(); }
  void RunAfter() {
    for (auto& step : after_) step();
  }

 private:
  struct alignas(16) SlotBytes {
    std::uint8_t bytes[16];
  };
  std::vector<ffi_type*> types_;
  std::vector<void*> values_;
  std::deque<SlotBytes> slots_;
  std::deque<std::string> texts_;
  std::deque<std::u16string> wideTexts_;
  std::vector<std::unique_ptr<TVarRecList>> records_;
  std::vector<std::function<void()>> after_;
};

ffi_type* OrdinalFfiType(BaseType code) {
  switch (code) {
    case BaseType::tcU8: case BaseType::tcChar: return Ffi().uint8;
    case BaseType::tcS8: return Ffi().sint8;
    case BaseType::tcU16: case BaseType::tcWideChar: return Ffi().uint16;
    case BaseType::tcS16: return Ffi().sint16;
    case BaseType::tcU32: return Ffi().uint32;
    case BaseType::tcS32: return Ffi().sint32;
    case BaseType::tcS64: case BaseType::tcCurrency: return Ffi().sint64;
    case BaseType::tcSingle: return Ffi().floatType;
    case BaseType::tcDouble: return Ffi().doubleType;
    case BaseType::tcExtended: return Ffi().longDouble;
    default: return nullptr;
  }
}

// An open array: the address of the first element and the highest index. Elements that
// refer to typed values (array of const) become variable-argument records; other
// elements are the script array's own, so the callee reads and writes them in place.
void AddOpenArray(CallBuilder& call, ValueRef array, bool byRef) {
  ArrRep* elements = Load<ArrRep*>(array.data);
  if (array.type->element != nullptr && array.type->element->code == BaseType::tcPointer) {
    TVarRecList& records = call.Records(elements);
    call.Add(Ffi().pointer, call.PointerSlot(records.Data()));
    auto* high = static_cast<std::int32_t*>(call.Slot());
    *high = records.High();
    call.Add(Ffi().sint32, high);
    if (byRef) call.After([&records] { records.CopyBack(); });
    return;
  }
  call.Add(Ffi().pointer, call.PointerSlot(elements != nullptr ? elements->data() : nullptr));
  auto* high = static_cast<std::int32_t*>(call.Slot());
  *high = elements != nullptr ? static_cast<std::int32_t>(elements->length) - 1 : -1;
  call.Add(Ffi().sint32, high);
}

// One parameter by the passing rules; false when its type cannot be passed.
bool AddParameter(CallBuilder& call, Cell* cell, bool byRef) {
  if (byRef) {
    if (cell->type->code != BaseType::tcPointer) return false;
    const ValueRef v = bridge::Follow({cell->data, cell->type});
    switch (v.type->code) {
      case BaseType::tcAnsiString: case BaseType::tcPChar: {
        // The callee gets the address of a text pointer; what it points to afterwards is
        // the variable's new text.
        std::string& text = call.Text(ReadAnsi(v));
        void* slot = call.PointerSlot(text.data());
        call.Add(Ffi().pointer, call.PointerSlot(slot));
        call.After([v, slot] {
          const char* now = Load<const char*>(static_cast<const std::uint8_t*>(slot));
          bridge::AssignText(v, now != nullptr ? now : "");
        });
        return true;
      }
      case BaseType::tcWideString: case BaseType::tcUnicodeString: {
        std::u16string& text = call.WideText(ReadWide(v));
        void* slot = call.PointerSlot(text.data());
        call.Add(Ffi().pointer, call.PointerSlot(slot));
        call.After([v, slot] {
          const char16_t* now = Load<const char16_t*>(static_cast<const std::uint8_t*>(slot));
          bridge::AssignWideText(v, now != nullptr ? now : u"");
        });
        return true;
      }
      case BaseType::tcDynArray:
        if (IsOpenArray(cell->type) || IsOpenArray(v.type)) {
          AddOpenArray(call, v, true);
        } else {
          ArrRep* elements = Load<ArrRep*>(v.data);
          call.Add(Ffi().pointer, call.PointerSlot(call.PointerSlot(elements ? elements->data() : nullptr)));
        }
        return true;
      case BaseType::tcReturnAddress: case BaseType::tcPointer: case BaseType::tcResourcePointer:
      case BaseType::tcProcPtr: case BaseType::tcNotificationVariant:
        return false;
      default:
        if (static_cast<std::uint8_t>(v.type->code) > kMaxBaseTypeCode) return false;
        call.Add(Ffi().pointer, call.PointerSlot(v.data));  // the variable itself
        return true;
    }
  }
  const ValueRef v = bridge::Follow({cell->data, cell->type});
  const BaseType code = v.type->code;
  if (ffi_type* type = OrdinalFfiType(code)) {
    void* slot = call.Slot();
    if (code == BaseType::tcExtended) {
      const long double value = ReadReal(v);
      std::memcpy(slot, &value, sizeof value);
    } else {
      std::memcpy(slot, v.data, v.type->memSize);
    }
    call.Add(type, slot);
    return true;
  }
  switch (code) {
    case BaseType::tcAnsiString: case BaseType::tcPChar:
      // Never nil: an empty text is the address of an empty zero-terminated text.
      call.Add(Ffi().pointer, call.PointerSlot(call.Text(ReadAnsi(v)).data()));
      return true;
    case BaseType::tcWideString: case BaseType::tcUnicodeString:
      call.Add(Ffi().pointer, call.PointerSlot(call.WideText(ReadWide(v)).data()));
      return true;
    case BaseType::tcClass: case BaseType::tcInterface:
      call.Add(Ffi().pointer, call.PointerSlot(Load<void*>(v.data)));
      return true;
    case BaseType::tcSet:
      if (v.type->memSize <= 4) {
        auto* slot = static_cast<std::uint32_t*>(call.Slot());
        *slot = 0;
        std::memcpy(slot, v.data, v.type->memSize);
        call.Add(Ffi().uint32, slot);
      } else {
        call.Add(Ffi().pointer, call.PointerSlot(v.data));
      }
      return true;
    case BaseType::tcRecord: case BaseType::tcVariant: case BaseType::tcStaticArray:
      call.Add(Ffi().pointer, call.PointerSlot(v.data));
      return true;
    case BaseType::tcDynArray:
      if (IsOpenArray(cell->type) || IsOpenArray(v.type)) {
        AddOpenArray(call, v, false);
      } else {
        ArrRep* elements = Load<ArrRep*>(v.data);
        call.Add(Ffi().pointer, call.PointerSlot(elements ? elements->data() : nullptr));
      }
      return true;
    default:
      return false;
  }
}

// How the result comes back: in the return register (a value, or the address of a text to
// copy), or through a hidden last argument (into the result itself, or into a slot that
// receives the address of a text).
enum class ResultForm { kDirect, kDirectText, kHidden, kText, kWideText };

bool PlanResult(CallBuilder& call, ValueRef result, bool safecall, ResultForm& form, ffi_type*& type,
                void*& hidden) {
  const BaseType code = result.type->code;
  type = Ffi().voidType;
  ffi_type* direct = code == BaseType::tcClass ? Ffi().pointer : OrdinalFfiType(code);
  if (code == BaseType::tcPChar && !safecall) {
    form = ResultForm::kDirectText;
    type = Ffi().pointer;
    return true;
  }
  if (direct != nullptr && !safecall) {
    form = ResultForm::kDirect;
    type = direct;
    return true;
  }
  if (direct != nullptr ||
      ((code == BaseType::tcRecord || code == BaseType::tcStaticArray || code == BaseType::tcSet) &&
       !result.type->needsFinal)) {
    // Written in place; values with managed parts cannot come from C.
    form = ResultForm::kHidden;
    hidden = result.data;
  } else if (IsAnsiCode(code) || IsWideCode(code)) {
    form = IsAnsiCode(code) ? ResultForm::kText : ResultForm::kWideText;
    hidden = call.PointerSlot(nullptr);
  } else {
    return false;
  }
  call.Add(Ffi().pointer, call.PointerSlot(hidden));
  return true;
}

void StoreResult(ValueRef result, ResultForm form, const std::uint8_t* returned, const void* hidden) {
  switch (form) {
    case ResultForm::kHidden:
      return;
    case ResultForm::kDirect:
      if (result.type->code == BaseType::tcExtended) {
        WriteReal(result, Load<long double>(returned));
      } else {
        // libffi widens small integer results to a register word (little-endian).
        std::memcpy(result.data, returned, result.type->memSize);
      }
      return;
    case ResultForm::kDirectText: case ResultForm::kText: {
      const char* text = Load<const char*>(form == ResultForm::kDirectText
                                               ? returned
                                               : static_cast<const std::uint8_t*>(hidden));
      bridge::AssignText(result, text != nullptr ? text : "");
      return;
    }
    case ResultForm::kWideText: {
      const char16_t* text = Load<const char16_t*>(static_cast<const std::uint8_t*>(hidden));
      bridge::AssignWideText(result, text != nullptr ? text : u"");
      return;
    }
  }
}

bool CallLibraryFunction(TPSExec& exec, TPSExternalProcRec& proc, TPSStack&, TPSStack& stack) {
  auto* import = static_cast<DllImport*>(proc.data1);
  if (import == nullptr || import->modes.empty()) return false;
  if (import->code == nullptr) {
    std::string error;
    if (!LoadImport(exec, *import, error)) {
      exec.RaiseError(erCouldNotCallProc, error);
      return false;
    }
  }
  if (!Ffi().error.empty()) {
    exec.RaiseError(erCouldNotCallProc, Ffi().error);
    return false;
  }
  const std::uint8_t convention = import->convention & kConventionMask;
  if (convention > ConvSafecall) return false;
  const bool safecall = convention == ConvSafecall;
  const bool function = import->modes[0] != 0;
  const auto params = static_cast<std::uint32_t>(import->modes.size() - 1);
  if (stack.Count() < params + (function ? 1u : 0u)) return false;

  CallBuilder call;
  for (std::uint32_t i = 0; i < params; ++i) {
    Cell* cell = stack.Item(-static_cast<std::int64_t>(1 + (function ? 1 : 0) + i));
    if (!AddParameter(call, cell, import->modes[i + 1] != 0)) return false;
  }
  ResultForm form = ResultForm::kHidden;
  ffi_type* returnType = Ffi().voidType;
  void* hidden = nullptr;
  ValueRef result{nullptr, nullptr};
  if (function) {
    Cell* cell = stack.Item(-1);
    result = bridge::Follow({cell->data, cell->type});
    if (!PlanResult(call, result, safecall, form, returnType, hidden)) return false;
  }
  if (safecall) returnType = Ffi().sint32;

  ffi_cif cif;
  if (Ffi().prepCif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(call.Types().size()), returnType,
                   call.Types().data()) != FFI_OK) {
    return false;
  }
  alignas(16) std::uint8_t returned[32] = {};
  errno = 0;
  Ffi().call(&cif, FFI_FN(import->code), returned, call.Values());
  State(exec).lastError = errno;

  if (safecall) {
    const auto status = static_cast<std::int32_t>(Load<ffi_sarg>(returned));
    if (status < 0) {
      char text[32];
      std::snprintf(text, sizeof text, "OLE error %.8x", static_cast<unsigned>(status));
      throw EHostError(text);
    }
  }
  if (function) StoreResult(result, form, returned, hidden);
  call.RunAfter();
  return true;
}

bool BindLibraryFunction(TPSExec& exec, TPSExternalProcRec& proc, void*) {
  std::string_view decl = proc.declaration;
  if (decl.substr(0, kDllPrefix.size()) != kDllPrefix) return false;
  decl.remove_prefix(kDllPrefix.size());
  const std::size_t libraryEnd = decl.find('\0');
  if (libraryEnd == std::string_view::npos) return false;
  const std::size_t functionEnd = decl.find('\0', libraryEnd + 1);
  if (functionEnd == std::string_view::npos || decl.size() < functionEnd + 1 + 3 + 1) return false;
  auto import = std::make_unique<DllImport>();
  import->library = std::string(decl.substr(0, libraryEnd));
  import->function = std::string(decl.substr(libraryEnd + 1, functionEnd - libraryEnd - 1));
  import->convention = static_cast<std::uint8_t>(decl[functionEnd + 1]);
  import->delayLoad = decl[functionEnd + 2] != 0;
  import->modes = std::string(decl.substr(functionEnd + 4));
  if (import->library.empty() || import->function.empty()) return false;
  if (!import->delayLoad) {
    std::string error;
    if (!LoadImport(exec, *import, error)) return false;
  }
  proc.handler = CallLibraryFunction;
  proc.data1 = import.get();
  exec.AttachResource(ReleaseImport, import.release());
  return true;
}

// UNLOADDLL(name): the imports of that file load it again at their next call.
bool UnloadDllProc(TPSExec& exec, TPSExternalProcRec&, TPSStack&, TPSStack& stack) {
  const std::string fileName = stack.GetAnsiString(-1);
  for (std::uint32_t i = 0; i < exec.ProcCount(); ++i) {
    TPSProcRec* proc = exec.ProcAt(i);
    if (!proc->isHost) continue;
    auto& external = static_cast<TPSExternalProcRec&>(*proc);
    if (external.handler != CallLibraryFunction) continue;
    auto* import = static_cast<DllImport*>(external.data1);
    if (import->library == fileName) import->code = nullptr;
  }
  if (LoadedLibrary* library = FindLibrary(exec, fileName)) {
    exec.DetachResource(library);
    ReleaseLibrary(exec, library);
  }
  return true;
}

bool DllGetLastErrorProc(TPSExec& exec, TPSExternalProcRec&, TPSStack&, TPSStack& stack) {
  stack.SetInt(-1, State(exec).lastError);
  return true;
}

}  // namespace

void RegisterDllImports(TPSExec& exec) {
  exec.RegisterSpecialImport("dll", BindLibraryFunction, nullptr);
  exec.RegisterHostProc("UNLOADDLL", UnloadDllProc);
  exec.RegisterHostProc("DLLGETLASTERROR", DllGetLastErrorProc);
}

}  // namespace velmora::engine
