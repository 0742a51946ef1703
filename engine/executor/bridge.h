// The native call bridge: how host C++ code and scripts call each other.
//
// Host functions are plain C++ functions whose signature the bridge reads at compile time.
// MakeHostHandler builds, per signature, one handler that takes the script's arguments off
// the value stack, converts them, calls the function and writes the result and the var
// parameters back:
//
//   std::string Twice(const std::string& s, std::int32_t& calls);   // C++
//   function Twice(const s: String; var calls: Integer): String;     // script
//
// Stack layout of a call (the host procedure protocol): a function's result cell is the
// top, its first parameter just below it; a procedure's first parameter is the top. A
// by-reference parameter is a pointer cell that refers to the caller's variable.
//
// C++ parameter types and what the script passes:
//   bool, std::int8_t .. std::uint32_t, std::int64_t, char, char16_t    ordinals (converted)
//   float, double, long double                                          floats and integers
//   std::string, std::string_view, std::u16string                       texts (any width)
//   T* for a class T                                                    object references
//   TPSInterface*                                                       interfaces (borrowed)
//   std::span<E> / std::span<const E> for arithmetic E                  open arrays, in place
//   const std::vector<E>&                                               open arrays, copied
//   std::span<const TVarRec>                                            array of const
//   std::function<R(A...)>                                              script procedures
//   ValueRef                                                            any value by address
//   TPSExec&                                                            (no script parameter)
// A non-const lvalue reference (std::string&, std::int32_t&, T*& ...) is a var parameter:
// the value is read, passed, and written back after the call. Results use the same types.
//
// Object references are stored as HostObjectTraits<T> says; a host whose classes share a
// root specialises it so every reference is checked on the way in.
//
// The reverse direction: MakeScriptMethod gives a std::function that runs a script
// procedure (an event handler the host keeps); an unhandled script error inside it is
// raised in the caller as EPSException with the error's text.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/executor/exec.h"
#include "engine/executor/valueops.h"

namespace velmora::engine {

// ---------------------------------------------------------------------------------------
// Variable-argument records ("array of const"): one per element, as the platform's
// variable-argument record; on 64-bit the value is pointer-wide, so a record is 16 bytes.
enum TVarRecKind : std::uint32_t {
  vtInteger = 0, vtBoolean = 1, vtChar = 2, vtExtended = 3, vtString = 4, vtPointer = 5,
  vtPChar = 6, vtObject = 7, vtClass = 8, vtWideChar = 9, vtPWideChar = 10,
  vtAnsiString = 11, vtCurrency = 12, vtVariant = 13, vtInterface = 14, vtWideString = 15,
  vtInt64 = 16,
};

struct TVarRec {
  std::uint32_t VType;
  std::uint32_t reserved;
  union {
    std::int32_t VInteger;     // vtInteger: every integer up to 32 bits, widened
    char VChar;                // vtChar
    char16_t VWideChar;        // vtWideChar
    long double* VExtended;    // vtExtended: a temporary copy of any float
    void* VPointer;            // vtPointer: nil for an element that refers to nothing
    const char* VPChar;        // vtPChar
    void* VObject;             // vtObject
    const char* VAnsiString;   // vtAnsiString: the text, zero-terminated
    Variant* VVariant;         // vtVariant: the script's variant
    TPSInterface* VInterface;  // vtInterface
    const char16_t* VWideString;  // vtWideString: a temporary 16-bit copy, zero-terminated
    std::int64_t* VInt64;      // vtInt64: a temporary copy
  };
};
static_assert(sizeof(TVarRec) == 16);

// The records of one "array of const" argument and the temporaries they point to. With
// CopyBack the values go back into the script variables the elements refer to (a var
// open array whose callee changed them).
class TVarRecList {
 public:
  // elements: the script's array of pointer elements (each referring to a typed value).
  explicit TVarRecList(const ArrRep* elements);
  TVarRecList(const TVarRecList&) = delete;
  TVarRecList& operator=(const TVarRecList&) = delete;
  ~TVarRecList();

  std::span<const TVarRec> Records() const { return records_; }
  TVarRec* Data() { return records_.data(); }
  std::int32_t High() const { return static_cast<std::int32_t>(records_.size()) - 1; }
  void CopyBack();

