// Checks what Ardour exported through the plug-in against the same session
// exported with the plug-in switched off:
//   lv2_render_check WET.wav DRY.wav FRAMES RATE
// Both are stereo, at RATE, exactly FRAMES long (the session range); every
// wet sample is finite, the wet file is not silent, and it is not the dry one.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

bool readStereo(const char* path, long frames, int rate, std::vector<float>& samples)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr)
    {
        std::fprintf(stderr, "FAIL: cannot open %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    bool good = true;
    if (info.channels != 2 || info.samplerate != rate || info.frames != frames)
    {
        std::fprintf(stderr, "FAIL: %s has %d channels, %d Hz, %lld frames; expected 2, %d Hz, %ld frames\n", path,
                     info.channels, info.samplerate, static_cast<long long>(info.frames), rate, frames);
        good = false;
    }
    samples.assign(static_cast<std::size_t>(info.frames) * 2, 0.0f);
    if (good && sf_readf_float(file, samples.data(), info.frames) != info.frames)
    {
        std::fprintf(stderr, "FAIL: cannot read %s\n", path);
        good = false;
    }
    sf_close(file);
    return good;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf(stderr, "usage: %s WET.wav DRY.wav FRAMES RATE\n", argv[0]);
        return 2;
    }
    const long frames = std::strtol(argv[3], nullptr, 10);
    const int rate = static_cast<int>(std::strtol(argv[4], nullptr, 10));
    if (frames <= 0)
    {
        std::fprintf(stderr, "FAIL: the session range is %ld frames long\n", frames);
        return 1;
    }
    std::vector<float> wet, dry;
    if (!readStereo(argv[1], frames, rate, wet) || !readStereo(argv[2], frames, rate, dry)) return 1;

    double peak = 0.0, difference = 0.0;
    for (std::size_t i = 0; i < wet.size(); ++i)
    {
        if (!std::isfinite(wet[i]))
        {
            std::fprintf(stderr, "FAIL: sample %zu of %s is not finite\n", i, argv[1]);
            return 1;
        }
        peak = std::fmax(peak, std::fabs(static_cast<double>(wet[i])));
        difference = std::fmax(difference, std::fabs(static_cast<double>(wet[i]) - static_cast<double>(dry[i])));
    }
    std::printf("%ld frames at %d Hz, peak %.6f, largest difference from the dry export %.6f\n", frames, rate, peak,
                difference);
    if (peak < 1e-3)
    {
        std::fprintf(stderr, "FAIL: the export through the plug-in is silent\n");
        return 1;
    }
    if (difference < 1e-3)
    {
        std::fprintf(stderr, "FAIL: the export through the plug-in is the dry export\n");
        return 1;
    }
    return 0;
}
