// The fused forms against the instructions they stand for. Every case is compiled and run
// three ways: fused from the first entry, switching from the plain form to the fused one
// after two entries or back jumps (mid-loop, mid-recursion), and with a step hook, which
// runs every instruction by itself. All must print the expected lines and end with the
// same error at the same procedure and code position.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/compiler/compiler.h"
#include "engine/executor/decoded.h"
#include "engine/executor/exec.h"
#include "tests/executor/test_program.h"

namespace velmora::engine {
namespace {

struct Outcome {
  std::string output;
  std::uint8_t error = ErNoError;
  std::string errorText;
  std::int64_t errorProc = -1;
  std::uint32_t errorPosition = 0;
};

// The buffer WriteLnProc appends to. It is set only for the length of one run and reset to null
// afterwards, so it must be set before any script reaches WriteLn.
std::string* capture = nullptr;

// Host side of WriteLn. It appends the string argument, read from the top of the stack, plus a
// newline, and always reports success. A run's output is therefore its lines joined, each ending
// in "\n".
bool WriteLnProc(TPSExec&, TPSExternalProcRec&, TPSStack&, TPSStack& stack) {
  *capture += stack.GetAnsiString(-1) + "\n";
  return true;
}

// The main body again from the host, once, while it runs.
bool AgainProc(TPSExec& exec, TPSExternalProcRec&, TPSStack&, TPSStack&) {
  // Guards against the nested run reaching Again itself. While the flag is set, the inner call
  // returns true at once, so each outer call to Again runs the body only one more time.
  static bool running = false;
  if (running) return true;
  running = true;
  // Runs MainProcIndex with no arguments on the same executor, re-entering the body that is
  // already on the stack. Its success becomes the host call's result.
  const bool ok = exec.RunProcedure({}, exec.MainProcIndex());
  // The flag is static and outlives the TPSExec, so it is cleared before returning; otherwise a
  // later executor in the same process could never nest the body again.
  running = false;
  return ok;
}

// Compiles source to a container, adding the host declarations when the compiler asks for used
// units. An empty string stands for a failed compile, which every caller asserts against.
std::string Compile(const std::string& source, bool again = false) {
  compiler::TPSPascalCompiler compiler;
  compiler.OnUses = [again](compiler::TPSPascalCompiler& c, const std::string&) {
    c.AddHostFunction("procedure WriteLn(const s: String);");
    // Again is declared only for scripts that ask for it, so only those scripts can call it.
    if (again) c.AddHostFunction("procedure Again;");
    return true;
  };
  return compiler.Compile(source) ? compiler.Output : std::string();
}

// The three ways each case runs. kHooked is the reference, because its step hook makes every
// instruction run by itself.
enum class Mode { kFused, kSwitching, kHooked };

void Prepare(TPSExec& exec, Mode mode) {
  // A threshold of one entry and one back jump fuses code from its first entry.
  if (mode == Mode::kFused) exec.tiering = {1, 1};
  if (mode == Mode::kSwitching) exec.tiering = {2, 2};
  // An empty hook is enough; what matters is only that a hook is set, not what it does.
  if (mode == Mode::kHooked) exec.OnStep = [](TPSExec&) {};
}

// Runs a container on a fresh executor after prepare has set its mode, then records the output and
// the final error state. Both host procedures are registered for every script, whether the script
// declares them or not.
Outcome RunScript(const std::string& container, const std::function<void(TPSExec&)>& prepare) {
  Outcome out;
  capture = &out.output;
  TPSExec exec;
  exec.RegisterHostProc("WRITELN", WriteLnProc);
  exec.RegisterHostProc("AGAIN", AgainProc);
  // This is EXPECT rather than ASSERT because a gtest ASSERT cannot return from a function that
  // returns Outcome. A failed load still runs, and its error state is recorded and compared.
  EXPECT_TRUE(exec.LoadContainer(container));
  prepare(exec);
  exec.Run();
  out.error = exec.LastError();
  // The text is read only when an error occurred, so a clean run compares as "" against
  // Case::error.
  out.errorText = out.error == ErNoError ? "" : exec.LastErrorText();
  out.errorProc = exec.LastErrorProc();
  out.errorPosition = exec.LastErrorPosition();
  // Cleared before returning, because out is a local and the pointer must not outlive it.
  capture = nullptr;
  return out;
}

// The output of a run on the executor given, which the caller looks into afterwards.
std::string RunOn(TPSExec& exec, const std::string& container) {
  std::string output;
  capture = &output;
  // Only WriteLn is registered here, so scripts run through RunOn must not call Again.
  exec.RegisterHostProc("WRITELN", WriteLnProc);
  EXPECT_TRUE(exec.LoadContainer(container));
  // Run must succeed: scripts given to RunOn must end without an error.
  EXPECT_TRUE(exec.Run());
  capture = nullptr;
  return output;
}

// Shorthand for RunScript with the Prepare settings of one mode.
Outcome RunAs(const std::string& container, Mode mode) {
  return RunScript(container, [mode](TPSExec& exec) { Prepare(exec, mode); });
}

struct Case {
  const char* name;
  const char* source;
  const char* output;  // the lines WriteLn printed
  const char* error;   // the message of the error that ended the run, or ""
};

// Every recorded field must match. An error raised inside a fused form must therefore carry the
// same procedure index and code position as the one the single instruction raises.
void ExpectSame(const Outcome& run, const Outcome& alone) {
  EXPECT_EQ(run.output, alone.output);
  EXPECT_EQ(run.error, alone.error);
  EXPECT_EQ(run.errorText, alone.errorText);
  EXPECT_EQ(run.errorProc, alone.errorProc);
  EXPECT_EQ(run.errorPosition, alone.errorPosition);
}

// Checks the hooked run against the literals in the case. The fused and switching runs are then
// held to that hooked run rather than to the literals, so error procedure and position are
// compared as well.
void Check(const Case& c) {
  SCOPED_TRACE(c.name);
  const std::string container = Compile(c.source);
  // A failed ASSERT returns from this Check only, so the caller's loop still runs the remaining
  // cases.
  ASSERT_FALSE(container.empty());
  const Outcome alone = RunAs(container, Mode::kHooked);
  EXPECT_EQ(alone.output, c.output);
  EXPECT_EQ(alone.errorText, c.error);
  for (const Mode mode : {Mode::kFused, Mode::kSwitching}) {
    SCOPED_TRACE(mode == Mode::kFused ? "fused" : "switching");
    ExpectSame(RunAs(container, mode), alone);
  }
}

TEST(FusedForms, IntegersWrapAndDivideAsTheInstructionsDo) {
  // Worked values from the first case. 2147483647 + 1 wraps to -2147483648, and 65536 * 65536 is
  // 2^32, which wraps to 0. -2147483648 div -1 stays -2147483648, and -7 div 2 truncates to -3
  // with remainder -1. 1 shl 33 prints 2, so the count acts modulo 32, and -8 shr 1 shifts a zero
  // in, giving 2147483644.
  const Case cases[] = {
      {"globals wrap", R"(
var i, j: Integer; c: Cardinal;
begin
  i := 2147483647; i := i + 1; WriteLn(IntToStr(i));
  j := 65536; j := j * j; WriteLn(IntToStr(j));
  i := -2147483647 - 1; i := i div -1; WriteLn(IntToStr(i));
  i := -7; j := 2; WriteLn(IntToStr(i div j) + ' ' + IntToStr(i mod j));
  i := -7; i := i mod -1; WriteLn(IntToStr(i));
  c := 4000000000; c := c div 3; WriteLn(IntToStr(c));
  c := 4000000000; c := c mod 7; WriteLn(IntToStr(c));
  i := 1; i := i shl 33; WriteLn(IntToStr(i));
  i := -8; i := i shr 1; WriteLn(IntToStr(i));
end.)",
       "-2147483648\n0\n-2147483648\n-3 -1\n0\n1333333333\n3\n2\n2147483644\n", ""},
      {"locals, parameters and temporaries", R"(
function F(a, b: Integer): Integer;
var t: Integer;
begin
  t := a * b + (a - b) mod 13;
  Result := (t + a) div 3;
end;
procedure Bump(var x: Integer; by: Integer);
begin
  x := x + by;
  Inc(x);
end;
var r, k: Integer;
begin
  r := 0;
  for k := 1 to 5 do r := r + F(k, 2147483647);
  WriteLn(IntToStr(r));
  r := 2147483646;
  Bump(r, 1);
  WriteLn(IntToStr(r));
end.)",
       "2147483636\n-2147483648\n", ""},
      {"unsigned compares", R"(
var c: Cardinal; i: Integer; n: Integer;
begin
  c := 4000000000; i := -1; n := 0;
  if c > 5 then n := n + 1;
  if i < 5 then n := n + 10;
  while c > 3999999990 do c := c - 1;
  WriteLn(IntToStr(n) + ' ' + IntToStr(c));
end.)",
       "11 3999999990\n", ""},
      // Constant divisors go by multiplication: the sign, the extremes and the divisors
      // that keep the division (1, negative, too large for a signed divisor).
      {"division by constants", R"(
procedure Halve(var x: Integer); begin x := x div 2; end;
function Mix(i, j: Integer): Integer; begin Result := (i * j) mod 7 + (i + j) mod 13; end;
var i, k: Integer; c: Cardinal;
begin
  i := -2147483647 - 1; k := i div 2; i := i mod 3; WriteLn(IntToStr(k) + ' ' + IntToStr(i));
  i := 2147483647; k := i div 1000003; i := i mod 1000003; WriteLn(IntToStr(k) + ' ' + IntToStr(i));
  i := -7; k := i div 2; i := i mod 2; WriteLn(IntToStr(k) + ' ' + IntToStr(i));
  i := -7; i := i mod 7; k := 100; k := k div 1; WriteLn(IntToStr(i) + ' ' + IntToStr(k));
  i := 9; i := i div -2; k := 9; k := k mod -2; WriteLn(IntToStr(i) + ' ' + IntToStr(k));
  c := 4294967295; c := c div 3; WriteLn(IntToStr(c));
  c := 4294967295; c := c mod 10; WriteLn(IntToStr(c));
  c := 4294967295; c := c mod 2147483648; WriteLn(IntToStr(c));
  i := -2147483647 - 1; Halve(i); WriteLn(IntToStr(i));
  WriteLn(IntToStr(Mix(-13, 5)) + ' ' + IntToStr(Mix(13, 5)) + ' ' + IntToStr(Mix(-2147483647 - 1, 1)));
end.)",
       "-1073741824 -2\n2147 477206\n-3 -1\n0 100\n-4 1\n1431655765\n5\n2147483647\n-1073741824\n"
       "-10 7 -12\n", ""},
      // Runs of steps on one destination and temporaries used once, on globals, locals
      // and parameters: the destination read again by a later step, wrapping products,
      // two constant divisors in one run, an unsigned temporary, a var parameter.
      {"chains and temporaries", R"(
var g, h, k: Integer; c: Cardinal;
function Local(a, b: Integer): Integer;
var t, u: Integer;
begin
  t := a; t := t * b; t := t mod 7;
  u := t + (a - b) mod 13;
  u := u - (a * b) div -5;
  t := t + t; t := t * t;
  Result := u * (t + 3) + (a + b) div 4 mod 3;
end;
procedure ByRef(var x: Integer; y: Integer);
begin
  x := x * y + (x + y) mod 11;
end;
begin
  h := 0;
  for k := -40 to 40 do
  begin
    g := k * 104729; g := g * 1000; g := g mod 1000003;
    h := h + (g * k + 3) mod 97;
    h := h - (k - g) div 3;
    h := (h + g) mod 65521;
  end;
  WriteLn(IntToStr(g) + ' ' + IntToStr(h));
  WriteLn(IntToStr(Local(-2147483647 - 1, 3)) + ' ' + IntToStr(Local(46341, 46341)) + ' ' + IntToStr(Local(-9, 4)));
  g := 7; ByRef(g, -3); WriteLn(IntToStr(g));
  c := 4294967295; c := c + (c + 1) mod 7; WriteLn(IntToStr(c));
end.)",
       "-806981 -65134\n429496854 429532751 -57\n-17\n4294967295\n", ""},
  };
  // In the division case, 2147483647 div 1000003 is 2147 with remainder 477206. 4294967295 mod
  // 2147483648 stays unsigned and gives 2147483647. Mix(-2147483648, 1) is -2 + -10 = -12, because
  // mod keeps the sign of the dividend.
  for (const Case& c : cases) Check(c);
}

