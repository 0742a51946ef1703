// The call bridge as scripts meet it: typed host functions with every parameter kind and
// mode, open arrays and variable-argument lists, host exceptions, host method pointers,
// script procedures handed to the host, interface methods, and library imports through
// dlopen and libffi (the C library, the math library and a fixture library of our own).
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/compiler/dllimport.h"
#include "engine/component/dll_plugin.h"
#include "engine/component/host_registrar.h"
#include "engine/executor/bridge.h"
#include "tests/executor/test_program.h"

namespace velmora::engine {
namespace {

// A component whose scripts print with WriteLn; tests add declarations and natives.
struct Bridge {
  // The script component that each Run compiles and executes.
  ScriptComponent component;
  // Lets scripts declare external library imports; the component holds it in its plugin list.
  std::shared_ptr<TPSDllPlugin> dll = std::make_shared<TPSDllPlugin>();
  // Collects WriteLn lines in order. It is never cleared, so it accumulates across Run calls on
  // the same Bridge.
  std::vector<std::string> output;
  std::function<void(TPSPascalCompiler&)> declarations;
  std::function<void(HostRegistrar&)> natives;

  Bridge() {
    component.Plugins.Add(dll);
    // Runs the test's declarations during each compilation's import step.
    component.OnCompImport = [this](ScriptComponent&, TPSPascalCompiler& compiler) {
      if (declarations) declarations(compiler);
    };
    // Registers WriteLn and then the test's natives on every compilation.
    component.OnCompile = [this](ScriptComponent& sender) {
      HostRegistrar r(sender);
      r.AddCallable<void(const std::string&)>("procedure WriteLn(const s: String);",
                                              [this](const std::string& line) { output.push_back(line); });
      if (natives) natives(r);
    };
  }

