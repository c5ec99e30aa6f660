#include "tools/amp-pictures/AmpPictures.h"

#include "tools/sprites/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vantrel::ampgen
{
namespace
{
using namespace tolvane::spritegen;

constexpr double pi = juce::MathConstants<double>::pi;
constexpr int kSub = 6;

double linear(double srgb)
{
    return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
}

/** Polished brass's reflectance per channel (linear light): warm, with the blue held well back. */
const Sample kBrass{0.93, 0.70, 0.33, 1.0};

Sample tinted(double level)
{
    return {kBrass.r * level, kBrass.g * level, kBrass.b * level, 1.0};
}

/** The room the brass reflects (r a unit direction, z towards the camera): dim walls, a broad soft box
    overhead to the upper left, a small key light further left and a faint warm fill on the right. */
double room(Vec3 r)
{
    auto light = mix(0.07, 0.17, smoothstep(-0.1, 0.95, r.z));
    const auto overhead = r.dot(Vec3{-0.25, -0.35, 1.0}.normalised());
    light += 0.85 * smoothstep(std::cos(0.55), std::cos(0.08), overhead);
    const auto key = r.dot(Vec3{-0.55, -0.55, 0.63}.normalised());
    light += 2.2 * smoothstep(0.91, 0.975, key);
    const auto fill = r.dot(Vec3{0.7, 0.25, 0.67}.normalised());
    light += 0.35 * smoothstep(0.88, 0.98, fill);
    return light;
}

/** Mirror-like brass at offset (dx, dy) from the view centre, seen by a camera `height` pixels above it. */
double reflection(double dx, double dy, Vec3 n, double height)
{
    const auto view = Vec3{-dx, -dy, height}.normalised();
    const auto reflected = n * (2.0 * n.dot(view)) - view;
    return room(reflected.normalised());
}

struct Polar
{
    double dx, dy, r, theta;
    Vec3 radial() const { return r > 1e-9 ? Vec3{dx / r, dy / r, 0} : Vec3{0, 0, 0}; }
    Vec3 tangent() const { return r > 1e-9 ? Vec3{-dy / r, dx / r, 0} : Vec3{0, 0, 0}; }
};

Polar polar(double x, double y, double cx, double cy)
{
    const auto dx = x - cx, dy = y - cy;
    return {dx, dy, std::hypot(dx, dy), std::atan2(dy, dx)};
}

Vec3 normalFromSlopes(const Polar& p, double outwardFall, double tangentialRise)
{
    return (p.radial() * outwardFall + p.tangent() * (-tangentialRise) + Vec3{0, 0, 1}).normalised();
}

//==============================================================================
// Brass knob: a turned top with lathe rings, an engraved ring, a chamfer, a knurled flared skirt and a
// rounded lip at radius 150.

constexpr double kKnobCentre = 158.0, kKnobEdge = 150.0;
constexpr double kTop = 104.0, kGrooveOut = 110.0, kChamferOut = 121.0, kSkirtOut = 145.5;
constexpr int kKnurl = 72;

const LineNoise kLathe(1600, 41);

/** Lathe rings and the bow-tie sheen of a turned face, pointing at the key light. */
double turnedFinish(const Polar& p)
{
    const auto rings = 1.0 + 0.06 * kLathe.at(p.r * 11.0) + 0.035 * kLathe.at(p.r * 37.0 + 500.0);
    const auto towards = std::cos(2.0 * (p.theta - std::atan2(-0.55, -0.55)));
    return rings * (1.0 + 0.45 * std::pow(std::max(0.0, towards), 18.0));
}

double knurlProfile(double f)
{
    f -= std::floor(f);
    return smoothstep(0.05, 0.3, f) - smoothstep(0.55, 0.8, f);
}

Sample knobAt(double x, double y)
{
    const auto p = polar(x, y, kKnobCentre, kKnobCentre);
    if (p.r > kKnobEdge)
        return {};

    constexpr double camera = 520.0;
    double fall = 0.0, rise = 0.0, finish = 1.0, shade = 1.0;

    if (p.r < kTop)
    {
        fall = 0.04 * p.r / kTop; // a barely domed top
        finish = turnedFinish(p);
    }
    else if (p.r < kGrooveOut)
    {
        // An engraved ring: a V cut with darker walls.
        const auto t = (p.r - kTop) / (kGrooveOut - kTop);
        fall = t < 0.5 ? 1.1 : -1.1;
        shade = 0.55 + 0.45 * std::abs(2.0 * t - 1.0);
        finish = turnedFinish(p);
    }
    else if (p.r < kChamferOut)
    {
        const auto t = (p.r - kGrooveOut) / (kChamferOut - kGrooveOut);
        fall = 0.15 + 0.5 * smoothstep(0.0, 0.3, t);
        finish = turnedFinish(p);
    }
    else if (p.r < kSkirtOut)
    {
        // The flared skirt with straight knurling; shadowed where it meets the chamfer.
        const auto u = (p.r - kChamferOut) / (kSkirtOut - kChamferOut);
        fall = 0.8;
        const auto phase = (p.theta + pi) / (2.0 * pi) * kKnurl;
        const auto eps = 1e-3;
        const auto slope = (knurlProfile(phase + eps) - knurlProfile(phase - eps)) / (2.0 * eps);
        rise = 5.0 * slope * kKnurl / (2.0 * pi * p.r);
        shade = (0.62 + 0.38 * knurlProfile(phase)) * (0.75 + 0.25 * smoothstep(0.0, 0.15, u));
    }
    else
    {
        // The lip rolls off to the edge.
        const auto t = (p.r - kSkirtOut) / (kKnobEdge - kSkirtOut);
        fall = 1.2 + 6.0 * t * t;
        shade = 1.0 - 0.45 * smoothstep(0.6, 1.0, t);
    }

    const auto n = normalFromSlopes(p, fall, rise);
    const auto diffuse = std::max(0.0, n.dot(Vec3{-0.45, -0.6, 1.0}.normalised()));
    const auto level = (0.8 * reflection(p.dx, p.dy, n, camera) * finish + 0.06 * diffuse) * shade;
    return tinted(level);
}

//==============================================================================
// Fader cap: a brushed brass block with rounded corners, bevelled all round, a shallow saddle across its
// top and a dark line at its centre.

constexpr double kCapW = 136.0, kCapH = 72.0, kCapInset = 2.0, kCapCorner = 10.0, kBevel = 7.0;

/** Distance inside the cap's rounded outline (negative outside). */
double capInside(double x, double y)
{
    const auto hx = kCapW / 2.0 - kCapInset - kCapCorner, hy = kCapH / 2.0 - kCapInset - kCapCorner;
    const auto qx = std::abs(x - kCapW / 2.0) - hx, qy = std::abs(y - kCapH / 2.0) - hy;
    const auto outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0);
    return kCapCorner - outside;
}

double capHeight(double x, double y)
{
    const auto d = capInside(x, y);
    const auto bevel = d >= kBevel ? 1.0 : std::sqrt(std::max(0.0, 1.0 - std::pow(1.0 - d / kBevel, 2.0)));
    const auto saddle = 2.2 * std::pow((y - kCapH / 2.0) / (kCapH / 2.0), 2.0);
    return 6.0 * bevel + saddle * smoothstep(0.0, kBevel, d);
}

const LineNoise kBrush(2400, 53);

Sample faderAt(double x, double y)
{
    const auto d = capInside(x, y);
    if (d < 0.0)
        return {};

    const auto eps = 0.05;
    const auto gx = (capHeight(x + eps, y) - capHeight(x - eps, y)) / (2.0 * eps);
    const auto gy = (capHeight(x, y + eps) - capHeight(x, y - eps)) / (2.0 * eps);
    const auto n = Vec3{-gx, -gy, 1.0}.normalised();

    // Brushed along its length: streaks that vary across it.
    const auto brush = 1.0 + 0.07 * kBrush.at(y * 7.0) + 0.04 * kBrush.at(y * 23.0 + 900.0);
    const auto diffuse = std::max(0.0, n.dot(Vec3{-0.45, -0.6, 1.0}.normalised()));
    auto level = 0.8 * reflection(x - kCapW / 2.0, y - kCapH / 2.0, n, 300.0) * brush + 0.06 * diffuse;

    // The centre line: a narrow groove filled with dark paint.
    const auto line = std::abs(y - kCapH / 2.0);
    if (d > kBevel - 1.0)
        level *= 0.12 + 0.88 * smoothstep(1.2, 2.4, line);
    level *= 1.0 - 0.35 * (1.0 - smoothstep(0.0, 1.5, d)); // the outer edge falls into shadow
    return tinted(level);
}

//==============================================================================
// Wood: flat-sawn boards of a dark stained hardwood; the grain runs down the picture.

/** Smooth value noise on a square lattice: values about -1..1, the same on every machine. */
class PlaneNoise
{
public:
    explicit PlaneNoise(std::uint64_t s) : seed(s) {}

    double at(double x, double y) const
    {
        const auto fx = std::floor(x), fy = std::floor(y);
        const auto tx = x - fx, ty = y - fy;
        const auto sx = tx * tx * (3.0 - 2.0 * tx), sy = ty * ty * (3.0 - 2.0 * ty);
        const auto ix = (std::int64_t)fx, iy = (std::int64_t)fy;
        const auto a = knot(ix, iy), b = knot(ix + 1, iy), c = knot(ix, iy + 1), e = knot(ix + 1, iy + 1);
        return mix(mix(a, b, sx), mix(c, e, sx), sy);
    }

private:
    double knot(std::int64_t x, std::int64_t y) const
    {
        Random random(seed ^ ((std::uint64_t)x * 0x9e3779b97f4a7c15ull) ^ ((std::uint64_t)y * 0xc2b2ae3d27d4eb4full));
        return random.uniform() * 2.0 - 1.0;
    }

    std::uint64_t seed;
};

} // namespace

