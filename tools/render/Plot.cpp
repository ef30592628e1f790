// Drawing the impulse response with gnuplot; see Plot.h. The data and the
// script reach gnuplot through a pipe and the picture comes back on its
// standard output, so no path (which could hold quotes) ever becomes part of
// the gnuplot script.
#include "tools/render/Plot.h"

#include "tools/render/AudioFile.h"
#include "tools/render/Errors.h"
#include "tools/render/PendingFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cindervault::render
{
namespace
{

// Turns an impulse response into a two-panel picture: its energy-decay curve with the fitted line,
// and a spectrogram of the mono mix. The samples are cut into overlapping windowed frames, each
// transformed in place and stored as decibel levels column by column. These levels and the decay
// data are written as text into one gnuplot script, which a child process runs. The picture lands
// in a pending file that is committed after the child has succeeded and produced output; an
// exception before that leaves the target as it was.
constexpr double pi = 3.14159265358979323846;

// In-place radix-2 transform, without scaling. The size must be a power of two, because both the
// reordering and the doubling block lengths rely on halving it evenly.
void fourierTransform(std::vector<std::complex<double>>& data)
{
    const std::size_t n = data.size();
    // Puts the elements in bit-reversed order, with j counting as i does but carrying from the top
    // bit down. For n = 8, i = 1 gives j = 4 and i = 3 gives j = 6. Swapping when i < j exchanges
    // a pair once; without that test the second visit would undo the first.
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(data[i], data[j]);
    }
    // Merges neighbouring transforms of half the length into one of the full length, so the blocks
    // grow 2, 4, 8 up to n. Both inputs are read before either result is stored, as the results
    // overwrite them.
    for (std::size_t length = 2; length <= n; length <<= 1)
    {
        const double angle = -2.0 * pi / static_cast<double>(length);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += length)
        {
            // The factor is advanced by multiplication instead of a sine and cosine per element;
            // starting again from 1 in each block keeps rounding errors from building up across
            // blocks.
            std::complex<double> twiddle(1.0, 0.0);
            for (std::size_t k = 0; k < length / 2; ++k)
            {
                const std::complex<double> even = data[i + k];
                const std::complex<double> odd = data[i + k + length / 2] * twiddle;
                data[i + k] = even + odd;
                data[i + k + length / 2] = even - odd;
                twiddle *= step;
            }
        }
    }
}

// Keeps what gnuplot shows as a title to plain characters: the title comes
// from the plug-in, and a quote or a backslash must not reach the script.
std::string plainText(const std::string& text)
{
    std::string result;
    for (char c : text)
    {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           std::strchr(" .,:;=+-()/%", c) != nullptr;
        // The replacement goes byte by byte, so a two-byte UTF-8 letter becomes two spaces.
        result.push_back(plain ? c : ' ');
    }
    return result;
}

std::string firstLineOf(std::FILE* file)
{
    // The file position stands wherever the last writer left it, so reading has to start over from
    // the beginning.
    std::rewind(file);
    char line[512];
    while (std::fgets(line, sizeof line, file) != nullptr)
    {
        std::string text(line);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        if (text.find_first_not_of(' ') != std::string::npos) return text;
    }
    return "no message";
}

} // namespace

