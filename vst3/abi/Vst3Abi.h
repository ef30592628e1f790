// The VST 3 binary interface as both sides of it see it: the basic types, the
// result codes, the 16-byte interface IDs, the interfaces (pure virtual
// classes whose slot order is the binary contract), the structs with their
// offsets checked per target, the constants and the module's exported entry
// types. Written in our own words from the interface's published facts;
// plug-in and host code include it alike, and it knows nothing about any
// particular plug-in.
//
// Rules for every interface below: pure virtual methods only, in slot order,
// no data, no virtual destructor (it would add slots, differently per
// compiler), no two methods of one name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Every interface method and GetPluginFactory use the callee-pops convention on
// 32-bit Windows; elsewhere the platform's default.
#if defined(_WIN32) && !defined(_WIN64)
#define VST3_CALL __stdcall
#else
#define VST3_CALL
#endif

namespace vst3
{

using int8 = char;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;

using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TUID = char[16];
using FIDString = const char8*; // also carries raw 16-byte IDs (createInstance)
using String128 = char16[128];
using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using SpeakerArrangement = uint64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using CString = const char8*;

// Windows builds (mingw included) use the COM values.
#if defined(_WIN32)
constexpr tresult kResultOk = 0;
// Shares the value 0 with kResultOk, so one comparison covers both "it worked" and "the answer is
// yes". A result used directly as a bool reads the wrong way round, because yes is 0 and no is 1.
constexpr tresult kResultTrue = kResultOk;
// This value is positive, while the Windows failure codes below are negative. A "less than zero"
// test therefore lets it through as a success, so compare results with a named code instead.
constexpr tresult kResultFalse = 1;
// The cast keeps the bit pattern and changes the sign: 0x80004002 does not fit a positive int32
// and becomes -2147467262. Without the cast the constant would be a narrowing from an unsigned
// literal.
constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = kResultOk;
constexpr tresult kResultFalse = 1;
// Here this is the one negative code and the others count up from 2, so the same name has a
// different number than on Windows. Use the names, and never carry a raw result from one platform
// to another.
constexpr tresult kNoInterface = -1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kInternalError = 4;
constexpr tresult kNotInitialized = 5;
constexpr tresult kOutOfMemory = 6;
#endif

// ---------------------------------------------------------------------------
// IDs: four 32-bit words, laid out in memory as the platform's TUID. On Linux
// the words are stored big-endian one after another; on Windows (COM GUID
// order) the first word is little-endian, the second word's two halves are
// each little-endian, and the last two words are big-endian.

struct Uid
{
    // The array sits in a struct because a function cannot return a bare array, and makeUid has to
    // return one at compile time. Plain char matches TUID, so the bytes can be passed wherever an
    // interface takes an ID.
    char bytes[16];
};

// The shift is in bits and picks which byte lands in the low eight: byteOf(0xE831FF31, 24) gives
// 0xE8 and a shift of 0 gives 0x31. Where char is signed, 0xE8 is stored as a negative number, but
// its bits are unchanged, which is all that memcmp looks at.
constexpr char byteOf(std::uint32_t word, int shift) { return static_cast<char>((word >> shift) & 0xFFu); }

// Takes the ID as four words so that each constant below is written once for both layouts. For
// IComponent the first eight bytes come out as E8 31 FF 31 F2 D5 43 01 on Linux and as 31 FF 31 E8
// D5 F2 01 43 on Windows; the last eight are the same on both.
constexpr Uid makeUid(std::uint32_t w1, std::uint32_t w2, std::uint32_t w3, std::uint32_t w4)
{
#if defined(_WIN32)
    // The second word is two 16-bit fields, upper half first, each with its low byte first. That
    // is why its shifts run 16, 24, 0, 8 and not 0, 8, 16, 24; a plain little-endian word would
    // swap the two halves.
    return Uid{{byteOf(w1, 0), byteOf(w1, 8), byteOf(w1, 16), byteOf(w1, 24), byteOf(w2, 16), byteOf(w2, 24),
                byteOf(w2, 0), byteOf(w2, 8), byteOf(w3, 24), byteOf(w3, 16), byteOf(w3, 8), byteOf(w3, 0),
                byteOf(w4, 24), byteOf(w4, 16), byteOf(w4, 8), byteOf(w4, 0)}};
#else
    return Uid{{byteOf(w1, 24), byteOf(w1, 16), byteOf(w1, 8), byteOf(w1, 0), byteOf(w2, 24), byteOf(w2, 16),
                byteOf(w2, 8), byteOf(w2, 0), byteOf(w3, 24), byteOf(w3, 16), byteOf(w3, 8), byteOf(w3, 0),
                byteOf(w4, 24), byteOf(w4, 16), byteOf(w4, 8), byteOf(w4, 0)}};
#endif
}

// All 16 bytes compared; the other side's pointer need not be aligned, and a
// null one matches nothing.
inline bool sameUid(const char* id, const Uid& known)
{
    // The null test must come first, since memcmp may not be given a null pointer. A non-null id
    // must have 16 readable bytes. A string comparison would not do, because IDs may contain zero
    // bytes: the one of FUnknown starts with eight of them and would end at once.
    return id != nullptr && std::memcmp(id, known.bytes, sizeof known.bytes) == 0;
}

namespace iid
{
// The same ID as COM's IUnknown. Its first two words are zero, so its bytes are identical in both
// layouts.
constexpr Uid FUnknown = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
constexpr Uid IPluginBase = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
constexpr Uid IPluginFactory = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
constexpr Uid IPluginFactory2 = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
constexpr Uid IPluginFactory3 = makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
constexpr Uid IComponent = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
constexpr Uid IAudioProcessor = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
constexpr Uid IEditController = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
constexpr Uid IConnectionPoint = makeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
constexpr Uid IMessage = makeUid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
constexpr Uid IAttributeList = makeUid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
constexpr Uid IBStream = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
constexpr Uid IParameterChanges = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
constexpr Uid IParamValueQueue = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
constexpr Uid IEventList = makeUid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
constexpr Uid IComponentHandler = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
constexpr Uid IHostApplication = makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
constexpr Uid IUnitInfo = makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
constexpr Uid IProcessContextRequirements = makeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
constexpr Uid IPlugView = makeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
constexpr Uid IPlugFrame = makeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
constexpr Uid IPlugViewContentScaleSupport = makeUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
constexpr Uid IRunLoop = makeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
constexpr Uid IEventHandler = makeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
constexpr Uid ITimerHandler = makeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
} // namespace iid

// ---------------------------------------------------------------------------
// Constants

enum MediaTypes : int32
{
    kAudio = 0,
    kEvent = 1
};
// Being unscoped, these convert silently to the int32 parameters of the interfaces, and their
// numbers overlap with MediaTypes: kOutput and kEvent are both 1. Swapping the type and direction
// arguments of a call such as getBusCount therefore compiles without a warning.
enum BusDirections : int32
{
    kInput = 0,
    kOutput = 1
};
enum BusTypes : int32
{
    kMain = 0,
    kAux = 1
};
enum BusFlags : uint32
{
    kDefaultActive = 1u << 0,
    kIsControlVoltage = 1u << 1
};
enum IoModes : int32
{
    kSimple = 0,
    kAdvanced = 1,
    kOfflineProcessing = 2
};
// The choice made here decides which member of the union in AudioBusBuffers is the valid one.
enum SymbolicSampleSizes : int32
{
    kSample32 = 0,
    kSample64 = 1
};
enum ProcessModes : int32
{
    kRealtime = 0,
    kPrefetch = 1,
    kOffline = 2
};

// An arrangement is a set of speakers with one bit for each, so the number of set bits is the
// number of channels.
constexpr SpeakerArrangement kSpeakerL = 1u << 0;
constexpr SpeakerArrangement kSpeakerR = 1u << 1;
// Bits 0 and 1, the value 3: two bits, two channels.
constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
// Mono is a speaker of its own at bit 19 (0x80000), not the left speaker alone. An arrangement
// equal to kSpeakerL has one channel too, but does not compare equal to kMono. The one being
// shifted is 64 bits wide, as the type is.
constexpr SpeakerArrangement kMono = SpeakerArrangement{1} << 19;

constexpr uint32 kNoTail = 0;
// A marker and not a length. Adding to it wraps: one more sample would make it 0, which is
// kNoTail.
constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;
// All bits set is reserved for "no parameter", so no real parameter may use this ID.
constexpr ParamID kNoParamId = 0xFFFFFFFFu;
constexpr UnitID kRootUnitId = 0;
// Zero cannot stand for "no parent", since it is the root unit's own ID; hence -1, which is what
// the root reports as its parent.
constexpr UnitID kNoParentUnitId = -1;
constexpr ProgramListID kNoProgramListId = -1;

// Single bits, to be combined into ParameterInfo::flags. Or-ing the enumerators gives a plain
// int32, so no cast is needed: kCanAutomate | kIsList | kIsProgramChange is 1 + 8 + 32768 = 32777.
enum ParameterFlags : int32
{
    kCanAutomate = 1 << 0,
    kIsReadOnly = 1 << 1,
    kIsWrapAround = 1 << 2,
    kIsList = 1 << 3,
    kIsHidden = 1 << 4,
    kIsProgramChange = 1 << 15,
    kIsBypass = 1 << 16
};

enum FactoryFlags : int32
{
    kClassesDiscardable = 1 << 0,
    kComponentNonDiscardable = 1 << 3,
    kUnicode = 1 << 4
};

enum ClassFlags : uint32
{
    kDistributable = 1u << 0,
    kSimpleModeSupported = 1u << 1
};

// Bits for IComponentHandler::restartComponent, where one call can report several changes:
// kParamValuesChanged | kParamTitlesChanged is 4 + 16 = 20.
enum RestartFlags : int32
{
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4
};

enum StreamSeekModes : int32
{
    kSeekSet = 0,
    kSeekCur = 1,
    kSeekEnd = 2
};

constexpr int32 kManyInstances = 0x7FFFFFFF;
// Categories are matched as text, so the spelling, spaces and capitals are part of the contract.
// Both fit the 32-byte category field with their terminator.
constexpr const char* kAudioModuleClass = "Audio Module Class";
constexpr const char* kComponentControllerClass = "Component Controller Class";

// ---------------------------------------------------------------------------
// Structs (same layout on every target unless checked below)

struct PFactoryInfo
{
    // The text fields are fixed arrays inside the struct, and the terminating zero has to fit too,
    // so this one holds at most 63 characters.
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};

struct PClassInfo
{
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

// Starts with the same fields as PClassInfo, at the same offsets, and adds its own from byte 116
// on. The common fields must stay first and in this order.
struct PClassInfo2
{
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

// Not PClassInfo2 with every text widened: category and subCategories stay 8-bit. The 16-bit name
// takes 128 bytes where it took 64, which moves classFlags from offset 116 to 180.
struct PClassInfoW
{
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char16 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

struct BusInfo
{
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo
{
    MediaType mediaType;
    int32 busIndex;
    int32 channel; // -1: all
};

struct ParameterInfo
{
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // The number of steps between values, not the number of values: 0 is continuous, 1 is a
    // switch, and a list of 8 entries has 7, its entry k lying at k / 7 in normalized form.
    int32 stepCount;
    // Falls on offset 776 (4 for the ID, three times 256 for the texts, 4 for stepCount). That is
    // a multiple of 8, so no target inserts padding and one layout check serves them all.
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// A unit: a group of parameters, here only the root, which names the
// program list.
struct UnitInfo
{
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo
{
    ProgramListID id;
    String128 name;
    int32 programCount;
};

// The three int32 fields end at byte 12. Where a double is 8-aligned, four bytes of padding follow
// and the struct has 24 bytes; on i686 Linux there are none and it has 20.
struct ProcessSetup
{
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

struct AudioBusBuffers
{
    int32 numChannels;
    uint64 silenceFlags; // bit c: channel c is all zero
    // Both names are the same pointer, and nothing in this struct tells which applies:
    // symbolicSampleSize in ProcessData does. Read through the wrong one, pairs of floats would be
    // taken for doubles and twice the memory would be walked.
    union
    {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

// Declarations are enough here, since ProcessData only holds pointers to these types and its size
// does not depend on their definitions.
class IParameterChanges;
class IEventList;
class IPlugView;

// Five int32 fields make 20 bytes. With 8-byte pointers, four bytes of padding and seven pointers
// follow, 80 in all; with 4-byte pointers there is no padding and the total is 48.
struct ProcessData
{
    int32 processMode;
    int32 symbolicSampleSize;
    // May be zero: a host can make a processing call just to deliver parameter changes, so those
    // must not depend on there being samples.
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    // An array with one entry for each bus, numInputs long, so the size of AudioBusBuffers is also
    // the stride from one bus to the next.
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    void* processContext; // optional, never read here
};

// The other side of the interface reads these structs at fixed offsets. A field added, reordered
// or retyped would still compile and then exchange garbage at run time; these checks turn it into
// a build error.
static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, flags) == 448, "PFactoryInfo layout");
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, name) == 52, "PClassInfo layout");
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
                  offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
                  offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376,
              "PClassInfo2 layout");
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, name) == 52 &&
                  offsetof(PClassInfoW, classFlags) == 180 && offsetof(PClassInfoW, subCategories) == 184 &&
                  offsetof(PClassInfoW, vendor) == 312 && offsetof(PClassInfoW, version) == 440 &&
                  offsetof(PClassInfoW, sdkVersion) == 568,
              "PClassInfoW layout");
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, name) == 8 && offsetof(UnitInfo, programListId) == 264,
              "UnitInfo layout");
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, programCount) == 260,
              "ProgramListInfo layout");
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268 &&
                  offsetof(BusInfo, flags) == 272,
              "BusInfo layout");
