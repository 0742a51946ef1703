// Signed div and mod by a constant through multiply and shift against the division
// instruction's own results, over divisors and dividends at and around every edge.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/executor/fastforms.h"

namespace velmora::engine::fast {
namespace {

constexpr std::int32_t kMin = INT32_MIN, kMax = INT32_MAX;

// What the plain operator gives: truncating division; x div -1 wraps.
std::int32_t PlainDiv(std::int32_t a, std::int32_t d) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(a) / d);
}
std::int32_t PlainMod(std::int32_t a, std::int32_t d) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(a) % d);
}

std::vector<std::int32_t> Divisors() {
  std::vector<std::int32_t> out;
  for (std::int32_t d = 2; d <= 300; ++d) out.insert(out.end(), {d, -d});
  for (int k = 2; k < 31; ++k) {
    const std::int32_t p = std::int32_t{1} << k;
    out.insert(out.end(), {p, -p, p - 1, -(p - 1), p + 1, -(p + 1)});
  }
  out.insert(out.end(), {kMax, -kMax, kMax - 1, kMin, kMin + 2, 1000003, 1000000007, 1048576, 13, 7});
  std::mt19937 random(12345);
  for (int i = 0; i < 200; ++i) {
    const auto d = static_cast<std::int32_t>(random());
    if (d < -1 || d > 1) out.push_back(d);
  }
  return out;
}

std::vector<std::int32_t> Dividends(std::int32_t d) {
  const auto negated = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(d));  // MinInt stays
  std::vector<std::int32_t> out{0, 1, -1, 2, -2, kMax, kMin, kMax - 1, kMin + 1, d, negated};
  // Either side of the multiples of d near zero and near both ends.
  const std::int64_t m = d < 0 ? -static_cast<std::int64_t>(d) : d;
  for (std::int64_t q : {std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, kMax / m, kMax / m - 1}) {
    for (std::int64_t delta = -1; delta <= 1; ++delta) {
      for (std::int64_t v : {q * m + delta, -(q * m) + delta}) {
        if (v >= kMin && v <= kMax) out.push_back(static_cast<std::int32_t>(v));
      }
    }
  }
  std::mt19937 random(static_cast<std::uint32_t>(d));
  for (int i = 0; i < 500; ++i) out.push_back(static_cast<std::int32_t>(random()));
  return out;
}

TEST(ConstantDivisors, MatchTheDivisionInstructionForEveryEdge) {
  for (const std::int32_t d : Divisors()) {
    FastArgs f;
    ASSERT_TRUE(SetConstDivisor(f, static_cast<std::uint32_t>(d))) << d;
    for (const std::int32_t a : Dividends(d)) {
      const auto l = static_cast<std::uint32_t>(a);
      ASSERT_EQ(static_cast<std::int32_t>(DivByConst(l, f)), PlainDiv(a, d)) << a << " div " << d;
      ASSERT_EQ(static_cast<std::int32_t>(ModByConst(l, f)), PlainMod(a, d)) << a << " mod " << d;
    }
  }
}

TEST(ConstantDivisors, ZeroOneAndMinusOneKeepTheInstruction) {
  for (const std::int32_t d : {0, 1, -1}) {
    FastArgs f;
    EXPECT_FALSE(SetConstDivisor(f, static_cast<std::uint32_t>(d))) << d;
  }
}

}  // namespace
}  // namespace velmora::engine::fast
