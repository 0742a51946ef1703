#include "library/imagekit/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace velmora::imagekit {
namespace {

// Weights are fixed-point numbers with this many fraction bits: 16-bit weights times 8-bit
// channels sum in 32 bits with room for any tap count the kit's sizes allow, and the loops
// over them vectorise.
constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;

double TriangleKernel(double x) {
  x = std::fabs(x);
  return x < 1.0 ? 1.0 - x : 0.0;
}

// The taps of every target pixel along one axis: target pixel i reads the source pixels
// first[i] .. first[i] + taps - 1 with the weights at weights[i * taps ...]; unused taps at
// the end weigh 0 and read pixels that exist.
struct AxisTaps {
  int taps = 0;
  std::vector<int> first;
  std::vector<std::int16_t> weights;
};

// Turns real weights for a run of source pixels into fixed point whose sum is exactly one,
// so a flat area stays flat.
void StoreWeights(const std::vector<double>& real, std::int16_t* out) {
  double sum = 0;
  for (double w : real) sum += w;
  int total = 0;
  std::size_t largest = 0;
  for (std::size_t k = 0; k < real.size(); ++k) {
    out[k] = static_cast<std::int16_t>(std::lround(real[k] / sum * kWeightOne));
    total += out[k];
    if (std::fabs(real[k]) > std::fabs(real[largest])) largest = k;
  }
  out[largest] = static_cast<std::int16_t>(out[largest] + (kWeightOne - total));
}

// Source pixels [begin, end) for each target pixel, and the real weight of each.
struct Run {
  int begin;
  std::vector<double> weights;
};

std::vector<Run> KernelRuns(int sourceSize, int targetSize, double (*kernel)(double), double radius) {
  const double scale = static_cast<double>(sourceSize) / targetSize;
  const double widen = std::max(1.0, scale);
  const double support = radius * widen;
  std::vector<Run> runs(static_cast<std::size_t>(targetSize));
  for (int i = 0; i < targetSize; ++i) {
    const double centre = (i + 0.5) * scale;
    int begin = std::max(0, static_cast<int>(std::floor(centre - support + 0.5)));
    int end = std::min(sourceSize, static_cast<int>(std::floor(centre + support + 0.5)));
    Run& run = runs[static_cast<std::size_t>(i)];
    double sum = 0;
    for (int j = begin; j < end; ++j) {
      double w = kernel((j + 0.5 - centre) / widen);
      run.weights.push_back(w);
      sum += w;
    }
    // Drop zero-weight taps at both ends so the loops do no useless work.
    std::size_t lead = 0;
    while (lead < run.weights.size() && run.weights[lead] == 0) ++lead;
    while (!run.weights.empty() && run.weights.back() == 0 && run.weights.size() > lead + 1) run.weights.pop_back();
    if (lead == run.weights.size() || sum == 0) {
      // No source pixel weighs anything here: take the one under the centre.
      begin = std::clamp(static_cast<int>(centre), 0, sourceSize - 1);
      run.weights.assign(1, 1.0);
      lead = 0;
    }
    run.weights.erase(run.weights.begin(), run.weights.begin() + static_cast<std::ptrdiff_t>(lead));
    run.begin = begin + static_cast<int>(lead);
  }
  return runs;
}

// The plain average of the whole source pixels from floor(i * s / t) up to
// floor((i + 1) * s / t), at least one.
std::vector<Run> BoxRuns(int sourceSize, int targetSize) {
  std::vector<Run> runs(static_cast<std::size_t>(targetSize));
  for (int i = 0; i < targetSize; ++i) {
    const int begin = static_cast<int>(static_cast<std::int64_t>(i) * sourceSize / targetSize);
    int end = static_cast<int>(static_cast<std::int64_t>(i + 1) * sourceSize / targetSize);
    end = std::min(sourceSize, std::max(end, begin + 1));
    runs[static_cast<std::size_t>(i)] = {begin, std::vector<double>(static_cast<std::size_t>(end - begin), 1.0)};
  }
  return runs;
}

// One tap each: the source pixel under the target pixel's centre.
std::vector<Run> NearestRuns(int sourceSize, int targetSize) {
  std::vector<Run> runs(static_cast<std::size_t>(targetSize));
  for (int i = 0; i < targetSize; ++i) {
    const auto begin = (2 * static_cast<std::int64_t>(i) + 1) * sourceSize / (2 * static_cast<std::int64_t>(targetSize));
    runs[static_cast<std::size_t>(i)] = {static_cast<int>(begin), {1.0}};
  }
  return runs;
}

std::vector<Run> RunsOf(int sourceSize, int targetSize, ResampleFilter filter) {
  switch (filter) {
    case ResampleFilter::Nearest:
      return NearestRuns(sourceSize, targetSize);
    case ResampleFilter::Draft:
      if (targetSize < sourceSize) return BoxRuns(sourceSize, targetSize);
      return KernelRuns(sourceSize, targetSize, TriangleKernel, 1);
    case ResampleFilter::Linear:
      return KernelRuns(sourceSize, targetSize, TriangleKernel, 1);
    case ResampleFilter::Lanczos:
      break;
  }
  return KernelRuns(sourceSize, targetSize, LanczosKernel, kLanczosRadius);
}

AxisTaps TapsOf(int sourceSize, int targetSize, ResampleFilter filter) {
  const std::vector<Run> runs = RunsOf(sourceSize, targetSize, filter);
  AxisTaps axis;
  for (const Run& run : runs) axis.taps = std::max(axis.taps, static_cast<int>(run.weights.size()));
  axis.first.resize(runs.size());
  axis.weights.assign(runs.size() * static_cast<std::size_t>(axis.taps), 0);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // Pad at the end with zero weights; shift the start back where the padding would read
    // past the last source pixel.
    axis.first[i] = std::min(runs[i].begin, sourceSize - axis.taps);
    std::int16_t* out = axis.weights.data() + i * static_cast<std::size_t>(axis.taps);
    StoreWeights(runs[i].weights, out + (runs[i].begin - axis.first[i]));
  }
  return axis;
}

