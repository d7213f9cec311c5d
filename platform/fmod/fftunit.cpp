#include "fftunit.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace fmodsub {
namespace {

using Complex = std::complex<double>;

// In-place iterative radix-2 FFT; the size is a power of two.
void Transform(std::array<Complex, kSpectrumWindow>& data) {
  const size_t n = data.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const Complex turn = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
    for (size_t start = 0; start < n; start += len) {
      Complex w = 1.0;
      for (size_t k = 0; k < len / 2; ++k) {
        const Complex even = data[start + k];
        const Complex odd = data[start + k + len / 2] * w;
        data[start + k] = even + odd;
        data[start + k + len / 2] = even - odd;
        w *= turn;
      }
    }
  }
}

}  // namespace

void ComputeSpectrum(const std::array<float, kSpectrumWindow>& window, float* bands) {
  std::array<Complex, kSpectrumWindow> data;
  for (size_t i = 0; i < data.size(); ++i) {
    const double hann =
        0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kSpectrumWindow);
    data[i] = window[i] * hann;
  }
  Transform(data);
  // A Hann window sums to N/2 and a real sine puts half its amplitude in each of the two mirror
  // bins, so a amplitude shows as a * N / 4.
  const double scale = 4.0 / kSpectrumWindow;
  for (int i = 0; i < kSpectrumBands; ++i)
    bands[i] = static_cast<float>(std::min(1.0, std::abs(data[i]) * scale));
}

}  // namespace fmodsub