TEST(FusedForms, ErrorsComeFromTheInstructionThatRaisesThem) {
  // In the first case the loop prints 1 and then divides by zero in its first round, so the
  // reported position must be that div. In the last case, rounds 2 and 4 divide by zero and are
  // caught, so 2 is printed and the run ends without an error.
  const Case cases[] = {
      {"zero divisor in a chain", R"(
var i, z: Integer;
begin
  z := 0;
  for i := 1 to 3 do begin WriteLn(IntToStr(i)); i := i div z; end;
end.)",
       "1\n", "divide by Zero"},
      {"zero divisor in a call's argument", R"(
function G(n: Integer): Integer; begin Result := n; end;
var z, r: Integer;
begin
  z := 0;
  r := G(5 mod z);
end.)",
       "", "divide by Zero"},
      {"array index past the end through a var parameter", R"(
type TInts = array of Integer;
procedure Fill(var a: TInts; n: Integer);
var i: Integer;
begin
  for i := 0 to n do a[i] := i;
end;
var a: TInts;
begin
  SetLength(a, 3);
  Fill(a, 2);
  WriteLn(IntToStr(a[2]));
  Fill(a, 3);
end.)",
       "2\n", "Out Of Range"},
      {"string index outside the text", R"(
var s: String; c: Char; i: Integer;
begin
  s := 'abc';
  for i := 1 to 3 do begin c := s[i]; WriteLn(c); end;
  i := 4;
  c := s[i];
end.)",
       "a\nb\nc\n", "Out of string range"},
      {"Double overflow", R"(
var d: Double; i: Integer;
begin
  d := 1e300;
  for i := 1 to 3 do d := d * 1e5;
end.)",
       "", "Math error"},
      {"errors caught inside a loop", R"(
var i, z, caught: Integer;
begin
  z := 0; caught := 0;
  for i := 1 to 4 do
    try
      if i mod 2 = 0 then z := i div z;
    except
      caught := caught + 1;
    end;
  WriteLn(IntToStr(caught));
end.)",
       "2\n", ""},
  };
  // In the array case, Fill(a, 2) writes indices 0 to 2 of a three-element array. Fill(a, 3) then
  // reaches index 3, one past the end, through the var parameter.
  for (const Case& c : cases) Check(c);
}

