// Resampling a picture to a new size with one of four filters.
//
// Every filter samples the source at the centre of each target pixel: target pixel i of n
// maps to source position (i + 0.5) * sourceSize / n. The channels, alpha included, are
// filtered each on its own. The kernel filters work in two passes (rows, then columns);
// when shrinking, a kernel is widened by the shrink factor so every source pixel counts.
// Taps that fall outside the picture are left out and the remaining weights rescaled.
#pragma once

#include "library/imagekit/bitmap32.h"

namespace velmora::imagekit {

enum class ResampleFilter {
  Nearest,  // the source pixel under each target pixel's centre
  Draft,    // fast: the plain average of whole source pixels when shrinking, bilinear when enlarging
  Linear,   // the triangle (tent) kernel of radius 1
  Lanczos,  // the Lanczos windowed sinc of radius 3
};

// Radius of the Lanczos kernel: three lobes, the usual default.
inline constexpr int kLanczosRadius = 3;

// The Lanczos kernel sinc(x) * sinc(x / radius) inside the radius, else 0.
double LanczosKernel(double x);

// The source resampled to width by height. Raises std::invalid_argument for a negative or
// oversized side; an empty source or target size gives an empty picture of that size.
Bitmap32 Resampled(const Bitmap32& source, int width, int height, ResampleFilter filter);

}  // namespace velmora::imagekit