static_assert(sizeof(RoutingInfo) == 12, "RoutingInfo layout");
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, shortTitle) == 260 &&
                  offsetof(ParameterInfo, units) == 516 && offsetof(ParameterInfo, stepCount) == 772 &&
                  offsetof(ParameterInfo, defaultNormalizedValue) == 776 && offsetof(ParameterInfo, unitId) == 784 &&
                  offsetof(ParameterInfo, flags) == 788,
              "ParameterInfo layout");

// 8-byte members are 4-aligned on i686 Linux only.
#if defined(__i386__) && !defined(_WIN32)
static_assert(offsetof(ProcessSetup, sampleRate) == 12 && sizeof(ProcessSetup) == 20, "ProcessSetup layout");
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 4 && offsetof(AudioBusBuffers, channelBuffers32) == 12 &&
                  sizeof(AudioBusBuffers) == 16,
              "AudioBusBuffers layout");
#else
// This branch also covers 32-bit Windows, where pointers have 4 bytes but 8-byte members are still
// 8-aligned. There AudioBusBuffers ends its fields at byte 20 and is padded to 24, the same size
// as with 8-byte pointers.
static_assert(offsetof(ProcessSetup, sampleRate) == 16 && sizeof(ProcessSetup) == 24, "ProcessSetup layout");
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8 && offsetof(AudioBusBuffers, channelBuffers32) == 16 &&
                  sizeof(AudioBusBuffers) == 24,
              "AudioBusBuffers layout");
