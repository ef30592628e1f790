// Reading and writing audio files with libsndfile; see AudioFile.h.
#include "tools/render/AudioFile.h"

#include "tools/render/Errors.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cindervault::render
{
namespace
{

constexpr std::size_t chunkFrames = 65536;

std::string lowerCase(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string extensionOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lowerCase(path.substr(dot + 1));
}

struct ContainerName
{
    const char* name;
    int container;
};
constexpr ContainerName containerNames[] = {
    {"wav", SF_FORMAT_WAV},   {"wave", SF_FORMAT_WAV},  {"aiff", SF_FORMAT_AIFF}, {"aif", SF_FORMAT_AIFF},
    {"aifc", SF_FORMAT_AIFF}, {"flac", SF_FORMAT_FLAC}, {"ogg", SF_FORMAT_OGG},   {"oga", SF_FORMAT_OGG},
    {"w64", SF_FORMAT_W64},   {"rf64", SF_FORMAT_RF64}, {"caf", SF_FORMAT_CAF},
};

struct EncodingName
{
    const char* name;
    int encoding;
};
constexpr EncodingName encodingNames[] = {
    {"pcm16", SF_FORMAT_PCM_16},  {"pcm24", SF_FORMAT_PCM_24},  {"pcm32", SF_FORMAT_PCM_32}, {"float", SF_FORMAT_FLOAT},
    {"double", SF_FORMAT_DOUBLE}, {"vorbis", SF_FORMAT_VORBIS}, {"opus", SF_FORMAT_OPUS},
};

int containerFromName(const std::string& name)
{
    for (const ContainerName& entry : containerNames)
        if (name == entry.name) return entry.container;
    return 0;
}

bool holdsFloat(int container)
{
    return container == SF_FORMAT_WAV || container == SF_FORMAT_AIFF || container == SF_FORMAT_W64 ||
           container == SF_FORMAT_RF64 || container == SF_FORMAT_CAF;
}

bool isIntegerEncoding(int encoding)
{
    return encoding == SF_FORMAT_PCM_S8 || encoding == SF_FORMAT_PCM_U8 || encoding == SF_FORMAT_PCM_16 ||
           encoding == SF_FORMAT_PCM_24 || encoding == SF_FORMAT_PCM_32;
}

int usualEncoding(int container)
{
    if (container == SF_FORMAT_FLAC) return SF_FORMAT_PCM_24;
    if (container == SF_FORMAT_OGG) return SF_FORMAT_VORBIS;
    if (container == SF_FORMAT_AIFF) return SF_FORMAT_PCM_24;
    return SF_FORMAT_FLOAT;
}

bool writable(int format)
{
    SF_INFO probe = {};
    probe.samplerate = 48000;
    probe.channels = 2;
    probe.format = format;
    return sf_format_check(&probe) != 0;
}

std::string fileProblem(const std::string& path)
{
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0)
    {
        if (errno == ENOENT) return "input file '" + path + "' does not exist";
        return "cannot read input file '" + path + "': " + std::strerror(errno);
    }
    if (S_ISDIR(status.st_mode)) return "input '" + path + "' is a directory, not an audio file";
    if (!S_ISREG(status.st_mode)) return "input '" + path + "' is not a regular file";
    const int descriptor = ::open(path.c_str(), O_RDONLY);
    if (descriptor < 0) return "cannot read input file '" + path + "': " + std::strerror(errno);
    ::close(descriptor);
    if (status.st_size == 0) return "input file '" + path + "' is empty";
    return "";
}

} // namespace

