// Reading and writing audio files with libsndfile; see AudioFile.h.
#include "tools/render/AudioFile.h"

#include "tools/render/Errors.h"
#include "tools/render/PendingFile.h"

#include <ogg/ogg.h>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <type_traits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cindervault::render
{
namespace
{

// Frames per read from, and per write to, a file.
constexpr std::int64_t chunkFrames = 16384;

std::string lowerCase(std::string text)
{
    // tolower is undefined for negative arguments, and a plain char may be signed, so each byte
    // goes through unsigned char first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string extensionOf(const std::string& path)
{
    // Only the last suffix counts, and it comes back without its dot: "Take.WAV" gives "wav",
    // "mix.tar.gz" gives "gz". A path with no suffix, or one ending in a bare dot, gives an empty
    // string.
    const std::string extension = std::filesystem::path(path).extension().string();
    return extension.empty() ? "" : lowerCase(extension.substr(1));
}

// Container names as the user writes them (the first of each is the usual
// extension) and as messages name them.
struct ContainerName
{
    const char* name;
    int container;
    const char* described;
};
// Order matters: containerEntry returns the first match, so the first name listed for a container
// is the one extensionFor hands out. Two spellings of one container compare equal because they
// share the same constant.
constexpr ContainerName containerNames[] = {
    {"wav", SF_FORMAT_WAV, "WAV"},    {"wave", SF_FORMAT_WAV, "WAV"},   {"aiff", SF_FORMAT_AIFF, "AIFF"},
    {"aif", SF_FORMAT_AIFF, "AIFF"},  {"aifc", SF_FORMAT_AIFF, "AIFF"}, {"flac", SF_FORMAT_FLAC, "FLAC"},
    {"ogg", SF_FORMAT_OGG, "Ogg"},    {"oga", SF_FORMAT_OGG, "Ogg"},    {"w64", SF_FORMAT_W64, "Wave64"},
    {"rf64", SF_FORMAT_RF64, "RF64"}, {"caf", SF_FORMAT_CAF, "CAF"},
};

// Encodings the same way; the 8-bit ones can be read but not asked for.
struct EncodingName
{
    const char* name;
    int encoding;
    const char* described;
    // Decides whether AudioWriter turns on clipping and counts the samples beyond full scale.
    bool integer;
};
// The entries with an empty name are found by code through encodingEntry, but chooseOutputFormat
// never matches an empty encoding part against them.
constexpr EncodingName encodingNames[] = {
    {"pcm16", SF_FORMAT_PCM_16, "16-bit PCM", true},
    {"pcm24", SF_FORMAT_PCM_24, "24-bit PCM", true},
    {"pcm32", SF_FORMAT_PCM_32, "32-bit PCM", true},
    {"float", SF_FORMAT_FLOAT, "32-bit float", false},
    {"double", SF_FORMAT_DOUBLE, "64-bit float", false},
    {"vorbis", SF_FORMAT_VORBIS, "Vorbis", false},
    {"opus", SF_FORMAT_OPUS, "Opus", false},
    {"", SF_FORMAT_PCM_S8, "8-bit PCM", true},
    {"", SF_FORMAT_PCM_U8, "8-bit PCM", true},
};

const ContainerName* containerEntry(int format)
{
    // The mask drops the encoding and byte-order bits, so a full libsndfile format can be passed
    // as it is.
    for (const ContainerName& entry : containerNames)
        if (entry.container == (format & SF_FORMAT_TYPEMASK)) return &entry;
    return nullptr;
}

const EncodingName* encodingEntry(int format)
{
    for (const EncodingName& entry : encodingNames)
        if (entry.encoding == (format & SF_FORMAT_SUBMASK)) return &entry;
    return nullptr;
}

// libsndfile's own description of a container this renderer has no name for.
SF_FORMAT_INFO libraryInfo(int format)
{
    SF_FORMAT_INFO formatInfo = {};
    formatInfo.format = format & SF_FORMAT_TYPEMASK;
    // A failed query may leave the structure half meaningful, so it is cleared; callers then test
    // its name and extension for null.
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &formatInfo, sizeof formatInfo) != 0) formatInfo = {};
    return formatInfo;
}

// The usual file extension for a libsndfile format ("wav", "aiff", "flac", ...).
std::string extensionFor(int format)
{
    if (const ContainerName* entry = containerEntry(format)) return entry->name;
    const SF_FORMAT_INFO formatInfo = libraryInfo(format);
    // Falls back to "wav" when the library does not know the container either.
    return formatInfo.extension != nullptr ? formatInfo.extension : "wav";
}

// Expects lower case, since the comparison is exact. Returns 0 for an unknown or empty name, and
// chooseOutputFormat relies on 0 meaning that no container was named.
int containerFromName(const std::string& name)
{
    for (const ContainerName& entry : containerNames)
        if (name == entry.name) return entry.container;
    return 0;
}

// The containers for which a 64-bit render is stored as 64-bit float by default; for FLAC and Ogg
// another encoding has to be picked.
bool holdsFloat(int container)
{
    return container == SF_FORMAT_WAV || container == SF_FORMAT_AIFF || container == SF_FORMAT_W64 ||
           container == SF_FORMAT_RF64 || container == SF_FORMAT_CAF;
}

bool writable(int format)
{
    // libsndfile judges a format together with its rate and channel count. Two channels match what
    // AudioWriter always writes; the 48000 Hz is only a representative rate, so a pass says
    // nothing about the real one.
    SF_INFO probe = {};
    probe.samplerate = 48000;
    probe.channels = 2;
    probe.format = format;
    return sf_format_check(&probe) != 0;
}

// libsndfile's message without its "Error : " prefix and final full stop;
// errno's where libsndfile only knows that something went wrong.
std::string libraryMessage(SNDFILE* file, int savedErrno)
{
    std::string text = sf_strerror(file);
    for (const char* prefix : {"Error : ", "System error : "})
        if (text.rfind(prefix, 0) == 0) text.erase(0, std::strlen(prefix));
    while (!text.empty() && (text.back() == '.' || text.back() == '\n')) text.pop_back();
    if (savedErrno != 0 && (text.empty() || text.find("nspecified") != std::string::npos))
        text = std::strerror(savedErrno);
    return text;
}

} // namespace

