// The few math routines velmora calls (the executor's Sin, Cos, Sqrt and rounding, the
// C++ runtime's number conversions), bound to the C math library on their first call.
//
// Loading that library at start costs every run about a third of a megabyte of mapped
// pages and its loader work (its own relocations and the selection of its CPU-specific
// variants), though most scripts never call into it. Defined here, these names leave the
// program with no other use of the library, so it is linked only as needed (see
// CMakeLists.txt) and opened by the first call. Each one forwards to the library's own
// routine, so results and rounding stay the same; only the rounding mode's two are done
// here on x86-64 (below).
#include <dlfcn.h>
#include <fenv.h>
#include <gnu/lib-names.h>
#include <math.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The library's routine of that name; a missing one ends the program, as the loader would
// have at start.
void* MathRoutine(const char* name) {
  static void* const library = dlopen(LIBM_SO, RTLD_NOW | RTLD_LOCAL);
  void* routine = library != nullptr ? dlsym(library, name) : nullptr;
  if (routine == nullptr) {
    std::fprintf(stderr, "velmora: cannot load %s from %s\n", name, LIBM_SO);
    std::abort();
  }
  return routine;
}

#if defined(__x86_64__)
// The rounding-control bits of the x87 control word, which are also the FE_ modes' values.
constexpr std::uint16_t kRoundingBits = 0xc00;
static_assert((FE_TONEAREST | FE_DOWNWARD | FE_UPWARD | FE_TOWARDZERO) == kRoundingBits);
#endif

template <typename Routine>
Routine Bind(const char* name) {
  return reinterpret_cast<Routine>(MathRoutine(name));
}

}  // namespace

extern "C" {

long double sinl(long double x) noexcept {
  static const auto routine = Bind<long double (*)(long double)>("sinl");
  return routine(x);
}

long double cosl(long double x) noexcept {
  static const auto routine = Bind<long double (*)(long double)>("cosl");
  return routine(x);
}

long double sqrtl(long double x) noexcept {
  static const auto routine = Bind<long double (*)(long double)>("sqrtl");
  return routine(x);
}

double nearbyint(double x) noexcept {
  static const auto routine = Bind<double (*)(double)>("nearbyint");
  return routine(x);
}

long double nearbyintl(long double x) noexcept {
  static const auto routine = Bind<long double (*)(long double)>("nearbyintl");
  return routine(x);
}

long long int llround(double x) noexcept {
  static const auto routine = Bind<long long int (*)(double)>("llround");
  return routine(x);
}

// The rounding mode, which the C++ runtime reads and sets around every conversion of a
// long double from text (every real literal a script has). On x86-64 both units' control
// words are read and written in place, as the library does, so such a script still does
// without the library.
#if defined(__x86_64__)

int fegetround() noexcept {
  std::uint16_t control;
  __asm__("fnstcw %0" : "=m"(control));
  return control & kRoundingBits;
}

int fesetround(int mode) noexcept {
  if ((mode & ~kRoundingBits) != 0) return 1;
  std::uint16_t control;
  __asm__("fnstcw %0" : "=m"(control));
  control = static_cast<std::uint16_t>((control & ~kRoundingBits) | mode);
  __asm__("fldcw %0" : : "m"(control));
  // The SSE unit keeps the same two bits three places higher.
  std::uint32_t status;
  __asm__("stmxcsr %0" : "=m"(status));
  status = (status & ~(std::uint32_t{kRoundingBits} << 3)) | (static_cast<std::uint32_t>(mode) << 3);
  __asm__("ldmxcsr %0" : : "m"(status));
  return 0;
}

#else

int fegetround() noexcept {
  static const auto routine = Bind<int (*)()>("fegetround");
  return routine();
}

int fesetround(int mode) noexcept {
  static const auto routine = Bind<int (*)(int)>("fesetround");
  return routine(mode);
}

#endif

}  // extern "C"