  // "" when the script compiled and ran; else the first message or the run-time error.
  std::string Run(const std::string& text) {
    // Replaces the whole script with the given text as a single entry.
    component.Script = {text};
    if (!component.Compile()) {
      return component.MessageCount() > 0 ? "compile: " + component.MessageAt(0).ShortText() : "compile";
    }
    if (!component.Execute()) {
      const std::string error = component.Exec().LastErrorText();
      // Stops the component after a failed run, before the next Compile.
      component.Stop();
      return "run: " + error;
    }
    return {};
  }
};

// ---------------------------------------------------------------------------------------
// Typed host functions

std::int32_t AddInts(std::int8_t a, std::uint8_t b, std::int16_t c, std::uint16_t d, std::int32_t e,
                     std::uint32_t f) {
  // With the test's arguments, -1+200-300+60000+100000+7 = 159906; each width keeps its sign on
  // the way in.
  return a + b + c + d + e + static_cast<std::int32_t>(f);
}
// 3000000000*3 = 9000000000, which needs the full 64 bits in both directions.
std::int64_t Triple64(std::int64_t x) { return x * 3; }
double Half(double x) { return x / 2; }
long double ExtendedHalf(long double x) { return x / 2; }
float Quarter(float x) { return x / 4; }
bool Negate(bool b) { return !b; }
// 'a' becomes 'b' here and WideNext turns 'x' into 'y', so the script prints "by".
char NextChar(char c) { return static_cast<char>(c + 1); }
char16_t WideNext(char16_t c) { return static_cast<char16_t>(c + 1); }
std::string Shout(const std::string& s) { return s + "!"; }
std::string Measure(std::string_view s) { return std::to_string(s.size()); }
std::u16string WideTwice(std::u16string s) { return s + s; }
// Var parameters write back to the script's variables: a=1, b=2 prints "21".
void Swap(std::int32_t& a, std::int32_t& b) { std::swap(a, b); }
void Append(std::string& s, const std::string& tail) { s += tail; }
// 1.5*4 gives 6, which FloatToStr prints as "6.000000000000".
void Scale(double& d, std::int32_t factor) { d *= factor; }
void Toggle(bool& b) { b = !b; }

TEST(CallBridge, PassesEveryParameterKindAndModeAndTakesResultsBack) {
  Bridge bridge;
  bridge.natives = [](HostRegistrar& r) {
    r.Add("function AddInts(a: ShortInt; b: Byte; c: SmallInt; d: Word; e: Integer; f: Cardinal): Integer;", &AddInts);
    r.Add("function Triple64(x: Int64): Int64;", &Triple64);
    r.Add("function Half(x: Double): Double;", &Half);
    r.Add("function ExtendedHalf(x: Extended): Extended;", &ExtendedHalf);
    r.Add("function Quarter(x: Single): Single;", &Quarter);
    r.Add("function Negate(b: Boolean): Boolean;", &Negate);
    r.Add("function NextChar(c: Char): Char;", &NextChar);
    r.Add("function WideNext(c: WideChar): WideChar;", &WideNext);
    r.Add("function Shout(const s: String): String;", &Shout);
    r.Add("function Measure(s: String): String;", &Measure);
    r.Add("function WideTwice(s: WideString): WideString;", &WideTwice);
    r.Add("procedure Swap(var a, b: Integer);", &Swap);
    r.Add("procedure Append(var s: String; const tail: String);", &Append);
    r.Add("procedure Scale(var d: Double; factor: Integer);", &Scale);
    r.Add("procedure Toggle(var b: Boolean);", &Toggle);
  };
  ASSERT_EQ(bridge.Run(R"(
    var a, b: Integer; s: String; d: Double; flag: Boolean; w: WideString;
    begin
      WriteLn(IntToStr(AddInts(-1, 200, -300, 60000, 100000, 7)));
      WriteLn(IntToStr(Triple64(3000000000)));
      WriteLn(FloatToStr(Half(5)) + ' ' + FloatToStr(ExtendedHalf(3)) + ' ' + FloatToStr(Quarter(1)));
      if Negate(False) then WriteLn('negated');
      WriteLn(NextChar('a') + WideNext('x'));
      WriteLn(Shout('hey') + ' ' + Measure('four'));
      w := 'ab';
      w := WideTwice(w);
      WriteLn(w);
      a := 1; b := 2; Swap(a, b);
      WriteLn(IntToStr(a) + IntToStr(b));
      s := 'x'; Append(s, 'yz'); WriteLn(s);
      d := 1.5; Scale(d, 4); WriteLn(FloatToStr(d));
      flag := True; Toggle(flag); if not flag then WriteLn('toggled');
    end.)"),
            "");
  // FloatToStr prints twelve decimals in these expectations, so 5/2 shows as "2.500000000000".
  EXPECT_EQ(bridge.output, (std::vector<std::string>{"159906", "9000000000", "2.500000000000 1.500000000000 0.250000000000",
                                                     "negated", "by", "hey! 4", "abab", "21", "xyz",
                                                     "6.000000000000", "toggled"}));
}

struct Box {
  std::int32_t value;
};
// A deque keeps earlier boxes at their addresses as new ones are added, so pointers handed to
// scripts stay valid for the whole test program.
std::deque<Box>& Boxes() {
  static std::deque<Box> boxes;
  return boxes;
}
Box* MakeBox(std::int32_t value) { return &Boxes().emplace_back(Box{value}); }
// An unassigned TBox reaches the native as nullptr, which the expected output shows as -1.
std::int32_t BoxValue(Box* box) { return box == nullptr ? -1 : box->value; }
// Replaces the script's reference: the box holding 41 becomes a new box holding 42.
void RenewBox(Box*& box) { box = MakeBox(box == nullptr ? 0 : box->value + 1); }

TEST(CallBridge, CarriesObjectReferencesInBothDirections) {
  Bridge bridge;
  bridge.declarations = [](TPSPascalCompiler& compiler) {
    // Declares TBox as a class type, so its values cross the bridge as object references.
    compiler.AddType("TBox", static_cast<std::uint8_t>(BaseType::tcClass));
  };
  bridge.natives = [](HostRegistrar& r) {
    r.Add("function MakeBox(v: Integer): TBox;", &MakeBox);
    r.Add("function BoxValue(b: TBox): Integer;", &BoxValue);
    r.Add("procedure RenewBox(var b: TBox);", &RenewBox);
  };
  ASSERT_EQ(bridge.Run(R"(
    var b, nothing: TBox;
    begin
      b := MakeBox(41);
      RenewBox(b);
      WriteLn(IntToStr(BoxValue(b)) + ' ' + IntToStr(BoxValue(nothing)));
    end.)"),
            "");
  EXPECT_EQ(bridge.output, (std::vector<std::string>{"42 -1"}));
}

// Sums the items and doubles each one in place: 1+2+3 = 6, and the array then sums to 2+4+6 = 12.
std::int32_t SumAndDouble(std::span<std::int32_t> items) {
  std::int32_t sum = 0;
  for (std::int32_t& item : items) {
    sum += item;
    item *= 2;
  }
  return sum;
}
// Returns the element count: 0 for [] and 2 for [4, 5].
std::int32_t CountItems(std::span<const std::int32_t> items) { return static_cast<std::int32_t>(items.size()); }
// Each part is followed by "|", so ['a', 'b', '7'] gives "a|b|7|".
std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += part + "|";
  return out;
}
// Prints each record's VType number and its value. The expected output shows True arriving as type
// 0 with value 1, and std::to_string printing 2.5 as "2.500000".
std::string Describe(std::span<const TVarRec> items) {
  std::string out;
  for (const TVarRec& item : items) {
    out += std::to_string(item.VType) + ":";
    switch (item.VType) {
      case vtInteger: out += std::to_string(item.VInteger); break;
      case vtExtended: out += std::to_string(static_cast<double>(*item.VExtended)); break;
      case vtAnsiString: out += item.VAnsiString; break;
      case vtChar: out += item.VChar; break;
      case vtInt64: out += std::to_string(*item.VInt64); break;
      default: break;
    }
    out += " ";
  }
  return out;
}

TEST(CallBridge, OpenArraysArePassedInPlaceCopiedOrAsVariableArgumentRecords) {
  Bridge bridge;
  bridge.natives = [](HostRegistrar& r) {
    r.Add("function SumAndDouble(var items: array of Integer): Integer;", &SumAndDouble);
    r.Add("function CountItems(const items: array of Integer): Integer;", &CountItems);
    // Binds an array of Byte to the same native that takes 32-bit elements; the call below fails
    // at run time.
    r.Add("function CountBytes(const items: array of Byte): Integer;", &CountItems);
    r.Add("function Joined(const parts: array of String): String;", &Joined);
    r.Add("function Describe(const items: array of const): String;", &Describe);
  };
  ASSERT_EQ(bridge.Run(R"(
    type TInts = array of Integer;
    var d: TInts; big: Int64;
    begin
      SetLength(d, 3); d[0] := 1; d[1] := 2; d[2] := 3;
      WriteLn(IntToStr(SumAndDouble(d)) + ' ' + IntToStr(d[0] + d[1] + d[2]));
      WriteLn(IntToStr(CountItems([])) + ' ' + IntToStr(CountItems([4, 5])));
      WriteLn(Joined(['a', 'b', IntToStr(7)]));
      big := 5000000000;
      WriteLn(Describe([7, 'text', 2.5, 'c', big, True]));
    end.)"),
            "");
  EXPECT_EQ(bridge.output,
            (std::vector<std::string>{"6 12", "0 2", "a|b|7|", "0:7 11:text 3:2.500000 2:c 16:5000000000 0:1 "}));
  // In place means the element layout must be the native's own.
  EXPECT_EQ(bridge.Run("begin CountBytes([1, 2]); end."), "run: Type Mismatch");
}

// A standard exception reaches the script as "Exception: " followed by its message.
void ThrowPlatformError() { throw std::runtime_error("disk full"); }
// An EPSException's message reaches the script without a prefix.
void ThrowEngineError() { throw EPSException("custom failure"); }

TEST(CallBridge, HostExceptionsBecomeRunTimeErrorsOfTheCall) {
  Bridge bridge;
  bridge.natives = [](HostRegistrar& r) {
    r.Add("procedure ThrowPlatformError;", &ThrowPlatformError);
    r.Add("procedure ThrowEngineError;", &ThrowEngineError);
  };
  EXPECT_EQ(bridge.Run("begin ThrowPlatformError; end."), "run: Exception: disk full");
  EXPECT_EQ(bridge.Run("begin ThrowEngineError; end."), "run: custom failure");
  // A host exception can also be caught inside the script, where ExceptionParam holds its message.
  ASSERT_EQ(bridge.Run("begin try ThrowPlatformError; except WriteLn(ExceptionParam); end; end."), "");
  // The two runs before wrote nothing, so "disk full" is the only line.
  EXPECT_EQ(bridge.output, (std::vector<std::string>{"disk full"}));
}

TEST(CallBridge, ADeclarationThatDisagreesWithItsNativeFailsTheCompilation) {
  struct Case {
    std::string declaration;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"procedure Swap(var a: Integer);", "the declaration has 1 parameters, the native 2"},
      {"procedure Swap(a, b: Integer);", "parameter 1 is not a var parameter in the declaration but in the native"},
      {"function Swap(var a, b: Integer): Integer;", "the declaration returns a value, the native does not"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declaration);
    Bridge bridge;
    // The same two-parameter Swap native is paired with each mismatching declaration.
    bridge.natives = [&](HostRegistrar& r) { r.Add(c.declaration, &Swap); };
    // The compiler message names the whole declaration and the mismatch it found.
    EXPECT_EQ(bridge.Run("begin end."), "compile: Host function \"" + c.declaration + "\": " + c.problem);
  }
}