TEST(FusedForms, MixedTypesConvertAsAssignmentsDo) {
  // In the first case, b = 250 gives i = 500 after i := b; i := i + b, and 3000000000 + 500 stays
  // exact in Int64. In the characters case, 'a1b2Zz9' holds the letters a, b and z (Z lies outside
  // 'a'..'z'), and the digits sum to 1 + 2 + 9 = 12.
  const Case cases[] = {
      {"widths and floats", R"(
var b: Byte; i: Integer; x: Int64; d: Double; e: Extended;
begin
  b := 250; i := b; i := i + b; WriteLn(IntToStr(i));
  x := 3000000000; x := x + i; WriteLn(IntToStr(x));
  i := -5; x := i; WriteLn(IntToStr(x));
  d := i; d := d * 0.5 + 1; WriteLn(FloatToStr(d));
  e := 1 / 3.0; d := e; WriteLn(FloatToStr(d * 3));
end.)",
       "500\n3000000500\n-5\n-1.500000000000\n1.000000000000\n", ""},
      {"characters and Booleans", R"(
var s: String; k, letters, digits: Integer; c: Char; ok: Boolean;
begin
  s := 'a1b2Zz9';
  letters := 0; digits := 0;
  for k := 1 to Length(s) do
  begin
    c := s[k];
    if (c >= 'a') and (c <= 'z') then letters := letters + 1
    else if (c >= '0') and (c <= '9') then digits := digits + Ord(c) - 48;
  end;
  ok := (letters = 3) or (digits = 0);
  if ok then WriteLn(IntToStr(letters) + ' ' + IntToStr(digits));
end.)",
       "3 12\n", ""},
      {"records in a dynamic array", R"(
type TP = record x, v: Double; n: Integer; end;
var p: array of TP; i, s: Integer;
begin
  SetLength(p, 3);
  for i := 0 to 2 do begin p[i].x := i * 100.0; p[i].v := 60; end;
  for s := 1 to 5 do
    for i := 0 to 2 do
    begin
      p[i].x := p[i].x + p[i].v * 0.5;
      if p[i].x > 256 then begin p[i].x := 512 - p[i].x; p[i].v := -p[i].v; p[i].n := p[i].n + 1; end;
    end;
  for i := 0 to 2 do WriteLn(FloatToStr(p[i].x) + ' ' + IntToStr(p[i].n));
end.)",
       "150.000000000000 0\n250.000000000000 0\n162.000000000000 1\n", ""},
      // An element's fields found straight through: a record inside the element, the
      // array global or behind a var parameter, and one index past the end.
      {"nested fields of dynamic array elements", R"(
type TIn = record a: Byte; d: Double; end;
  TP = record n: Integer; inner: TIn; k: Integer; end;
  TPs = array of TP;
procedure Step(var p: TPs; last: Integer);
var i: Integer;
begin
  for i := 0 to last do
  begin
    p[i].inner.d := p[i].inner.d + p[i].k * 0.5;
    p[i].k := p[i].k + p[i].n;
    if p[i].inner.d > 3 then p[i].inner.a := p[i].inner.a + 1;
  end;
end;
var p: TPs; i: Integer;
begin
  SetLength(p, 3);
  for i := 0 to 2 do begin p[i].n := i + 1; p[i].k := i * 2; end;
  Step(p, 2);
  Step(p, 2);
  for i := 0 to 2 do p[i].inner.d := p[i].inner.d + i;
  for i := 0 to 2 do WriteLn(IntToStr(p[i].k) + ' ' + FloatToStr(p[i].inner.d) + ' ' + IntToStr(p[i].inner.a));
  Step(p, 3);
end.)",
       "2 0.500000000000 0\n6 4.000000000000 0\n10 7.500000000000 1\n", "Out Of Range"},
  };
  // In the last case, Step(p, 3) reaches p[3] of a three-element array after the three lines are
  // printed, so the run ends with Out Of Range.
  for (const Case& c : cases) Check(c);
}