AudioReader::AudioReader(const std::string& path) : path_(path)
{
    const std::string problem = fileProblem(path);
    if (!problem.empty()) throw RenderError(ExitCode::input, problem);

    SF_INFO sfInfo = {};
    file_ = sf_open(path.c_str(), SFM_READ, &sfInfo);
    if (file_ == nullptr)
    {
        std::string reason = sf_strerror(nullptr);
        while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n')) reason.pop_back();
        throw RenderError(ExitCode::input, "input file '" + path +
                                               "' is not an audio file in a format libsndfile reads (" + reason + ")");
    }
    info_.sampleRate = static_cast<double>(sfInfo.samplerate);
    info_.channels = sfInfo.channels;
    info_.frames = static_cast<std::int64_t>(sfInfo.frames);
    info_.format = sfInfo.format;
    if (info_.channels < 1 || info_.channels > 2)
    {
        const int channels = info_.channels;
        sf_close(file_);
        file_ = nullptr;
        throw RenderError(ExitCode::input, "input file '" + path + "' has " + std::to_string(channels) +
                                               " channels; only mono and stereo files can be rendered");
    }
    if (info_.frames <= 0)
    {
        sf_close(file_);
        file_ = nullptr;
        throw RenderError(ExitCode::input, "input file '" + path + "' contains no audio");
    }
    if (!(info_.sampleRate >= 1000.0 && info_.sampleRate <= 1536000.0))
    {
        sf_close(file_);
        file_ = nullptr;
        throw RenderError(ExitCode::input, "input file '" + path + "' has an unusable sample rate (" +
                                               std::to_string(sfInfo.samplerate) + " Hz)");
    }
}

AudioReader::~AudioReader()
{
    if (nextChunk_.valid()) nextChunk_.wait();
    if (file_ != nullptr) sf_close(file_);
}

template <typename Sample> std::size_t AudioReader::readChunk(std::vector<Sample>& into)
{
    const std::size_t channels = static_cast<std::size_t>(info_.channels);
    into.resize(chunkFrames * channels);
    sf_count_t got = 0;
    if constexpr (sizeof(Sample) == sizeof(float))
        got = sf_readf_float(file_, into.data(), static_cast<sf_count_t>(chunkFrames));
    else
        got = sf_readf_double(file_, into.data(), static_cast<sf_count_t>(chunkFrames));
    if (got < 0 || (got < static_cast<sf_count_t>(chunkFrames) && sf_error(file_) != SF_ERR_NO_ERROR))
        throw RenderError(ExitCode::input, "reading input file '" + path_ + "' failed: " + sf_strerror(file_));
    return static_cast<std::size_t>(got);
}

template <typename Sample>
std::int64_t AudioReader::readPlanar(Sample* left, Sample* right, std::int64_t frames, std::vector<Sample>& current,
                                     std::vector<Sample>& next)
{
    const std::size_t channels = static_cast<std::size_t>(info_.channels);
    std::size_t delivered = 0;
    const std::size_t wanted = static_cast<std::size_t>(frames);
    while (delivered < wanted)
    {
        if (currentPosition_ == currentFrames_)
        {
            if (atEnd_) break;
            if (nextChunk_.valid())
            {
                currentFrames_ = nextChunk_.get(); // a read error is thrown here
                std::swap(current, next);
            }
            else
            {
                currentFrames_ = readChunk(current);
            }
            currentPosition_ = 0;
            if (currentFrames_ < chunkFrames)
                atEnd_ = true;
            else
                nextChunk_ = std::async(std::launch::async, [this, &next] { return readChunk(next); });
            if (currentFrames_ == 0) break;
        }
        const std::size_t count = std::min(wanted - delivered, currentFrames_ - currentPosition_);
        const Sample* from = current.data() + currentPosition_ * channels;
        if (channels == 1)
        {
            for (std::size_t i = 0; i < count; ++i) left[delivered + i] = right[delivered + i] = from[i];
        }
        else
        {
            for (std::size_t i = 0; i < count; ++i)
            {
                left[delivered + i] = from[2 * i];
                right[delivered + i] = from[2 * i + 1];
            }
        }
        delivered += count;
        currentPosition_ += count;
    }
    return static_cast<std::int64_t>(delivered);
}

std::int64_t AudioReader::read(float* left, float* right, std::int64_t frames)
{
    return readPlanar(left, right, frames, floatCurrent_, floatNext_);
}

std::int64_t AudioReader::read(double* left, double* right, std::int64_t frames)
{
    return readPlanar(left, right, frames, doubleCurrent_, doubleNext_);
}