std::string temporaryDirectory()
{
    const char* directory = std::getenv("TMPDIR");
    return directory != nullptr && *directory != '\0' ? directory : "/tmp";
}

int anonymousFile(ExitCode code)
{
    std::string name = temporaryDirectory() + "/cindervault-render-XXXXXX";
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0)
        throw RenderError(code, "cannot create a temporary file in '" + name.substr(0, name.rfind('/')) +
                                    "': " + std::strerror(errno));
    unlink(name.c_str());
    return descriptor;
}

namespace
{

bool writeAll(int descriptor, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0)
    {
        // A write may take only part of the bytes, above all on a pipe, so the loop advances by
        // what was accepted. An interrupted call is repeated, and a result of zero counts as
        // failure so that the loop cannot spin forever.
        const ssize_t written = ::write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// What `from` holds from its current position on, handed to `take` a piece
// at a time. `readFailed` tells a failed read from a refusal of `take`.
template <typename Take> bool readAll(int from, Take take, bool* readFailed = nullptr)
{
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;)
    {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (readFailed != nullptr) *readFailed = got < 0;
        if (got <= 0) return got == 0;
        if (!take(buffer.data(), static_cast<std::size_t>(got))) return false;
    }
}

bool copyAll(int from, int to, bool* readFailed = nullptr)
{
    return readAll(
        from, [to](const std::uint8_t* bytes, std::size_t size) { return writeAll(to, bytes, size); }, readFailed);
}

// True if the Ogg stream in `descriptor` ends with a whole page that closes
// its stream; a file cut short ends inside a page or before the last one.
bool oggEndsWhole(int descriptor)
{
    struct stat status = {};
    if (fstat(descriptor, &status) != 0) return false;
    const off_t size = status.st_size;
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(std::min<off_t>(size, 65536 + 282)));
    const off_t start = size - static_cast<off_t>(tail.size());
    if (pread(descriptor, tail.data(), tail.size(), start) != static_cast<ssize_t>(tail.size())) return false;
    for (std::size_t page = tail.size() >= 27 ? tail.size() - 27 : 0; page-- > 0;)
    {
        if (std::memcmp(&tail[page], "OggS", 4) != 0 || page + 27 > tail.size()) continue;
        const std::size_t segments = tail[page + 26];
        std::size_t end = page + 27 + segments;
        for (std::size_t i = 0; i < segments && page + 27 + i < tail.size(); ++i) end += tail[page + 27 + i];
        if (end == tail.size()) return (tail[page + 5] & 0x04) != 0;
    }
    return false;
}

