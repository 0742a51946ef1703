// TPSExec, the virtual machine that loads a compiled container and runs it.
//
// Public surface for the script component, the call bridge, class import and the
// debugger: loading, running, host procedure registration and binding, the tables a
// loaded script consists of, the value stack, exception frames and the last error.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/basetypes.h"
#include "engine/common/runtime_errors.h"
#include "engine/executor/stack.h"
#include "engine/executor/values.h"

namespace velmora::engine {

class TPSExec;
struct TPSExternalProcRec;
struct DecodedCode;
struct Instr;

// Host procedure protocol: parameters lie at the top of the value stack (a function's
// result cell on top, the first parameter below it; a procedure's first parameter on top;
// by-reference parameters are pointer cells). Returning false without raising an error
// makes the executor raise erCouldNotCallProc.
using TPSHostProcHandler = bool (*)(TPSExec& exec, TPSExternalProcRec& proc,
                                    TPSStack& globals, TPSStack& stack);
// Binds a host procedure entry whose import name is empty (prefix of its declaration).
using TPSSpecialImportHandler = bool (*)(TPSExec& exec, TPSExternalProcRec& proc, void* tag);
using TPSAttributeHandler = std::function<bool(TPSExec& exec, std::string_view typeName,
                                               const TPSAttribute& attribute)>;
using TPSResourceHandler = void (*)(TPSExec& exec, void* data);

struct TPSProcRec {
  explicit TPSProcRec(bool host) : isHost(host) {}
  virtual ~TPSProcRec() = default;
  const bool isHost;
  std::uint32_t index = 0;  // position in the procedure table
  std::vector<TPSAttribute> attributes;
};

struct TPSInternalProcRec : TPSProcRec {
  TPSInternalProcRec();
  ~TPSInternalProcRec() override;
  std::string_view code;          // the instruction stream, inside the kept container
  std::string exportName;         // "!MAIN" for the main procedure
  std::string exportDeclaration;  // "result-type [!|@|%]type ..." in decimal
  std::uint32_t nameHash = 0;
  std::unique_ptr<DecodedCode> decoded;  // the stream decoded for the run loop
  const Instr* fusedEntry = nullptr;      // its first instruction once it has fused forms
  // A plain form dropped after its first run: the next one is kept and goes on counting
  // toward fusing from where this one stopped.
  bool plainDropped = false;
  std::uint32_t droppedEntriesLeft = 0, droppedBackJumpsLeft = 0;
};

// A script procedure's first instruction. Decoded when the procedure is first entered
// (loading decodes nothing, so a compile-only check and code that never runs cost none)
// and fused once it is entered often; every call comes here, so the fused case is inline.
const Instr* PlainEntry(TPSExec& exec, TPSInternalProcRec& proc);
inline const Instr* EntryOf(TPSExec& exec, TPSInternalProcRec& proc) {
  return proc.fusedEntry ? proc.fusedEntry : PlainEntry(exec, proc);
}

struct TPSExternalProcRec : TPSProcRec {
  TPSExternalProcRec() : TPSProcRec(true) {}
  std::string name;         // import name (may be empty)
  std::string declaration;  // compact declaration or special-import text
  TPSHostProcHandler handler = nullptr;
  void* data1 = nullptr;
  void* data2 = nullptr;
};

enum class TPSStatus : std::uint8_t { NotLoaded = 0, Loaded = 1, Running = 2, Paused = 3 };

// One try region in progress.
struct TPSExceptionHandler {
  TPSInternalProcRec* proc = nullptr;  // nil: a host boundary
  std::int64_t stackBase = -1;
  std::uint32_t stackCount = 0;
  std::uint32_t finallyAt = 0xFFFFFFFF, exceptAt = 0xFFFFFFFF;
  std::uint32_t finally2At = 0xFFFFFFFF, endAt = 0xFFFFFFFF;
  // The error the except block handles, while it runs.
  std::uint8_t errorCode = ErNoError;
  std::string errorParam;
  std::exception_ptr errorObject;
  std::int64_t errorProc = -1;         // where the handled error was raised
  std::uint32_t errorPosition = 0;
};

// Value of a return-address cell.
struct ReturnAddress {
  TPSInternalProcRec* proc;  // nil: the call came from the host
  const Instr* resume;       // where the caller goes on
  std::uint32_t position;    // code position of resume
  std::int32_t savedBase;
};
static_assert(sizeof(ReturnAddress) <= kInlineValueBytes);

class TPSExec {
 public:
  TPSExec();
  virtual ~TPSExec();
  TPSExec(const TPSExec&) = delete;
  TPSExec& operator=(const TPSExec&) = delete;