 private:
  std::vector<TVarRec> records_;
  std::vector<ValueRef> sources_;
  std::vector<std::unique_ptr<long double>> extendeds_;
  std::vector<std::unique_ptr<std::int64_t>> int64s_;
  std::vector<std::unique_ptr<std::string>> texts_;
  std::vector<std::unique_ptr<std::u16string>> wideTexts_;
};

// ---------------------------------------------------------------------------------------
// Object references in class cells. The default keeps the pointer as it is; a host whose
// classes derive from one root specialises this for them.
template <class T, class Enable = void>
struct HostObjectTraits {
  static void* ToRef(T* object) { return const_cast<std::remove_const_t<T>*>(object); }
  static T* FromRef(void* ref) { return static_cast<T*>(ref); }
};

namespace bridge {

// Where the arguments of one call lie: parameter i counting from 0, and the result.
class Frame {
 public:
  // skip: cells between the result and the first parameter (the interface of an
  // interface method call).
  Frame(TPSExec& exec, TPSStack& stack, std::uint32_t params, bool function, std::uint32_t skip = 0)
      : exec_(exec), stack_(stack), params_(params), function_(function), skip_(skip) {}
  TPSExec& Exec() const { return exec_; }
  std::uint32_t Params() const { return params_; }
  bool Function() const { return function_; }
  // The parameter's cell as it lies on the stack (a pointer cell for by-reference).
  Cell* ParamCell(std::uint32_t index) const;
  // The parameter's value, a pointer cell followed.
  ValueRef Param(std::uint32_t index) const;
  // The variable a by-reference parameter refers to; raises for a value cell.
  ValueRef VarParam(std::uint32_t index) const;
  ValueRef Result() const;

 private:
  TPSExec& exec_;
  TPSStack& stack_;
  std::uint32_t params_;
  bool function_;
  std::uint32_t skip_;
};

// A pointer cell followed (once); a nil pointer is "Type Mismatch".
ValueRef Follow(ValueRef v);
// dest := value of the base type code, by the assignment rules.
void AssignNative(ValueRef dest, BaseType code, const void* value);
void AssignText(ValueRef dest, std::string_view text);
void AssignWideText(ValueRef dest, std::u16string_view text);
// The elements of an open-array argument (a dynamic array), or nil for an empty one.
ArrRep* OpenArrayOf(ValueRef v);
[[noreturn]] void ThrowElementMismatch();

template <class T>
constexpr BaseType ArithmeticCode() {
  if constexpr (std::is_same_v<T, bool>) return BaseType::tcU8;
  else if constexpr (std::is_same_v<T, char>) return BaseType::tcChar;
  else if constexpr (std::is_same_v<T, char16_t>) return BaseType::tcWideChar;
  else if constexpr (std::is_same_v<T, float>) return BaseType::tcSingle;
  else if constexpr (std::is_same_v<T, double>) return BaseType::tcDouble;
  else if constexpr (std::is_same_v<T, long double>) return BaseType::tcExtended;
  else if constexpr (std::is_same_v<T, std::int64_t>) return BaseType::tcS64;
  else if constexpr (std::is_signed_v<T>) {
    return sizeof(T) == 1 ? BaseType::tcS8 : sizeof(T) == 2 ? BaseType::tcS16 : BaseType::tcS32;
  } else {
    return sizeof(T) == 1 ? BaseType::tcU8 : sizeof(T) == 2 ? BaseType::tcU16 : BaseType::tcU32;
  }
}

template <class T>
concept Arithmetic = std::is_arithmetic_v<T> && !std::is_same_v<T, std::uint64_t> &&
                     !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char32_t> &&
                     sizeof(T) <= 16;

template <class T>
struct IsStdFunction : std::false_type {};
template <class R, class... A>
struct IsStdFunction<std::function<R(A...)>> : std::true_type {};

}  // namespace bridge

// ---------------------------------------------------------------------------------------
// Script procedures as host callables.

// One script procedure of one executor, as the host holds it. The executor forgets its
// records when it is cleared; a record it forgot refuses to run.
struct ScriptMethodRecord {
  TPSExec* exec;
  std::uint32_t procIndex;
};

// The record of a procedure, made once per executor and procedure.
std::shared_ptr<ScriptMethodRecord> ScriptMethodFor(TPSExec& exec, std::uint32_t procIndex);

// What the generic event entry asks of the typed caller: write the native arguments
// into the parameter cells, read back var parameters and the result after the run.
class ScriptMethodArguments {
 public:
  virtual ~ScriptMethodArguments() = default;
  virtual void In(std::size_t index, ValueRef cell) = 0;
  virtual void Out(std::size_t index, ValueRef cell) = 0;
  virtual void Result(ValueRef cell) = 0;
};

// The generic event entry: makes cells for the procedure's parameters from its public
// declaration, runs it behind a host boundary and hands back var parameters and the
// result. Raises EPSException when the run ends with an error (or the error's own host
// exception, when it has one), and when the procedure does not take `params` parameters
// with the by-reference flags given or a result as `function` says.
void CallScriptMethod(const ScriptMethodRecord& record, ScriptMethodArguments& arguments,
                      const std::vector<bool>& byRef, bool function);

namespace bridge {
template <class T>
struct Value;
}

template <class Signature>
class ScriptMethod;

template <class R, class... A>
class ScriptMethod<R(A...)> {
 public:
  explicit ScriptMethod(std::shared_ptr<ScriptMethodRecord> record) : record_(std::move(record)) {}
  R operator()(A... args) const;
  const ScriptMethodRecord& Record() const { return *record_; }