// True if libsndfile's log says a chunk claims more bytes than the file
// holds: "data : 3417600 (should be 29912)". Sizes from 0x7F000000 up are
// what sox and ffmpeg write when they stream a header they cannot go back to
// fix: a length not known, not a file cut short.
bool logShowsTruncation(SNDFILE* file)
{
    std::string log(16384, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    for (std::size_t at = log.find("(should be "); at != std::string::npos; at = log.find("(should be ", at + 1))
    {
        const std::size_t colon = log.rfind(':', at);
        const unsigned long long declared = std::strtoull(log.c_str() + colon + 1, nullptr, 10);
        // One byte more is the pad byte some writers leave off an odd-sized chunk at the end.
        if (colon != std::string::npos && declared < 0x7F000000 &&
            declared > std::strtoull(log.c_str() + at + 11, nullptr, 10) + 1)
            return true;
    }
    return false;
}

// True unless the last frame the header counts fails to decode, as in a
// FLAC file cut between its frames or inside one. Probed through a handle
// of its own, so that the reader's stays untouched by a failed seek.
bool lastFrameDecodes(int descriptor, sf_count_t frames)
{
    const int probe = ::open(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), O_RDONLY);
    SF_INFO info = {};
    SNDFILE* file = probe >= 0 ? sf_open_fd(probe, SFM_READ, &info, SF_TRUE) : nullptr;
    if (file == nullptr) return true;
    std::vector<double> frame(static_cast<std::size_t>(std::max(1, info.channels)));
    const bool decodes =
        info.seekable == 0 || frames <= 0 ||
        (sf_seek(file, frames - 1, SEEK_SET) == frames - 1 && sf_readf_double(file, frame.data(), 1) == 1);
    sf_close(file);
    return decodes;
}

// Every page of an Ogg file gets the same stream serial number (libsndfile
// draws a new one from the clock for each file), its checksum fixed.
void fixOggSerialNumber(std::vector<std::uint8_t>& bytes)
{
    constexpr std::uint32_t serial = 0x43564C54; // "CVLT"
    std::size_t page = 0;
    while (page + 27 <= bytes.size() && std::memcmp(&bytes[page], "OggS", 4) == 0)
    {
        // An Ogg page has a 27-byte fixed header whose last byte is the segment count, then one
        // length byte per segment, then the body. Segments of 255 and 10 bytes give a body of 265
        // and a page of 27 + 2 + 265 = 294 bytes.
        const std::size_t segments = bytes[page + 26];
        if (page + 27 + segments > bytes.size()) return;
        std::size_t bodySize = 0;
        for (std::size_t i = 0; i < segments; ++i) bodySize += bytes[page + 27 + i];
        const std::size_t pageSize = 27 + segments + bodySize;
        if (page + pageSize > bytes.size()) return;
        // The serial number sits at offset 14, least significant byte first.
        for (int i = 0; i < 4; ++i)
            bytes[page + 14 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(serial >> (8 * i));
        ogg_page view = {&bytes[page], static_cast<long>(27 + segments), &bytes[page + 27 + segments],
                         static_cast<long>(bodySize)};
        // The checksum covers the header as well, so it must be computed after the serial number
        // is changed. The view points into `bytes`, so the new checksum lands there directly.
        ogg_page_checksum_set(&view);
        page += pageSize;
    }
}

bool isIntegerFormat(int format)
{
    // An encoding missing from the table counts as not integer, so the writer neither clips nor
    // counts for it.
    const EncodingName* entry = encodingEntry(format);
    return entry != nullptr && entry->integer;
}

} // namespace

