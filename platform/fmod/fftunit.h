// Magnitude spectrum of a window of mono output, for the FFT unit.
#pragma once

#include "mixer.h"

namespace fmodsub {

const int kSpectrumBands = kSpectrumWindow / 2;

// bands[i] is the Hann-windowed magnitude at i * rate / kSpectrumWindow Hz, scaled so that a
// sine of amplitude a centred on a band reads a there; clamped to [0, 1].
void ComputeSpectrum(const std::array<float, kSpectrumWindow>& window, float* bands);

}  // namespace fmodsub