// Between the two passes channels are kept as 16-bit numbers with this many fraction bits:
// enough range for the overshoot of the Lanczos lobes (which clamping to 0..255 would cut
// off) and enough precision that the second pass does not round twice.
constexpr int kStageBits = 6;

// A channel of the final picture from a weighted sum with `fraction` fraction bits.
std::uint8_t ToChannel(std::int32_t sum, int fraction) {
  return static_cast<std::uint8_t>(std::clamp((sum + (1 << (fraction - 1))) >> fraction, 0, 255));
}

const std::uint8_t* BytesOf(const Color32* pixels) { return reinterpret_cast<const std::uint8_t*>(pixels); }

// The columns pass for target row y: the weighted sum of whole source rows. Every byte of a
// row is a channel, so this is one long multiply-add per tap, which the compiler vectorises.
// The sums land in `sums`, with kWeightBits fraction bits.
void SumColumns(const Bitmap32& source, const AxisTaps& axis, int y, std::vector<std::int32_t>& sums) {
  std::fill(sums.begin(), sums.end(), 0);
  const std::size_t count = sums.size();
  const std::int16_t* weights = axis.weights.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(axis.taps);
  for (int t = 0; t < axis.taps; ++t) {
    const std::int32_t w = weights[t];
    if (w == 0) continue;
    const std::uint8_t* row = BytesOf(source.Row(axis.first[static_cast<std::size_t>(y)] + t));
    std::int32_t* sum = sums.data();
    for (std::size_t k = 0; k < count; ++k) sum[k] += static_cast<std::int32_t>(row[k]) * w;
  }
}

// The rows pass over one row of channels (the source's bytes, or the 16-bit values of the
// columns pass): each target pixel is the weighted sum of a run of pixels, the sums having
// `fraction` fraction bits.
template <class Channel>
void SumRow(const Channel* row, const AxisTaps& axis, int fraction, Color32* target, int width) {
  const int taps = axis.taps;
  auto* out = reinterpret_cast<std::uint8_t*>(target);
  for (int x = 0; x < width; ++x) {
    const std::int16_t* weights = axis.weights.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(taps);
    const Channel* pixel = row + static_cast<std::size_t>(axis.first[static_cast<std::size_t>(x)]) * 4;
    std::int32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (int t = 0; t < taps; ++t, pixel += 4) {
      const std::int32_t w = weights[t];
      s0 += pixel[0] * w;
      s1 += pixel[1] * w;
      s2 += pixel[2] * w;
      s3 += pixel[3] * w;
    }
    out[0] = ToChannel(s0, fraction);
    out[1] = ToChannel(s1, fraction);
    out[2] = ToChannel(s2, fraction);
    out[3] = ToChannel(s3, fraction);
    out += 4;
  }
}

}  // namespace

double LanczosKernel(double x) {
  x = std::fabs(x);
  if (x >= kLanczosRadius) return 0.0;
  if (x < 1e-12) return 1.0;
  const double pix = std::numbers::pi * x;
  return kLanczosRadius * std::sin(pix) * std::sin(pix / kLanczosRadius) / (pix * pix);
}

Bitmap32 Resampled(const Bitmap32& source, int width, int height, ResampleFilter filter) {
  Bitmap32 result(width, height);
  if (result.Empty() || source.Empty()) return result;
  const bool columns = height != source.Height();
  const bool rows = width != source.Width();
  if (!columns && !rows) return source;
  // Row by row: the columns pass makes one row of the intermediate picture and the rows
  // pass turns it into the target row at once, so the intermediate never exists whole.
  // Columns come first as they are the cheaper pass per tap and so take the larger share
  // of a shrink.
  const AxisTaps columnTaps = columns ? TapsOf(source.Height(), height, filter) : AxisTaps{};
  const AxisTaps rowTaps = rows ? TapsOf(source.Width(), width, filter) : AxisTaps{};
  const std::size_t channels = static_cast<std::size_t>(source.Width()) * 4;
  std::vector<std::int32_t> sums(columns ? channels : 0);
  std::vector<std::int16_t> stage(columns && rows ? channels : 0);
  constexpr int kStageShift = kWeightBits - kStageBits;
  for (int y = 0; y < height; ++y) {
    Color32* target = result.Row(y);
    if (!columns) {
      SumRow(BytesOf(source.Row(y)), rowTaps, kWeightBits, target, width);
      continue;
    }
    SumColumns(source, columnTaps, y, sums);
    if (!rows) {
      auto* out = reinterpret_cast<std::uint8_t*>(target);
      for (std::size_t k = 0; k < channels; ++k) out[k] = ToChannel(sums[k], kWeightBits);
      continue;
    }
    for (std::size_t k = 0; k < channels; ++k) {
      stage[k] = static_cast<std::int16_t>((sums[k] + (1 << (kStageShift - 1))) >> kStageShift);
    }
    SumRow(stage.data(), rowTaps, kWeightBits + kStageBits, target, width);
  }
  return result;
}

}  // namespace velmora::imagekit