// ---------------------------------------------------------------------------------------
// Host methods in procedure variables, and script procedures in the host's hands

struct Counter {
  std::int32_t total = 0;
  std::int32_t Add(std::int32_t n) { return total += n; }
};

TEST(CallBridge, AProcedureVariableCanHoldAHostMethod) {
  Counter counter;
  Bridge bridge;
  bridge.declarations = [](TPSPascalCompiler& compiler) {
    compiler.AddTypeFromText("TAdder", "function(n: Integer): Integer");
  };
  bridge.natives = [&counter](HostRegistrar& r) {
    r.AddCallable<void(ValueRef)>("procedure GetAdder(var f: TAdder);", [&counter](ValueRef f) {
      // Stores a method pointer bound to counter into the script's var parameter.
      Store(f.data, HostMethodPointer<&Counter::Add>(&counter));
    });
  };
  ASSERT_EQ(bridge.Run(R"(
    var f: TAdder;
    begin
      GetAdder(f);
      f(2);
      WriteLn(IntToStr(f(3)));
    end.)"),
            "");
  // f(2) brings the total to 2 and f(3) to 5, which is printed.
  EXPECT_EQ(bridge.output, (std::vector<std::string>{"5"}));
  EXPECT_EQ(counter.total, 5);
}

TEST(CallBridge, ScriptProceduresRunAsHostCallables) {
  std::function<std::int32_t(std::int32_t&, const std::string&)> kept;
  std::string caught;
  Bridge bridge;
  bridge.declarations = [](TPSPascalCompiler& compiler) {
    compiler.AddTypeFromText("TIntProc", "procedure(n: Integer)");
    compiler.AddTypeFromText("TWorker", "function(var n: Integer; const s: String): Integer");
  };
  bridge.natives = [&](HostRegistrar& r) {
    r.AddCallable<void(std::function<void(std::int32_t)>)>(
        "procedure CallTwice(h: TIntProc);", [](std::function<void(std::int32_t)> h) {
          h(1);
          h(2);
        });
    r.AddCallable<std::int32_t(std::function<std::int32_t(std::int32_t&, const std::string&)>)>(
        "function Work(w: TWorker): Integer;", [&](std::function<std::int32_t(std::int32_t&, const std::string&)> w) {
          // Keeps a copy of the script function beyond the run, to test its lifetime below.
          kept = w;
          std::int32_t n = 10;
          // Grow raises n from 10 to 11 and returns 4, so the result is 11*100+4 = 1104.
          const std::int32_t length = w(n, "four");
          return n * 100 + length;
        });
    r.AddCallable<void(std::function<void(std::int32_t)>)>(
        "procedure Guarded(h: TIntProc);", [&](std::function<void(std::int32_t)> h) {
          try {
            // A script exception inside the handler arrives in the host as EPSException; catching
            // it here lets the script go on to "after guarded".
            h(0);
          } catch (const EPSException& error) {
            caught = error.what();
          }
        });
    // Not catching the exception lets it propagate back into the script's own try block.
    r.AddCallable<void(std::function<void(std::int32_t)>)>("procedure Unguarded(h: TIntProc);",
                                                           [](std::function<void(std::int32_t)> h) { h(0); });
  };
  ASSERT_EQ(bridge.Run(R"(
    procedure Show(n: Integer); begin WriteLn('show ' + IntToStr(n)); end;
    function Grow(var n: Integer; const s: String): Integer; begin n := n + 1; Result := Length(s); end;
    procedure Fail(n: Integer); begin RaiseException(erCustomError, 'handler failed'); end;
    begin
      CallTwice(@Show);
      WriteLn(IntToStr(Work(@Grow)));
      Guarded(@Fail);
      WriteLn('after guarded');
      try Unguarded(@Fail); except WriteLn('caught ' + ExceptionParam); end;
    end.)"),
            "");
  EXPECT_EQ(bridge.output, (std::vector<std::string>{"show 1", "show 2", "1104", "after guarded",
                                                     "caught handler failed"}));
  EXPECT_EQ(caught, "handler failed");
  // A handler the host kept still runs after the run, until a new compilation.
  std::int32_t n = 0;
  // After the run, the kept function still runs Grow: n goes from 0 to 1, and Length('ab') gives
  // 2.
  EXPECT_EQ(kept(n, "ab"), 2);
  EXPECT_EQ(n, 1);
  ASSERT_TRUE(bridge.component.Compile());
  // The new compilation invalidates the kept function, so calling it throws.
  EXPECT_THROW(kept(n, "ab"), EPSException);
}