 private:
  std::shared_ptr<ScriptMethodRecord> record_;
};

// A callable that runs the procedure; empty for procedure index 0 or 0xFFFFFFFF.
template <class Signature>
std::function<Signature> MakeScriptMethod(TPSExec& exec, std::uint32_t procIndex) {
  if (procIndex == 0 || procIndex == 0xFFFFFFFFu) return {};
  return ScriptMethod<Signature>(ScriptMethodFor(exec, procIndex));
}

// The procedure a callable runs, or 0 when it is not a script method of this executor.
template <class Signature>
std::uint32_t ScriptMethodProc(const std::function<Signature>& method, const TPSExec& exec) {
  const auto* script = method.template target<ScriptMethod<Signature>>();
  if (script == nullptr || script->Record().exec != &exec) return 0;
  return script->Record().procIndex;
}

// ---------------------------------------------------------------------------------------
// Values: reading a script value as a C++ type and writing one back.
namespace bridge {

template <class T>
struct Value {
  static_assert(sizeof(T) == 0, "the call bridge does not know this C++ type");
};

template <Arithmetic T>
struct Value<T> {
  static T Get(const Frame&, ValueRef v) {
    if constexpr (std::is_same_v<T, bool>) {
      return ReadUInt(v) != 0;
    } else if constexpr (std::is_floating_point_v<T>) {
      return static_cast<T>(ReadReal(v));
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      return ReadInt64(v);
    } else if constexpr (std::is_signed_v<T> && !std::is_same_v<T, char>) {
      return static_cast<T>(ReadInt(v));
    } else {
      return static_cast<T>(ReadUInt(v));
    }
  }
  static void Set(const Frame&, ValueRef dest, T value) {
    constexpr BaseType code = ArithmeticCode<T>();
    if constexpr (std::is_floating_point_v<T>) {
      if (IsFloatCode(dest.type->code)) {
        WriteReal(dest, value);
        return;
      }
    } else if constexpr (!std::is_same_v<T, bool>) {
      if (dest.type->code == code) {
        Store(dest.data, value);
        return;
      }
    }
    if constexpr (std::is_same_v<T, bool>) {
      const std::uint8_t byte = value ? 1 : 0;
      AssignNative(dest, code, &byte);
    } else {
      AssignNative(dest, code, &value);
    }
  }
};

template <>
struct Value<std::string> {
  static std::string Get(const Frame&, ValueRef v) { return ReadAnsi(v); }
  static void Set(const Frame&, ValueRef dest, std::string_view value) { AssignText(dest, value); }
};

template <>
struct Value<std::string_view> {
  static std::string Get(const Frame&, ValueRef v) { return ReadAnsi(v); }
  static void Set(const Frame&, ValueRef dest, std::string_view value) { AssignText(dest, value); }
};

template <>
struct Value<std::u16string> {
  static std::u16string Get(const Frame&, ValueRef v) { return ReadWide(v); }
  static void Set(const Frame&, ValueRef dest, std::u16string_view value) { AssignWideText(dest, value); }
};

template <>
struct Value<TPSInterface*> {
  static TPSInterface* Get(const Frame&, ValueRef v) {
    if (v.type->code != BaseType::tcInterface) ThrowCode(ErTypeMismatch);
    return Load<TPSInterface*>(v.data);
  }
  static void Set(const Frame&, ValueRef dest, TPSInterface* value) {
    if (dest.type->code != BaseType::tcInterface) ThrowCode(ErTypeMismatch);
    IntfAddRef(value);
    auto* old = Load<TPSInterface*>(dest.data);
    Store(dest.data, value);
    IntfRelease(old);
  }
};

template <class T>
  requires std::is_class_v<T>
struct Value<T*> {
  static T* Get(const Frame&, ValueRef v) {
    if (v.type->code != BaseType::tcClass) ThrowCode(ErTypeMismatch);
    void* ref = Load<void*>(v.data);
    return ref == nullptr ? nullptr : HostObjectTraits<T>::FromRef(ref);
  }
  static void Set(const Frame&, ValueRef dest, T* value) {
    if (dest.type->code != BaseType::tcClass) ThrowCode(ErTypeMismatch);
    Store(dest.data, value == nullptr ? nullptr : HostObjectTraits<T>::ToRef(value));
  }
};

template <>
struct Value<ValueRef> {
  static ValueRef Get(const Frame&, ValueRef v) { return v; }
  static void Set(const Frame& frame, ValueRef dest, ValueRef value) {
    AssignValue(&frame.Exec(), dest, value);
  }
};

template <class R, class... A>
struct Value<std::function<R(A...)>> {
  using F = std::function<R(A...)>;
  static F Get(const Frame& frame, ValueRef v) {
    if (v.type->code != BaseType::tcProcPtr) ThrowCode(ErTypeMismatch);
    const auto pointer = Load<ProcPtrValue>(v.data);
    if (pointer.procIndex == 0) {
      if (pointer.code == nullptr) return {};
      ThrowCode(ErTypeMismatch);  // a host method: the host has it already
    }
    return MakeScriptMethod<R(A...)>(frame.Exec(), static_cast<std::uint32_t>(pointer.procIndex));
  }
  static void Set(const Frame& frame, ValueRef dest, const F& value) {
    if (dest.type->code != BaseType::tcProcPtr) ThrowCode(ErTypeMismatch);
    const std::uint32_t proc = value ? ScriptMethodProc(value, frame.Exec()) : 0;
    if (value && proc == 0) ThrowCode(ErTypeMismatch);
    Store(dest.data, ProcPtrValue{proc, nullptr, nullptr});
  }
};

// ---------------------------------------------------------------------------------------
// Parameters: how each C++ parameter type takes its argument.
//   kScript   it is a script parameter (TPSExec& is not)
//   kByRef    the script passes a variable (1), a value (0), or either (-1)
//   Holder    what lives for the duration of the call; Pass gives the argument from it
//   Load      reads the argument; WriteBack stores a var parameter after the call

template <class P>
struct Param {
  using T = std::remove_cvref_t<P>;
  static constexpr bool kScript = true;
  static constexpr int kByRef =
      std::is_same_v<T, ValueRef> ? -1
      : (std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>) ? 1
                                                                                          : 0;
  using Holder = decltype(Value<T>::Get(std::declval<const Frame&>(), std::declval<ValueRef>()));
  static Holder Load(const Frame& frame, std::uint32_t index) {
    return Value<T>::Get(frame, kByRef == 1 ? frame.VarParam(index) : frame.Param(index));
  }
  static P Pass(Holder& holder) {
    if constexpr (std::is_same_v<T, std::string_view>) {
      return std::string_view(holder);
    } else if constexpr (std::is_reference_v<P>) {
      return static_cast<P>(holder);
    } else {
      return std::move(holder);
    }
  }
  static void WriteBack(const Frame& frame, std::uint32_t index, Holder& holder) {
    if constexpr (kByRef == 1) Value<T>::Set(frame, frame.VarParam(index), holder);
  }
};

template <>
struct Param<TPSExec&> {
  static constexpr bool kScript = false;
  static constexpr int kByRef = 0;
  using Holder = TPSExec*;
  static Holder Load(const Frame& frame, std::uint32_t) { return &frame.Exec(); }
  static TPSExec& Pass(Holder holder) { return *holder; }
  static void WriteBack(const Frame&, std::uint32_t, Holder) {}
};

// Open arrays of numbers, in place: the callee reads and writes the script's own elements
// (a dynamic array is a reference; every variable that shares it sees the change).
template <Arithmetic E>
struct Param<std::span<E>> {
  static constexpr bool kScript = true;
  static constexpr int kByRef = -1;
  using Holder = std::span<E>;
  static Holder Load(const Frame& frame, std::uint32_t index) {
    ArrRep* array = OpenArrayOf(frame.Param(index));
    if (array == nullptr) return {};
    if (array->element->code != ArithmeticCode<std::remove_const_t<E>>() ||
        array->element->memSize != sizeof(E)) {
      ThrowElementMismatch();
    }
    return {reinterpret_cast<E*>(array->data()), array->length};
  }
  static Holder Pass(Holder holder) { return holder; }
  static void WriteBack(const Frame&, std::uint32_t, Holder) {}
};

// Open arrays of any element type, copied.
template <class E>
struct Param<const std::vector<E>&> {
  static constexpr bool kScript = true;
  static constexpr int kByRef = -1;
  using Holder = std::vector<E>;
  static Holder Load(const Frame& frame, std::uint32_t index) {
    ArrRep* array = OpenArrayOf(frame.Param(index));
    Holder out;
    if (array == nullptr) return out;
    out.reserve(array->length);
    for (std::uint32_t i = 0; i < array->length; ++i) {
      ValueRef element{array->data() + std::size_t{i} * array->element->memSize, array->element};
      out.push_back(Value<E>::Get(frame, Follow(element)));
    }
    return out;
  }
  static const Holder& Pass(const Holder& holder) { return holder; }
  static void WriteBack(const Frame&, std::uint32_t, const Holder&) {}
};

// Array of const: the variable-argument records.
template <>
struct Param<std::span<const TVarRec>> {
  static constexpr bool kScript = true;
  static constexpr int kByRef = -1;
  using Holder = std::unique_ptr<TVarRecList>;
  static Holder Load(const Frame& frame, std::uint32_t index) {
    return std::make_unique<TVarRecList>(OpenArrayOf(frame.Param(index)));
  }
  static std::span<const TVarRec> Pass(const Holder& holder) { return holder->Records(); }
  static void WriteBack(const Frame& frame, std::uint32_t index, Holder& holder) {
    if (frame.ParamCell(index)->type->code == BaseType::tcPointer) holder->CopyBack();
  }
};

template <class... A>
constexpr std::uint32_t ScriptParamCount() {
  return (0u + ... + (Param<A>::kScript ? 1u : 0u));
}

// The script index of each C++ parameter (TPSExec& takes none).
template <class... A>
constexpr std::array<std::uint32_t, sizeof...(A) + 1> ScriptIndexes() {
  std::array<std::uint32_t, sizeof...(A) + 1> out{};
  const bool script[] = {Param<A>::kScript..., false};
  std::uint32_t next = 0;
  for (std::size_t i = 0; i < sizeof...(A); ++i) {
    out[i] = next;
    if (script[i]) ++next;
  }
  return out;
}

// The by-reference flag of each script parameter (-1: either).
template <class... A>
std::vector<int> ScriptParamModes() {
  std::vector<int> modes;
  ((Param<A>::kScript ? modes.push_back(Param<A>::kByRef) : void()), ...);
  return modes;
}

// Debug builds check, on every bridge call, that the container's compact declaration of
// the procedure agrees with the native's signature and that the call leaves the stack as
// it found it.
#ifdef NDEBUG
inline constexpr bool kCheckBridgeInvariants = false;
#else
inline constexpr bool kCheckBridgeInvariants = true;
#endif
void CheckDeclaration(const TPSExternalProcRec* proc, const std::vector<int>& modes, bool function);
void CheckStackUnchanged(std::uint32_t before, std::uint32_t after);

// Calls fn with the arguments of the frame; the result and var parameters go back.
template <class R, class... A, class F, std::size_t... I>
bool InvokeWith(const Frame& frame, F&& fn, std::index_sequence<I...>) {
  [[maybe_unused]] constexpr auto indexes = ScriptIndexes<A...>();
  std::tuple<typename Param<A>::Holder...> holders{Param<A>::Load(frame, indexes[I])...};
  if constexpr (std::is_void_v<R>) {
    fn(Param<A>::Pass(std::get<I>(holders))...);
  } else {
    R result = fn(Param<A>::Pass(std::get<I>(holders))...);
    Value<std::remove_cvref_t<R>>::Set(frame, frame.Result(), result);
  }
  (Param<A>::WriteBack(frame, indexes[I], std::get<I>(holders)), ...);
  return true;
}

template <class R, class... A, class F>
bool Invoke(TPSExec& exec, TPSStack& stack, const TPSExternalProcRec* proc, F&& fn,
            std::uint32_t skip = 0) {
  constexpr std::uint32_t params = ScriptParamCount<A...>();
  constexpr bool function = !std::is_void_v<R>;
  const Frame frame(exec, stack, params, function, skip);
  if constexpr (kCheckBridgeInvariants) {
    CheckDeclaration(proc, ScriptParamModes<A...>(), function);
    const std::uint32_t before = stack.Count();
    const bool ok = InvokeWith<R, A...>(frame, fn, std::index_sequence_for<A...>{});
    CheckStackUnchanged(before, stack.Count());
    return ok;
  } else {
    return InvokeWith<R, A...>(frame, fn, std::index_sequence_for<A...>{});
  }
}

template <class R, class... A>
bool FunctionThunk(TPSExec& exec, TPSExternalProcRec& proc, TPSStack&, TPSStack& stack) {
  auto* fn = reinterpret_cast<R (*)(A...)>(proc.data1);
  return Invoke<R, A...>(exec, stack, &proc, fn);
}

}  // namespace bridge

// The handler of a host function with this signature; the function's address goes into
// the registration's first data word.
template <class R, class... A>
TPSHostProcHandler MakeHostHandler(R (*)(A...)) {
  return &bridge::FunctionThunk<R, A...>;
}
inline void* HostFunctionData(auto* function) { return reinterpret_cast<void*>(function); }

// The by-reference flags the script must pass for this signature (-1: either), and
// whether it is a function: what a registrar checks a declaration against.
template <class R, class... A>
std::vector<int> HostParamModes(R (*)(A...)) {
  return bridge::ScriptParamModes<A...>();
}

// A plain host function (stack protocol) running a callable of the given signature.
template <class Signature>
struct CallableAdapter;
template <class R, class... A>
struct CallableAdapter<R(A...)> {
  template <class F>
  static std::function<bool(TPSExec&, TPSStack&)> Make(F callable) {
    return [callable = std::move(callable)](TPSExec& exec, TPSStack& stack) mutable {
      return bridge::Invoke<R, A...>(exec, stack, nullptr, callable);
    };
  }
  static std::vector<int> Modes() { return bridge::ScriptParamModes<A...>(); }
  static constexpr bool kFunction = !std::is_void_v<R>;
};

// ---------------------------------------------------------------------------------------
// Host methods in script procedure variables: the code word of the method pointer is the
// address of a TPSHostMethodCode, the self word the object.
struct TPSHostMethodCode {
  bool (*call)(TPSExec& exec, void* self, TPSStack& stack, std::uint32_t params, bool function);
};

namespace bridge {
template <auto Method>
struct MethodThunk;
template <class C, class R, class... A, R (C::*Method)(A...)>
struct MethodThunk<Method> {
  static bool Call(TPSExec& exec, void* self, TPSStack& stack, std::uint32_t params, bool function) {
    if (params != ScriptParamCount<A...>() || function == std::is_void_v<R>) return false;
    C* object = self == nullptr ? nullptr : HostObjectTraits<C>::FromRef(self);
    if (object == nullptr) ThrowCode(erNullPointerException);
    return Invoke<R, A...>(exec, stack, nullptr,
                           [object](A... args) -> R { return (object->*Method)(std::forward<A>(args)...); });
  }
  static constexpr TPSHostMethodCode kCode{&Call};
};
}  // namespace bridge

// The value a procedure variable holds for object->*Method.
template <auto Method, class C>
ProcPtrValue HostMethodPointer(C* object) {
  return ProcPtrValue{0, HostObjectTraits<C>::ToRef(object),
                      const_cast<TPSHostMethodCode*>(&bridge::MethodThunk<Method>::kCode)};
}

// ---------------------------------------------------------------------------------------
// Interfaces whose methods scripts call: the "intf" import hands the method's slot and the
// call's frame (parameters after the interface itself) to the interface.
class TPSCallableInterface : public TPSInterface {
 public:
  // False when the slot is not a method of this interface.
  virtual bool CallMethod(std::uint32_t slot, TPSExec& exec, TPSStack& stack,
                          std::uint32_t params, bool function) = 0;

