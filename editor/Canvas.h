// Anti-aliased drawing into a 32-bit pixel buffer (0x00RRGGBB per pixel, rows
// top down): the layout both window back ends blit as it is, an X11 ZPixmap of
// a TrueColor visual and a top-down 32-bit DIB. Every shape is given in
// physical pixels with fractional coordinates; each pixel's coverage comes
// from its distance to the shape's edge, so shapes stay smooth at any scale.
#pragma once

#include <cstdint>
#include <vector>

namespace cindervault::editor
{

struct Colour
{
    std::uint8_t r, g, b;
    std::uint8_t a = 255;
};

struct Point
{
    double x, y;
};

struct Canvas
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

void resizeCanvas(Canvas& canvas, int width, int height);
void clearCanvas(Canvas& canvas, Colour colour);

// Blends one pixel with the colour at a coverage of 0..1 (clipped to the canvas).
void blendPixel(Canvas& canvas, int x, int y, Colour colour, double coverage);

void fillRect(Canvas& canvas, double x0, double y0, double x1, double y1, Colour colour);
void fillRoundedRect(Canvas& canvas, double x0, double y0, double x1, double y1, double radius, Colour colour);
void strokeRoundedRect(Canvas& canvas, double x0, double y0, double x1, double y1, double radius, double lineWidth,
                       Colour colour);
void fillCircle(Canvas& canvas, double cx, double cy, double radius, Colour colour);
// An arc of a circle with round ends, from angle `from` to `to` (radians,
// clockwise on screen from the positive x axis, from < to).
void strokeArc(Canvas& canvas, double cx, double cy, double radius, double lineWidth, double from, double to,
               Colour colour);
void strokeLine(Canvas& canvas, Point a, Point b, double lineWidth, Colour colour);
// A joined line through the points: one coverage per pixel, so that joints
// are not drawn twice.
void strokePolyline(Canvas& canvas, const std::vector<Point>& points, double lineWidth, Colour colour);
// The area between a line through the points (x increasing) and `bottom`.
void fillBelow(Canvas& canvas, const std::vector<Point>& points, double bottom, Colour colour);

} // namespace cindervault::editor