AudioWriter::AudioWriter(const std::string& path, const std::string& displayName, int format, double sampleRate)
    : displayName_(displayName), format_(format), integerEncoding_(isIntegerEncoding(format & SF_FORMAT_SUBMASK))
{
    SF_INFO sfInfo = {};
    sfInfo.samplerate = static_cast<int>(std::lround(sampleRate));
    sfInfo.channels = 2;
    sfInfo.format = format;
    file_ = sf_open(path.c_str(), SFM_WRITE, &sfInfo);
    if (file_ == nullptr)
        throw RenderError(ExitCode::output, "cannot write '" + displayName + "' as " + describeFormat(format) + ": " +
                                                sf_strerror(nullptr));
    // Integer encodings clip what lies beyond full scale instead of wrapping it.
    if (integerEncoding_) sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AudioWriter::~AudioWriter()
{
    if (writing_.valid()) writing_.wait();
    if (file_ != nullptr) sf_close(file_);
}

template <typename Sample> void AudioWriter::writeChunk(const std::vector<Sample>& chunk, std::size_t frames)
{
    if (frames == 0) return;
    sf_count_t written = 0;
    if constexpr (sizeof(Sample) == sizeof(float))
        written = sf_writef_float(file_, chunk.data(), static_cast<sf_count_t>(frames));
    else
        written = sf_writef_double(file_, chunk.data(), static_cast<sf_count_t>(frames));
    if (written != static_cast<sf_count_t>(frames))
        throw RenderError(ExitCode::output, "writing '" + displayName_ + "' failed: " + sf_strerror(file_));
}

template <typename Sample> void AudioWriter::handOver(std::vector<Sample>& pending, std::vector<Sample>& writing)
{
    if (writing_.valid()) writing_.get(); // the previous chunk is out (or its error is thrown here)
    std::swap(pending, writing);
    if (pending.size() < 2 * chunkFrames) pending.resize(2 * chunkFrames);
    const std::size_t frames = pendingFrames_;
    pendingFrames_ = 0;
    writing_ = std::async(std::launch::async, [this, &writing, frames] { writeChunk(writing, frames); });
}

template <typename Sample>
void AudioWriter::writePlanar(const Sample* left, const Sample* right, std::int64_t frames,
                              std::vector<Sample>& pending, std::vector<Sample>& writing)
{
    if (pending.size() < 2 * chunkFrames) pending.resize(2 * chunkFrames);
    std::size_t taken = 0;
    const std::size_t count = static_cast<std::size_t>(frames);
    while (taken < count)
    {
        const std::size_t piece = std::min(count - taken, chunkFrames - pendingFrames_);
        Sample* to = pending.data() + 2 * pendingFrames_;
        for (std::size_t i = 0; i < piece; ++i)
        {
            to[2 * i] = left[taken + i];
            to[2 * i + 1] = right[taken + i];
        }
        if (integerEncoding_)
        {
            for (std::size_t i = 0; i < 2 * piece; ++i)
                if (!(std::fabs(to[i]) <= Sample(1))) ++clipped_;
        }
        pendingFrames_ += piece;
        taken += piece;
        if (pendingFrames_ == chunkFrames) handOver(pending, writing);
    }
}

void AudioWriter::write(const float* left, const float* right, std::int64_t frames)
{
    writePlanar(left, right, frames, floatPending_, floatWriting_);
}

void AudioWriter::write(const double* left, const double* right, std::int64_t frames)
{
    writePlanar(left, right, frames, doublePending_, doubleWriting_);
}

void AudioWriter::close()
{
    if (file_ == nullptr) return;
    if (writing_.valid()) writing_.get();
    // A writer is fed in one precision only, so only one of the two holds anything.
    if (!floatPending_.empty())
        writeChunk(floatPending_, pendingFrames_);
    else
        writeChunk(doublePending_, pendingFrames_);
    pendingFrames_ = 0;
    const int error = sf_error(file_);
    const std::string reason = sf_strerror(file_);
    const int closeResult = sf_close(file_);
    file_ = nullptr;
    if (error != SF_ERR_NO_ERROR || closeResult != 0)
        throw RenderError(ExitCode::output, "writing '" + displayName_ + "' failed: " + reason);
}

int chooseOutputFormat(int inputFormat, const std::string& formatOption, const std::string& outputPath, bool useDouble,
                       std::string& note)
{
    const int inputContainer = inputFormat & SF_FORMAT_TYPEMASK;
    const int inputEncoding = inputFormat & SF_FORMAT_SUBMASK;

    int container = 0;
    int encoding = 0;
    if (!formatOption.empty())
    {
        const std::string option = lowerCase(formatOption);
        const std::size_t colon = option.find(':');
        const std::string containerPart = option.substr(0, colon);
        container = containerFromName(containerPart);
        if (container == 0)
            throw RenderError(ExitCode::usage, "unknown --format '" + formatOption +
                                                   "' (use wav, aiff, flac or ogg, optionally with "
                                                   ":pcm16, :pcm24, :pcm32, :float or :double)");
        if (colon != std::string::npos)
        {
            const std::string encodingPart = option.substr(colon + 1);
            for (const EncodingName& entry : encodingNames)
                if (encodingPart == entry.name) encoding = entry.encoding;
            if (encoding == 0)
                throw RenderError(ExitCode::usage, "unknown encoding '" + encodingPart + "' in --format '" +
                                                       formatOption + "' (use pcm16, pcm24, pcm32, float or double)");
        }
    }
    if (container == 0) container = containerFromName(extensionOf(outputPath));
    if (container == 0) container = inputContainer != 0 ? inputContainer : SF_FORMAT_WAV;

    if (encoding == 0)
    {
        if (useDouble && holdsFloat(container))
            encoding = SF_FORMAT_DOUBLE;
        else if (container == SF_FORMAT_WAV)
            encoding = SF_FORMAT_FLOAT;
        else if (container == inputContainer && writable(container | inputEncoding))
            encoding = inputEncoding;
        else
            encoding = usualEncoding(container);
        if (useDouble && encoding != SF_FORMAT_DOUBLE)
            note =
                "the 64-bit render is stored as " + describeFormat(container | encoding) + ", which holds fewer bits";
    }

    const int format = container | encoding;
    if (!writable(format))
        throw RenderError(ExitCode::usage, "cannot write " + describeFormat(format) +
                                               " files; choose another --format (wav, aiff, flac, ogg)");
    return format;
}

std::string extensionFor(int format)
{
    switch (format & SF_FORMAT_TYPEMASK)
    {
    case SF_FORMAT_WAV:
        return "wav";
    case SF_FORMAT_AIFF:
        return "aiff";
    case SF_FORMAT_FLAC:
        return "flac";
    case SF_FORMAT_OGG:
        return "ogg";
    case SF_FORMAT_W64:
        return "w64";
    case SF_FORMAT_RF64:
        return "rf64";
    case SF_FORMAT_CAF:
        return "caf";
    default:
        break;
    }
    SF_FORMAT_INFO formatInfo = {};
    formatInfo.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &formatInfo, sizeof formatInfo) == 0 &&
        formatInfo.extension != nullptr)
        return formatInfo.extension;
    return "wav";
}