  // --- loading and running
  // Loads a copy of the container. Procedures' code is read in place from the kept
  // container, which Container() gives back until the next load or Clear.
  bool LoadContainer(std::string_view container);
  // Loads the container taken over, without copying it.
  bool LoadContainer(std::string&& container);
  const std::string& Container() const { return container_; }
  bool Run();
  // Runs one procedure for the host (event handlers). Each parameter cell is passed by
  // reference through a pointer cell, pushed in the order given: the last one ends on
  // top, so for a function the result cell comes last and the first parameter just
  // before it. Works while a script is running (from a host procedure) and when loaded.
  bool RunProcedure(const std::vector<Cell*>& params, std::uint32_t procIndex);
  virtual void Pause();
  virtual void Stop();
  virtual void Clear();
  virtual void ResetGlobals();
  TPSStatus Status() const { return status_; }

  // --- errors
  // Raises a run-time error at the current position and unwinds to the script's frames.
  void RaiseError(std::uint8_t code, std::string param = {}, std::exception_ptr object = {});
  std::uint8_t LastError() const { return lastError_; }
  const std::string& LastErrorParam() const { return lastErrorParam_; }
  std::int64_t LastErrorProc() const { return lastErrorProc_; }
  std::uint32_t LastErrorPosition() const { return lastErrorPosition_; }
  std::exception_ptr LastErrorObject() const { return lastErrorObject_; }
  std::string LastErrorText() const { return TIFExceptionToString(lastError_, lastErrorParam_); }
  // Forgets the last error: the host has taken it over (a script event handler's error
  // that the bridge raised in its caller).
  void ResetLastError();

  // --- tiers: a procedure first runs its plain decoded form and gets its fused forms once
  // it is entered `fuseAfterEntries` times or jumps back `fuseAfterBackJumps` times (a
  // hot loop, also in a body that runs once). 1 fuses at the first entry.
  struct Tiering {
    std::uint32_t fuseAfterEntries = 16;
    std::uint32_t fuseAfterBackJumps = 64;
    // Instructions in a window of a long main body's plain form (0: always decoded whole).
    std::uint32_t windowInstrs = 1024;
  } tiering;

  // --- hooks
  std::function<void(TPSExec&)> OnStep;
  std::function<void(TPSExec&, std::uint8_t code, const std::string& param,
                     std::uint32_t position, std::int64_t procIndex, std::exception_ptr object)>
      OnError;
  // Notification variants ("!NOTIFICATIONVARIANTGET"/"...SET"); the component sets them.
  std::function<bool(TPSExec&, std::string_view name, Variant& value)> OnGetNotificationVariant;
  std::function<bool(TPSExec&, std::string_view name, const Variant& value)> OnSetNotificationVariant;

  // --- host procedures and binding
  void RegisterHostProc(std::string_view name, TPSHostProcHandler handler, void* data1 = nullptr,
                        void* data2 = nullptr);
  void RegisterSpecialImport(std::string_view prefix, TPSSpecialImportHandler handler, void* tag);
  // The tag of the latest special import handler of that prefix, or nullptr.
  void* SpecialImportTag(std::string_view prefix) const;
  void RegisterAttributeHandler(std::string_view typeName, TPSAttributeHandler handler);
  virtual bool BindHostProc(std::string_view name, TPSExternalProcRec& proc);

  // --- resources released when the executor is cleared (searched from the end)
  void AttachResource(TPSResourceHandler handler, void* data);
  void DetachResource(void* data);
  void* LookupResource(TPSResourceHandler handler) const;
  void* LookupResourceFrom(TPSResourceHandler handler, std::size_t& start) const;

  // --- the loaded script
  std::uint32_t TypeCount() const { return static_cast<std::uint32_t>(types_.size()); }
  TPSTypeRec* TypeAt(std::uint32_t index) const { return types_[index].get(); }
  TPSTypeRec* FirstTypeOfCode(BaseType code) const;
  std::uint32_t ProcCount() const { return static_cast<std::uint32_t>(procs_.size()); }
  TPSProcRec* ProcAt(std::uint32_t index) const { return procs_[index].get(); }
  std::uint32_t MainProcIndex() const { return mainProc_; }
  std::uint32_t GlobalCount() const { return globals_.Count(); }
  std::int64_t FindGlobalVar(std::string_view name) const;
  Cell* GlobalVarCell(std::uint32_t index);
  Cell* GlobalVarByName(std::string_view name);
  TPSStack& Globals() { return globals_; }
  TPSStack& Stack() { return stack_; }
  // The executor's own types: return address, variant, array of variants, pointer.
  TPSTypeRec* VariantType() const { return variantType_.get(); }
  TPSTypeRec* VariantArrayType() const { return variantArrayType_.get(); }
  TPSTypeRec* ReturnAddressType() const { return returnAddressType_.get(); }
  // The pointer type used for by-reference cells: the container's first pointer type.
  TPSTypeRec* PointerType() const { return pointerType_; }

