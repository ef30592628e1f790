// What the unit tells a host about itself: parameter descriptions, channel
// configuration, version and registration, latency and tail, formats.
#include "fixture.h"
#include "plugin/tail.h"
#include "tests/support/hostTest.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace cindervault::autest
{
namespace
{

using Description = AudioUnitTest;
using testsupport::doubleBits;
using testsupport::floatBits;

// These are the two bits the unit sets even on a record it then refuses. An accepted parameter
// adds kAudioUnitParameterFlag_HasCFNameString to them.
constexpr AudioUnitParameterOptions readableWritable =
    kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;

// A record as a host hands it over: garbage where the unit is to write, and
// marks in the fields the unit must leave alone.
AudioUnitParameterInfo hostRecord()
{
    AudioUnitParameterInfo info;
    // The fill comes first, because it would wipe out the three assignments below. A field the
    // unit forgets to write then still holds 0x5A in each byte, so an expected 0.0 cannot match by
    // luck.
    std::memset(&info, 0x5A, sizeof info);
    info.unitName = nullptr;
    info.clumpID = 0xC1u;
    info.flags = 0;
    return info;
}

// One expected parameter. The id is passed as the element of the property call and again as the
// parameter number when the stored value is read.
struct ParameterRow
{
    AudioUnitParameterID id;
    const char* name;
    float defaultValue;
};

TEST_F(Description, ParameterInfoForEachParameter)
{
    // Names are compared letter by letter, so the short spellings "Positin" and "Distnce" are part
    // of what is checked.
    const ParameterRow rows[] = {
        {0, "Regen", 0.5f}, {1, "Positin", 0.75f}, {2, "DownRez", 1.0f}, {3, "Distnce", 0.25f}, {4, "Dry/Wet", 0.5f}};
    for (const ParameterRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        AudioUnitParameterInfo info = hostRecord();
        // The size goes in as the room available and comes back as the bytes written, so it is set
        // afresh for each parameter.
        UInt32 size = sizeof info;
        ASSERT_EQ(unit->getProperty(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, row.id, &info, &size),
                  noErr);
        EXPECT_EQ(size, sizeof info);
        EXPECT_STREQ(info.name, row.name);
        char copy[64] = {};
        ASSERT_TRUE(CFStringGetCString(info.cfNameString, copy, sizeof copy, kCFStringEncodingUTF8));
        EXPECT_STREQ(copy, row.name);
        EXPECT_EQ(info.flags, readableWritable | kAudioUnitParameterFlag_HasCFNameString)
            << "readable, writable, with a name string the host must not release";
        EXPECT_EQ(info.unit, kAudioUnitParameterUnit_Generic);
        // Comparing bits is stricter than comparing values: a minimum of -0.0 equals 0.0 but would
        // fail here.
        EXPECT_EQ(floatBits(info.minValue), floatBits(0.0f));
        EXPECT_EQ(floatBits(info.maxValue), floatBits(1.0f));
        EXPECT_EQ(floatBits(info.defaultValue), floatBits(row.defaultValue));
        EXPECT_EQ(info.unitName, nullptr) << "unit name left as the host passed it";
        EXPECT_EQ(info.clumpID, 0xC1u) << "clump left as the host passed it";

        // The stored value starts at the default.
        Float32 value = -1.0f;
        // The value starts at -1, which is no parameter's default, so a call that reports success
        // without writing is caught.
        ASSERT_EQ(unit->getParameter(row.id, kAudioUnitScope_Global, 0, &value), noErr);
        EXPECT_EQ(floatBits(value), floatBits(row.defaultValue));
    }
}

TEST_F(Description, ParameterInfoRefusesOtherIdsAndScopes)
{
    // Ids run from 0 to 4, so 5 is the first past the end and 0xFFFFFFFF the largest the type can
    // hold. The other three rows use ids that exist in the global scope, so the scope alone has to
    // cause the refusal.
    const struct
    {
        AudioUnitScope scope;
        AudioUnitParameterID id;
    } cases[] = {{kAudioUnitScope_Global, 5},
                 {kAudioUnitScope_Global, 0xFFFFFFFFu},
                 {kAudioUnitScope_Input, 0},
                 {kAudioUnitScope_Output, 4},
                 {7, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "scope " << c.scope << ", id " << c.id);
        AudioUnitParameterInfo info = hostRecord();
        UInt32 size = sizeof info;
        EXPECT_EQ(unit->getProperty(kAudioUnitProperty_ParameterInfo, c.scope, c.id, &info, &size),
                  kAudioUnitErr_InvalidParameter);
        // hostRecord cleared the flags, so these two bits come from the unit. The name-string bit
        // must be absent, since a refused record carries no string.
        EXPECT_EQ(info.flags, readableWritable) << "flags are set before the refusal";
    }
}

TEST_F(Description, ParameterListAndNoValueStrings)
{
    // There is room for eight ids, 32 bytes, so the size has to shrink to 20 for the five the unit
    // has. A list that ran longer would show in the size.
    AudioUnitParameterID ids[8] = {};
    UInt32 size = sizeof ids;
    ASSERT_EQ(unit->getProperty(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids, &size), noErr);
    ASSERT_EQ(size, 5 * sizeof(AudioUnitParameterID));
    for (AudioUnitParameterID i = 0; i < 5; ++i) EXPECT_EQ(ids[i], i);
    // An empty list is still a success: the property exists in the input scope and its size is 0.
    ASSERT_EQ(unit->getPropertyInfo(kAudioUnitProperty_ParameterList, kAudioUnitScope_Input, 0, &size, nullptr), noErr);
    EXPECT_EQ(size, 0u) << "no parameters outside the global scope";

    for (AudioUnitParameterID id = 0; id < 5; ++id)
    {
        EXPECT_EQ(
            unit->getPropertyInfo(kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, id, &size, nullptr),
            kAudioUnitErr_InvalidProperty);
        // The address of a local serves as a recognisable non-null pointer. It is compared but not
        // dereferenced, so it need not point to a real array.
        const CFArrayRef sentinel = reinterpret_cast<CFArrayRef>(&size);
        CFArrayRef strings = sentinel;
        size = sizeof strings;
        EXPECT_EQ(
            unit->getProperty(kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, id, &strings, &size),
            kAudioUnitErr_InvalidProperty);
        EXPECT_EQ(strings, sentinel) << "the output is not touched";
    }
}

TEST_F(Description, OneStereoChannelConfiguration)
{
    // The size comes from SupportedNumChannels with a null pointer.
    UInt32 size = 0;
    // Starting from true shows that the unit itself reports the property as read-only.
    Boolean writable = true;
    ASSERT_EQ(
        unit->getPropertyInfo(kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, &size, &writable),
        noErr);
    EXPECT_EQ(size, sizeof(AUChannelInfo));
    EXPECT_FALSE(writable);

    // The second element is spare room. If the unit wrote a further configuration, its -9 marks
    // would be gone and the returned size would exceed one AUChannelInfo.
    AUChannelInfo configurations[2] = {{-9, -9}, {-9, -9}};
    size = sizeof configurations;
    ASSERT_EQ(
        unit->getProperty(kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, configurations, &size),
        noErr);
    EXPECT_EQ(size, sizeof(AUChannelInfo));
    EXPECT_EQ(configurations[0].inChannels, 2);
    EXPECT_EQ(configurations[0].outChannels, 2);
    EXPECT_EQ(configurations[1].inChannels, -9) << "one configuration only";
}

TEST_F(Description, NoLatencyAndTheReverbsTailAtCommonRates)
{
    for (const Float64 rate : {44100.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        // SetUp opens the unit without initializing it, which is what lets the rate change here.
        // After initialize() the same call returns kAudioUnitErr_Initialized.
        ASSERT_EQ(unit->setSampleRate(rate), noErr);
        Float64 stored = 0.0;
        ASSERT_EQ(unit->getProperty(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, stored), noErr);
        EXPECT_EQ(stored, rate);

        Float64 latency = -1.0;
        ASSERT_EQ(unit->getProperty(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, latency), noErr);
        EXPECT_EQ(doubleBits(latency), doubleBits(0.0));

        // The tail follows Regen, DownRez and the rate: a host that stops
        // rendering after it keeps the whole decay. With no value for
        // "infinite", a decay of hours is reported as it is.
        const struct
        {
            // The first three rows raise Regen with DownRez at 1. The last repeats Regen 0.5 with
            // DownRez 0, so it differs from the second row in DownRez alone.
            float regen, downRez;
        } tails[] = {{0.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 1.0f}, {0.5f, 0.0f}};
        for (const auto& t : tails)
        {
            ASSERT_EQ(unit->setParameter(parameterRegen, kAudioUnitScope_Global, 0, t.regen), noErr);
            ASSERT_EQ(unit->setParameter(parameterDownRez, kAudioUnitScope_Global, 0, t.downRez), noErr);
            Float64 tail = -1.0;
            ASSERT_EQ(unit->getProperty(kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, tail), noErr);
            // The expected value comes from decaySeconds itself, so this checks that the unit
            // passes on its current parameters and rate, not that the decay formula is right. The
            // comparison is exact, with no tolerance.
            EXPECT_EQ(tail, decaySeconds(t.regen, t.downRez, rate)) << "Regen " << t.regen << ", DownRez " << t.downRez;
            EXPECT_TRUE(std::isfinite(tail) && tail > 0.0);
        }
    }
    // The tail property exists at all only because the unit supports tails.
    UInt32 size = 0;
    EXPECT_EQ(unit->getPropertyInfo(kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, &size, nullptr), noErr);
    EXPECT_EQ(size, sizeof(Float64));
}

// A file that cannot be opened gives an empty string, which the caller has to check for.
std::string readFile(const char* path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST_F(Description, VersionAndRegistrationAgree)
{
    // 0x00010000 is 65536 in decimal, so the property list must hold <integer>65536</integer> for
    // the version entry below to match.
    EXPECT_EQ(unit->version(), 0x00010000);

    const std::string plist = readFile(CINDERVAULT_AU_INFO_PLIST);
    ASSERT_FALSE(plist.empty()) << "no Info.plist in the bundle";
    // Finds the key, skips the six characters of "</key>" and any white space up to the next "<",
    // and compares from there. The value is given with its opening tag, so its type is checked as
    // well. Searching for "<key>type</key>" whole keeps "type" from matching inside "subtype".
    const auto entry = [&](const std::string& key, const std::string& value)
    {
        const std::size_t at = plist.find("<key>" + key + "</key>");
        if (at == std::string::npos) return false;
        const std::size_t next = plist.find('<', plist.find("</key>", at) + 6);
        return plist.compare(next, value.size(), value) == 0;
    };
    EXPECT_TRUE(entry("type", "<string>aufx</string>")) << "registered as an effect";
    EXPECT_TRUE(entry("subtype", "<string>cvlt</string>"));
    EXPECT_TRUE(entry("manufacturer", "<string>Cndv</string>"));
    EXPECT_TRUE(entry("version", "<integer>" + std::to_string(unit->version()) + "</integer>"))
        << "the registered version is the one the component reports";
    EXPECT_TRUE(entry("CFBundleExecutable", "<string>CindervaultAU</string>"));
    const std::string module = CINDERVAULT_AU_MODULE;
    const std::string layout = "CindervaultAU.component/Contents/MacOS/CindervaultAU";
    // The end of the path alone is compared, so the directory the bundle was built in does not
    // matter.
    EXPECT_EQ(module.compare(module.size() - layout.size(), layout.size(), layout), 0) << module;
}

TEST_F(Description, StreamFormatsAndEffectProperties)
{
    AudioStreamBasicDescription format{};
    ASSERT_EQ(unit->getProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, format), noErr);
    // This is the rate of a unit on which none was set. The render tests that set no rate compare
    // against the engine at 44100 for that reason.
    EXPECT_EQ(format.mSampleRate, 44100.0);
    EXPECT_EQ(format.mChannelsPerFrame, 2u);
    EXPECT_EQ(format.mFormatFlags, kAudioFormatFlagsNativeFloatPacked | kAudioFormatFlagIsNonInterleaved);

    // Only the canonical layout at a real sample rate is accepted.
    AudioStreamBasicDescription interleaved = format;
    interleaved.mFormatFlags = kAudioFormatFlagsNativeFloatPacked;
    // Two channels of 4 bytes make 8 bytes per interleaved frame. The sizes agree with the changed
    // flag, so the format is refused for its layout and not for contradicting itself.
    interleaved.mBytesPerFrame = interleaved.mBytesPerPacket = 8;
    EXPECT_EQ(unit->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, interleaved),
              kAudioUnitErr_FormatNotSupported);
    // NaN needs its own case: it compares false with everything, so a test such as rate <= 0 would
    // let it through.
    for (const Float64 rate :
         {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(unit->setProperty(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, rate),
                  kAudioUnitErr_FormatNotSupported)
            << rate;
    // The format is the one just read from the unit, so the scope is the one thing wrong with this
    // call.
    EXPECT_EQ(unit->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Global, 0, format),
              kAudioUnitErr_InvalidScope);

    // Both variables start at the opposite of the value expected, so a getter that writes nothing
    // fails.
    UInt32 inPlace = 0;
    UInt32 bypass = 1;
    ASSERT_EQ(unit->getProperty(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0, inPlace), noErr);
    ASSERT_EQ(unit->getProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, bypass), noErr);
    EXPECT_EQ(inPlace, 1u) << "in-place processing allowed";
    EXPECT_EQ(bypass, 0u);

    // Formats are fixed while initialized.
    ASSERT_EQ(unit->initialize(), noErr);
    // 48000 is an ordinary rate, so the refusal comes from the unit's state and not from the
    // value.
    EXPECT_EQ(unit->setSampleRate(48000.0), kAudioUnitErr_Initialized);
    EXPECT_EQ(unit->setChannels(kAudioUnitScope_Input, 1), kAudioUnitErr_Initialized);
}

} // namespace
} // namespace cindervault::autest
