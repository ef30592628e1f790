// Stand-in for the part of CoreFoundation the Audio Unit uses: constant strings
// made by CFSTR and their UTF-8 copy. There is no allocation and no reference
// counting; every string lives for the whole program.
#pragma once

#include "../MacTypes.h"

#include <cstring>

typedef long CFIndex;
typedef UInt32 CFStringEncoding;

inline constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;

// The stand-in's string object: UTF-8 bytes with a terminating zero.
struct CFStandInString
{
    const char* utf8;
};

typedef const CFStandInString* CFStringRef;

// Arrays appear only as the (never produced) parameter value strings.
struct CFStandInArray;
typedef const CFStandInArray* CFArrayRef;

// A constant string with static storage duration, one object per use.
#define CFSTR(literal)                                                                             \
    ([]() -> CFStringRef {                                                                         \
        static const CFStandInString constantString{"" literal ""};                                \
        return &constantString;                                                                    \
    }())

// Copies the string as zero-terminated UTF-8 into a buffer of bufferSize bytes.
// Fails (false, buffer untouched) if the string and its terminator do not fit,
// or for an encoding other than UTF-8.
inline Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize,
                                  CFStringEncoding encoding)
{
    if (string == nullptr || buffer == nullptr || bufferSize <= 0 ||
        encoding != kCFStringEncodingUTF8)
        return false;
    const std::size_t length = std::strlen(string->utf8);
    if (length >= static_cast<std::size_t>(bufferSize))
        return false;
    std::memcpy(buffer, string->utf8, length + 1);
    return true;
}