AudioReader::AudioReader(const std::string& path, bool allowTruncated)
    : path_(path), displayName_(path == standardStream ? "standard input" : "'" + path + "'"),
      allowTruncated_(allowTruncated)
{
    if (path == standardStream)
    {
        if (isatty(STDIN_FILENO) == 1)
            throw RenderError(ExitCode::usage, "standard input is a terminal; send the audio through a pipe "
                                               "(... | cindervault-render - out.wav), or name the input file");
        // Spooled whole into a temporary file: a failure there is the temporary
        // directory's (full, read-only), not the input's.
        const int descriptor = anonymousFile(ExitCode::output);
        bool readFailed = false;
        if (!copyAll(STDIN_FILENO, descriptor, &readFailed) || lseek(descriptor, 0, SEEK_SET) != 0)
        {
            const std::string problem = std::strerror(errno);
            ::close(descriptor);
            if (readFailed) throw RenderError(ExitCode::input, "cannot read standard input: " + problem);
            throw RenderError(ExitCode::output, "cannot keep standard input in a temporary file (TMPDIR): " + problem);
        }
        struct stat status = {};
        if (fstat(descriptor, &status) == 0 && status.st_size == 0)
        {
            ::close(descriptor);
            throw RenderError(ExitCode::input, "standard input is empty");
        }
        open(descriptor);
        return;
    }
    const auto fail = [](const std::string& problem) { return RenderError(ExitCode::input, problem); };
    const auto unreadable = [&] { return fail("cannot read input file '" + path + "': " + std::strerror(errno)); };
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0)
        throw errno == ENOENT ? fail("input file '" + path + "' does not exist") : unreadable();
    if (S_ISDIR(status.st_mode)) throw fail("input '" + path + "' is a directory, not an audio file");
    if (!S_ISREG(status.st_mode))
        throw fail("input '" + path + "' is not a regular file; to render from a pipe or a device, give - and send " +
                   "it to standard input");
    const int descriptor = ::open(path.c_str(), O_RDONLY);
    if (descriptor < 0) throw unreadable();
    if (status.st_size == 0)
    {
        ::close(descriptor);
        throw fail("input file '" + path + "' is empty");
    }
    open(descriptor);
}

