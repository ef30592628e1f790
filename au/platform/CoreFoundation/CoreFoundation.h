// Stand-in for the part of CoreFoundation the Audio Unit uses: constant strings
// made by CFSTR, strings made from UTF-8 text and released again, and their
// UTF-8 copy. A made string has one owner (no reference counting beyond that);
// releasing a constant string does nothing, as in CoreFoundation.
#pragma once

#include "../MacTypes.h"

#include <cstdlib>
#include <cstring>

typedef long CFIndex;
typedef UInt32 CFStringEncoding;

inline constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;

// The stand-in's string object: UTF-8 bytes with a terminating zero.
struct CFStandInString
{
    const char* utf8;
    bool made = false; // by CFStringCreateWithCString: CFRelease frees it
};

typedef const CFStandInString* CFStringRef;

// Arrays appear only as the (never produced) parameter value strings.
struct CFStandInArray;
typedef const CFStandInArray* CFArrayRef;

// A constant string with static storage duration, one object per use.
#define CFSTR(literal)                                                                                                 \
    (                                                                                                                  \
        []() -> CFStringRef                                                                                            \
        {                                                                                                              \
            static const CFStandInString constantString{"" literal ""};                                                \
            return &constantString;                                                                                    \
        }())

typedef const void* CFAllocatorRef;
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

// A new string holding a copy of the text; null for an encoding other than
// UTF-8 or no memory. The caller owns it and hands it to CFRelease.
inline CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding encoding)
{
    if (text == nullptr || encoding != kCFStringEncodingUTF8) return nullptr;
    const std::size_t size = std::strlen(text) + 1;
    // C allocation, as CoreFoundation's own: a host's replacement of the C++
    // allocator never sees these few strings.
    auto* copy = static_cast<char*>(std::malloc(size));
    auto* string = static_cast<CFStandInString*>(std::malloc(sizeof(CFStandInString)));
    if (copy == nullptr || string == nullptr)
    {
        std::free(copy);
        std::free(string);
        return nullptr;
    }
    std::memcpy(copy, text, size);
    *string = CFStandInString{copy, true};
    return string;
}

typedef const void* CFTypeRef;

// Frees a string made by CFStringCreateWithCString; null and constant strings
// are left alone.
inline void CFRelease(CFTypeRef object)
{
    const auto* string = static_cast<CFStringRef>(object);
    if (string == nullptr || !string->made) return;
    std::free(const_cast<char*>(string->utf8));
    std::free(const_cast<CFStandInString*>(string));
}

// Copies the string as zero-terminated UTF-8 into a buffer of bufferSize bytes.
// Fails (false, buffer untouched) if the string and its terminator do not fit,
// or for an encoding other than UTF-8.
inline Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
    if (string == nullptr || buffer == nullptr || bufferSize <= 0 || encoding != kCFStringEncodingUTF8) return false;
    const std::size_t length = std::strlen(string->utf8);
    if (length >= static_cast<std::size_t>(bufferSize)) return false;
    std::memcpy(buffer, string->utf8, length + 1);
    return true;
}
