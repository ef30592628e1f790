/*
 * Each shape is drawn the same way: a clipped box of pixels around it is walked, the signed
 * distance from each pixel centre to the shape's edge becomes a coverage, and blendPixel mixes the
 * colour in by that amount. Upright rectangles and the area under a line use exact overlap instead
 * of distance. Polylines first gather their coverage in a mask, and single lines go through them.
 * Nothing is kept between calls except the canvas, so shapes stack in call order, and resizeCanvas
 * has to give it pixels before anything shows.
 */
#include "editor/Canvas.h"

#include <algorithm>
#include <cmath>

namespace cindervault::editor
{

namespace
{

double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// Coverage of a pixel whose centre is `distance` outside an edge (negative:
// inside): a one-pixel ramp centred on the edge.
double coverageOutside(double distance) { return clamp01(0.5 - distance); }

// Pixel x covers x to x + 1 with its centre at x + 0.5, so a span from 2.3 to 5.1 gives x0 = 2 and
// x1 = 6: pixels 2 to 5.
struct PixelBox
{
    int x0, y0, x1, y1; // half-open
};

PixelBox boxOf(const Canvas& canvas, double x0, double y0, double x1, double y1)
{
    PixelBox box{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)), static_cast<int>(std::ceil(x1)),
                 static_cast<int>(std::ceil(y1))};
    // Clipping here keeps the loops short for shapes partly off the canvas. A shape wholly outside
    // ends with x1 <= x0 or y1 <= y0, which a loop takes as no pixels, but which must not be used
    // as a size unchecked.
    box.x0 = std::max(box.x0, 0);
    box.y0 = std::max(box.y0, 0);
    box.x1 = std::min(box.x1, canvas.width);
    box.y1 = std::min(box.y1, canvas.height);
    return box;
}

std::uint8_t mixChannel(std::uint32_t under, std::uint8_t over, double amount)
{
    // Between two channel values, so never negative: adding a half and
    // truncating rounds to the nearest, halves up.
    const double mixed = static_cast<double>(under) + (static_cast<double>(over) - static_cast<double>(under)) * amount;
    // For example 0 under 255 at 0.5 gives 127.5, stored as 128. The amount must stay within 0 to
    // 1, or the result could leave the range of a byte.
    return static_cast<std::uint8_t>(mixed + 0.5); // NOLINT(bugprone-incorrect-roundings): never negative
}

// Signed distance from a point to a rounded box (negative inside).
double roundedBoxDistance(double px, double py, double x0, double y0, double x1, double y1, double radius)
{
    const double cx = (x0 + x1) * 0.5;
    const double cy = (y0 + y1) * 0.5;
    // The box is shrunk by the radius on each side, the distance is taken to that inner box, and
    // the radius is subtracted at the end, which rounds the corners. A box of 20 by 10 with radius
    // 2 has hx = 8 and hy = 3; a point 3 to the right of its edge has qx = 5 and qy = -3, so 5 - 2
    // = 3. At its centre the min term gives -3, so the result is -5.
    const double hx = (x1 - x0) * 0.5 - radius;
    const double hy = (y1 - y0) * 0.5 - radius;
    const double qx = std::fabs(px - cx) - hx;
    const double qy = std::fabs(py - cy) - hy;
    const double ox = std::max(qx, 0.0);
    const double oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - radius;
}

double segmentDistance(double px, double py, Point a, Point b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    // t is the place along the segment nearest the point, 0 at a and 1 at b. Two equal points
    // would divide by zero, so they count as the single point a. Clamping t makes the ends round:
    // from (0,0) to (10,0), the point (13,4) has t = 1.3, cut to 1, and distance 5.
    double t = lengthSquared > 0.0 ? ((px - a.x) * dx + (py - a.y) * dy) / lengthSquared : 0.0;
    t = clamp01(t);
    const double ex = px - (a.x + t * dx);
    const double ey = py - (a.y + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

} // namespace

void resizeCanvas(Canvas& canvas, int width, int height)
{
    canvas.width = width;
    canvas.height = height;
    // The old picture is not kept: every pixel becomes black, even at an unchanged size. Neither
    // side may be negative, since the casts would turn it into a huge count.
    canvas.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
}

void clearCanvas(Canvas& canvas, Colour colour)
{
    // Alpha is ignored here: the colour replaces what was there, with the top byte zero.
    const std::uint32_t packed = (std::uint32_t{colour.r} << 16) | (std::uint32_t{colour.g} << 8) | colour.b;
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), packed);
}