TEST(FusedForms, SharedStringsStayApart) {
  // b := a makes both share one text. Each change to b, by append or by index write, must leave a
  // as 'ab'. a := a + a reads a while writing it and gives 'abab'.
  const Case cases[] = {
      {"append to one of two sharing a text", R"(
var a, b: String; i: Integer;
begin
  a := 'ab'; b := a;
  for i := 1 to 3 do b := b + 'c';
  WriteLn(a + ' ' + b);
  b := a; b[1] := 'X';
  WriteLn(a + ' ' + b);
  a := a + a;
  WriteLn(a);
end.)",
       "ab abccc\nab Xb\nabab\n", ""},
  };
  for (const Case& c : cases) Check(c);
}

TEST(FusedForms, CallsAndReturnsKeepTheirFrames) {
  // Fib(15) is 610. The sort input (i * 5) mod 8 for i = 0..7 is 0 5 2 7 4 1 6 3, a permutation
  // that sorts to 01234567.
  const Case cases[] = {
      {"recursion and var parameters", R"(
type TInts = array of Integer;
function Fib(n: Integer): Integer;
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;
procedure Sort(var a: TInts; lo, hi: Integer);
var i, j, p, t: Integer;
begin
  i := lo; j := hi; p := a[(lo + hi) div 2];
  repeat
    while a[i] < p do Inc(i);
    while a[j] > p do Dec(j);
    if i <= j then begin t := a[i]; a[i] := a[j]; a[j] := t; Inc(i); Dec(j); end;
  until i > j;
  if lo < j then Sort(a, lo, j);
  if i < hi then Sort(a, i, hi);
end;
var a: TInts; i: Integer; s: String;
begin
  WriteLn(IntToStr(Fib(15)));
  SetLength(a, 8);
  for i := 0 to 7 do a[i] := (i * 5) mod 8;
  Sort(a, 0, 7);
  s := '';
  for i := 0 to 7 do s := s + IntToStr(a[i]);
  WriteLn(s);
end.)",
       "610\n01234567\n", ""},
      {"arguments a constant away from a variable, wrapping as the instructions do", R"(
var total: Integer;
function Down(n: Integer): Integer;
begin
  if n < -2147483646 then Result := n else Result := Down(n - 1) + 0;
end;
function Up(c: Cardinal): Cardinal;
begin
  if c < 3 then Result := c else Result := Up(c + 1);
end;
procedure Count(n: Integer);
begin
  total := total + n;
  if n < 2147483647 then Count(n + 1);
end;
var i: Integer;
begin
  total := 0;
  for i := 1 to 2 do Count(2147483645);
  WriteLn(IntToStr(total));
  WriteLn(IntToStr(Down(-2147483640)));
  WriteLn(IntToStr(Up(4294967290)));
end.)",
       "-12\n-2147483647\n0\n", ""},
      {"a function through a procedure variable", R"(
type TF = function(n: Integer): Integer;
function Twice(n: Integer): Integer; begin Result := n * 2; end;
var f: TF; i, r: Integer;
begin
  f := @Twice; r := 0;
  for i := 1 to 4 do r := r + f(i);
  WriteLn(IntToStr(r));
end.)",
       "20\n", ""},
      {"an error in a callee ends the run there", R"(
function Inv(n: Integer): Integer; begin Result := 100 div n; end;
var i, r: Integer;
begin
  r := 0;
  for i := 2 downto 0 do r := r + Inv(i);
end.)",
       "", "divide by Zero"},
  };
  // Each Count(2147483645) adds 2147483645, 2147483646 and 2147483647. Two calls sum to
  // 12884901876, which is -12 modulo 2^32. Up(4294967290) climbs to 4294967295, wraps to 0 and
  // returns 0. Down stops at -2147483647, the first n below -2147483646.
  for (const Case& c : cases) Check(c);
}