Spectrogram computeSpectrogram(const std::vector<double>& signal, double sampleRate, std::size_t fftSize,
                               std::size_t maximumColumns)
{
    Spectrogram result;
    if (signal.empty() || fftSize < 2 || maximumColumns == 0) return result;
    // Frames overlap by at least three quarters unless that would give too many columns. With a
    // frame of 1024 and a limit of 400, 48000 samples need a hop of at least 120, so 256 is used
    // and gives 188 columns; 480000 samples raise it to 1200 and give exactly 400.
    const std::size_t hop = std::max<std::size_t>(fftSize / 4, (signal.size() + maximumColumns - 1) / maximumColumns);
    result.columns = std::max<std::size_t>(1, (signal.size() + hop - 1) / hop);
    // The bins run from 0 Hz to one step below half the sample rate; the upper half of a real
    // signal's transform mirrors the lower.
    result.bins = fftSize / 2;
    result.hopSeconds = static_cast<double>(hop) / sampleRate;
    result.binHz = sampleRate / static_cast<double>(fftSize);
    result.levelsDb.resize(result.columns * result.bins);

    std::vector<double> window(fftSize);
    double windowSum = 0.0;
    for (std::size_t i = 0; i < fftSize; ++i)
    {
        // A Hann window fades the frame's ends to avoid spurious frequencies from abrupt cuts. Its
        // sum is kept to undo the loss of level later.
        window[i] = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / static_cast<double>(fftSize));
        windowSum += window[i];
    }
    std::vector<std::complex<double>> frame(fftSize);
    for (std::size_t column = 0; column < result.columns; ++column)
    {
        // Each frame is centred on its column's time.
        const std::ptrdiff_t centre = static_cast<std::ptrdiff_t>(column * hop);
        for (std::size_t i = 0; i < fftSize; ++i)
        {
            // The index is signed because early frames reach before the signal: with a frame of
            // 1024, column 0 starts at -512. Positions outside the signal count as silence.
            const std::ptrdiff_t index =
                centre - static_cast<std::ptrdiff_t>(fftSize / 2) + static_cast<std::ptrdiff_t>(i);
            const double sample = index >= 0 && static_cast<std::size_t>(index) < signal.size()
                                      ? signal[static_cast<std::size_t>(index)]
                                      : 0.0;
            frame[i] = std::complex<double>(sample * window[i], 0.0);
        }
        fourierTransform(frame);
        for (std::size_t bin = 0; bin < result.bins; ++bin)
        {
            // A real sine splits its amplitude between a positive and a negative frequency, hence
            // the 2. Dividing by the window's sum makes a sine of amplitude 1 centred on a bin
            // read about 0 dB.
            const double magnitude = 2.0 * std::abs(frame[bin]) / windowSum;
            // The floor of -240 dB is the level of 1e-12, so the scale has no jump there and
            // silence does not reach the logarithm as 0.
            result.levelsDb[column * result.bins + bin] = magnitude > 1e-12 ? 20.0 * std::log10(magnitude) : -240.0;
        }
    }
    return result;
}