 protected:
  ~TPSCallableInterface() = default;
  // Calls a member function with the call's arguments.
  template <class C, class R, class... A>
  static bool Forward(C* object, R (C::*method)(A...), TPSExec& exec, TPSStack& stack,
                      std::uint32_t params, bool function) {
    if (params != bridge::ScriptParamCount<A...>() || function == std::is_void_v<R>) return false;
    return bridge::Invoke<R, A...>(
        exec, stack, nullptr,
        [object, method](A... args) -> R { return (object->*method)(std::forward<A>(args)...); }, 1);
  }
};

// Registers the "intf" special import (every executor has it, with the built-ins).
void RegisterInterfaceImport(TPSExec& exec);

// ---------------------------------------------------------------------------------------
// Library imports of `external` declarations: the "dll" special import, "UNLOADDLL" and
// "DLLGETLASTERROR" (the library-import plug-in registers them on its executor).
void RegisterDllImports(TPSExec& exec);

// ---------------------------------------------------------------------------------------

namespace bridge {

// The native arguments of one script method call, as the generic event entry asks for them.
template <class R, class... A>
class TypedScriptArguments final : public ScriptMethodArguments {
 public:
  using ResultType = std::conditional_t<std::is_void_v<R>, int, std::remove_cvref_t<R>>;

