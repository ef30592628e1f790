// Text in the editor's one typeface, embedded in the binary at build time and
// rasterised with stb_truetype: glyphs are made at the pixel size asked for
// (so text is as sharp at scale 2 as at scale 1) and kept for the next paint.
#pragma once

#include "editor/Canvas.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace cindervault::editor
{

enum class Align
{
    left,
    centre,
    right
};

class Font
{
public:
    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The advance of the text at a pixel size (the height from ascent to descent).
    double measure(std::string_view text, double pixelSize);
    // Draws text whose baseline starts (left), is centred (centre) or ends
    // (right) at x; the text is UTF-8.
    void draw(Canvas& canvas, std::string_view text, double x, double baseline, double pixelSize, Colour colour,
              Align align = Align::left);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace cindervault::editor