void blendPixel(Canvas& canvas, int x, int y, Colour colour, double coverage)
{
    // The shapes here rely on this function for clamping, as their coverage can come out below 0
    // or above 1.
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return;
    // Coverage and alpha multiply: half coverage at alpha 128 blends about a quarter of the
    // colour. The canvas itself stores no alpha.
    const double amount = clamp01(coverage) * (colour.a / 255.0);
    if (amount <= 0.0) return;
    std::uint32_t& pixel =
        canvas
            .pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width) + static_cast<std::size_t>(x)];
    const std::uint8_t r = mixChannel((pixel >> 16) & 0xffu, colour.r, amount);
    const std::uint8_t g = mixChannel((pixel >> 8) & 0xffu, colour.g, amount);
    const std::uint8_t b = mixChannel(pixel & 0xffu, colour.b, amount);
    pixel = (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

void fillRect(Canvas& canvas, double x0, double y0, double x1, double y1, Colour colour)
{
    const PixelBox box = boxOf(canvas, x0, y0, x1, y1);
    for (int y = box.y0; y < box.y1; ++y)
    {
        // The overlap of the pixel row with the rectangle, at most 1. With x from 2.25 to 4.5,
        // columns 2, 3 and 4 get 0.75, 1 and 0.5; the product with the row's share is the exact
        // area covered.
        const double coverY = std::min(y1, y + 1.0) - std::max(y0, static_cast<double>(y));
        for (int x = box.x0; x < box.x1; ++x)
        {
            const double coverX = std::min(x1, x + 1.0) - std::max(x0, static_cast<double>(x));
            blendPixel(canvas, x, y, colour, coverX * coverY);
        }
    }
}

void fillRoundedRect(Canvas& canvas, double x0, double y0, double x1, double y1, double radius, Colour colour)
{
    const PixelBox box = boxOf(canvas, x0 - 1.0, y0 - 1.0, x1 + 1.0, y1 + 1.0);
    for (int y = box.y0; y < box.y1; ++y)
    {
        // Pixels whose centres lie half a pixel inside the straight edges,
        // between the corners, are wholly covered: no distance needed.
        const double py = y + 0.5;
        // Starts as an empty run, so that rows failing the test below use the distance for each
        // pixel.
        int fullFrom = box.x1, fullTo = box.x1; // half-open
        if (radius >= 0.5 && py >= y0 + 0.5 && py <= y1 - 0.5)
        {
            const bool betweenCorners = py >= y0 + radius && py <= y1 - radius;
            const double from = betweenCorners ? x0 + 0.5 : x0 + radius;
            const double to = betweenCorners ? x1 - 0.5 : x1 - radius;
            // Converts limits on pixel centres into pixel indices. With x0 = 10, x1 = 50 and
            // radius 6, a row level with the corners gives 16 to 44, whose centres run from 16.5
            // to 43.5; a row between the corners gives 10 to 50.
            fullFrom = std::max(box.x0, static_cast<int>(std::ceil(from - 0.5)));
            fullTo = std::max(fullFrom, std::min(box.x1, static_cast<int>(std::floor(to - 0.5)) + 1));
        }
        for (int x = box.x0; x < box.x1; ++x)
        {
            if (x >= fullFrom && x < fullTo)
            {
                blendPixel(canvas, x, y, colour, 1.0);
                continue;
            }
            const double d = roundedBoxDistance(x + 0.5, y + 0.5, x0, y0, x1, y1, radius);
            blendPixel(canvas, x, y, colour, coverageOutside(d));
        }
    }
}

void strokeRoundedRect(Canvas& canvas, double x0, double y0, double x1, double y1, double radius, double lineWidth,
                       Colour colour)
{
    const double half = lineWidth * 0.5;
    const PixelBox box = boxOf(canvas, x0 - half - 1.0, y0 - half - 1.0, x1 + half + 1.0, y1 + half + 1.0);
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
        {
            const double d = roundedBoxDistance(x + 0.5, y + 0.5, x0, y0, x1, y1, radius);
            // The absolute distance makes the line straddle the edge, half inside and half
            // outside. At width 2, a centre on the edge is fully covered, one 1 pixel away gets
            // 0.5, and one 1.5 away gets none.
            blendPixel(canvas, x, y, colour, coverageOutside(std::fabs(d) - half));
        }
}

void fillCircle(Canvas& canvas, double cx, double cy, double radius, Colour colour)
{
    // The ramp reaches half a pixel beyond the radius, so the margin of 1 keeps the soft rim
    // inside the box.
    const PixelBox box = boxOf(canvas, cx - radius - 1.0, cy - radius - 1.0, cx + radius + 1.0, cy + radius + 1.0);
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
        {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            blendPixel(canvas, x, y, colour, coverageOutside(std::sqrt(dx * dx + dy * dy) - radius));
        }
}

void strokeArc(Canvas& canvas, double cx, double cy, double radius, double lineWidth, double from, double to,
               Colour colour)
{
    const double half = lineWidth * 0.5;
    const Point start{cx + radius * std::cos(from), cy + radius * std::sin(from)};
    const Point end{cx + radius * std::cos(to), cy + radius * std::sin(to)};
    const double middle = (from + to) * 0.5;
    const double halfSweep = (to - from) * 0.5;
    // A pixel lies within the sweep when its direction is within half the
    // sweep of the middle direction: compared by cosines, with no angle taken.
    const double mx = std::cos(middle);
    const double my = std::sin(middle);
    // The cosine falls steadily only from 0 to pi, so the test holds for sweeps up to a full turn.
    // For a sweep of 270 degrees the limit is cos 135, about -0.71; a pixel 120 degrees from the
    // middle has -0.5 and is inside.
    const double cosHalfSweep = std::cos(halfSweep);
    const double reach = radius + half + 1.0;
    const PixelBox box = boxOf(canvas, cx - reach, cy - reach, cx + reach, cy + reach);
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
        {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            const double length = std::sqrt(dx * dx + dy * dy);
            double distance = 0.0;
            // The dot product is length times the cosine of the angle to the middle, so scaling
            // the limit by length saves a division. The circle's centre has no direction and goes
            // to the other branch.
            if (length > 0.0 && (dx * mx + dy * my) >= cosHalfSweep * length)
                distance = std::fabs(length - radius);
            else
            {
                const double sx = x + 0.5 - start.x;
                const double sy = y + 0.5 - start.y;
                const double ex = x + 0.5 - end.x;
                const double ey = y + 0.5 - end.y;
                // Outside the sweep the nearer end point counts, which gives the round ends.
                // Taking the minimum of the squares needs just one root.
                distance = std::sqrt(std::min(sx * sx + sy * sy, ex * ex + ey * ey));
            }
            blendPixel(canvas, x, y, colour, coverageOutside(distance - half));
        }
}

void strokeLine(Canvas& canvas, Point a, Point b, double lineWidth, Colour colour)
{
    strokePolyline(canvas, {a, b}, lineWidth, colour);
}

void strokePolyline(Canvas& canvas, const std::vector<Point>& points, double lineWidth, Colour colour)
{
    if (points.size() < 2) return;
    const double half = lineWidth * 0.5;
    double minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (const Point& p : points)
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const PixelBox all = boxOf(canvas, minX - half - 1.0, minY - half - 1.0, maxX + half + 1.0, maxY + half + 1.0);
    // Must come before the mask is sized: an inverted box would give a negative width or height.
    if (all.x1 <= all.x0 || all.y1 <= all.y0) return;
    const int maskWidth = all.x1 - all.x0;
    std::vector<double> coverage(static_cast<std::size_t>(maskWidth) * static_cast<std::size_t>(all.y1 - all.y0), 0.0);
    for (std::size_t i = 1; i < points.size(); ++i)
    {
        const Point a = points[i - 1];
        const Point b = points[i];
        const PixelBox box = boxOf(canvas, std::min(a.x, b.x) - half - 1.0, std::min(a.y, b.y) - half - 1.0,
                                   std::max(a.x, b.x) + half + 1.0, std::max(a.y, b.y) + half + 1.0);
        for (int y = box.y0; y < box.y1; ++y)
            for (int x = box.x0; x < box.x1; ++x)
            {
                const double c = coverageOutside(segmentDistance(x + 0.5, y + 0.5, a, b) - half);
                // Each segment's box lies within the box of the whole line, as both are clipped to
                // the same canvas, so these offsets never go negative.
                double& cell = coverage[static_cast<std::size_t>(y - all.y0) * static_cast<std::size_t>(maskWidth) +
                                        static_cast<std::size_t>(x - all.x0)];
                // The greatest coverage wins rather than the sum, so a translucent line is no
                // darker where segments meet or cross.
                cell = std::max(cell, c);
            }
    }
    for (int y = all.y0; y < all.y1; ++y)
        for (int x = all.x0; x < all.x1; ++x)
            blendPixel(canvas, x, y, colour,
                       coverage[static_cast<std::size_t>(y - all.y0) * static_cast<std::size_t>(maskWidth) +
                                static_cast<std::size_t>(x - all.x0)]);
}

void fillBelow(Canvas& canvas, const std::vector<Point>& points, double bottom, Colour colour)
{
    if (points.size() < 2) return;
    // The index of the segment's right end. It only moves forward as the columns go right, so the
    // points must be in order of x; the last segment is kept for columns past its end.
    std::size_t segment = 1;
    const PixelBox box = boxOf(canvas, points.front().x, 0.0, points.back().x, bottom);
    for (int x = box.x0; x < box.x1; ++x)
    {
        const double px = x + 0.5;
        while (segment + 1 < points.size() && points[segment].x < px) ++segment;
        const Point a = points[segment - 1];
        const Point b = points[segment];
        // Interpolates the line's height at the column's centre: from (0,10) to (10,20), column 4
        // has its centre at 4.5 and top 14.5, so row 14 is half covered. A vertical segment takes
        // the height of its first point.
        const double t = b.x > a.x ? clamp01((px - a.x) / (b.x - a.x)) : 0.0;
        const double top = a.y + (b.y - a.y) * t;
        const double coverX = std::min(points.back().x, x + 1.0) - std::max(points.front().x, static_cast<double>(x));
        for (int y = std::max(static_cast<int>(std::floor(top)), 0); y < box.y1; ++y)
        {
            // Negative where the line runs below the bottom; blendPixel then draws nothing.
            const double coverY = std::min(bottom, y + 1.0) - std::max(top, static_cast<double>(y));
            blendPixel(canvas, x, y, colour, coverX * coverY);
        }
    }
}

} // namespace cindervault::editor