// ---------------------------------------------------------------------------------------
// Interface methods

class CounterInterface final : public TPSCallableInterface {
 public:
  void AddRef() override { ++refs; }
  void Release() override { --refs; }
  TPSInterface* Query(std::string_view) override { return nullptr; }
  // Slot 3 forwards to Add and slot 4 to Total; any other slot returns false, and the call fails.
  bool CallMethod(std::uint32_t slot, TPSExec& exec, TPSStack& stack, std::uint32_t params, bool function) override {
    switch (slot) {
      case 3: return Forward(this, &CounterInterface::Add, exec, stack, params, function);
      case 4: return Forward(this, &CounterInterface::Total, exec, stack, params, function);
      default: return false;
    }
  }
  void Add(std::int32_t n) { total += n; }
  std::int32_t Total() { return total; }

  int refs = 0;
  std::int32_t total = 0;
};

// The compiler does not call interface methods yet, so the program is assembled by hand:
// Counter.Add(2); Counter.Add(5); total := Counter.Total; then the same through nil.
TEST(CallBridge, InterfaceMethodsReachTheObjectBySlot) {
  using testing::TestProgram;
  using O = Opcode;
  // Builds an interface-method import: the prefix, the slot as four raw bytes in host order, the
  // register convention byte, then the given parameter mode bytes.
  const auto methodImport = [](std::uint32_t slot, std::string_view modes) {
    std::string text = "intf:.";
    text.append(reinterpret_cast<const char*>(&slot), 4);
    text.push_back(static_cast<char>(ConvRegister));
    text += modes;
    return text;
  };
  const auto program = [&](bool nil) {
    TestProgram p;
    const auto intfType = p.w.AddInterfaceType(std::string(16, '\x07'), "ICOUNTER");
    const auto counter = p.Global(intfType, "COUNTER");
    const auto total = p.Global(p.t.s32, "TOTAL");
    const auto add = p.Host("", methodImport(3, std::string("\x00\x00", 2)));
    const auto get = p.Host("", methodImport(4, std::string("\x01", 1)));
    const auto other = p.Host("", methodImport(9, std::string("\x00", 1)));
    CodeBuilder& c = p.main;
    // For each of 2 and 5: pushes the value and the interface, calls Add, and pops both.
    for (std::int32_t n : {2, 5}) {
      c.Op(O::OpPush).ConstOf<std::int32_t>(p.t.s32, n).Op(O::OpPush).Var(counter);
      c.Op(O::OpCall).Word(add).Op(O::OpPop).Op(O::OpPop);
    }
    // Total's result goes into the global TOTAL, which is passed as a var.
    c.Op(O::OpPush).Var(counter).Op(O::OpPushVar).Var(total).Op(O::OpCall).Word(get).Op(O::OpPop).Op(O::OpPop);
    // Only the non-nil program calls slot 9, which CallMethod rejects after TOTAL already holds 7.
    if (!nil) c.Op(O::OpPush).Var(counter).Op(O::OpCall).Word(other).Op(O::OpPop);
    c.Op(O::OpRet);
    return p;
  };
  CounterInterface counter;
  {
    TPSExec exec;
    TestProgram p = program(false);
    ASSERT_TRUE(exec.LoadContainer(p.Build())) << exec.LastErrorText();
    // The reference taken here is balanced when the exec lets go of the global, which brings refs
    // back to 0 once the scope ends.
    counter.AddRef();
    Store<TPSInterface*>(exec.GlobalVarByName("COUNTER")->data, &counter);
    EXPECT_FALSE(exec.Run());
    // An unknown slot is a call that cannot be made.
    EXPECT_EQ(exec.LastErrorText(), "Could not call proc");
    EXPECT_EQ(Load<std::int32_t>(exec.GlobalVarByName("TOTAL")->data), 7);
  }
  EXPECT_EQ(counter.refs, 0);
  TPSExec exec;
  ASSERT_TRUE(exec.LoadContainer(program(true).Build()));
  // In this program COUNTER is never set, so the first method call fails on a null reference.
  EXPECT_FALSE(exec.Run());
  EXPECT_EQ(exec.LastErrorText(), "Null Pointer Exception");
}

