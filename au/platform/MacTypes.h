// Stand-in for the macOS basic types, for building the Audio Unit where the
// macOS SDK is absent. Only what the stand-in layer and the front end use.
#pragma once

#include <cstdint>

typedef std::uint8_t UInt8;
typedef std::int16_t SInt16;
typedef std::uint16_t UInt16;
typedef std::int32_t SInt32;
typedef std::uint32_t UInt32;
typedef std::uint64_t UInt64;
typedef float Float32;
typedef double Float64;
typedef unsigned char Boolean;

typedef SInt32 OSStatus; // 0 is success
typedef SInt16 OSErr;    // the older 16-bit error values

// A handle is a pointer to a pointer in the Memory Manager; the Component
// Manager uses it only as an opaque word of instance storage.
typedef char** Handle;

inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus paramErr = -50;
inline constexpr OSStatus memFullErr = -108;