#endif
#if defined(__x86_64__) || defined(_WIN64)
static_assert(offsetof(ProcessData, inputs) == 24 && offsetof(ProcessData, outputs) == 32 &&
                  offsetof(ProcessData, inputParameterChanges) == 40 &&
                  offsetof(ProcessData, outputParameterChanges) == 48 && offsetof(ProcessData, inputEvents) == 56 &&
                  offsetof(ProcessData, outputEvents) == 64 && offsetof(ProcessData, processContext) == 72 &&
                  sizeof(ProcessData) == 80,
              "ProcessData layout");
#else
static_assert(offsetof(ProcessData, inputs) == 20 && offsetof(ProcessData, outputs) == 24 &&
                  offsetof(ProcessData, inputParameterChanges) == 28 &&
                  offsetof(ProcessData, outputParameterChanges) == 32 && offsetof(ProcessData, inputEvents) == 36 &&
                  offsetof(ProcessData, outputEvents) == 40 && offsetof(ProcessData, processContext) == 44 &&
                  sizeof(ProcessData) == 48,
              "ProcessData layout");
#endif

// ---------------------------------------------------------------------------
// Interfaces, slots in order. References in the signatures are pointers in the
// binary interface.

class FUnknown
{
public:
    // Slots 0 to 2 of every interface here. On success obj receives a pointer that carries a
    // reference for the caller to release. An object with several interface bases has a separate
    // FUnknown in each, so the pointer must be cast to the very interface asked for before it is
    // stored; the address of another base would lead to the wrong slots.
    virtual tresult VST3_CALL queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 VST3_CALL addRef() = 0;
    // The object goes away through its own code when the last reference is dropped. With no
    // virtual destructor in the interfaces, deleting through an interface pointer would be
    // undefined behaviour.
    virtual uint32 VST3_CALL release() = 0;
};