// A flag or temporary popped between two loops and the next one pushed in its place, a
// string temporary that must still be released, and an error just after such a pop.
TEST(FusedForms, CellsPoppedBetweenLoopsMakeRoomForTheNext) {
  // Inside Scan, n ends at 47 and s at 'ab', so the result is 4700 div d + 2. For d = 3, 2 and 1
  // this prints 1568, 2352 and 4702. With d = 0 it divides by zero just after the loops have
  // popped their cells.
  const Case cases[] = {
      {"flags of two loops in a row, a string compared in a loop, an error after a loop", R"(
type TInts = array of Integer;
function Scan(var a: TInts; d: Integer): Integer;
var i, j, n: Integer; s: String;
begin
  n := 0; i := 0; j := 5;
  repeat
    while a[i] < 3 do Inc(i);
    while a[j] > 1 do Dec(j);
    n := n + i * 10 + j;
    Inc(i); Dec(j);
  until i > j;
  s := '';
  while s + 'c' <> 'abc' do
    if s = '' then s := 'a' else s := s + 'b';
  i := 0;
  while a[i] < 3 do Inc(i);
  Result := n * 100 div d + Length(s);
end;
var a: TInts; i, d: Integer;
begin
  SetLength(a, 6);
  for i := 0 to 5 do a[i] := i * 3 mod 5;
  for d := 3 downto 0 do WriteLn(IntToStr(Scan(a, d)));
end.)",
       "1568\n2352\n4702\n", "divide by Zero"},
  };
  for (const Case& c : cases) Check(c);
}