juce::Image drawBrassKnob()
{
    return render(316, 316, kSub, true, knobAt);
}

juce::Image drawBrassFader()
{
    return render((int)kCapW, (int)kCapH, kSub, true, faderAt);
}

juce::Image drawWood()
{
    constexpr int width = 1080, height = 2058;
    const PlaneNoise warpBroad(11), warpFine(12), tone(13), fibre(14), pores(15), rays(16);

    // Colours in linear light: early wood, late wood.
    const double early[3]{linear(0.36), linear(0.225), linear(0.13)};
    const double late[3]{linear(0.17), linear(0.095), linear(0.05)};

    juce::Image image(juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    for (int j = 0; j < height; ++j)
    {
        for (int i = 0; i < width; ++i)
        {
            const auto x = (double)i + 0.5, y = (double)j + 0.5;

            // Growth rings cut at a slant: stretched far along the board and bent by slow warps.
            const auto warp = 55.0 * warpBroad.at(x / 380.0, y / 1100.0) + 9.0 * warpFine.at(x / 70.0, y / 260.0) +
                              40.0 * std::sin(y / 2058.0 * 2.0 * pi * 0.7 + 0.4);
            const auto u = (x + warp) / 23.0 + 0.35 * std::sin((x + warp) / 140.0);
            const auto f = u - std::floor(u);
            const auto band = smoothstep(0.45, 0.8, f) * (1.0 - smoothstep(0.88, 1.0, f));

            // Fine fibres along the grain, short dark pores and the odd pale ray fleck.
            const auto fibres = 0.6 * fibre.at(x / 1.6, y / 90.0) + 0.4 * fibre.at(x / 4.5, y / 260.0 + 77.0);
            const auto pore = smoothstep(0.55, 0.85, pores.at(x / 1.8, y / 14.0));
            const auto fleck = smoothstep(0.78, 0.95, rays.at(x / 9.0, y / 3.0));
            const auto broad = tone.at(x / 420.0, y / 1300.0);

            const auto k = (1.0 + 0.10 * fibres) * (1.0 - 0.45 * pore) * (1.0 + 0.12 * broad) * (1.0 + 0.25 * fleck);
            const auto blend = 0.85 * band;
            const auto channel = [&](int c)
            {
                const auto v = mix(early[c], late[c], blend) * k;
                const auto srgb = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
                return (juce::uint8)std::lround(clamp01(srgb) * 255.0);
            };
            reinterpret_cast<juce::PixelRGB*>(pixels.getPixelPointer(i, j))
                ->setARGB(255, channel(0), channel(1), channel(2));
        }
    }
    return image;
}

} // namespace vantrel::ampgen
