// TPSExec: loading, tables, registration, errors and the run entry points. The run loop
// and the instructions are in interpreter.cpp.
#include "engine/executor/exec.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/common/container_format.h"
#include "engine/common/namehash.h"
#include "engine/executor/builtins.h"
#include "engine/executor/classimport.h"
#include "engine/executor/decoded.h"

namespace velmora::engine {

namespace {

// Cells of the value stack: deep enough for tens of thousands of nested calls, small
// enough that runaway recursion ends in a run-time error long before memory runs out.
constexpr std::uint32_t kMaxStackCells = 1u << 20;
// Byte budget handed to the stack together with kMaxStackCells in the constructor: 64 << 20 is
// 67,108,864 bytes.
constexpr std::size_t kStackArenaBytes = std::size_t{64} << 20;

// Reads the container front to back; every read checks the bytes left first.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  // Never underflows, because every read below checks Left() before advancing pos_, so pos_ stays
  // at most bytes_.size().
  std::size_t Left() const { return bytes_.size() - pos_; }
  // On failure the position is left unchanged and v is not written, so callers can report an error
  // with the reader still consistent.
  bool U8(std::uint8_t& v) {
    if (Left() < 1) return false;
    v = static_cast<std::uint8_t>(bytes_[pos_++]);
    return true;
  }
  bool U32(std::uint32_t& v) {
    if (Left() < 4) return false;
    // memcpy takes the four bytes in host byte order and needs no alignment, since pos_ can land
    // on any offset.
    std::memcpy(&v, bytes_.data() + pos_, 4);
    pos_ += 4;
    return true;
  }
  // A zero n always succeeds and yields an empty string; callers that take n from the container
  // compare it with Left() or a limit first.
  bool Bytes(std::size_t n, std::string& out) {
    if (Left() < n) return false;
    out.assign(bytes_.data() + pos_, n);
    pos_ += n;
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// A load failure: the error code and its parameter.
struct LoadError {
  std::uint8_t code;
  std::string param;
};

// Accepts a code only if it is nonzero, is neither 15 nor 27, and does not exceed
// kMaxBaseTypeCode; anything else makes the type section fail with erInvalidType.
bool ValidContainerType(std::uint8_t code) {
  return code != 0 && code != 15 && code != 27 && code <= kMaxBaseTypeCode;
}

}  // namespace

TPSInternalProcRec::TPSInternalProcRec() : TPSProcRec(false) {}
TPSInternalProcRec::~TPSInternalProcRec() = default;

// The engine's own return-address, variant, variant-array and pointer types exist before any
// container is loaded. variantType_ is built first because the array type's element points at it,
// and element is set before ComputeSizes. pointerType_ starts at the engine's own pointer type
// until a loaded container supplies one.
TPSExec::TPSExec()
    : globals_(0, 0), stack_(kMaxStackCells, kStackArenaBytes) {
  returnAddressType_ = std::make_unique<TPSTypeRec>();
  returnAddressType_->code = BaseType::tcReturnAddress;
  returnAddressType_->ComputeSizes();
  variantType_ = std::make_unique<TPSTypeRec>();
  variantType_->code = BaseType::tcVariant;
  variantType_->ComputeSizes();
  variantArrayType_ = std::make_unique<TPSTypeRec>();
  variantArrayType_->code = BaseType::tcDynArray;
  variantArrayType_->element = variantType_.get();
  variantArrayType_->ComputeSizes();
  ownPointerType_ = std::make_unique<TPSTypeRec>();
  ownPointerType_->code = BaseType::tcPointer;
  ownPointerType_->ComputeSizes();
  pointerType_ = ownPointerType_.get();
  RegisterBuiltins(*this);
}

// Uses ClearTables so attached resource handlers still run on destruction.
TPSExec::~TPSExec() { ClearTables(); }

// ---------------------------------------------------------------------------------------
// Registration and binding

void TPSExec::RegisterHostProc(std::string_view name, TPSHostProcHandler handler, void* data1,
                               void* data2) {
  // Names are cut to 255 characters and upper-cased. BindHostProc compares the container's name as
  // given without upper-casing it, so only names stored in upper case there can match.
  std::string upper = UpperName(name.substr(0, 255));
  const std::uint32_t hash = NameHash(upper);
  // Duplicates are kept; BindHostProc searches from the back, so the newest registration of a name
  // shadows older ones.
  registered_.push_back({std::move(upper), hash, handler, data1, data2});
}

void TPSExec::RegisterSpecialImport(std::string_view prefix, TPSSpecialImportHandler handler,
                                    void* tag) {
  // The prefix is stored as given. An empty prefix matches every declaration in BindHostProc,
  // making it a catch-all tried in order with the others.
  specialImports_.push_back({std::string(prefix), NameHash(prefix), handler, tag});
}

void TPSExec::RegisterAttributeHandler(std::string_view typeName, TPSAttributeHandler handler) {
  attributeHandlers_.push_back({std::string(typeName), NameHash(typeName), std::move(handler)});
}

// Named imports bind to the newest registered proc with that exact name. Unnamed ones are routed
// by the text of their declaration up to the first ':'.
bool TPSExec::BindHostProc(std::string_view name, TPSExternalProcRec& proc) {
  if (!name.empty()) {
    const std::uint32_t hash = NameHash(name);
    for (auto it = registered_.rbegin(); it != registered_.rend(); ++it) {
      if (it->hash == hash && it->name == name) {
        proc.handler = it->handler;
        proc.data1 = it->data1;
        proc.data2 = it->data2;
        return true;
      }
    }
    return false;
  }
  std::string_view decl = proc.declaration;
  // With no ':' find returns npos, so the whole declaration becomes the prefix. For example,
  // "abc:xyz" gives "abc".
  const std::string_view prefix = decl.substr(0, decl.find(':'));
  const std::uint32_t hash = NameHash(prefix);
  for (auto it = specialImports_.rbegin(); it != specialImports_.rend(); ++it) {
    const bool matches = it->prefix.empty() || (it->hash == hash && it->prefix == prefix);
    // Handlers are tried newest first. A handler returning false passes the proc on to older
    // matching handlers, and binding fails only when all refuse.
    if (matches && it->handler(*this, proc, it->tag)) return true;
  }
  return false;
}

// Exact match only: unlike BindHostProc, an empty registered prefix answers only a query for the
// empty prefix.
void* TPSExec::SpecialImportTag(std::string_view prefix) const {
  const std::uint32_t hash = NameHash(prefix);
  for (auto it = specialImports_.rbegin(); it != specialImports_.rend(); ++it) {
    if (it->hash == hash && it->prefix == prefix) return it->tag;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Resources

void TPSExec::AttachResource(TPSResourceHandler handler, void* data) {
  resources_.push_back({handler, data});
}

// Removes only the newest entry with this data and does not call its handler; unknown data is
// ignored.
void TPSExec::DetachResource(void* data) {
  for (auto it = resources_.rbegin(); it != resources_.rend(); ++it) {
    if (it->data == data) {
      // std::next(it).base() turns the reverse iterator into the forward iterator of the same
      // element, which erase needs.
      resources_.erase(std::next(it).base());
      return;
    }
  }
}

// Returns the data of the newest entry registered with this handler, or null when there is none.
void* TPSExec::LookupResource(TPSResourceHandler handler) const {
  for (auto it = resources_.rbegin(); it != resources_.rend(); ++it) {
    if (it->handler == handler) return it->data;
  }
  return nullptr;
}

void* TPSExec::LookupResourceFrom(TPSResourceHandler handler, std::size_t& start) const {
  // start counts from the end: 0 is the most recent resource; it moves past the hit.
  for (std::size_t i = start; i < resources_.size(); ++i) {
    const Resource& r = resources_[resources_.size() - 1 - i];
    if (r.handler == handler) {
      // Example with three resources, where only the middle one matches: a start of 0 checks i =
      // 0, misses, then hits at i = 1 and sets start to 2. The next call from 2 finds nothing and
      // sets start to 3, so further calls return null at once.
      start = i + 1;
      return r.data;
    }
  }
  start = resources_.size();
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Tables

TPSTypeRec* TPSExec::FirstTypeOfCode(BaseType code) const {
  for (const auto& t : types_) {
    if (t->code == code) return t.get();
  }
  return nullptr;
}

// The query is upper-cased, but exported names are stored exactly as read from the container. Only
// names stored there in upper case can be found. The index is returned widened so -1 can mean not
// found.
std::int64_t TPSExec::FindGlobalVar(std::string_view name) const {
  const std::string upper = UpperName(name);
  const std::uint32_t hash = NameHash(upper);
  for (const ExportedVar& v : exportedVars_) {
    if (v.hash == hash && v.name == upper) return v.index;
  }
  return -1;
}

// Out-of-range indices give null instead of touching the table.
Cell* TPSExec::GlobalVarCell(std::uint32_t index) {
  return index < globals_.Count() ? globals_.At(index) : nullptr;
}

Cell* TPSExec::GlobalVarByName(std::string_view name) {
  const std::int64_t index = FindGlobalVar(name);
  return index < 0 ? nullptr : GlobalVarCell(static_cast<std::uint32_t>(index));
}

// 0 while no instruction is current, for example before a run or after ClearTables.
std::uint32_t TPSExec::CurrentPosition() const { return ip_ ? ip_->pos : 0; }

// Frames and the stack go before the globals and resources they may refer to.
void TPSExec::ClearTables() {
  frames_.clear();
  stack_.Clear();
  globals_.Clear();
  // Resources are released newest first. Each entry is erased before its handler runs, so a
  // handler that looks up or detaches resources does not see itself.
  for (std::size_t i = resources_.size(); i-- > 0;) {
    Resource r = resources_[i];
    resources_.erase(resources_.begin() + static_cast<std::ptrdiff_t>(i));
    if (r.handler) r.handler(*this, r.data);
  }
  // Drops anything a handler attached while the loop ran.
  resources_.clear();
  // Procedures are dropped before the container buffer, since their code was taken from its bytes.
  // The swap below frees the buffer's storage, not just its contents.
  procs_.clear();
  std::string().swap(container_);
  types_.clear();
  exportedVars_.clear();
  pointerType_ = ownPointerType_.get();
  mainProc_ = 0xFFFFFFFF;
  currentProc_ = nullptr;
  ip_ = nullptr;
  stackBase_ = -1;
  hasPendingReturn_ = false;
  errorPending_ = false;
}

// Clear also returns status_ to NotLoaded; ClearTables alone leaves it as it was.
void TPSExec::Clear() {
  ClearTables();
  status_ = TPSStatus::NotLoaded;
}

void TPSExec::ResetGlobals() {
  // Only acts when Loaded, never while Running or Paused, so the run loop's live values are not
  // reset under it.
  if (status_ != TPSStatus::Loaded) return;
  stack_.Clear();
  for (std::uint32_t i = 0; i < globals_.Count(); ++i) {
    Cell* cell = globals_.At(i);
    // Each global is finalized only if its type needs it, then always re-initialized.
    if (cell->type->needsFinal) FinalValue(cell->type, cell->data);
    InitValue(cell->type, cell->data);
  }
}

void TPSExec::Pause() {
  // Has no effect in any other state.
  if (status_ == TPSStatus::Running) status_ = TPSStatus::Paused;
}

void TPSExec::Stop() {
  // From Running only the status changes. From Paused the stack is also cleared here; any other
  // state is left alone.
  if (status_ == TPSStatus::Running) {
    status_ = TPSStatus::Loaded;
  } else if (status_ == TPSStatus::Paused) {
    status_ = TPSStatus::Loaded;
    stack_.Clear();
  }
}

bool TPSExec::InstanceOfScriptClass(void* instance, TPSTypeRec* classType) {
  // A null class type gives false without consulting the class import code.
  return classType != nullptr && engine::InstanceOfScriptClass(*this, instance, *classType);
}

// Always reports no interface and leaves the out parameter untouched.
bool TPSExec::QueryInterface(void*, TPSTypeRec*, TPSInterface*&) { return false; }

void TPSExec::StepHook() {
  if (OnStep) OnStep(*this);
}

// ---------------------------------------------------------------------------------------
// Loading

bool TPSExec::LoadContainer(std::string_view container) { return LoadContainer(std::string(container)); }

// Clear runs first, so the previous container's tables and resources are released before the new
// bytes are kept. LoadInternal reads from the member copy, so text taken from it stays tied to
// container_.
bool TPSExec::LoadContainer(std::string&& container) {
  Clear();
  container_ = std::move(container);
  lastError_ = ErNoError;
  lastErrorParam_.clear();
  lastErrorProc_ = -1;
  lastErrorPosition_ = 0;
  lastErrorObject_ = nullptr;
  bool ok = false;
  // Only allocation failure is caught and turned into erOutOfMemory; other exceptions propagate.
  try {
    ok = LoadInternal(container_);
  } catch (const std::bad_alloc&) {
    SetError(erOutOfMemory, {}, nullptr, -1, 0);
  }
  if (!ok) {
    // Clearing again drops partly built tables. The error fields are not touched by Clear, so the
    // caller can still read why loading failed.
    Clear();
    return false;
  }
  status_ = TPSStatus::Loaded;
  return true;
}

// The header is 4 magic bytes followed by six 32-bit values, 28 bytes in all. Then come types,
// procedures and globals in that order, each section read in full before the next. fail records
// the error with no proc or position and returns false.
bool TPSExec::LoadInternal(std::string_view container) {
  Reader in(container);
  auto fail = [this](std::uint8_t code, std::string param = {}) {
    SetError(code, std::move(param), nullptr, -1, 0);
    return false;
  };

  std::string magic;
  std::uint32_t version = 0, numTypes = 0, numProcs = 0, numVars = 0, mainProc = 0, reserved = 0;
  if (!in.Bytes(4, magic) || !in.U32(version) || !in.U32(numTypes) || !in.U32(numProcs) ||
      !in.U32(numVars) || !in.U32(mainProc) || !in.U32(reserved)) {
    return fail(erInvalidHeader);
  }
  if (std::memcmp(magic.data(), container::kMagic, 4) != 0 ||
      version < container::kOldestVersion || version > container::kCurrentVersion) {
    return fail(erInvalidHeader);
  }

  // An attribute block; the types it may use are those loaded so far.
  auto readAttributes = [&](std::vector<TPSAttribute>& out) -> bool {
    // Each attribute is a length-prefixed type name and a value count. Each value then gives a
    // type index and a payload whose size depends on that type's code.
    std::uint32_t count;
    if (!in.U32(count)) return fail(ErOutOfRange);
    for (std::uint32_t i = 0; i < count; ++i) {
      TPSAttribute attribute;
      std::uint32_t length, values;
      if (!in.U32(length) || length > in.Left() || !in.Bytes(length, attribute.typeName) ||
          !in.U32(values)) {
        return fail(ErOutOfRange);
      }
      for (std::uint32_t v = 0; v < values; ++v) {
        std::uint32_t typeIndex;
        // Values may only use types already pushed, so a type's own attribute block cannot refer
        // to the type itself.
        if (!in.U32(typeIndex) || typeIndex >= types_.size()) return fail(ErOutOfRange);
        TPSAttribute::Value value;
        value.type = types_[typeIndex].get();
        std::size_t size = 0;
        switch (value.type->code) {
          case BaseType::tcU8: case BaseType::tcS8: case BaseType::tcChar: size = 1; break;
          case BaseType::tcU16: case BaseType::tcS16: case BaseType::tcWideChar: size = 2; break;
          case BaseType::tcU32: case BaseType::tcS32: case BaseType::tcSingle:
          case BaseType::tcProcPtr: size = 4; break;
          case BaseType::tcDouble: case BaseType::tcS64: case BaseType::tcCurrency: size = 8; break;
          // tcExtended payloads are 10 bytes, the largest fixed size here; sets take their
          // computed memSize.
          case BaseType::tcExtended: size = 10; break;
          case BaseType::tcSet: size = value.type->memSize; break;
          case BaseType::tcAnsiString: case BaseType::tcPChar: {
            std::uint32_t n;
            if (!in.U32(n) || n > in.Left() || !in.Bytes(n, value.text)) return fail(ErOutOfRange);
            break;
          }
          case BaseType::tcWideString: case BaseType::tcUnicodeString: {
            std::uint32_t n;
            // n counts 2-byte units. Comparing it with Left()/2 before multiplying keeps n * 2
            // within the bytes left: n = 3 reads 6 bytes.
            if (!in.U32(n) || n > in.Left() / 2 || !in.Bytes(std::size_t{n} * 2, value.text)) {
              return fail(ErOutOfRange);
            }
            break;
          }
          default:
            return fail(erInvalidType);
        }
        if (size) {
          std::string raw;
          if (!in.Bytes(size, raw)) return fail(ErOutOfRange);
          value.data.assign(raw.begin(), raw.end());
        }
        attribute.values.push_back(std::move(value));
      }
      // Only the first handler with a matching name runs, and a refusal aborts the load with the
      // type name as parameter. Attributes without a handler are kept unchecked.
      const std::uint32_t hash = NameHash(attribute.typeName);
      for (auto& h : attributeHandlers_) {
        if (h.hash == hash && h.name == attribute.typeName) {
          if (!h.handler(*this, attribute.typeName, attribute)) {
            return fail(erCannotImport, attribute.typeName);
          }
          break;
        }
      }
      out.push_back(std::move(attribute));
    }
    return true;
  };

  // 3. Types.
  for (std::uint32_t t = 0; t < numTypes; ++t) {
    std::uint8_t byte;
    if (!in.U8(byte)) return fail(erUnexpectedEof);
    // The byte carries the code in the bits of kTypeCodeMask; other bits are flags such as
    // kTypeHasExportName.
    const std::uint8_t code = byte & container::kTypeCodeMask;
    if (!ValidContainerType(code)) return fail(erInvalidType);
    auto type = std::make_unique<TPSTypeRec>();
    type->code = static_cast<BaseType>(code);
    switch (type->code) {
      case BaseType::tcRecord: {
        std::uint32_t fields;
        // A record with zero fields is rejected along with a short read.
        if (!in.U32(fields) || fields == 0) return fail(erUnexpectedEof);
        for (std::uint32_t f = 0; f < fields; ++f) {
          std::uint32_t index;
          if (!in.U32(index)) return fail(erUnexpectedEof);
          if (index >= types_.size()) return fail(ErOutOfRange);
          type->fields.push_back(types_[index].get());
        }
        break;
      }
      case BaseType::tcDynArray: {
        std::uint32_t index;
        if (!in.U32(index)) return fail(erUnexpectedEof);
        if (index >= types_.size()) return fail(ErTypeMismatch);
        type->element = types_[index].get();
        break;
      }
      case BaseType::tcStaticArray: {
        std::uint32_t index, count, low;
        if (!in.U32(index)) return fail(erUnexpectedEof);
        if (index >= types_.size()) return fail(ErTypeMismatch);
        // count is bounded by kMaxStaticArrayCount before being stored, keeping the array's
        // computed size in range.
        if (!in.U32(count) || count > container::kMaxStaticArrayCount || !in.U32(low)) {
          return fail(erUnexpectedEof);
        }
        type->element = types_[index].get();
        type->count = count;
        type->lowBound = low;
        break;
      }
      case BaseType::tcSet: {
        std::uint32_t bits;
        if (!in.U32(bits)) return fail(erUnexpectedEof);
        if (bits > container::kMaxSetBits) return fail(ErTypeMismatch);
        type->bits = bits;
        break;
      }
      case BaseType::tcProcPtr:
      case BaseType::tcClass: {
        std::uint32_t length;
        if (!in.U32(length) || length > container::kMaxShortDeclaration ||
            !in.Bytes(length, type->text)) {
          return fail(erUnexpectedEof);
        }
        break;
      }
      case BaseType::tcInterface:
        if (!in.Bytes(16, type->text)) return fail(erUnexpectedEof);
        break;
      default:
        break;
    }
    if (byte & container::kTypeHasExportName) {
      std::uint32_t length;
      if (!in.U32(length)) return fail(erUnexpectedEof);
      if (length > container::kMaxNameLength) return fail(erInvalidType);
      if (!in.Bytes(length, type->exportName)) return fail(erUnexpectedEof);
      type->nameHash = NameHash(type->exportName);
    }
    // Sizes are computed only after fields, element, count or bits are set.
    type->ComputeSizes();
    if (version >= container::kAttributesFromVersion && !readAttributes(type->attributes)) {
      return false;
    }
    types_.push_back(std::move(type));
  }
  // The first pointer type in the container replaces the engine's own; ClearTables restores the
  // latter.
  if (TPSTypeRec* pointer = FirstTypeOfCode(BaseType::tcPointer)) pointerType_ = pointer;

  // 4. Procedures.
  for (std::uint32_t p = 0; p < numProcs; ++p) {
    std::uint8_t flags;
    if (!in.U8(flags)) return fail(erUnexpectedEof);
    if (flags & container::kProcHost) {
      auto proc = std::make_unique<TPSExternalProcRec>();
      proc->index = p;
      std::uint8_t length;
      // The host name's length is one byte, so names are at most 255 bytes.
      if (!in.U8(length) || !in.Bytes(length, proc->name)) return fail(erUnexpectedEof);
      if (flags & container::kProcHasNames) {
        std::uint32_t declLength;
        if (!in.U32(declLength) || declLength > in.Left() ||
            !in.Bytes(declLength, proc->declaration)) {
          return fail(erUnexpectedEof);
        }
      }
      // Imports are bound while loading, so one unresolved import fails the whole load, reported
      // with its name or, if unnamed, its declaration.
      if (!BindHostProc(proc->name, *proc)) {
        return fail(erCannotImport, proc->name.empty() ? proc->declaration : proc->name);
      }
      if ((flags & container::kProcHasAttributes) && !readAttributes(proc->attributes)) return false;
      procs_.push_back(std::move(proc));
    } else {
      auto proc = std::make_unique<TPSInternalProcRec>();
      proc->index = p;
      std::uint32_t offset, length;
      if (!in.U32(offset) || !in.U32(length)) return fail(erUnexpectedEof);
      // The code range must lie inside the container. The sum is taken in 64 bits so that, say,
      // offset 0xFFFFFFF0 with length 0x20 cannot wrap around to a small value.
      if (offset >= container.size() || length == 0 ||
          std::uint64_t{offset} + length > container.size()) {
        return fail(erUnexpectedEof);
      }
      proc->code = container.substr(offset, length);
      if (flags & container::kProcHasNames) {
        std::uint32_t n;
        if (!in.U32(n) || n > container::kMaxNameLength || !in.Bytes(n, proc->exportName)) {
          return fail(erUnexpectedEof);
        }
        if (!in.U32(n) || n > container::kMaxNameLength || !in.Bytes(n, proc->exportDeclaration)) {
          return fail(erUnexpectedEof);
        }
        proc->nameHash = NameHash(proc->exportName);
      }
      if ((flags & container::kProcHasAttributes) && !readAttributes(proc->attributes)) return false;
      procs_.push_back(std::move(proc));
    }
  }

  // 5. Global variables: read the entries first so the cells can be reserved at once.
  std::vector<TPSTypeRec*> globalTypes;
  // v, a global's position in the table, is also the index stored for an exported name.
  for (std::uint32_t v = 0; v < numVars; ++v) {
    std::uint32_t typeIndex;
    std::uint8_t flags;
    if (!in.U32(typeIndex)) return fail(erUnexpectedEof);
    if (typeIndex >= types_.size()) return fail(erInvalidType);
    if (!in.U8(flags)) return fail(erUnexpectedEof);
    if (flags & container::kVarExported) {
      std::uint32_t n;
      std::string name;
      if (!in.U32(n) || n > container::kMaxNameLength || !in.Bytes(n, name)) {
        return fail(erUnexpectedEof);
      }
      const std::uint32_t hash = NameHash(name);
      exportedVars_.push_back({std::move(name), hash, v});
    }
    TPSTypeRec* type = types_[typeIndex].get();
    if (type->memSize == 0xFFFFFFFFu) return fail(erInvalidType);
    globalTypes.push_back(type);
  }
  // Values larger than kInlineValueBytes get arena space rounded up to 16 bytes, so a memSize of
  // 20 reserves 32.
  std::size_t arena = 0;
  for (TPSTypeRec* type : globalTypes) {
    if (type->memSize > kInlineValueBytes) arena += (type->memSize + 15) & ~std::size_t{15};
  }
  // Reserving the count and arena once lets every Push below fit without regrowing.
  globals_.Reserve(static_cast<std::uint32_t>(globalTypes.size()), arena);
  for (TPSTypeRec* type : globalTypes) {
    if (!globals_.Push(type)) return fail(erInvalidType);
  }

  // 6. Main procedure.
  if (mainProc != container::kNoMainProc && mainProc >= numProcs) return fail(erNoMainProc);
  // mainProc_ may hold kNoMainProc; any other value was checked above to name a loaded procedure.
  mainProc_ = mainProc;

  // Script procedures are decoded when first entered (EntryOf).
  return true;
}

// ---------------------------------------------------------------------------------------
// Errors

void TPSExec::ResetLastError() { SetError(ErNoError, {}, nullptr, -1, 0); }

// Every call overwrites all five error fields together, so no field is left over from an earlier
// error.
void TPSExec::SetError(std::uint8_t code, std::string param, std::exception_ptr object,
                       std::int64_t proc, std::uint32_t position) {
  lastError_ = code;
  lastErrorParam_ = std::move(param);
  lastErrorObject_ = std::move(object);
  lastErrorProc_ = proc;
  lastErrorPosition_ = position;
}

}  // namespace velmora::engine
