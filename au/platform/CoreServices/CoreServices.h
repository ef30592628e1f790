// Stand-in for the Component Manager part of CoreServices: the parameter block
// an Audio Unit's entry receives, the instance record and its storage, and the
// selectors of the calls every component serves.
//
// How a call is carried (the stand-in's simplified layout; `what` and the
// selector values are the platform's):
//  - `what` is the selector;
//  - `params` holds the call's arguments in the order of the matching API
//    function after its first (the unit), one argument per `long`: integers
//    zero- or sign-extended, pointers as their address, Float32 values as their
//    IEEE bit pattern in the low 32 bits; then, last, the component instance;
//  - `paramSize` is the size in bytes of the arguments before the instance;
//  - `flags` is 0.
// The open call has no arguments of its own: params[0] is the instance being
// opened. Use componentArgument() to read an argument and
// ComponentCallBlock (below) to build a call.
#pragma once

#include "../MacTypes.h"

#include <cstring>
#include <new>
#include <type_traits>

static_assert(sizeof(long) >= sizeof(void*), "an argument slot must hold a pointer");

typedef SInt32 ComponentResult;

struct ComponentParameters
{
    UInt8 flags;
    UInt8 paramSize;
    SInt16 what;
    long params[1]; // variable length
};

// What the stand-in offers a test host beyond the platform: a fault that the
// component's construction (in the open call), or every call but close, is to
// throw. On macOS no such thing exists; the front end never sees it.
enum class StandInFault : UInt8
{
    none,
    throwStatus,   // throws faultStatus as an OSStatus
    throwError,    // throws faultStatus as an OSErr (16 bits)
    throwBadAlloc, // throws std::bad_alloc
    throwOther     // throws an exception of no status type
};

// The Component Manager's record of one open instance. Here the host owns it:
// it hands its address to the open call, and reads `storage` afterwards to
// pass as the second argument of every later call.
struct ComponentInstanceRecord
{
    Handle storage = nullptr;
    StandInFault faultOnConstruction = StandInFault::none;
    StandInFault faultOnCall = StandInFault::none;
    OSStatus faultStatus = 0;
};

typedef ComponentInstanceRecord* ComponentInstance;

inline void SetComponentInstanceStorage(ComponentInstance instance, Handle storage) { instance->storage = storage; }

inline Handle GetComponentInstanceStorage(ComponentInstance instance) { return instance->storage; }

inline constexpr SInt16 kComponentOpenSelect = -1;
inline constexpr SInt16 kComponentCloseSelect = -2;
inline constexpr SInt16 kComponentCanDoSelect = -3;
inline constexpr SInt16 kComponentVersionSelect = -4;

inline constexpr OSStatus badComponentSelector = static_cast<OSStatus>(0x80008002);

// The entry of a component: parameter block and the instance's storage.
typedef ComponentResult (*ComponentRoutine)(ComponentParameters* params, Handle storage);

// Reads argument `index` (0 = first after the unit) as type T.
template <typename T> T componentArgument(const ComponentParameters& params, int index)
{
    const long slot = (&params.params[0])[index];
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(slot);
    else if constexpr (std::is_same_v<T, Float32>)
    {
        const UInt32 bits = static_cast<UInt32>(static_cast<unsigned long>(slot));
        Float32 value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    else
        return static_cast<T>(slot);
}

// Number of argument slots the block carries before the instance.
inline int componentArgumentCount(const ComponentParameters& params)
{
    return params.paramSize / static_cast<int>(sizeof(long));
}

// A parameter block with room for the longest call (six arguments and the
// instance), filled the way the stand-in's layout above describes.
struct ComponentCallBlock
{
    static constexpr int maximumArguments = 6;

    ComponentCallBlock(SInt16 selector, ComponentInstance instance) : instanceHandle(instance)
    {
        ComponentParameters* block = new (storage) ComponentParameters{};
        block->what = selector;
        slots()[0] = reinterpret_cast<long>(instance);
    }

    ComponentParameters& parameters() { return *std::launder(reinterpret_cast<ComponentParameters*>(storage)); }

    // Appends the next argument. Beyond maximumArguments nothing is added, so
    // the component sees too few arguments and refuses the call.
    template <typename T> ComponentCallBlock& add(T argument)
    {
        const int count = componentArgumentCount(parameters());
        if (count >= maximumArguments) return *this;
        long slot;
        if constexpr (std::is_pointer_v<T>)
            slot = reinterpret_cast<long>(argument);
        else if constexpr (std::is_same_v<T, Float32>)
        {
            UInt32 bits;
            std::memcpy(&bits, &argument, sizeof bits);
            slot = static_cast<long>(bits);
        }
        else
            slot = static_cast<long>(argument);
        slots()[count] = slot;
        slots()[count + 1] = reinterpret_cast<long>(instanceHandle);
        parameters().paramSize = static_cast<UInt8>((count + 1) * static_cast<int>(sizeof(long)));
        return *this;
    }

private:
    long* slots() { return &parameters().params[0]; }

    alignas(
        ComponentParameters) unsigned char storage[sizeof(ComponentParameters) + (maximumArguments + 1) * sizeof(long)];
    ComponentInstance instanceHandle;
};