void plotImpulseResponse(const std::vector<double>& left, const std::vector<double>& right, double sampleRate,
                         const analysis::DecayAnalysis& decay, const std::string& title, const std::string& target,
                         bool overwrite)
{
    // Made first, so that a target that may not be replaced is refused before the work starts. Its
    // destructor removes the temporary file if an exception leaves this function before the
    // commit.
    PendingFile png(target, overwrite, "plot");
    // The data go in as gnuplot's inline data blocks. The decay curve is
    // thinned to a few thousand points.
    std::ostringstream script;
    script << "$decay << EOD\n";
    const std::size_t frames = decay.decayCurveDb.size();
    for (std::size_t i = 0; i < frames && !(decay.decayCurveDb[i] < -200.0);
         i += std::max<std::size_t>(1, frames / 4000))
        script << static_cast<double>(i) / sampleRate << ' ' << decay.decayCurveDb[i] << '\n';
    script << "EOD\n$fit << EOD\n";
    // Two points draw the straight fit, each found by solving level = intercept + slope * time for
    // the time. With an intercept of 0 and a slope of -30 dB per second, -65 dB falls at about
    // 2.17 s. Without a fit a single point keeps the block from being empty, as the plot command
    // names it either way.
    if (decay.hasReverberationTime)
        for (double level : {0.0, -65.0})
            script << (level - decay.fitInterceptDb) / decay.fitSlopeDbPerSecond << ' ' << level << '\n';
    else
        script << "0 0\n";
    script << "EOD\n";

    std::vector<double> mono(std::min(left.size(), right.size()));
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5 * (left[i] + right[i]);
    const Spectrogram spectrogram = computeSpectrogram(mono, sampleRate, 1024, 400);
    double loudest = -240.0;
    // Levels are written relative to the loudest bin, which puts the peak at 0 dB, the top of the
    // colour range set below.
    for (double level : spectrogram.levelsDb) loudest = std::max(loudest, level);
    script << "$spectrogram << EOD\n";
    for (std::size_t column = 0; column < spectrogram.columns; ++column)
    {
        const double t = static_cast<double>(column) * spectrogram.hopSeconds;
        for (std::size_t bin = 0; bin < spectrogram.bins; ++bin)
            script << t << ' ' << static_cast<double>(bin) * spectrogram.binHz / 1000.0 << ' '
                   << std::max(spectrogram.levelsDb[column * spectrogram.bins + bin] - loudest, -120.0) << '\n';
        // The blank line tells gnuplot that one column of the grid ends and the next begins.
        script << '\n';
    }
    script << "EOD\n";

    const std::string fitLabel =
        decay.hasReverberationTime
            ? "RT60 " + std::to_string(decay.reverberationTimeSeconds).substr(0, 5) + " s from " + decay.fitName
            : "no reverberation time";
    // At least one sample is counted, so an empty response does not give an axis of zero length.
    const double duration = static_cast<double>(std::max<std::size_t>(1, mono.size())) / sampleRate;
    // The initial time gap, marked on both panels.
    std::string gapMarker;
    if (decay.initialTimeGapSeconds >= 0.0)
    {
        char text[320];
        std::snprintf(text, sizeof text,
                      "set arrow 1 from %.6f, graph 0 to %.6f, graph 1 nohead dashtype 3 linewidth 1.5 "
                      "linecolor rgb 'forest-green' front\n"
                      "set label 1 'initial gap %.1f ms' at %.6f, graph 0.96 offset 0.5, 0 textcolor rgb "
                      "'forest-green' front\n",
                      decay.initialTimeGapSeconds, decay.initialTimeGapSeconds, decay.initialTimeGapSeconds * 1000.0,
                      decay.initialTimeGapSeconds);
        gapMarker = text;
    }
    const bool svg = target.size() >= 4 && target.compare(target.size() - 4, 4, ".svg") == 0;
    script << "set terminal " << (svg ? "svg" : "pngcairo") << " size 1200,1000 font 'DejaVu Sans,10'\n"
           << "set multiplot layout 2,1 title '" << plainText(title) << "'\n"
           << "set title 'Energy-decay curve (Schroeder integration)'\n"
           << "set xlabel 'time (s)'\nset ylabel 'level (dB)'\n"
           << "set yrange [-90:5]\nset xrange [0:" << duration << "]\nset grid\nset key top right\n"
           << gapMarker << "plot $decay using 1:2 with lines linewidth 2 title 'energy decay', "
           << "$fit using 1:2 with lines dashtype 2 linewidth 1.5 title '" << plainText(fitLabel) << "'\n"
           << "set title 'Spectrogram (left + right)'\n"
           << "set xlabel 'time (s)'\nset ylabel 'frequency (kHz)'\nset cblabel 'level (dB below the peak)'\n"
           << "unset grid\nset autoscale\nset xrange [0:" << duration << "]\nset yrange [0:" << sampleRate / 2000.0
           << "]\n"
           << "set cbrange [-100:0]\n"
           << "set palette defined (0 'black', 1 'dark-blue', 2 'purple', 3 'red', 4 'orange', 5 'yellow', 6 "
              "'white')\n"
           << "plot $spectrogram using 1:2:3 with image notitle\n"
           << "unset multiplot\n";

    // gnuplot reads the script from a file on its standard input (a file, so
    // that it stops at the first error); its picture goes straight into the
    // pending file, its messages to a log.
    using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
    const File input(fdopen(anonymousFile(ExitCode::plot), "w+"), &std::fclose);
    const File log(fdopen(anonymousFile(ExitCode::plot), "w+"), &std::fclose);
    const std::string text = script.str();
    // The child reads the descriptor, not this stream's buffer, so the script must be flushed and
    // the shared position put back to the start before the fork.
    const bool ready = input && log && std::fwrite(text.data(), 1, text.size(), input.get()) == text.size() &&
                       std::fflush(input.get()) == 0 && std::fseek(input.get(), 0, SEEK_SET) == 0;
    const int picture = ready ? ::open(png.path().c_str(), O_WRONLY | O_TRUNC) : -1;
    if (picture < 0) throw RenderError(ExitCode::plot, std::string("cannot start gnuplot: ") + std::strerror(errno));
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(fileno(input.get()), STDIN_FILENO);
        dup2(picture, STDOUT_FILENO);
        dup2(fileno(log.get()), STDERR_FILENO);
        execlp("gnuplot", "gnuplot", "/dev/stdin", static_cast<char*>(nullptr));
        // Reached when execlp fails. _exit ends the child without flushing the stream buffers it
        // inherited from the parent, and 127 is the status the parent looks for.
        _exit(127);
    }
    ::close(picture);
    if (child < 0) throw RenderError(ExitCode::plot, std::string("cannot start gnuplot: ") + std::strerror(errno));
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
    {
        // A signal handled during the wait interrupts it without the child having ended, so the
        // wait is repeated.
        if (errno != EINTR) throw RenderError(ExitCode::plot, "lost track of gnuplot");
    }
    // Tested before the general failure below, which would otherwise take 127 too and report it as
    // an error from gnuplot itself.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        throw RenderError(ExitCode::plot, "gnuplot is not installed (Debian: apt-get install gnuplot-nox); "
                                          "--plot needs it");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw RenderError(ExitCode::plot, "gnuplot failed: " + firstLineOf(log.get()));
    // A successful exit status does not prove that a picture was written; an empty file must not
    // replace the target.
    struct stat produced = {};
    if (stat(png.path().c_str(), &produced) != 0 || produced.st_size == 0)
        throw RenderError(ExitCode::plot, "gnuplot wrote no picture: " + firstLineOf(log.get()));
    png.commit();
}

} // namespace cindervault::render