std::string describeFormat(int format)
{
    std::string container;
    switch (format & SF_FORMAT_TYPEMASK)
    {
    case SF_FORMAT_WAV:
        container = "WAV";
        break;
    case SF_FORMAT_AIFF:
        container = "AIFF";
        break;
    case SF_FORMAT_FLAC:
        container = "FLAC";
        break;
    case SF_FORMAT_OGG:
        container = "Ogg";
        break;
    case SF_FORMAT_W64:
        container = "Wave64";
        break;
    case SF_FORMAT_RF64:
        container = "RF64";
        break;
    case SF_FORMAT_CAF:
        container = "CAF";
        break;
    default:
    {
        SF_FORMAT_INFO formatInfo = {};
        formatInfo.format = format & SF_FORMAT_TYPEMASK;
        container =
            sf_command(nullptr, SFC_GET_FORMAT_INFO, &formatInfo, sizeof formatInfo) == 0 && formatInfo.name != nullptr
                ? formatInfo.name
                : "unknown container";
    }
    }
    std::string encoding;
    switch (format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        encoding = "8-bit PCM";
        break;
    case SF_FORMAT_PCM_16:
        encoding = "16-bit PCM";
        break;
    case SF_FORMAT_PCM_24:
        encoding = "24-bit PCM";
        break;
    case SF_FORMAT_PCM_32:
        encoding = "32-bit PCM";
        break;
    case SF_FORMAT_FLOAT:
        encoding = "32-bit float";
        break;
    case SF_FORMAT_DOUBLE:
        encoding = "64-bit float";
        break;
    case SF_FORMAT_VORBIS:
        encoding = "Vorbis";
        break;
    case SF_FORMAT_OPUS:
        encoding = "Opus";
        break;
    default:
        encoding = "its own encoding";
        break;
    }
    return container + ", " + encoding;
}

} // namespace cindervault::render