class IPluginBase : public FUnknown
{
public:
    virtual tresult VST3_CALL initialize(FUnknown* context) = 0;
    virtual tresult VST3_CALL terminate() = 0;
};

class IPluginFactory : public FUnknown
{
public:
    virtual tresult VST3_CALL getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 VST3_CALL countClasses() = 0;
    virtual tresult VST3_CALL getClassInfo(int32 index, PClassInfo* info) = 0;
    // Despite their string type, cid and iid are 16 raw bytes with no terminator. Compare them
    // with sameUid, not with a string function.
    virtual tresult VST3_CALL createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

// Single inheritance appends slots, so one table serves all three factory versions: 3 to 6 are the
// first's, 7 is this one's, 8 and 9 belong to IPluginFactory3. A slot added to an earlier version
// would shift all the later ones.
class IPluginFactory2 : public IPluginFactory
{
public:
    virtual tresult VST3_CALL getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2
{
public:
    virtual tresult VST3_CALL getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult VST3_CALL setHostContext(FUnknown* context) = 0;
};

class IBStream : public FUnknown
{
public:
    // The number of bytes moved is reported apart from the result, so a short read shows only when
    // numBytesRead is compared with numBytes.
    virtual tresult VST3_CALL read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    // The buffer is not const although it is the source, so writing constant data takes a
    // const_cast or a copy.
    virtual tresult VST3_CALL write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult VST3_CALL seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult VST3_CALL tell(int64* pos) = 0;
};

class IComponent : public IPluginBase
{
public:
    // The array parameter is really a pointer: the callee fills in 16 bytes at the caller's
    // address, and sizeof would give the size of a pointer.
    virtual tresult VST3_CALL getControllerClassId(TUID classId) = 0;
    virtual tresult VST3_CALL setIoMode(IoMode mode) = 0;
    virtual int32 VST3_CALL getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult VST3_CALL getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult VST3_CALL getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult VST3_CALL activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult VST3_CALL setActive(TBool state) = 0;
    // Slot 12 here, but slot 6 in IEditController. The two share a signature and not a position,
    // so a pointer to the one interface must never be used as the other.
    virtual tresult VST3_CALL setState(IBStream* state) = 0;
    virtual tresult VST3_CALL getState(IBStream* state) = 0;
};

// Derives from FUnknown directly, so slot 3 is already setBusArrangements, and there is no
// initialize or terminate to be reached through this interface.
class IAudioProcessor : public FUnknown
{
public:
    virtual tresult VST3_CALL setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                                 int32 numOuts) = 0;
    virtual tresult VST3_CALL getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    // The answer is a result code: kResultTrue for yes, which is 0, and kResultFalse for no.
    virtual tresult VST3_CALL canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 VST3_CALL getLatencySamples() = 0;
    virtual tresult VST3_CALL setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult VST3_CALL setProcessing(TBool state) = 0;
    // Runs on the audio thread against a deadline, so implementations should neither block nor
    // allocate memory here.
    virtual tresult VST3_CALL process(ProcessData& data) = 0;
    virtual uint32 VST3_CALL getTailSamples() = 0;
};

// Asked of the processor by hosts of interface version 3.7 and later: the
// process-context fields the processor reads, as flags (0: none, so a host may
// leave the context out or fill it sparingly).
class IProcessContextRequirements : public FUnknown
{
public:
    virtual uint32 VST3_CALL getProcessContextRequirements() = 0;
};

class IComponentHandler : public FUnknown
{
public:
    // An edit is one beginEdit, any number of performEdit calls and one endEdit, all with the same
    // ID; this is how a host knows where a gesture starts and stops. EditStep in the plug-in's
    // class has the same three steps.
    virtual tresult VST3_CALL beginEdit(ParamID id) = 0;
    virtual tresult VST3_CALL performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult VST3_CALL endEdit(ParamID id) = 0;
    virtual tresult VST3_CALL restartComponent(int32 flags) = 0;
};

class IEditController : public IPluginBase
{
public:
    // Receives what the component's getState wrote, not the controller's own state, so that the
    // controller's values follow the processor's. A change to the component's format therefore has
    // two readers to keep in step.
    virtual tresult VST3_CALL setComponentState(IBStream* state) = 0;
    virtual tresult VST3_CALL setState(IBStream* state) = 0;
    virtual tresult VST3_CALL getState(IBStream* state) = 0;
    virtual int32 VST3_CALL getParameterCount() = 0;
    virtual tresult VST3_CALL getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    // The callee gets a bare pointer to room for 128 units, terminator included, and must keep to
    // that limit itself.
    virtual tresult VST3_CALL getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult VST3_CALL getParamValueByString(ParamID id, char16* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue VST3_CALL normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue VST3_CALL plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    // Returns the value itself, so there is no result code left to report an unknown ID with.
    virtual ParamValue VST3_CALL getParamNormalized(ParamID id) = 0;
    virtual tresult VST3_CALL setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult VST3_CALL setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* VST3_CALL createView(FIDString name) = 0;
};

class IParamValueQueue : public FUnknown
{
public:
    virtual ParamID VST3_CALL getParameterId() = 0;
    virtual int32 VST3_CALL getPointCount() = 0;
    // Valid indices run from 0 to getPointCount() - 1. The offset counts samples from the start of
    // the current block, not from the start of the stream.
    virtual tresult VST3_CALL getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult VST3_CALL addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

class IParameterChanges : public FUnknown
{
public:
    virtual int32 VST3_CALL getParameterCount() = 0;
    virtual IParamValueQueue* VST3_CALL getParameterData(int32 index) = 0;
    // The ID goes by reference, which is a pointer in the binary interface. Taking it by value
    // would look like a harmless tidying and would break the call. The index is an output.
    virtual IParamValueQueue* VST3_CALL addParameterData(const ParamID& id, int32& index) = 0;
};

// The controller's units and program lists (all on the UI thread). Hosts
// list a plug-in's factory programs through it, once the plug-in has a
// program-change parameter.
class IUnitInfo : public FUnknown
{
public:
    virtual int32 VST3_CALL getUnitCount() = 0;
    virtual tresult VST3_CALL getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 VST3_CALL getProgramListCount() = 0;
    virtual tresult VST3_CALL getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult VST3_CALL getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    // Unlike the IDs of createInstance, attributeId is ordinary text.
    virtual tresult VST3_CALL getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                             String128 attributeValue) = 0;
    virtual tresult VST3_CALL hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult VST3_CALL getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                  String128 name) = 0;
    virtual UnitID VST3_CALL getSelectedUnit() = 0;
    virtual tresult VST3_CALL selectUnit(UnitID unitId) = 0;
    virtual tresult VST3_CALL getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                           UnitID& unitId) = 0;
    // One integer stands for either a program list or a unit, and no further argument tells which
    // is meant.
    virtual tresult VST3_CALL setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
};