void AudioReader::open(int descriptor)
{
    SF_INFO sfInfo = {};
    file_ = sf_open_fd(descriptor, SFM_READ, &sfInfo, SF_TRUE);
    const std::string name = path_ == standardStream ? "standard input" : "input file '" + path_ + "'";
    if (file_ == nullptr) // libsndfile has closed the descriptor
    {
        throw RenderError(ExitCode::input, name + " is not an audio file in a format libsndfile reads (" +
                                               libraryMessage(nullptr, 0) + ")");
    }
    const bool ogg = (sfInfo.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
    // Cut short: Ogg has no length in a header, so its last page must close
    // the stream; every other container must hold what its header counts
    // (a FLAC streamed to a pipe counts none; MPEG's count is an estimate).
    const bool counted = (sfInfo.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG && sfInfo.frames != SF_COUNT_MAX;
    truncated_ = ogg ? !oggEndsWhole(descriptor)
                     : logShowsTruncation(file_) || (counted && !lastFrameDecodes(descriptor, sfInfo.frames));
    if (ogg && sfInfo.frames == SF_COUNT_MAX) sfInfo.frames = 0; // no last page: the length is not known
    info_.sampleRate = static_cast<double>(sfInfo.samplerate);
    info_.channels = sfInfo.channels;
    info_.frames = static_cast<std::int64_t>(sfInfo.frames);
    info_.format = sfInfo.format;
    std::string problem;
    if (info_.channels < 1 || info_.channels > 2)
        problem =
            name + " has " + std::to_string(info_.channels) + " channels; only mono and stereo files can be rendered";
    else if (truncated_ && !allowTruncated_)
        problem = name + " ends before its header says it does (cut short?); give --allow-truncated to render what " +
                  "is there";
    else if (info_.frames <= 0 && !truncated_)
        problem = name + " contains no audio";
    else if (!(info_.sampleRate >= 1000.0 && info_.sampleRate <= 1536000.0))
        problem = name + " has an unusable sample rate (" + std::to_string(sfInfo.samplerate) + " Hz)";
    if (!problem.empty())
    {
        sf_close(file_);
        file_ = nullptr;
        throw RenderError(ExitCode::input, problem);
    }
}

AudioReader::~AudioReader()
{
    if (file_ != nullptr) sf_close(file_);
}

template <typename Sample> std::int64_t AudioReader::read(Sample* left, Sample* right, std::int64_t frames)
{
    // The file is read a large chunk at a time whatever the block size: a
    // system call per block would cost more than the conversion.
    std::vector<Sample>& buffer = std::get<std::vector<Sample>>(buffers_);
    const std::size_t channels = static_cast<std::size_t>(info_.channels);
    const std::size_t wanted = static_cast<std::size_t>(std::max<std::int64_t>(0, frames));
    std::size_t done = 0;
    while (done < wanted)
    {
        if (bufferPosition_ == bufferFrames_)
        {
            if (buffer.size() < static_cast<std::size_t>(chunkFrames) * channels)
                buffer.resize(static_cast<std::size_t>(chunkFrames) * channels);
            sf_count_t got = 0;
            if constexpr (std::is_same_v<Sample, float>)
                got = sf_readf_float(file_, buffer.data(), chunkFrames);
            else
                got = sf_readf_double(file_, buffer.data(), chunkFrames);
            // A file cut short that the user allowed ends where it stops decoding.
            if ((got < 0 || (got < chunkFrames && sf_error(file_) != SF_ERR_NO_ERROR)) && truncated_ && allowTruncated_)
                got = std::max<sf_count_t>(got, 0);
            else if (got < 0 || (got < chunkFrames && sf_error(file_) != SF_ERR_NO_ERROR))
                throw RenderError(ExitCode::input, "reading " + displayName_ + " failed: " + libraryMessage(file_, 0));
            bufferPosition_ = 0;
            bufferFrames_ = static_cast<std::size_t>(got);
            if (got == 0) break;
        }
        const std::size_t count = std::min(bufferFrames_ - bufferPosition_, wanted - done);
        const Sample* from = buffer.data() + bufferPosition_ * channels;
        if (channels == 1)
            for (std::size_t i = 0; i < count; ++i) left[done + i] = right[done + i] = from[i];
        else
            for (std::size_t i = 0; i < count; ++i)
            {
                left[done + i] = from[2 * i];
                right[done + i] = from[2 * i + 1];
            }
        bufferPosition_ += count;
        done += count;
    }
    return static_cast<std::int64_t>(done);
}

// The template's body is visible only in this source file, so the two sample types that other
// files may use are instantiated here.
template std::int64_t AudioReader::read<float>(float*, float*, std::int64_t);
template std::int64_t AudioReader::read<double>(double*, double*, std::int64_t);

std::int64_t containerFrameLimit(int format)
{
    constexpr std::int64_t none = std::numeric_limits<std::int64_t>::max();
    const int container = format & SF_FORMAT_TYPEMASK;
    if (container == SF_FORMAT_FLAC) return (std::int64_t{1} << 36) - 1;
    if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX && container != SF_FORMAT_AIFF) return none;
    // The header's own bytes and its chunks stay well within this much room.
    std::int64_t bytes = (std::int64_t{1} << 32) - 1 - 4096;
    if (const char* testLimit = std::getenv("CINDERVAULT_RENDER_TEST_BYTE_LIMIT"))
        bytes = std::min<std::int64_t>(bytes, std::strtoll(testLimit, nullptr, 10));
    const int encoding = format & SF_FORMAT_SUBMASK;
    const int sampleBytes = encoding == SF_FORMAT_DOUBLE                                  ? 8
                            : encoding == SF_FORMAT_PCM_32 || encoding == SF_FORMAT_FLOAT ? 4
                            : encoding == SF_FORMAT_PCM_24                                ? 3
                            : encoding == SF_FORMAT_PCM_16                                ? 2
                                                                                          : 1;
    return bytes / (std::int64_t{2} * sampleBytes);
}

AudioWriter::AudioWriter(const std::string& path, const std::string& displayName, int format, double sampleRate)
    : path_(path), displayName_(path == standardStream ? "standard output" : "'" + displayName + "'"), format_(format),
      integerEncoding_(isIntegerFormat(format)), frameLimit_(containerFrameLimit(format))
{
    SF_INFO sfInfo = {};
    sfInfo.samplerate = static_cast<int>(std::lround(sampleRate));
    sfInfo.channels = 2;
    sfInfo.format = format_;
    if (path == standardStream)
    {
        spoolDescriptor_ = anonymousFile(ExitCode::output);
        file_ = sf_open_fd(spoolDescriptor_, SFM_WRITE, &sfInfo, SF_FALSE);
    }
    else
    {
        // The pending file exists and is empty: opened without truncating
        // it, so that closing it does not force its data out to the disk at
        // once (as ext4 does for a file truncated on opening).
        const int descriptor = ::open(path.c_str(), O_WRONLY);
        if (descriptor < 0)
            throw RenderError(ExitCode::output, "cannot write " + displayName_ + ": " + std::strerror(errno));
        file_ = sf_open_fd(descriptor, SFM_WRITE, &sfInfo, SF_TRUE);
    }
    if (file_ == nullptr)
    {
        if (spoolDescriptor_ >= 0) ::close(spoolDescriptor_);
        throw RenderError(ExitCode::output, "cannot write " + displayName_ + " as " + describeFormat(format_) + ": " +
                                                libraryMessage(nullptr, errno));
    }
    // The peak chunk carries a time stamp: the same samples would give other bytes.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Integer encodings clip what lies beyond full scale instead of wrapping it.
    if (integerEncoding_) sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AudioWriter::~AudioWriter()
{
    // Frames still waiting in the buffer are not written here, nor is anything sent to standard
    // output: a complete file needs close(). After a successful close() neither line has anything
    // left to do.
    if (file_ != nullptr) sf_close(file_);
    if (spoolDescriptor_ >= 0) ::close(spoolDescriptor_);
}

template <typename Sample> void AudioWriter::write(const Sample* left, const Sample* right, std::int64_t frames)
{
    // Gathered into large chunks before they reach the file, as the input is read.
    std::vector<Sample>& buffer = std::get<std::vector<Sample>>(buffers_);
    if (buffer.size() < 2 * static_cast<std::size_t>(chunkFrames))
        buffer.resize(2 * static_cast<std::size_t>(chunkFrames));
    if (frames > frameLimit_ - framesWritten_ && (format_ & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) becomeRf64<Sample>();
    if (frames > frameLimit_ - framesWritten_)
        throw RenderError(ExitCode::output,
                          displayName_ + " would grow past what its format (" + describeFormat(format_) +
                              ") can hold; choose --format wav (RF64 when that large), w64 " + "or caf");
    framesWritten_ += frames;
    std::int64_t done = 0;
    while (done < frames)
    {
        const std::size_t count = static_cast<std::size_t>(
            std::min<std::int64_t>(frames - done, chunkFrames - static_cast<std::int64_t>(pendingFrames_)));
        Sample* to = buffer.data() + 2 * pendingFrames_;
        for (std::size_t i = 0; i < count; ++i)
        {
            to[2 * i] = left[static_cast<std::size_t>(done) + i];
            to[2 * i + 1] = right[static_cast<std::size_t>(done) + i];
        }
        if (integerEncoding_)
            for (std::size_t i = 0; i < 2 * count; ++i)
                if (!(std::fabs(to[i]) <= Sample(1))) ++clipped_;
        pendingFrames_ += count;
        done += static_cast<std::int64_t>(count);
        if (pendingFrames_ == static_cast<std::size_t>(chunkFrames)) flush<Sample>();
    }
}

RenderError AudioWriter::writeFailure(const std::string& reason) const
{
    // Standard output's file is built in the temporary directory first: its
    // failures (a full disk) are that directory's.
    if (spoolDescriptor_ >= 0)
        return RenderError(ExitCode::output, "cannot keep the output for standard output in a temporary file in '" +
                                                 temporaryDirectory() + "' (TMPDIR): " + reason);
    return RenderError(ExitCode::output, "writing " + displayName_ + " failed: " + reason);
}

template <typename Sample> void AudioWriter::flush()
{
    if (pendingFrames_ == 0) return;
    const std::vector<Sample>& buffer = std::get<std::vector<Sample>>(buffers_);
    sf_count_t written = 0;
    if constexpr (std::is_same_v<Sample, float>)
        written = sf_writef_float(file_, buffer.data(), static_cast<sf_count_t>(pendingFrames_));
    else
        written = sf_writef_double(file_, buffer.data(), static_cast<sf_count_t>(pendingFrames_));
    if (written != static_cast<sf_count_t>(pendingFrames_)) throw writeFailure(libraryMessage(file_, errno));
    pendingFrames_ = 0;
}

template <typename Sample> void AudioWriter::becomeRf64()
{
    // The WAV written so far is closed, and its data (the same bytes in both
    // containers) copied into an RF64 that takes the rest: only an output
    // that really passes what WAV counts pays for the copy.
    flush<Sample>();
    const bool spooled = spoolDescriptor_ >= 0;
    const int closed = sf_close(file_);
    file_ = nullptr;
    SF_INFO wavInfo = {};
    SNDFILE* wav =
        closed == 0 && (!spooled || lseek(spoolDescriptor_, 0, SEEK_SET) == 0)
            ? sf_open_fd(spooled ? dup(spoolDescriptor_) : ::open(path_.c_str(), O_RDONLY), SFM_READ, &wavInfo, SF_TRUE)
            : nullptr;
    int descriptor = -1;
    if (spooled)
        descriptor = anonymousFile(ExitCode::output);
    else
    {
        rf64File_ = std::make_unique<PendingFile>(path_, true);
        descriptor = ::open(rf64File_->path().c_str(), O_WRONLY);
    }
    SF_INFO rf64Info = wavInfo;
    rf64Info.format = SF_FORMAT_RF64 | (format_ & SF_FORMAT_SUBMASK);
    file_ = wav != nullptr && descriptor >= 0
                ? sf_open_fd(descriptor, SFM_WRITE, &rf64Info, spooled ? SF_FALSE : SF_TRUE)
                : nullptr;
    if (file_ != nullptr && integerEncoding_) sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // Through libsndfile's own conversions, which give back every sample
    // exactly (PCM as int, floats as double), so that its PEAK chunk counts
    // them all.
    bool copied = file_ != nullptr;
    std::vector<int> integers(2 * static_cast<std::size_t>(chunkFrames));
    std::vector<double> reals(integers.size());
    for (sf_count_t got = 0; copied && (got = integerEncoding_ ? sf_readf_int(wav, integers.data(), chunkFrames)
                                                               : sf_readf_double(wav, reals.data(), chunkFrames)) > 0;)
        copied = (integerEncoding_ ? sf_writef_int(file_, integers.data(), got)
                                   : sf_writef_double(file_, reals.data(), got)) == got;
    const std::string problem = libraryMessage(file_, errno);
    if (wav != nullptr) sf_close(wav);
    if (spooled)
    {
        ::close(spoolDescriptor_);
        spoolDescriptor_ = descriptor;
    }
    else if (wav == nullptr && descriptor >= 0)
        ::close(descriptor);
    if (!copied) throw writeFailure(problem);
    format_ = rf64Info.format;
    frameLimit_ = containerFrameLimit(format_);
}

template void AudioWriter::write<float>(const float*, const float*, std::int64_t);
template void AudioWriter::write<double>(const double*, const double*, std::int64_t);

void AudioWriter::close()
{
    if (file_ == nullptr) return;
    if (!std::get<std::vector<double>>(buffers_).empty())
        flush<double>();
    else
        flush<float>();
    const int error = sf_error(file_);
    const std::string reason = libraryMessage(file_, errno);
    const int closeResult = sf_close(file_);
    file_ = nullptr;
    if (error != SF_ERR_NO_ERROR || closeResult != 0) throw writeFailure(reason);
    if (rf64File_) rf64File_->commit();

    // Ogg's serial numbers and RF64's PEAK time stamp come from the clock:
    // set to constants, so that the same render gives the same bytes.
    const bool ogg = (format_ & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
    const bool rf64 = (format_ & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64;
    const int descriptor =
        spoolDescriptor_ >= 0 ? spoolDescriptor_ : (ogg || rf64 ? ::open(path_.c_str(), O_RDWR) : -1);
    if (descriptor < 0)
    {
        if (ogg || rf64)
            throw RenderError(ExitCode::output, "writing " + displayName_ + " failed: " + std::strerror(errno));
        return;
    }
    bool done = true;
    if (rf64)
    {
        char header[512] = {};
        const ssize_t got = pread(descriptor, header, sizeof header, 0);
        const void* peak = got > 16 ? memmem(header, static_cast<std::size_t>(got) - 16, "PEAK", 4) : nullptr;
        const std::uint32_t zero = 0;
        if (peak != nullptr) done = pwrite(descriptor, &zero, 4, static_cast<const char*>(peak) - header + 12) == 4;
    }
    done = done && lseek(descriptor, 0, SEEK_SET) == 0;
    if (done && ogg)
    {
        std::vector<std::uint8_t> bytes;
        readAll(descriptor,
                [&bytes](const std::uint8_t* piece, std::size_t size)
                {
                    bytes.insert(bytes.end(), piece, piece + size);
                    return true;
                });
        fixOggSerialNumber(bytes);
        const int target = spoolDescriptor_ >= 0 ? STDOUT_FILENO : descriptor;
        done = (target == STDOUT_FILENO || lseek(descriptor, 0, SEEK_SET) == 0) &&
               writeAll(target, bytes.data(), bytes.size());
    }
    else if (done && spoolDescriptor_ >= 0)
    {
        done = copyAll(descriptor, STDOUT_FILENO);
    }
    const std::string problem = std::strerror(errno);
    ::close(descriptor);
    spoolDescriptor_ = -1;
    if (!done) throw RenderError(ExitCode::output, "writing " + displayName_ + " failed: " + problem);
}

int chooseOutputFormat(int inputFormat, const std::string& formatOption, const std::string& outputPath, bool useDouble,
                       std::string& note)
{
    // Every flavour of WAV is written as plain WAV: the flavour says how the
    // input was stored, not how a reverb's output should be.
    int inputContainer = inputFormat & SF_FORMAT_TYPEMASK;
    if (inputContainer == SF_FORMAT_WAVEX || inputContainer == SF_FORMAT_RF64) inputContainer = SF_FORMAT_WAV;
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
                if (!encodingPart.empty() && encodingPart == entry.name) encoding = entry.encoding;
            if (encoding == 0)
                throw RenderError(ExitCode::usage, "unknown encoding '" + encodingPart + "' in --format '" +
                                                       formatOption + "' (use pcm16, pcm24, pcm32, float or double)");
        }
    }
    const std::string extension = outputPath == standardStream ? "" : extensionOf(outputPath);
    const int extensionContainer = containerFromName(extension);
    if (!extension.empty() && extensionContainer == 0 && container == 0)
        throw RenderError(ExitCode::usage, "output '" + outputPath + "': ." + extension +
                                               " is not a format this renderer writes (wav, aiff, flac, ogg); give "
                                               "--format to write one of them under this name");
    if (container != 0 && extensionContainer != 0 && extensionContainer != container)
        throw RenderError(ExitCode::usage, "output '" + outputPath + "' is named as ." + extension +
                                               " but --format asks for " + formatOption + "; name the file ." +
                                               extensionFor(container));
    if (container == 0) container = extensionContainer;
    // The input's container, where it is one this renderer writes.
    if (container == 0)
        container =
            containerEntry(inputContainer) != nullptr && outputPath != standardStream ? inputContainer : SF_FORMAT_WAV;
    // 8-bit, u-law, A-law, ADPCM and the like are how the input was kept
    // small, not a resolution for the reverb's tail.
    const EncodingName* inputEntry = encodingEntry(inputEncoding);
    const bool inputResolutionKept = inputEntry != nullptr && *inputEntry->name != '\0';

    if (encoding == 0)
    {
        if (useDouble && holdsFloat(container))
            encoding = SF_FORMAT_DOUBLE;
        else if (container == SF_FORMAT_WAV || container == SF_FORMAT_RF64 || container == SF_FORMAT_W64 ||
                 (container == inputContainer && !inputResolutionKept && holdsFloat(container)))
            encoding = SF_FORMAT_FLOAT;
        else if (container == inputContainer && inputResolutionKept && writable(container | inputEncoding))
            encoding = inputEncoding;
        else if (container == SF_FORMAT_OGG)
            encoding = SF_FORMAT_VORBIS;
        else
            encoding = container == SF_FORMAT_FLAC || container == SF_FORMAT_AIFF ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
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

std::string outputExtension(const std::string& inputPath, int format)
{
    // An input without an extension yields 0 and cannot match, so substr(1) always has a dot to
    // drop. "Take.WAV" written as WAV keeps "WAV".
    if (containerFromName(extensionOf(inputPath)) == (format & SF_FORMAT_TYPEMASK))
        return std::filesystem::path(inputPath).extension().string().substr(1);
    return extensionFor(format);
}

std::string describeFormat(int format)
{
    const ContainerName* container = containerEntry(format);
    // The library is asked only for containers outside the table, so the table's wording wins.
    const SF_FORMAT_INFO formatInfo = container != nullptr ? SF_FORMAT_INFO{} : libraryInfo(format);
    const EncodingName* encoding = encodingEntry(format);
    return std::string(container != nullptr         ? container->described
                       : formatInfo.name != nullptr ? formatInfo.name
                                                    : "unknown container") +
           ", " + (encoding != nullptr ? encoding->described : "its own encoding");
}

} // namespace cindervault::render
