#include "tools/board-art/BoardArt.h"

#include "board/BoardPedals.h"
#include "tools/sprites/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tolvane::fonts::data
{
extern const unsigned char Gelasio_BoldItalic_ttf[];
extern const std::size_t Gelasio_BoldItalic_ttf_size;
extern const unsigned char Gelasio_Bold_ttf[];
extern const std::size_t Gelasio_Bold_ttf_size;
} // namespace tolvane::fonts::data

namespace quorrel::artgen
{
namespace
{
using namespace tolvane::spritegen;

constexpr double pi = juce::MathConstants<double>::pi;

double linear(double srgb)
{
    return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
}

/** An sRGB colour (ARGB word) in linear light. */
Sample fromArgb(std::uint32_t argb, double alpha = 1.0)
{
    return {linear(((argb >> 16) & 0xff) / 255.0), linear(((argb >> 8) & 0xff) / 255.0), linear((argb & 0xff) / 255.0),
            alpha};
}

Sample scaled(const Sample& s, double k)
{
    return {s.r * k, s.g * k, s.b * k, s.a};
}

/** A number in [0, 1) for a lattice point, the same on every machine (SplitMix64 of the packed coordinates). */
double hash(std::int64_t x, std::int64_t y, std::uint64_t seed)
{
    std::uint64_t z = seed * 0x9e3779b97f4a7c15ull + static_cast<std::uint64_t>(x) * 0xbf58476d1ce4e5b9ull +
                      static_cast<std::uint64_t>(y) * 0x94d049bb133111ebull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
}

/** Smooth value noise in [0, 1) with lattice spacing 1. */
double valueNoise(double x, double y, std::uint64_t seed)
{
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<std::int64_t>(fx), iy = static_cast<std::int64_t>(fy);
    const double tx = smoothstep(0.0, 1.0, x - fx), ty = smoothstep(0.0, 1.0, y - fy);
    const double top = mix(hash(ix, iy, seed), hash(ix + 1, iy, seed), tx);
    const double bottom = mix(hash(ix, iy + 1, seed), hash(ix + 1, iy + 1, seed), tx);
    return mix(top, bottom, ty);
}

/** Several octaves of value noise, about 0..1 with mean 0.5. */
double fbm(double x, double y, std::uint64_t seed, int octaves)
{
    double sum = 0.0, weight = 0.5, total = 0.0;
    for (int o = 0; o < octaves; ++o)
    {
        sum += weight * valueNoise(x, y, seed + static_cast<std::uint64_t>(o) * 7919u);
        total += weight;
        x *= 2.03;
        y *= 2.03;
        weight *= 0.5;
    }
    return sum / total;
}

/** Distance from (x, y) to the inside of a rounded rectangle (negative inside). */
double roundedBoxDistance(double x, double y, double left, double top, double width, double height, double corner)
{
    const double cx = left + width / 2, cy = top + height / 2;
    const double qx = std::abs(x - cx) - (width / 2 - corner), qy = std::abs(y - cy) - (height / 2 - corner);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - corner;
}

//======================================================================================================================
// Photographs. The tile covers its 312 x 560 face with the picture (factor 560 / 1024), so a design point
// (dx, dy) of the tile lies at ((dx - 22.5) / f, (dy - 40) / f) of the picture.

constexpr int kPhotoWidth = 576, kPhotoHeight = 1024;
constexpr double kCover = 560.0 / 1024.0;

double photoX(double designX)
{
    return (designX - 22.5) / kCover;
}

double photoY(double designY)
{
    return (designY - 40.0) / kCover;
}

Sample photoShader(const board::Pedal& pedal, std::uint64_t seed, double x, double y)
{
    const double v = y / kPhotoHeight;
    Sample paint = v < 0.5 ? mix(fromArgb(pedal.colours[0]), fromArgb(pedal.colours[1]), v / 0.5)
                           : mix(fromArgb(pedal.colours[1]), fromArgb(pedal.colours[2]), (v - 0.5) / 0.5);
    if (pedal.lightPhoto)
        paint = mix(paint, fromArgb(0xffe9dfc8), 0.62);

    // Brushed, mottled paint under a soft top light.
    const double mottle = fbm(x / 95.0, y / 95.0, seed, 4) - 0.5;
    const double brush = valueNoise(x / 2.5, y / 60.0, seed + 11) - 0.5;
    double light = 1.0 + 0.22 * mottle + 0.05 * brush + 0.12 * (0.5 - v);
    const double cx = x / kPhotoWidth - 0.5, cy = v - 0.45;
    light *= 1.0 - 0.35 * smoothstep(0.25, 0.75, std::hypot(cx * 1.1, cy));

    // Seats: the shadowed recesses under the knob bodies and the foot switch, and the nameplate's recess.
    for (const double designX : {86.0, 180.0, 274.0})
    {
        const double r = std::hypot(x - photoX(designX), y - photoY(210.0));
        light *= 1.0 - 0.16 * (1.0 - smoothstep(58.0, 84.0, r)) + 0.04 * (1.0 - smoothstep(0.0, 58.0, r));
    }
    {
        const double r = std::hypot(x - photoX(180.0), y - photoY(504.0));
        light *= 1.0 - 0.20 * (1.0 - smoothstep(62.0, 92.0, r));
    }
    {
        const double d = roundedBoxDistance(x, y, photoX(50.0), photoY(275.0), 260.0 / kCover, 166.0 / kCover, 24.0);
        light *= 1.0 - 0.10 * (1.0 - smoothstep(-6.0, 22.0, d));
    }
    Sample colour = scaled(paint, std::max(light, 0.05));

    // Wear: chipped paint showing bare aluminium near the edges, and a few worn spots on the face.
    const double edge = std::min({x, kPhotoWidth - x, y, kPhotoHeight - y});
    const double chips = fbm(x / 18.0, y / 18.0, seed + 23, 3);
    const double spots = fbm(x / 9.0, y / 9.0, seed + 31, 3);
    const double wornEdge = smoothstep(0.0, 0.04, chips - (0.56 + edge / 45.0));
    const double wornSpot = 0.6 * smoothstep(0.0, 0.03, spots - 0.86);
    const double worn = std::max(wornEdge, wornSpot);
    if (worn > 0.0)
    {
        const double metal = 0.16 + 0.06 * (valueNoise(x / 1.5, y / 1.5, seed + 41) - 0.5);
        colour = mix(colour, grey(metal), worn);
    }

    // Film grain.
    const double grain = (hash(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y), seed + 53) - 0.5) * 0.045;
    colour.r = std::max(0.0, colour.r * (1.0 + grain));
    colour.g = std::max(0.0, colour.g * (1.0 + grain));
    colour.b = std::max(0.0, colour.b * (1.0 + grain));
    colour.a = 1.0;
    return colour;
}

//======================================================================================================================
// Nameplates.

constexpr int kPlateWidth = 779, kPlateHeight = 499;

Sample plateShader(std::uint64_t seed, double x, double y)
{
    const double d = roundedBoxDistance(x, y, 22.0, 22.0, kPlateWidth - 44.0, kPlateHeight - 44.0, 42.0);
    // Soft shadow below the plate.
    const double shadowD = roundedBoxDistance(x, y - 8.0, 22.0, 22.0, kPlateWidth - 44.0, kPlateHeight - 44.0, 42.0);
    const Sample shadow{0.0, 0.0, 0.0, 0.5 * (1.0 - smoothstep(-4.0, 18.0, shadowD))};
    if (d > 0.0)
        return shadow;

    Sample colour;
    if (d > -18.0)
    {
        // Brass rim, rounded: bright on its upper edge, dark on its lower.
        const double across = (d + 18.0) / 18.0;
        const double bevel = std::sin(across * pi);
        const double facing = y < kPlateHeight / 2.0 ? 1.0 : 0.55;
        colour = scaled(fromArgb(0xffc39b46), 0.55 + 0.65 * bevel * facing);
    }
    else
    {
        const double v = (y - 40.0) / (kPlateHeight - 80.0);
        colour = mix(fromArgb(0xfff3ead6), fromArgb(0xffe2d6bd), clamp01(v));
        colour = scaled(colour, 1.0 + 0.05 * (fbm(x / 40.0, y / 40.0, seed, 3) - 0.5) -
                                    0.10 * (1.0 - smoothstep(-30.0, -18.0, d)));
    }
    // Two rivets.
    for (const double rx : {64.0, kPlateWidth - 64.0})
    {
        const double r = std::hypot(x - rx, y - kPlateHeight / 2.0);
        if (r < 15.0)
        {
            const double lit = clamp01(0.5 - ((x - rx) + (y - kPlateHeight / 2.0)) / 30.0);
            colour = mix(colour, scaled(fromArgb(0xffc39b46), 0.35 + 0.9 * lit), smoothstep(15.0, 13.5, r));
        }
    }
    return over(colour, shadow);
}

juce::Typeface::Ptr typeface(const unsigned char* data, std::size_t size)
{
    return juce::Typeface::createSystemTypefaceFor(data, size);
}

//======================================================================================================================
// Knob, foot switch and nails.

Sample knobShader(double x, double y)
{
    constexpr double c = 174.0;
    const double dx = x - c, dy = y - c, r = std::hypot(dx, dy);
    const Sample shadow{0.0, 0.0, 0.0, 0.55 * (1.0 - smoothstep(96.0, 130.0, std::hypot(dx - 3.0, dy - 8.0)))};
    if (r > 100.0)
        return shadow;
    const Vec3 toLight = Vec3{-0.5, -0.6, 0.62}.normalised();
    Sample colour;
    if (r > 72.0)
    {
        // Knurled black skirt sloping down and out.
        const double theta = std::atan2(dy, dx);
        const double ridge = std::sin(theta * 60.0);
        const Vec3 radial{dx / r, dy / r, 0.0};
        const Vec3 tangent{-dy / r, dx / r, 0.0};
        const double slope = 0.35 + 0.9 * smoothstep(92.0, 100.0, r);
        const Vec3 n = (radial * slope + tangent * (0.45 * ridge) + Vec3{0, 0, 1}).normalised();
        const double lit = 0.035 + 0.10 * std::max(0.0, n.dot(toLight)) + 0.35 * blinnPhong(n, toLight, 40.0);
        colour = grey(lit);
    }
    else
    {
        // Brass cap, turned: lathe rings and a gentle dome.
        const double dome = r / 72.0;
        const Vec3 n = (Vec3{dx / 72.0 * 0.35 * dome, dy / 72.0 * 0.35 * dome, 1.0}).normalised();
        const double rings = 0.06 * std::sin(r * 1.7) + 0.04 * (valueNoise(r * 0.8, 0.0, 77) - 0.5);
        const double lit = 0.45 + 0.35 * std::max(0.0, n.dot(toLight)) + 0.6 * blinnPhong(n, toLight, 25.0) + rings;
        colour = scaled(Sample{0.93, 0.70, 0.33, 1.0}, lit * (1.0 - 0.35 * smoothstep(64.0, 72.0, r)));
    }
    return over(colour, shadow);
}

Sample footShader(double x, double y)
{
    constexpr double c = 165.0;
    const double dx = x - c, dy = y - c, r = std::hypot(dx, dy);
    const Sample shadow{0.0, 0.0, 0.0, 0.5 * (1.0 - smoothstep(96.0, 126.0, std::hypot(dx - 3.0, dy - 7.0)))};
    const Vec3 toLight = Vec3{-0.45, -0.6, 0.66}.normalised();

    // Hexagonal nut: the largest of the projections on three directions 60 degrees apart.
    double hexRadius = 0.0;
    for (int k = 0; k < 3; ++k)
    {
        const double a = k * pi / 3.0;
        hexRadius = std::max(hexRadius, std::abs(dx * std::cos(a) + dy * std::sin(a)));
    }
    Sample colour;
    if (r <= 72.0)
    {
        // Domed chrome cap reflecting a bright window at the upper left.
        const double h = std::sqrt(std::max(0.0, 80.0 * 80.0 - r * r));
        const Vec3 n = Vec3{dx, dy, h}.normalised();
        const Vec3 view{0, 0, 1};
        const Vec3 reflected = n * (2.0 * n.dot(view)) - view;
        const double window = smoothstep(0.80, 0.93, reflected.dot(Vec3{-0.4, -0.5, 0.77}.normalised()));
        const double lit = 0.16 + 0.25 * smoothstep(-0.2, 1.0, reflected.z) + 1.1 * window;
        colour = grey(lit * (1.0 - 0.4 * smoothstep(66.0, 72.0, r)));
    }
    else if (hexRadius <= 84.0)
    {
        // Nut faces, each lit by its own direction.
        const double angle = std::atan2(dy, dx);
        const double face = std::floor((angle + pi / 6.0) / (pi / 3.0));
        const double faceAngle = face * pi / 3.0;
        const Vec3 n = Vec3{std::cos(faceAngle) * 0.5, std::sin(faceAngle) * 0.5, 1.0}.normalised();
        colour = grey(0.10 + 0.45 * std::max(0.0, n.dot(toLight)) + 0.3 * blinnPhong(n, toLight, 30.0));
    }
    else if (r <= 100.0)
    {
        // Washer with a turned surface.
        colour = grey(0.20 + 0.05 * std::sin(r * 2.1) + 0.10 * clamp01(-(dx + dy) / (2.0 * r)));
    }
    else
    {
        return shadow;
    }
    return over(colour, shadow);
}

Sample nailShader(int which, double x, double y)
{
    const auto seed = static_cast<std::uint64_t>(101 + which * 37);
    const double cx = 66.0 + (hash(which, 1, 5) - 0.5) * 4.0, cy = 66.0 + (hash(which, 2, 5) - 0.5) * 4.0;
    const double dx = x - cx, dy = y - cy, r = std::hypot(dx, dy);
    const double angle = std::atan2(dy, dx);
    const double edge = 21.0 + 2.2 * (valueNoise(angle * 3.0 + which * 10.0, 0.0, seed) - 0.5);
    const Sample shadow{0.0, 0.0, 0.0, 0.55 * (1.0 - smoothstep(edge - 2.0, edge + 9.0, std::hypot(dx - 3.0, dy - 4.0)))};
    if (r > edge)
        return shadow;
    const double dome = r / edge;
    const double dentX = valueNoise(x / 5.0, y / 5.0, seed + 1) - 0.5, dentY = valueNoise(x / 5.0, y / 5.0, seed + 2) - 0.5;
    const Vec3 n = Vec3{dx / edge * 0.6 * dome + 0.5 * dentX, dy / edge * 0.6 * dome + 0.5 * dentY, 1.0}.normalised();
    const Vec3 toLight = Vec3{-0.5, -0.6, 0.62}.normalised();
    const double rust = fbm(x / 6.0, y / 6.0, seed + 3, 2);
    const double lit = 0.06 + 0.22 * std::max(0.0, n.dot(toLight)) + 0.45 * blinnPhong(n, toLight, 18.0);
    Sample iron = grey(lit);
    iron = mix(iron, Sample{lit * 0.9, lit * 0.55, lit * 0.3, 1.0}, 0.5 * smoothstep(0.55, 0.75, rust));
    iron = scaled(iron, 1.0 - 0.35 * smoothstep(edge - 2.5, edge, r));
    return over(iron, shadow);
}

} // namespace

