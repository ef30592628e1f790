// The impulse response drawn by gnuplot: the energy-decay curve with its
// reverberation-time fit above, a spectrogram below, in one PNG.
#pragma once

#include "analysis/decay.h"

#include <string>
#include <vector>

namespace cindervault::render
{

// Writes the PNG to `target` (through a temporary file; `overwrite` as for
// every output). Throws RenderError: ExitCode::plot if gnuplot is missing or
// fails, ExitCode::output if the file cannot be written.
void plotImpulseResponse(const std::vector<double>& left, const std::vector<double>& right, double sampleRate,
                         const analysis::DecayAnalysis& decay, const std::string& title, const std::string& target,
                         bool overwrite);

// Magnitudes in dB of a short-time Fourier transform of `signal`: `columns`
// frames of `bins` values (0 Hz up to just below half the sample rate),
// column-major. Exposed for the tests.
struct Spectrogram
{
    std::size_t columns = 0;
    std::size_t bins = 0;
    double hopSeconds = 0.0;
    double binHz = 0.0;
    std::vector<double> levelsDb;
};
Spectrogram computeSpectrogram(const std::vector<double>& signal, double sampleRate, std::size_t fftSize,
                               std::size_t maximumColumns);

} // namespace cindervault::render