// The switch from the plain form to the fused one at every point of a run: an error just
// before, at or just after it names the same procedure and position as the plain run.
TEST(Tiers, EveryPointOfTheSwitchKeepsOutputAndErrors) {
  // In the first case, rounds 1 to 3 add 100 div 3 = 33, then 50, then 100, printing 33, 83 and
  // 183. Round 4 divides by 4 - 4 = 0.
  const Case cases[] = {
      {"a loop in the main body fails on its fourth round", R"(
var i, r: Integer;
begin
  r := 0;
  for i := 1 to 10 do begin
    r := r + 100 div (4 - i);
    WriteLn(IntToStr(r));
  end;
end.)",
       "33\n83\n183\n", "divide by Zero"},
      {"a procedure run once, then many times, fails on its fourth call", R"(
function Inv(n: Integer): Integer;
var k: Integer;
begin
  Result := 0;
  for k := 1 to 2 do Result := Result + 60 div n;
end;
var i: Integer;
begin
  WriteLn(IntToStr(Inv(5)));
  for i := 3 downto -3 do WriteLn(IntToStr(Inv(i)));
end.)",
       "24\n40\n60\n120\n", "divide by Zero"},
      // Each form lets its buffer go while its callers still run on theirs.
      {"once-run calls nested in once-run calls", R"(
function Leaf(n: Integer): Integer; begin Result := n * 2; end;
function Mid(n: Integer): Integer;
var a: Integer;
begin
  a := Leaf(n);
  Result := a + Leaf(n + 1) + 1;
end;
function Top(n: Integer): Integer;
var s: string;
begin
  s := IntToStr(Mid(n));
  Result := StrToInt(s) + Mid(n + 10);
end;
begin
  WriteLn(IntToStr(Top(1)));
  WriteLn(IntToStr(Top(2)));
end.)",
       "54\n62\n", ""},
      {"plain forms let go after a first call and decoded again", R"(
function Twice(n: Integer): Integer;
var k: Integer;
begin
  Result := 0;
  for k := 1 to n do Result := Result + k;
end;
function Guarded(n: Integer): Integer;
begin
  Result := n;
  try
    if n > 0 then Exit;
    Result := -1;
  finally
    Result := Result * 10;
  end;
end;
function Fails(n: Integer): Integer; begin Result := 100 div n; end;
function Deep(n: Integer): Integer;
begin
  if n = 0 then Result := 0 else Result := Deep(n - 1) + n;
end;
var r: Integer;
begin
  WriteLn(IntToStr(Twice(3)));
  WriteLn(IntToStr(Twice(4)));
  WriteLn(IntToStr(Guarded(2)));
  WriteLn(IntToStr(Guarded(0)));
  try
    r := Fails(0);
  except
    r := -5;
  end;
  WriteLn(IntToStr(r));
  WriteLn(IntToStr(Fails(4)));
  WriteLn(IntToStr(Deep(4)));
  WriteLn(IntToStr(Deep(3)));
  WriteLn(IntToStr(Fails(0)));
end.)",
       "6\n10\n20\n-10\n-5\n25\n10\n6\n", "divide by Zero"},
      {"recursion fused while outer calls run plain", R"(
function Walk(n: Integer): Integer;
var i, s: Integer;
begin
  s := 0;
  for i := 1 to 3 do s := s + i * n;
  if n > 0 then s := s + Walk(n - 1) * 2;
  for i := 1 to 2 do s := s - i;
  Result := s;
end;
function Down(n: Integer): Integer;
begin
  if n = 0 then Result := 1 div n else Result := Down(n - 1) + 1;
end;
begin
  WriteLn(IntToStr(Walk(6)));
  WriteLn(IntToStr(Down(5)));
end.)",
       "339\n", "divide by Zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string container = Compile(c.source);
    ASSERT_FALSE(container.empty());
    const Outcome alone = RunAs(container, Mode::kHooked);
    EXPECT_EQ(alone.output, c.output);
    EXPECT_EQ(alone.errorText, c.error);
    // Every pair of entry and back-jump thresholds from 1 to 8 is tried, 64 runs per case. The
    // switch therefore lands before, at and after the failing round or call.
    for (std::uint32_t entries = 1; entries <= 8; ++entries) {
      for (std::uint32_t jumps = 1; jumps <= 8; ++jumps) {
        SCOPED_TRACE(::testing::Message() << "entries " << entries << " back jumps " << jumps);
        // The lambda captures entries and jumps by reference. It is only called inside RunScript,
        // before the loop variables change.
        ExpectSame(RunScript(container, [&](TPSExec& exec) { exec.tiering = {entries, jumps}; }), alone);
      }
    }
  }
}

