// Audio files through libsndfile: WAV, AIFF, FLAC, Ogg and whatever else the
// installed libsndfile reads. The renderer works on planar stereo blocks; a
// mono file feeds both channels.
#pragma once

#include <cstdint>
#include <future>
#include <string>
#include <vector>

struct sf_private_tag;

namespace cindervault::render
{

struct AudioInfo
{
    double sampleRate = 0.0;
    int channels = 0;
    std::int64_t frames = 0;
    int format = 0; // libsndfile's SF_FORMAT_* (container | encoding)
};

class AudioReader
{
public:
    // Opens `path`; throws RenderError (ExitCode::input) naming the problem:
    // missing, not a regular file, unreadable, empty, not an audio file, no
    // audio in it, more than two channels.
    explicit AudioReader(const std::string& path);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    const AudioInfo& info() const { return info_; }
    const std::string& path() const { return path_; }

    // Reads up to `frames` frames into the two planar arrays (a mono file's
    // one channel goes to both). Returns the frames read, 0 at the end; a read
    // error throws RenderError (ExitCode::input).
    std::int64_t read(float* left, float* right, std::int64_t frames);
    std::int64_t read(double* left, double* right, std::int64_t frames);

private:
    template <typename Sample>
    std::int64_t readPlanar(Sample* left, Sample* right, std::int64_t frames, std::vector<Sample>& current,
                            std::vector<Sample>& next);
    template <typename Sample> std::size_t readChunk(std::vector<Sample>& into);

    sf_private_tag* file_ = nullptr;
    std::string path_;
    AudioInfo info_;
    // The file is read in large chunks, the next one in the background while
    // the current one is rendered: the plug-in need not wait for the disk.
    std::vector<float> floatCurrent_, floatNext_;
    std::vector<double> doubleCurrent_, doubleNext_;
    std::future<std::size_t> nextChunk_;
    std::size_t currentFrames_ = 0;
    std::size_t currentPosition_ = 0;
    bool atEnd_ = false;
};

class AudioWriter
{
public:
    // Creates a stereo file of the given libsndfile `format` at `path` (a
    // temporary file); `displayName` is the name used in messages.
    AudioWriter(const std::string& path, const std::string& displayName, int format, double sampleRate);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    void write(const float* left, const float* right, std::int64_t frames);
    void write(const double* left, const double* right, std::int64_t frames);
    // Flushes and closes; throws RenderError (ExitCode::output) if anything
    // failed on the way.
    void close();

    // Samples beyond full scale that an integer encoding had to clip.
    std::int64_t clippedSamples() const { return clipped_; }
    int format() const { return format_; }

private:
    template <typename Sample>
    void writePlanar(const Sample* left, const Sample* right, std::int64_t frames, std::vector<Sample>& pending,
                     std::vector<Sample>& writing);

    template <typename Sample> void handOver(std::vector<Sample>& pending, std::vector<Sample>& writing);
    template <typename Sample> void writeChunk(const std::vector<Sample>& chunk, std::size_t frames);

    sf_private_tag* file_ = nullptr;
    std::string displayName_;
    int format_;
    bool integerEncoding_;
    std::int64_t clipped_ = 0;
    // Collected in large chunks, each written in the background while the
    // next one is rendered.
    std::vector<float> floatPending_, floatWriting_;
    std::vector<double> doublePending_, doubleWriting_;
    std::size_t pendingFrames_ = 0;
    std::future<void> writing_;
};

// The output's libsndfile format. The container comes from `formatOption`
// ("wav", "aiff", "flac", "ogg", optionally ":pcm16", ":pcm24", ":pcm32",
// ":float", ":double"), else from the output path's extension, else from the
// input; the encoding from the option, else 64-bit float for --double where
// the container holds it, else 32-bit float for WAV (the safe default: a
// reverb's output may exceed full scale), else the input's own encoding where
// the container is the input's, else the container's usual one. `inputFormat`
// is 0 when there is no input file. Throws RenderError (ExitCode::usage) for
// an option that names no format this libsndfile can write; `note` receives a
// remark worth printing (e.g. a 64-bit render stored with fewer bits).
int chooseOutputFormat(int inputFormat, const std::string& formatOption, const std::string& outputPath, bool useDouble,
                       std::string& note);

// The usual file extension for a libsndfile format ("wav", "aiff", "flac", "ogg", ...).
std::string extensionFor(int format);

// "WAV, 32-bit float" and the like, for messages.
std::string describeFormat(int format);

} // namespace cindervault::render
