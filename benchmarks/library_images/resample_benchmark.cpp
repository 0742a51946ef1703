// Resampling a 4000 by 3000 picture to 1000 by 750 with each filter, side by side with
// ImageMagick's `convert -resize` with the matching filter on the same picture. ImageMagick
// reads the picture from its own memory-mapped cache format, and BM_ImageMagickLoadOnly
// times that reading alone, so its share can be taken off the resize times. ImageMagick
// runs once with its default threads and once limited to one thread; the kit uses one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "library/imagekit/bitmap32.h"
#include "library/imagekit/resample.h"

namespace {

namespace fs = std::filesystem;
using velmora::imagekit::Bitmap32;
using velmora::imagekit::Color32Of;
using velmora::imagekit::ResampleFilter;

constexpr int kSourceWidth = 4000;
constexpr int kSourceHeight = 3000;
constexpr int kTargetWidth = 1000;
constexpr int kTargetHeight = 750;
constexpr const char* kImageMagick = "/usr/bin/convert";

// Smooth gradients with fine detail on top, like a photograph: no filter gets a flat,
// easy picture.
const Bitmap32& Photo() {
  static const Bitmap32 picture = [] {
    Bitmap32 p(kSourceWidth, kSourceHeight);
    std::uint32_t noise = 12345;
    for (int y = 0; y < kSourceHeight; ++y) {
      for (int x = 0; x < kSourceWidth; ++x) {
        noise = noise * 1664525u + 1013904223u;
        const unsigned detail = (noise >> 24) & 31;
        p.SetPixel(x, y, Color32Of((x * 255 / kSourceWidth + detail) & 255, (y * 255 / kSourceHeight + detail) & 255,
                                   ((x + y) / 28 + detail) & 255, 255));
      }
    }
    return p;
  }();
  return picture;
}

// The picture in ImageMagick's cache format, written once per run and removed at exit.
const std::string& PhotoForImageMagick() {
  static const std::string path = [] {
    std::string folder = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    static std::string cleanup = folder;
    std::atexit([] { fs::remove_all(cleanup); });
    const std::string ppm = folder + "/photo.ppm";
    const Bitmap32& p = Photo();
    std::FILE* out = std::fopen(ppm.c_str(), "wb");
    if (out == nullptr) std::abort();
    std::fprintf(out, "P6\n%d %d\n255\n", p.Width(), p.Height());
    for (int y = 0; y < p.Height(); ++y) {
      for (int x = 0; x < p.Width(); ++x) {
        const auto c = p.Pixel(x, y);
        const unsigned char rgb[3] = {static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                                      static_cast<unsigned char>(c)};
        std::fwrite(rgb, 1, 3, out);
      }
    }
    std::fclose(out);
    const std::string mpc = folder + "/photo.mpc";
    if (std::system((std::string(kImageMagick) + " " + ppm + " " + mpc).c_str()) != 0) std::abort();
    return mpc;
  }();
  return path;
}

void BM_Resample(benchmark::State& state, ResampleFilter filter) {
  const Bitmap32& source = Photo();
  for (auto _ : state) {
    Bitmap32 result = velmora::imagekit::Resampled(source, kTargetWidth, kTargetHeight, filter);
    benchmark::DoNotOptimize(result.Bits());
  }
  state.SetItemsProcessed(state.iterations() * kSourceWidth * kSourceHeight);
}
BENCHMARK_CAPTURE(BM_Resample, nearest, ResampleFilter::Nearest)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, draft, ResampleFilter::Draft)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, linear, ResampleFilter::Linear)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, lanczos, ResampleFilter::Lanczos)->Unit(benchmark::kMillisecond);

void RunImageMagick(benchmark::State& state, const std::string& arguments) {
  if (access(kImageMagick, X_OK) != 0) {
    state.SkipWithError("ImageMagick is not installed");
    return;
  }
  const std::string command = std::string(kImageMagick) + " " + PhotoForImageMagick() + " " + arguments + " null:";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("convert failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kSourceWidth * kSourceHeight);
}

void BM_ImageMagickLoadOnly(benchmark::State& state) { RunImageMagick(state, ""); }
BENCHMARK(BM_ImageMagickLoadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The filters of ImageMagick that match the kit's: Point, Box (the draft filter's average
// of whole pixels), Triangle and Lanczos (three lobes).
void BM_ImageMagick(benchmark::State& state, const char* filter, bool oneThread) {
  std::string arguments = oneThread ? "-limit thread 1 " : "";
  arguments += "-filter ";
  arguments += filter;
  arguments += " -resize " + std::to_string(kTargetWidth) + "x" + std::to_string(kTargetHeight) + "!";
  RunImageMagick(state, arguments);
}
BENCHMARK_CAPTURE(BM_ImageMagick, point, "Point", false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ImageMagick, box, "Box", false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ImageMagick, triangle, "Triangle", false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ImageMagick, lanczos, "Lanczos", false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ImageMagick, point_one_thread, "Point", true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ImageMagick, box_one_thread, "Box", true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ImageMagick, triangle_one_thread, "Triangle", true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ImageMagick, lanczos_one_thread, "Lanczos", true)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