juce::Image drawPhoto(int pedal)
{
    const auto& p = board::kPedals[static_cast<std::size_t>(std::clamp(pedal, 0, board::kPedalCount - 1))];
    const auto seed = static_cast<std::uint64_t>(1000 + pedal * 131);
    return render(kPhotoWidth, kPhotoHeight, 1, false, [&p, seed](double x, double y)
                  { return photoShader(p, seed, x, y); });
}

juce::Image drawPlate(int pedal)
{
    const auto& p = board::kPedals[static_cast<std::size_t>(std::clamp(pedal, 0, board::kPedalCount - 1))];
    const auto seed = static_cast<std::uint64_t>(2000 + pedal * 17);
    juce::Image image =
        render(kPlateWidth, kPlateHeight, 2, true, [seed](double x, double y) { return plateShader(seed, x, y); });

    using namespace tolvane::fonts::data;
    juce::Graphics g(image);
    const juce::Font name(typeface(Gelasio_BoldItalic_ttf, Gelasio_BoldItalic_ttf_size));
    g.setFont(name.withHeight(170.0f));
    g.setColour(juce::Colour(0xff26332e));
    g.drawText(p.name, juce::Rectangle<int>(60, 70, kPlateWidth - 120, 240), juce::Justification::centred, false);

    juce::Font type(typeface(Gelasio_Bold_ttf, Gelasio_Bold_ttf_size));
    type = type.withHeight(46.0f);
    type.setExtraKerningFactor(0.3f);
    g.setFont(type);
    g.setColour(juce::Colour(0xff6a6252));
    g.drawText(p.type, juce::Rectangle<int>(60, 318, kPlateWidth - 120, 60), juce::Justification::centred, false);
    g.setColour(juce::Colour(0xffc3b590));
    g.fillRect(juce::Rectangle<float>(kPlateWidth / 2.0f - 130.0f, 398.0f, 260.0f, 3.0f));
    return image;
}

juce::Image drawKnob()
{
    return render(348, 348, 3, true, knobShader);
}

juce::Image drawFoot()
{
    return render(330, 330, 3, true, footShader);
}

juce::Image drawNail(int which)
{
    return render(132, 132, 3, true, [which](double x, double y) { return nailShader(which, x, y); });
}

juce::Image drawCork()
{
    return render(1216, 832, 1, false,
                  [](double x, double y)
                  {
                      // Pressed granules of several sizes, a few dark pits and a slow variation of the shade.
                      const double granules = 0.55 * valueNoise(x / 2.2, y / 2.2, 301) +
                                              0.30 * valueNoise(x / 6.0, y / 6.0, 302) +
                                              0.15 * valueNoise(x / 17.0, y / 17.0, 303);
                      const double broad = fbm(x / 160.0, y / 160.0, 304, 3);
                      const double pit = smoothstep(0.90, 0.97, valueNoise(x / 3.0, y / 3.0, 305));
                      const double level = (0.55 + 0.9 * granules) * (0.8 + 0.4 * broad) * (1.0 - 0.7 * pit);
                      const Sample cork{0.060 * level, 0.034 * level, 0.018 * level, 1.0};
                      return cork;
                  });
}

} // namespace quorrel::artgen
