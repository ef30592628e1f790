// libFuzzer target for the effect as a host reaches it: each input is a
// sequence of commands (setChunk with arbitrary bytes, dispatcher calls with
// arbitrary opcode, index, value and opt, parameter calls, processing calls
// with arbitrary frame counts, rates and samples) on a fresh instance. Every
// buffer is sized exactly as the interface asks, on the heap, so that the
// address sanitizer sees one byte too many.
#include "vst/CindervaultVst.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// Stands in for the host side: it answers the version query with kVstVersion and every other
// opcode with 0.
vst2::VstIntPtr VST_CALL host(vst2::AEffect*, vst2::VstInt32 opcode, vst2::VstInt32, vst2::VstIntPtr, void*, float)
{
    return opcode == vst2::audioMasterVersion ? vst2::kVstVersion : 0;
}

// Hands out the fuzz input from the front without owning it. Reads past the end yield zeros or
// fewer bytes, so the commands need no length checks of their own.
struct Reader
{
    const std::uint8_t* data;
    std::size_t size;

    bool empty() const { return size == 0; }
    std::uint8_t byte()
    {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    // Zero-initialised first, so a short tail fills only the leading bytes: with 2 bytes left, a
    // 4-byte value takes those two and keeps zeros in the rest. memcpy also lets data sit at any
    // alignment.
    template <typename T> T value()
    {
        T v{};
        const std::size_t n = size < sizeof v ? size : sizeof v;
        std::memcpy(&v, data, n);
        data += n;
        size -= n;
        return v;
    }
    // May return fewer than n bytes near the end of the input, so callers size their buffers from
    // the result, not from n.
    std::vector<std::uint8_t> bytes(std::size_t n)
    {
        if (n > size) n = size;
        std::vector<std::uint8_t> out(data, data + n);
        data += n;
        size -= n;
        return out;
    }
};

// Gives the character limit, without the terminator, for opcodes that write text to ptr; -1 tells
// dispatchOne that the opcode is not one of them.
int textLimit(vst2::VstInt32 opcode)
{
    switch (opcode)
    {
    case vst2::effGetProgramName:
    case vst2::effGetProgramNameIndexed:
        return vst2::kVstMaxProgNameLen;
    case vst2::effGetParamLabel:
    case vst2::effGetParamDisplay:
    case vst2::effGetParamName:
        return vst2::kVstMaxParamStrLen;
    case vst2::effGetEffectName:
        return vst2::kVstMaxEffectNameLen;
    case vst2::effGetVendorString:
        return vst2::kVstMaxVendorStrLen;
    case vst2::effGetProductString:
        return vst2::kVstMaxProductStrLen;
    default:
        return -1;
    }
}

// Opcode, index, value and opt are read before any branch, so these 13 bytes have the same layout
// for every opcode.
void dispatchOne(vst2::AEffect* e, Reader& r)
{
    const auto opcode = static_cast<vst2::VstInt32>(r.byte());
    const auto index = r.value<vst2::VstInt32>();
    auto value = static_cast<vst2::VstIntPtr>(r.value<vst2::VstInt32>());
    const auto opt = r.value<float>();
    // The command loop goes on using e after this returns, so the instance must stay open.
    if (opcode == vst2::effClose) return; // the end of every input closes
    if (const int limit = textLimit(opcode); limit >= 0)
    {
        // The extra byte holds the terminator; a write beyond it leaves the heap block.
        auto text = std::make_unique<char[]>(static_cast<std::size_t>(limit) + 1);
        e->dispatcher(e, opcode, index, value, text.get(), opt);
        return;
    }
    switch (opcode)
    {
    case vst2::effSetProgramName:
    case vst2::effCanDo:
    case vst2::effString2Parameter:
    {
        // The length is 0 to 47 (a byte of 50 gives 2), cut further if the input ends first.
        std::vector<std::uint8_t> raw = r.bytes(r.byte() % 48);
        auto text = std::make_unique<char[]>(raw.size() + 1);
        if (!raw.empty()) std::memcpy(text.get(), raw.data(), raw.size());
        text[raw.size()] = '\0';
        e->dispatcher(e, opcode, index, value, text.get(), opt);
        return;
    }
    case vst2::effGetChunk:
    case vst2::effEditGetRect:
    {
        // For these opcodes ptr is where the effect stores an address. Only the chunk is then
        // read, over all n reported bytes, so an overstated size shows up.
        void* address = nullptr;
        const vst2::VstIntPtr n = e->dispatcher(e, opcode, index, value, &address, opt);
        if (opcode == vst2::effGetChunk && address != nullptr && n > 0)
        {
            std::vector<std::uint8_t> copy(static_cast<std::size_t>(n));
            std::memcpy(copy.data(), address, copy.size()); // the host copies what it was given
        }
        return;
    }
    case vst2::effSetChunk:
    {
        const std::size_t n = r.byte() % 41;
        std::vector<std::uint8_t> raw = r.bytes(n);
        auto chunk = std::make_unique<std::uint8_t[]>(raw.size() + (raw.empty() ? 1 : 0));
        if (!raw.empty()) std::memcpy(chunk.get(), raw.data(), raw.size());
        // Bit 1 of index also decides the pointer: 2, 3 or 6 sends null while the size stays as
        // read.
        e->dispatcher(e, opcode, index, static_cast<vst2::VstIntPtr>(raw.size()),
                      (index & 2) != 0 ? nullptr : chunk.get(), opt);
        return;
    }
    default:
        // Opcodes whose pointer the effect does not serve get none.
        e->dispatcher(e, opcode, index, value, nullptr, opt);
    }
}

template <typename Sample> void processOne(vst2::AEffect* e, Reader& r)
{
    // The range is -8 to 247. A byte of 3 gives -5: the buffers are empty, yet the effect still
    // receives -5.
    const std::int32_t frames = static_cast<std::int32_t>(r.byte()) - 8; // a few empty or negative counts
    const std::size_t n = frames > 0 ? static_cast<std::size_t>(frames) : 0;
    std::vector<Sample> inL(n), inR(n), outL(n), outR(n);
    // Left and right alternate in the input. Once it runs out, the remaining samples stay zero.
    for (std::size_t i = 0; i < n && !r.empty(); ++i)
    {
        inL[i] = r.value<Sample>();
        inR[i] = r.value<Sample>();
    }
    // Read after the samples, so an exhausted input gives 0 and separate output buffers.
    const bool inPlace = (r.byte() & 1) != 0;
    Sample* inputs[2] = {inL.data(), inR.data()};
    Sample* outputs[2] = {inPlace ? inL.data() : outL.data(), inPlace ? inR.data() : outR.data()};
    // Must be constexpr: the branch for the other precision would not compile with these pointer
    // types.
    if constexpr (sizeof(Sample) == sizeof(float))
        e->processReplacing(e, inputs, outputs, frames);
    else
        e->processDoubleReplacing(e, inputs, outputs, frames);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader r{data, size};
    vst2::AudioEffect* effect = vst2::createEffectInstance(&host);
    if (effect == nullptr) return 0;
    vst2::AEffect* e = effect->getAeffect();
    // Each round takes at least the command byte, so the loop ends.
    while (!r.empty())
    {
        switch (r.byte() % 6)
        {
        case 0:
        {
            // Up to 255 bytes here, against 40 in dispatchOne, and the pointer is never null.
            const std::size_t n = r.byte();
            std::vector<std::uint8_t> raw = r.bytes(n);
            auto chunk = std::make_unique<std::uint8_t[]>(raw.size() + (raw.empty() ? 1 : 0));
            if (!raw.empty()) std::memcpy(chunk.get(), raw.data(), raw.size());
            e->dispatcher(e, vst2::effSetChunk, 0, static_cast<vst2::VstIntPtr>(raw.size()), chunk.get(), 0.0f);
            break;
        }
        case 1:
            dispatchOne(e, r);
            break;
        case 2:
        {
            // Read in its own statement because the order in which call arguments are evaluated is
            // unspecified, and the same input must always give the same call.
            const auto index = r.value<vst2::VstInt32>();
            e->setParameter(e, index, r.value<float>());
            break;
        }
        case 3:
            (void)e->getParameter(e, r.value<vst2::VstInt32>());
            break;
        case 4:
            processOne<float>(e, r);
            break;
        default:
            processOne<double>(e, r);
            break;
        }
    }
    // Must stay the last use of e; the instance is ended through the dispatcher, not by a delete
    // here.
    e->dispatcher(e, vst2::effClose, 0, 0, nullptr, 0.0f);
    return 0;
}