class IHostApplication : public FUnknown
{
public:
    virtual tresult VST3_CALL getName(String128 name) = 0;
    virtual tresult VST3_CALL createInstance(TUID cid, TUID iid, void** obj) = 0;
};

// ---------------------------------------------------------------------------
// Editors: the view a controller makes, the host's frame around it and, on
// Linux, the host's run loop that drives it. Coordinates are physical pixels.

// The kinds of parent window a view may be attached to.
constexpr const char* kPlatformTypeHWND = "HWND";                         // a Win32 HWND
// The host passes its own copy of this text, so compare the characters and not the pointers.
constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID"; // an X11 Window id

// Edges and not a size: the width is right - left, so 100 to 740 is 640 pixels wide.
struct ViewRect
{
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};

static_assert(sizeof(ViewRect) == 16, "ViewRect layout");

// The view and its frame name each other in their signatures, so one of them has to be declared
// ahead.
class IPlugFrame;

class IPlugView : public FUnknown
{
public:
    virtual tresult VST3_CALL isPlatformTypeSupported(FIDString type) = 0;
    // What parent means depends on type. For X11 it is not an address at all but the window's ID
    // carried in the pointer's value, so it must not be dereferenced.
    virtual tresult VST3_CALL attached(void* parent, FIDString type) = 0;
    virtual tresult VST3_CALL removed() = 0;
    virtual tresult VST3_CALL onWheel(float distance) = 0;
    virtual tresult VST3_CALL onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult VST3_CALL onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult VST3_CALL getSize(ViewRect* size) = 0;
    virtual tresult VST3_CALL onSize(ViewRect* newSize) = 0;
    virtual tresult VST3_CALL onFocus(TBool state) = 0;
    virtual tresult VST3_CALL setFrame(IPlugFrame* frame) = 0;
    // Yes is kResultTrue, that is 0, so writing the answer as a C++ bool would reverse it.
    virtual tresult VST3_CALL canResize() = 0;
    // The rectangle goes both ways: it brings the proposed size, and the view changes it in place
    // to one it can take.
    virtual tresult VST3_CALL checkSizeConstraint(ViewRect* rect) = 0;
};

