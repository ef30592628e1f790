// Stand-in for the AudioUnit framework's declarations that the stand-in SDK
// classes and the front end use: types, scopes, selectors, properties,
// parameter descriptions and error codes, with the platform's names and values.
#pragma once

#include "../CoreAudio/CoreAudioTypes.h"
#include "../CoreFoundation/CoreFoundation.h"
#include "../CoreServices/CoreServices.h"
#include "../MacTypes.h"

typedef ComponentInstance AudioComponentInstance;
typedef AudioComponentInstance AudioUnit;

typedef UInt32 AudioUnitPropertyID;
typedef UInt32 AudioUnitScope;
typedef UInt32 AudioUnitElement;
typedef UInt32 AudioUnitParameterID;
typedef Float32 AudioUnitParameterValue;
typedef UInt32 AudioUnitParameterUnit;
typedef UInt32 AudioUnitParameterOptions;
typedef UInt32 AudioUnitRenderActionFlags;

inline constexpr AudioUnitScope kAudioUnitScope_Global = 0;
inline constexpr AudioUnitScope kAudioUnitScope_Input = 1;
inline constexpr AudioUnitScope kAudioUnitScope_Output = 2;

inline constexpr SInt16 kAudioUnitInitializeSelect = 1;
inline constexpr SInt16 kAudioUnitUninitializeSelect = 2;
inline constexpr SInt16 kAudioUnitGetPropertyInfoSelect = 3;
inline constexpr SInt16 kAudioUnitGetPropertySelect = 4;
inline constexpr SInt16 kAudioUnitSetPropertySelect = 5;
inline constexpr SInt16 kAudioUnitGetParameterSelect = 6;
inline constexpr SInt16 kAudioUnitSetParameterSelect = 7;
inline constexpr SInt16 kAudioUnitResetSelect = 9;
inline constexpr SInt16 kAudioUnitRenderSelect = 14;

// data: Float64
inline constexpr AudioUnitPropertyID kAudioUnitProperty_SampleRate = 2;
// data: AudioUnitParameterID[]
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterList = 3;
// data: AudioUnitParameterInfo, element = ID
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterInfo = 4;
// data: AudioStreamBasicDescription
inline constexpr AudioUnitPropertyID kAudioUnitProperty_StreamFormat = 8;
// data: Float64 seconds
inline constexpr AudioUnitPropertyID kAudioUnitProperty_Latency = 12;
// data: AUChannelInfo[]
inline constexpr AudioUnitPropertyID kAudioUnitProperty_SupportedNumChannels = 13;
// data: CFArrayRef, element = ID
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterValueStrings = 16;
// data: Float64 seconds
inline constexpr AudioUnitPropertyID kAudioUnitProperty_TailTime = 20;
// data: UInt32
inline constexpr AudioUnitPropertyID kAudioUnitProperty_BypassEffect = 21;
// data: AURenderCallbackStruct, input scope
inline constexpr AudioUnitPropertyID kAudioUnitProperty_SetRenderCallback = 23;
// data: UInt32
inline constexpr AudioUnitPropertyID kAudioUnitProperty_InPlaceProcessing = 29;

inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Generic = 0;

inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_CFNameRelease = 1u << 4;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_HasCFNameString = 1u << 27;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsReadable = 1u << 30;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsWritable = 1u << 31;

inline constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
inline constexpr OSStatus kAudioUnitErr_InvalidParameter = -10878;
inline constexpr OSStatus kAudioUnitErr_InvalidElement = -10877;
inline constexpr OSStatus kAudioUnitErr_NoConnection = -10876;
inline constexpr OSStatus kAudioUnitErr_FormatNotSupported = -10868;
inline constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
inline constexpr OSStatus kAudioUnitErr_InvalidScope = -10866;
inline constexpr OSStatus kAudioUnitErr_PropertyNotWritable = -10865;
inline constexpr OSStatus kAudioUnitErr_InvalidPropertyValue = -10851;
inline constexpr OSStatus kAudioUnitErr_Initialized = -10849;

struct AudioUnitParameterInfo
{
    char name[52];
    CFStringRef unitName;
    UInt32 clumpID;
    CFStringRef cfNameString;
    AudioUnitParameterUnit unit;
    AudioUnitParameterValue minValue;
    AudioUnitParameterValue maxValue;
    AudioUnitParameterValue defaultValue;
    AudioUnitParameterOptions flags;
};

// One channel configuration: input and output channel counts.
struct AUChannelInfo
{
    SInt16 inChannels;
    SInt16 outChannels;
};

// The host's input source: called at every render to fill (or point) ioData at
// the slice's input.
typedef OSStatus (*AURenderCallback)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                     const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber, UInt32 inNumberFrames,
                                     AudioBufferList* ioData);

struct AURenderCallbackStruct
{
    AURenderCallback inputProc;
    void* inputProcRefCon;
};
