/*
 * Measures UTF-8 text and draws it with stb_truetype from an embedded font, blending glyph
 * coverage into a canvas. measure() and draw() walk the text by the same steps of decoding,
 * kerning and advancing, so alignment matches what is drawn. Each rasterised glyph is kept in a
 * map for as long as the Font lives; the map has no lock, so a Font belongs to one thread at a
 * time. If the font data cannot be initialised, widths are 0 and nothing is drawn.
 */
#include "editor/Font.h"

#include "editor/embeddedFont.h"

#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wcast-qual"
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace cindervault::editor
{

namespace
{

// Decodes one code point of UTF-8; malformed input gives U+FFFD.
std::uint32_t nextCodePoint(std::string_view text, std::size_t& at)
{
    // The step through unsigned char matters where char is signed: a byte such as 0xe2 would
    // otherwise widen to a huge number.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])); };
    // Needs at to be inside the text. At least one byte is consumed on every call, which is what
    // ends the callers' loops.
    const std::uint32_t first = byte(at++);
    if (first < 0x80u) return first;
    int more = first >= 0xf0u ? 3 : (first >= 0xe0u ? 2 : (first >= 0xc0u ? 1 : -1));
    if (more < 0) return 0xfffdu;
    // Keeps the payload of the lead byte: five, four or three bits for one, two or three following
    // bytes. For e2 80 a6 that is 2, then 0x80, then 0x2026.
    std::uint32_t code = first & (0x3fu >> more);
    for (; more > 0; --more)
    {
        // The byte that breaks the sequence is not consumed, so the next call decodes it afresh.
        if (at >= text.size() || (byte(at) & 0xc0u) != 0x80u) return 0xfffdu;
        code = (code << 6) | (byte(at++) & 0x3fu);
    }
    return code;
}

// left and top place the bitmap relative to the pen and the baseline; coverage holds one byte per
// pixel, row by row.
struct Glyph
{
    int width = 0, height = 0, left = 0, top = 0;
    std::vector<unsigned char> coverage;
};

} // namespace

struct Font::Impl
{
    stbtt_fontinfo info{};
    bool usable = false;
    // Keyed by the size in quarter pixels, the code point and the quarter-pixel phase.
    std::map<std::tuple<int, std::uint32_t, int>, Glyph> glyphs;

    float scaleFor(double pixelSize) { return stbtt_ScaleForPixelHeight(&info, static_cast<float>(pixelSize)); }

    const Glyph& glyph(double pixelSize, std::uint32_t code, int phase)
    {
        // Sizes that round to the same quarter pixel share an entry, drawn at whichever size came
        // first: 13.1 and 13.0 both give 52. References stay valid because std::map does not move
        // its entries.
        const auto key = std::make_tuple(static_cast<int>(std::lround(pixelSize * 4.0)), code, phase);
        auto found = glyphs.find(key);
        if (found != glyphs.end()) return found->second;
        Glyph& made = glyphs[key];
        const float scale = scaleFor(pixelSize);
        const float shift = static_cast<float>(phase) * 0.25f;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetCodepointBitmapBoxSubpixel(&info, static_cast<int>(code), scale, scale, shift, 0.0f, &x0, &y0, &x1,
                                            &y1);
        made.width = x1 - x0;
        made.height = y1 - y0;
        made.left = x0;
        made.top = y0;
        // A blank such as the space has an empty box. It is cached without coverage, and the loops
        // in draw() then do nothing.
        if (made.width > 0 && made.height > 0)
        {
            made.coverage.assign(static_cast<std::size_t>(made.width) * static_cast<std::size_t>(made.height), 0);
            stbtt_MakeCodepointBitmapSubpixel(&info, made.coverage.data(), made.width, made.height, made.width, scale,
                                              scale, shift, 0.0f, static_cast<int>(code));
        }
        return made;
    }
};

Font::Font() : impl(std::make_unique<Impl>())
{
    const unsigned char* data = embeddedFontData();
    // stb_truetype keeps a pointer to the data and does not copy it, so the data must outlive this
    // Font.
    impl->usable = stbtt_InitFont(&impl->info, data, stbtt_GetFontOffsetForIndex(data, 0)) != 0;
}

Font::~Font() = default;

double Font::measure(std::string_view text, double pixelSize)
{
    if (!impl->usable) return 0.0;
    const float scale = impl->scaleFor(pixelSize);
    double width = 0.0;
    std::uint32_t previous = 0;
    for (std::size_t at = 0; at < text.size();)
    {
        const std::uint32_t code = nextCodePoint(text, at);
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&impl->info, static_cast<int>(code), &advance, &bearing);
        // 0 means no character yet, so the first one is not kerned.
        if (previous != 0)
            width += static_cast<double>(static_cast<float>(stbtt_GetCodepointKernAdvance(
                                             &impl->info, static_cast<int>(previous), static_cast<int>(code))) *
                                         scale);
        width += static_cast<double>(static_cast<float>(advance) * scale);
        previous = code;
    }
    return width;
}

void Font::draw(Canvas& canvas, std::string_view text, double x, double baseline, double pixelSize, Colour colour,
                Align align)
{
    if (!impl->usable) return;
    double pen = x;
    // x is the middle or the right end here: with x at 100 and a width of 40 the pen starts at 80
    // or 60.
    if (align == Align::centre) pen -= measure(text, pixelSize) * 0.5;
    if (align == Align::right) pen -= measure(text, pixelSize);
    const float scale = impl->scaleFor(pixelSize);
    // Only x keeps quarter pixels. Rounding the baseline once puts the whole text on one pixel
    // row.
    const int baseRow = static_cast<int>(std::lround(baseline));
    std::uint32_t previous = 0;
    for (std::size_t at = 0; at < text.size();)
    {
        const std::uint32_t code = nextCodePoint(text, at);
        if (previous != 0)
            pen += static_cast<double>(static_cast<float>(stbtt_GetCodepointKernAdvance(
                                           &impl->info, static_cast<int>(previous), static_cast<int>(code))) *
                                       scale);
        // A pen at 10.6 gives column 10 and phase 2, a shift of half a pixel. Rounding down also
        // holds left of the canvas: -0.3 gives column -1 and phase 2.
        const double whole = std::floor(pen);
        const int phase = static_cast<int>(std::floor((pen - whole) * 4.0));
        const Glyph& g = impl->glyph(pixelSize, code, phase);
        const int originX = static_cast<int>(whole) + g.left;
        const int originY = baseRow + g.top;
        for (int row = 0; row < g.height; ++row)
            for (int column = 0; column < g.width; ++column)
            {
                const unsigned char c = g.coverage[static_cast<std::size_t>(row) * static_cast<std::size_t>(g.width) +
                                                   static_cast<std::size_t>(column)];
                if (c != 0) blendPixel(canvas, originX + column, originY + row, colour, c / 255.0);
            }
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&impl->info, static_cast<int>(code), &advance, &bearing);
        // The pen keeps its fraction from glyph to glyph; rounding it each time would drift away
        // from the width measure() reports.
        pen += static_cast<double>(static_cast<float>(advance) * scale);
        previous = code;
    }
}

} // namespace cindervault::editor