// The host's side of a view; on Linux it also answers IRunLoop.
class IPlugFrame : public FUnknown
{
public:
    virtual tresult VST3_CALL resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

// Asked of a view: the host tells the scale of the screen it shows on.
class IPlugViewContentScaleSupport : public FUnknown
{
public:
    virtual tresult VST3_CALL setContentScaleFactor(float factor) = 0;
};

// Linux only: there is no global event loop, so a view hooks its descriptor
// and its timer into the host's (all calls on the host's GUI thread).
class IEventHandler : public FUnknown
{
public:
    virtual void VST3_CALL onFDIsSet(int fd) = 0;
};

class ITimerHandler : public FUnknown
{
public:
    virtual void VST3_CALL onTimer() = 0;
};

class IRunLoop : public FUnknown
{
public:
    virtual tresult VST3_CALL registerEventHandler(IEventHandler* handler, int fd) = 0;
    // The handler pointer is the only key, with no descriptor given, so it has to be the same
    // pointer that was registered. The registration must be undone before the handler is
    // destroyed, or the host would call into freed memory.
    virtual tresult VST3_CALL unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult VST3_CALL registerTimer(ITimerHandler* handler, uint64 milliseconds) = 0;
    virtual tresult VST3_CALL unregisterTimer(ITimerHandler* handler) = 0;
};

// ---------------------------------------------------------------------------
// The module's exports (extern "C", unmangled).

using GetFactoryProc = IPluginFactory*(VST3_CALL*)();
using LinuxModuleEntryProc = bool (*)(void* sharedLibraryHandle);
using LinuxModuleExitProc = bool (*)();
using WindowsInitDllProc = bool (*)();
using WindowsExitDllProc = bool (*)();

// The interface version these declarations follow, as class infos report it.
constexpr const char* kInterfaceVersionText = "VST 3.7.14";

} // namespace vst3