// Which code gets fused: a loop in a body that runs once does, a procedure entered once
// does not.
TEST(Tiers, HotLoopsAreFusedAndCodeRunOnceIsNot) {
  // Once(1) is 2 and the loop adds 500500, giving 500502.
  const std::string container = Compile(R"(
function Once(n: Integer): Integer; begin Result := n + 1; end;
var i, r: Integer;
begin
  r := Once(1);
  for i := 1 to 1000 do r := r + i;
  WriteLn(IntToStr(r));
end.)");
  ASSERT_FALSE(container.empty());
  TPSExec exec;
  EXPECT_EQ(RunOn(exec, container), "500502\n");
  const auto* main = static_cast<TPSInternalProcRec*>(exec.ProcAt(exec.MainProcIndex()));
  // The main body's loop ran 1000 rounds, so the main body must still hold a decoded form, and
  // that form must not be Plain().
  ASSERT_TRUE(main->decoded);
  EXPECT_FALSE(main->decoded->Plain());
  // Every other internal procedure (here Once, called once) must end the run with neither a fused
  // entry nor a decoded form. Host procedures and the main body are skipped.
  for (std::uint32_t i = 0; i < exec.ProcCount(); ++i) {
    TPSProcRec* proc = exec.ProcAt(i);
    if (proc->isHost || i == exec.MainProcIndex()) continue;
    const auto* once = static_cast<TPSInternalProcRec*>(proc);
    EXPECT_FALSE(once->fusedEntry) << "Once runs on its plain form";
    EXPECT_FALSE(once->decoded) << "and lets it go when its one call returns";
  }
}

// A long main body runs from windows of its code: every window size, with the body's
// loops fused early or late and with the step hook, must run as the whole body does.
TEST(Tiers, WindowsOfTheMainBodyRunAsTheWholeBody) {
  // Each case also carries again, so the re-entry case is compiled with the Again declaration.
  const struct {
    const char* name;
    const char* source;
    bool again;
  } cases[] = {
      {"jumps forward and back across windows, an error at the end", R"(
function Add(a, b: Integer): Integer; begin Result := a + b; end;
var i, r: Integer; s: string;
begin
  r := Add(1, 2);
  if r > 2 then r := r * 10 else r := r - 1;
  case r mod 4 of
    0: r := r + 1;
    2: r := r + 5;
  else
    r := r + 7;
  end;
  s := 'r=' + IntToStr(r);
  WriteLn(s);
  for i := 1 to 5 do begin
    r := Add(r, i);
    if i mod 2 = 0 then WriteLn(IntToStr(r));
  end;
  while r > 10 do r := r - 7;
  WriteLn(IntToStr(r));
  r := 100 div (r - r);
end.)", false},
      {"exception frames whose blocks lie in other windows", R"(
function Inv(n: Integer): Integer; begin Result := 100 div n; end;
var r: Integer;
begin
  r := 1;
  try
    r := r + Inv(5);
    r := r + Inv(0);
    r := r + 1000;
  except
    r := r + 1;
  end;
  WriteLn(IntToStr(r));
  try
    try
      r := r + Inv(0);
    finally
      WriteLn('finally ' + IntToStr(r));
    end;
  except
    WriteLn('caught');
  end;
  r := Inv(r - r);
end.)", false},
      {"the body entered again from the host while it runs", R"(
var r: Integer;
begin
  r := 1;
  WriteLn('in');
  Again;
  r := r + 2;
  if r > 2 then WriteLn('out ' + IntToStr(r)) else WriteLn('low');
end.)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string container = Compile(c.source, c.again);
    ASSERT_FALSE(container.empty());
    // The reference run, with windowInstrs set to 0. Every windowed run below must match it field
    // by field.
    const Outcome whole = RunScript(container, [](TPSExec& exec) { exec.tiering.windowInstrs = 0; });
    // Window sizes go down to a single instruction, so jumps, exception blocks and the host
    // re-entry fall across window edges. A threshold of 2 back jumps fuses the loops early; 64
    // fuses them late.
    for (const std::uint32_t window : {1u, 2u, 3u, 5u, 8u, 13u}) {
      for (const std::uint32_t jumps : {2u, 64u}) {
        SCOPED_TRACE(::testing::Message() << "window " << window << " back jumps " << jumps);
        ExpectSame(RunScript(container, [&](TPSExec& exec) {
                     exec.tiering.windowInstrs = window;
                     exec.tiering.fuseAfterBackJumps = jumps;
                   }),
                   whole);
      }
      // The hooked run for the same window size, which runs each instruction by itself.
      ExpectSame(RunScript(container, [&](TPSExec& exec) {
                   exec.tiering.windowInstrs = window;
                   exec.OnStep = [](TPSExec&) {};
                 }),
                 whole);
    }
  }
}