  // --- where the run is (for the debugger and the built-ins)
  TPSInternalProcRec* CurrentProc() const { return currentProc_; }
  std::int64_t CurrentProcIndex() const { return currentProc_ ? currentProc_->index : -1; }
  std::uint32_t CurrentPosition() const;
  std::int64_t StackBase() const { return stackBase_; }
  std::vector<TPSExceptionHandler>& ExceptionFrames() { return frames_; }

  // Called before each instruction when someone listens; the base calls OnStep.
  virtual void StepHook();
  // Calls a host method held in a procedure-pointer variable (OpCallVar): the code word
  // is the call bridge's TPSHostMethodCode (bridge.h). False: the call could not be made.
  virtual bool CallHostMethodPointer(TPSTypeRec* procType, void* self, void* code);
  // Whether a host object is an instance of the class a tcClass type names (`is`, `as`),
  // as the "class" import's importer knows the classes (classimport.h).
  virtual bool InstanceOfScriptClass(void* instance, TPSTypeRec* classType);
  // Asks a host object for the interface an interface type names (counted); no host class
  // of this system offers interfaces.
  virtual bool QueryInterface(void* object, TPSTypeRec* interfaceType, TPSInterface*& out);

 protected:
  // True when StepHook is overridden and must run before every instruction.
  virtual bool WantsStepHook() const { return false; }

 private:
  friend struct ExecAccess;
  struct RegisteredProc {
    std::string name;
    std::uint32_t hash;
    TPSHostProcHandler handler;
    void* data1;
    void* data2;
  };
  struct SpecialImport {
    std::string prefix;
    std::uint32_t hash;
    TPSSpecialImportHandler handler;
    void* tag;
  };
  struct AttributeHandlerEntry {
    std::string name;
    std::uint32_t hash;
    TPSAttributeHandler handler;
  };
  struct Resource {
    TPSResourceHandler handler;
    void* data;
  };
  struct ExportedVar {
    std::string name;
    std::uint32_t hash;
    std::uint32_t index;
  };

  bool LoadInternal(std::string_view container);
  void ClearTables();
  // The run loop: runs until the status leaves Running.
  void RunLoop();
  // Unwinds a pending error to the script's frames (or stops the run).
  void DispatchError();
  // Continues at a code position of the current procedure.
  void JumpTo(std::uint32_t position);
  // IPlainRet: the return, then the plain form let go when it was the last call.
  void ReturnFromPlain();
  // Calls a host procedure, mapping host exceptions to run-time errors.
  bool CallHost(TPSExternalProcRec& proc);
  void RaiseAt(std::uint8_t code, std::string param, std::exception_ptr object,
               std::uint32_t position, std::int64_t proc);
  void RaiseAt(std::uint8_t code, std::string param, std::exception_ptr object,
               std::uint32_t position) {
    RaiseAt(code, std::move(param), std::move(object), position, CurrentProcIndex());
  }
  void SetError(std::uint8_t code, std::string param, std::exception_ptr object,
                std::int64_t proc, std::uint32_t position);

  std::vector<std::unique_ptr<TPSTypeRec>> types_;
  std::string container_;  // procedures' code points into it
  std::vector<std::unique_ptr<TPSProcRec>> procs_;
  std::vector<ExportedVar> exportedVars_;
  std::vector<RegisteredProc> registered_;
  std::vector<SpecialImport> specialImports_;
  std::vector<AttributeHandlerEntry> attributeHandlers_;
  std::vector<Resource> resources_;
  std::vector<TPSExceptionHandler> frames_;
  TPSStack globals_;
  TPSStack stack_;
  std::unique_ptr<TPSTypeRec> returnAddressType_, variantType_, variantArrayType_,
      ownPointerType_;
  TPSTypeRec* pointerType_ = nullptr;
  std::uint32_t mainProc_ = 0xFFFFFFFF;
  TPSStatus status_ = TPSStatus::NotLoaded;

  // Run state.
  TPSInternalProcRec* currentProc_ = nullptr;
  const Instr* ip_ = nullptr;        // next instruction (or the one running)
  std::int64_t stackBase_ = -1;
  bool jumpFlag_ = false;
  bool hasPendingReturn_ = false;
  std::uint32_t pendingReturn_ = 0;  // position of the OpRet waiting for finally blocks
  TPSStatus runStartStatus_ = TPSStatus::Loaded;
  bool errorPending_ = false;         // set by RaiseError, consumed by the run loop

  std::uint8_t lastError_ = ErNoError;
  std::string lastErrorParam_;
  std::int64_t lastErrorProc_ = -1;
  std::uint32_t lastErrorPosition_ = 0;
  std::exception_ptr lastErrorObject_;
};

}  // namespace velmora::engine
