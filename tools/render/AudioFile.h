// Audio files through libsndfile: WAV, AIFF, FLAC, Ogg and whatever else the
// installed libsndfile reads. The renderer works on planar stereo blocks; a
// mono file feeds both channels. "-" names standard input or output.
#pragma once

#include "tools/render/Errors.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

struct sf_private_tag;

namespace cindervault::render
{

class PendingFile;

struct AudioInfo
{
    double sampleRate = 0.0;
    int channels = 0;
    std::int64_t frames = 0;
    int format = 0; // libsndfile's SF_FORMAT_* (container | encoding)
};

constexpr const char* standardStream = "-";

class AudioReader
{
public:
    // Opens `path` ("-": standard input, taken in whole first, so that every
    // format libsndfile reads works from a pipe). Throws RenderError
    // (ExitCode::input) naming the problem; a file cut short only without
    // `allowTruncated`.
    explicit AudioReader(const std::string& path, bool allowTruncated = false);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    const AudioInfo& info() const { return info_; }

    // Reads up to `frames` frames into the two planar arrays (a mono file's
    // one channel goes to both). Returns the frames read, 0 at the end; a read
    // error throws RenderError (ExitCode::input).
    template <typename Sample> std::int64_t read(Sample* left, Sample* right, std::int64_t frames);

private:
    void open(int descriptor);

    sf_private_tag* file_ = nullptr;
    std::string path_;
    std::string displayName_;
    bool allowTruncated_;
    bool truncated_ = false;
    AudioInfo info_;
    std::tuple<std::vector<float>, std::vector<double>> buffers_; // interleaved, as read
    std::size_t bufferFrames_ = 0;
    std::size_t bufferPosition_ = 0;
};

class AudioWriter
{
public:
    // A stereo file of libsndfile `format` at `path` ("-": standard output,
    // once complete), `displayName` in messages; its bytes depend on the
    // samples only. A WAV that grows past what WAV counts becomes RF64; a
    // write past what another container counts throws RenderError.
    AudioWriter(const std::string& path, const std::string& displayName, int format, double sampleRate);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    template <typename Sample> void write(const Sample* left, const Sample* right, std::int64_t frames);
    // Flushes and closes; throws RenderError (ExitCode::output) if anything
    // failed on the way.
    void close();

    // Samples beyond full scale that an integer encoding had to clip.
    std::int64_t clippedSamples() const { return clipped_; }
    // The container and encoding written: RF64 for a WAV that became one.
    int format() const { return format_; }

private:
    template <typename Sample> void flush();
    template <typename Sample> void becomeRf64();
    RenderError writeFailure(const std::string& reason) const;

    sf_private_tag* file_ = nullptr;
    std::string path_;
    std::string displayName_;
    int format_;
    bool integerEncoding_;
    std::int64_t frameLimit_;
    std::int64_t framesWritten_ = 0;
    int spoolDescriptor_ = -1; // standard output: the file is built here first
    std::int64_t clipped_ = 0;
    std::tuple<std::vector<float>, std::vector<double>> buffers_; // interleaved, waiting to be written
    std::size_t pendingFrames_ = 0;
    std::unique_ptr<PendingFile> rf64File_; // the RF64 that replaces a WAV at `path_` once closed
};

// The output's libsndfile format, by the rule of --format in the README
// (`inputFormat` 0: no input file). Throws RenderError (ExitCode::usage) for
// a format that cannot be written or an extension that names another, or no,
// format; `note` receives a remark worth printing (a 64-bit render stored in
// fewer bits).
int chooseOutputFormat(int inputFormat, const std::string& formatOption, const std::string& outputPath, bool useDouble,
                       std::string& note);

// The extension for an output of `format` named after `inputPath`: the
// input's own, as written, for the same container, else extensionFor's.
std::string outputExtension(const std::string& inputPath, int format);

// "WAV, 32-bit float" and the like, for messages.
std::string describeFormat(int format);

// The most stereo frames of `format` its header can count: WAV and AIFF count
// bytes in 32 bits, FLAC frames in 36; the others, no limit. The tests lower
// the byte count through CINDERVAULT_RENDER_TEST_BYTE_LIMIT.
std::int64_t containerFrameLimit(int format);

// A file of our own in TMPDIR (else /tmp) that nobody else can reach,
// unlinked at once so that nothing is left behind whatever happens to the
// process. Throws RenderError with `code`.
int anonymousFile(ExitCode code);
// TMPDIR, else /tmp.
std::string temporaryDirectory();

} // namespace cindervault::render