// ---------------------------------------------------------------------------------------
// Library imports

TEST(LibraryImports, CallSystemLibraryFunctions) {
  Bridge bridge;
  // Each external clause names a function, an @, the library, and then the calling convention.
  ASSERT_EQ(bridge.Run(R"(
    function strlen(s: PChar): Integer; external 'strlen@libc.so.6 cdecl';
    function CAbs(n: Integer): Integer; external 'abs@libc.so.6 cdecl';
    function CCos(x: Double): Double; external 'cos@libm.so.6 cdecl';
    begin
      WriteLn(IntToStr(strlen('hello')) + ' ' + IntToStr(strlen('')) + ' ' + IntToStr(CAbs(-42)));
      WriteLn(FloatToStr(CCos(0)));
    end.)"),
            "");
  // strlen of an empty string is 0, and cos(0) prints as "1.000000000000".
  EXPECT_EQ(bridge.output, (std::vector<std::string>{"5 0 42", "1.000000000000"}));
}

std::string FixtureImports() {
  // Path of the test fixture library, supplied as a build definition.
  const std::string lib = VELMORA_BRIDGE_FIXTURE;
  // Builds the external clause for a fixture function, using cdecl unless other options are given.
  const auto ext = [&lib](const std::string& function, const std::string& options = "cdecl") {
    return "external '" + function + "@" + lib + " " + options + "';\n";
  };
  return "type TInts = array of Integer; TPoint = record x, y: Integer; end;\n"
         "function FxAdd(a, b: Integer): Integer; " + ext("fx_add") +
         "function FxMix(a: ShortInt; b: Double; c: SmallInt; d: Int64; e: Single; f: Byte): Double; " +
         ext("fx_mix") + "function FxHalf(x: Extended): Extended; " + ext("fx_half", "stdcall") +
         "function FxLength(s: String): Integer; " + ext("fx_length") +
         "procedure FxBump(var n: Integer; var s: String); " + ext("fx_bump") +
         "function FxSumAndDouble(var items: array of Integer): Integer; " + ext("fx_sum_and_double") +
         "function FxDescribe(const items: array of const): PChar; " + ext("fx_describe") +
         "function FxGreeting(const name: String): String; " + ext("fx_greeting") +
         "function FxPointSum(const p: TPoint): Integer; " + ext("fx_point_sum", "register") +
         "function FxFailWith(code: Integer): Integer; " + ext("fx_fail_with") +
         "function FxCountCalls: Integer; " + ext("fx_count_calls", "cdecl delayload");
}