// A body run once keeps no more than a window of its decoded code.
TEST(Tiers, AMainBodyRunOnceKeepsOneWindow) {
  // The 200 assignments make a body far longer than the 16-instruction window. r ends at 19900 mod
  // 1000 = 900, since taking mod 1000 at each step of a non-negative sum gives the same result.
  std::string source = "var r: Integer;\nbegin\n  r := 0;\n";
  for (int k = 0; k < 200; ++k) source += "  r := (r + " + std::to_string(k) + ") mod 1000;\n";
  source += "  WriteLn(IntToStr(r));\nend.";
  const std::string container = Compile(source);
  ASSERT_FALSE(container.empty());
  TPSExec exec;
  exec.tiering.windowInstrs = 16;
  EXPECT_EQ(RunOn(exec, container), "900\n");
  const auto* main = static_cast<TPSInternalProcRec*>(exec.ProcAt(exec.MainProcIndex()));
  ASSERT_TRUE(main->decoded);
  EXPECT_TRUE(main->decoded->windowed);
  // At most two windows of 16 instructions may be held, not the whole decoded body.
  EXPECT_LE(main->decoded->instrs.size(), 2u * 16u);
}

// A pointer cell that stays on the stack while a loop sets it to something new each time
// (no compiler writes this, a container may): the type pass must settle at the loop's
// head, and the run must do what the instructions say.
TEST(FusedForms, APointerSetInsideALoopLoadsAndRuns) {
  using O = Opcode;
  // A container built instruction by instruction, with x and i as 32-bit integer globals.
  testing::TestProgram p;
  const std::uint32_t x = p.Global(p.t.s32), i = p.Global(p.t.s32);
  CodeBuilder& c = p.main;
  c.Op(O::OpPushType).Word(p.t.pointer);  // slot 1: refers to nothing yet
  c.Op(O::OpPushType).Word(p.t.boolean);  // slot 2: the loop test
  // top marks the loop head that OpCondGoto jumps back to. From the second round on, the pointer
  // cell already holds a target there.
  const std::size_t top = c.Pos();
  // Points local 0 at x anew in each round, before the add goes through it.
  c.Op(O::OpSetPointer).Var(LocalRef(0)).Var(x);
  // Adds 3 to the cell local 0 points to, so x gains 3 per round.
  c.Op(O::OpCalc).Byte(CalcAdd).Var(LocalRef(0)).ConstOf<std::int32_t>(p.t.s32, 3);
  c.Op(O::OpInc).Var(i);
  // Stores whether i < 5 in local 1, the Boolean cell the jump tests.
  c.Op(O::OpCompare).Byte(CmpLess).Var(LocalRef(1)).Var(i).ConstOf<std::int32_t>(p.t.s32, 5);
  c.Op(O::OpCondGoto).JumpTo(top);
  // The operand of OpCondGoto: the cell it tests.
  c.Var(LocalRef(1));
  // Pops both pushed cells before returning.
  c.Op(O::OpPop).Op(O::OpPop).Op(O::OpRet);
  // Each mode gets a fresh executor, loaded from a fresh Build() of the same program.
  for (const Mode mode : {Mode::kFused, Mode::kSwitching, Mode::kHooked}) {
    TPSExec exec;
    ASSERT_TRUE(exec.LoadContainer(p.Build()));
    Prepare(exec, mode);
    ASSERT_TRUE(exec.Run());
    // Five rounds of adding 3 leave x at 15 and i at 5.
    EXPECT_EQ(testing::GlobalInt(exec, x), 15);
    EXPECT_EQ(testing::GlobalInt(exec, i), 5);
  }
}

}  // namespace
}  // namespace velmora::engine