  TypedScriptArguments(const Frame& frame, A&... args) : frame_(frame), values_(args...) {}

  void In(std::size_t index, ValueRef cell) override {
    Visit(index, [&](auto& value) {
      using T = std::remove_cvref_t<decltype(value)>;
      Value<T>::Set(frame_, cell, value);
    });
  }
  void Out(std::size_t index, ValueRef cell) override {
    Visit(index, [&](auto& value) {
      using T = std::remove_cvref_t<decltype(value)>;
      if constexpr (!std::is_const_v<std::remove_reference_t<decltype(value)>>) {
        value = Value<T>::Get(frame_, cell);
      }
    });
  }
  void Result(ValueRef cell) override {
    if constexpr (!std::is_void_v<R>) result_ = Value<ResultType>::Get(frame_, cell);
  }
  ResultType& TakeResult() { return result_; }

 private:
  template <class V>
  void Visit(std::size_t index, V&& visit) {
    VisitAt(index, visit, std::index_sequence_for<A...>{});
  }
  template <class V, std::size_t... I>
  void VisitAt(std::size_t index, V& visit, std::index_sequence<I...>) {
    ((index == I ? visit(std::get<I>(values_)) : void()), ...);
  }

  const Frame& frame_;
  std::tuple<A&...> values_;
  ResultType result_{};
};

}  // namespace bridge

template <class R, class... A>
R ScriptMethod<R(A...)>::operator()(A... args) const {
  TPSExec* exec = record_->exec;
  if (exec == nullptr) throw EPSException("The script of this event handler is no longer loaded");
  const bridge::Frame frame(*exec, exec->Stack(), sizeof...(A), !std::is_void_v<R>);
  bridge::TypedScriptArguments<R, A...> arguments(frame, args...);
  const std::vector<bool> byRef = {(std::is_lvalue_reference_v<A> &&
                                    !std::is_const_v<std::remove_reference_t<A>>)...};
  CallScriptMethod(*record_, arguments, byRef, !std::is_void_v<R>);
  if constexpr (!std::is_void_v<R>) return std::move(arguments.TakeResult());
}

}  // namespace velmora::engine