TEST(LibraryImports, FollowThePassingRulesOfEveryKind) {
  Bridge bridge;
  ASSERT_EQ(bridge.Run(FixtureImports() + R"(
    var n: Integer; s: String; d: TInts; p: TPoint; big: Int64;
    begin
      WriteLn(IntToStr(FxAdd(40, 2)));
      WriteLn(FloatToStr(FxMix(-1, 0.5, -300, 5000000000, 0.25, 200)));
      WriteLn(FloatToStr(FxHalf(5)));
      WriteLn(IntToStr(FxLength('abc')) + ' ' + IntToStr(FxLength('')));
      n := 1; s := 'old'; FxBump(n, s); WriteLn(IntToStr(n) + ' ' + s);
      SetLength(d, 3); d[0] := 1; d[1] := 2; d[2] := 3;
      WriteLn(IntToStr(FxSumAndDouble(d)) + ' ' + IntToStr(d[0] + d[1] + d[2]));
      big := 7;
      WriteLn(FxDescribe([5, 'str', 1.5, 'c', big]));
      WriteLn(FxGreeting('world'));
      p.x := 3; p.y := 4; WriteLn(IntToStr(FxPointSum(p)));
      FxFailWith(13); WriteLn(IntToStr(DllGetLastError));
      FxAdd(1, 1); WriteLn(IntToStr(DllGetLastError));
    end.)"),
            "");
  // FxMix gives -1+0.5-300+5000000000+0.25+200 = 4999999899.75. DllGetLastError shows 13 after
  // FxFailWith(13) and 0 after the following FxAdd.
  EXPECT_EQ(bridge.output,
            (std::vector<std::string>{"42", "4999999899.750000000000", "2.500000000000", "3 0", "2 changed",
                                      "6 12", "0:5 11:str 3:1.50 2:c 16:7 ", "hello world", "7", "13", "0"}));
}

TEST(LibraryImports, UnloadDllMakesTheNextCallLoadTheLibraryAgain) {
  Bridge bridge;
  // Unloading a library that is not loaded causes no error. The count goes 1, 2, then restarts at
  // 1 once the library is loaded again.
  ASSERT_EQ(bridge.Run(FixtureImports() + R"(
    begin
      UnloadDll('not-loaded.so');
      FxCountCalls;
      WriteLn(IntToStr(FxCountCalls));
      UnloadDll(')" + std::string(VELMORA_BRIDGE_FIXTURE) + R"(');
      WriteLn(IntToStr(FxCountCalls));
    end.)"),
            "");
  EXPECT_EQ(bridge.output, (std::vector<std::string>{"2", "1"}));
}

TEST(LibraryImports, SafecallRaisesOnANegativeStatus) {
  Bridge bridge;
  bridge.declarations = [](TPSPascalCompiler& compiler) {
    // Scripts cannot name safecall; the test marks the import as one.
    compiler.OnExternalProc = [](TPSPascalCompiler&, const compiler::TPSParametersDecl& decl, std::string_view name,
                                 std::string_view text) {
      // Builds the import as a normal library import, then edits it.
      compiler::ExternalProcResult result = compiler::ReadDllExternal(name, decl, text);
      std::string& import = result.proc->ImportText;
      // The convention byte is the byte after the second zero byte of the import text.
      const std::size_t convention = import.find('\0', import.find('\0') + 1) + 1;
      import[convention] = static_cast<char>(ConvSafecall);
      return result;
    };
  };
  const std::string declaration = "function Checked(v: Integer): Integer; external 'fx_checked@" +
                                  std::string(VELMORA_BRIDGE_FIXTURE) + "';\n";
  // The fixture returns 40 for 4.
  ASSERT_EQ(bridge.Run(declaration + "begin WriteLn(IntToStr(Checked(4))); end."), "");
  EXPECT_EQ(bridge.output, (std::vector<std::string>{"40"}));
  // A negative status becomes a run-time exception carrying this text.
  EXPECT_EQ(bridge.Run(declaration + "begin Checked(-1); end."), "run: Exception: OLE error 80004005");
}

TEST(LibraryImports, MissingLibrariesAndFunctionsFailWithTheirNames) {
  Bridge bridge;
  // A library that cannot be loaded fails the compilation, naming the library.
  EXPECT_EQ(bridge.Run("procedure Nothing; external 'nothing@libvelmora-missing.so';\nbegin end."),
            "compile: Cannot Import dll:libvelmora-missing.so");
  // A function missing from a library that does exist is still reported with the library's name.
  EXPECT_EQ(bridge.Run("procedure Nothing; external 'no_such_function@libc.so.6';\nbegin end."),
            "compile: Cannot Import dll:libc.so.6");
  // Loaded at the first call: the call fails, saying why.
  const std::string result =
      bridge.Run("procedure Later; external 'later@libvelmora-missing.so cdecl delayload';\nbegin WriteLn('before'); Later; end.");
  // Checks only the prefix of the message, since the loader's reason text continues after it.
  EXPECT_EQ(result.rfind("run: Could not call proc (libvelmora-missing.so: cannot open shared object file", 0), 0u)
      << result;
  EXPECT_EQ(bridge.output, (std::vector<std::string>{"before"}));
}

}  // namespace
}  // namespace velmora::engine
