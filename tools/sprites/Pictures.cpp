#include "tools/sprites/Pictures.h"

#include "tools/sprites/Raster.h"

#include <algorithm>
#include <cmath>

namespace tolvane::spritegen
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr int kSub = 6; // 36 sub-samples a pixel: smooth edges without blurring the knurl

// Key light from the upper left, as on the enclosure's bevel and shadows.
const Vec3 kToLight = Vec3 { -0.45, -0.7, 1.0 }.normalised();

double linear (double srgb) { return srgb <= 0.04045 ? srgb / 12.92 : std::pow ((srgb + 0.055) / 1.055, 2.4); }

Sample linearColour (double r, double g, double b, double alpha = 1.0) { return { linear (r), linear (g), linear (b), alpha }; }

Sample scaled (Sample s, double k) { return { s.r * k, s.g * k, s.b * k, s.a }; }

Sample plus (Sample s, double light) { return { s.r + light, s.g + light, s.b + light, s.a }; }

/** Polar view of a point around the picture's centre. */
struct Polar
{
    double dx, dy, r, theta;
    Vec3 radial() const { return r > 1e-9 ? Vec3 { dx / r, dy / r, 0 } : Vec3 { 0, 0, 0 }; }
    Vec3 tangent() const { return r > 1e-9 ? Vec3 { -dy / r, dx / r, 0 } : Vec3 { 0, 0, 0 }; }
};

Polar polar (double x, double y, double centre)
{
    const auto dx = x - centre, dy = y - centre;
    return { dx, dy, std::hypot (dx, dy), std::atan2 (dy, dx) };
}

/** Surface normal from how steeply the surface falls away outwards and how steeply it rises along the
    circle (clockwise on screen). */
Vec3 normalFromSlopes (const Polar& p, double outwardFall, double tangentialRise)
{
    return (p.radial() * outwardFall + p.tangent() * (-tangentialRise) + Vec3 { 0, 0, 1 }).normalised();
}

//==============================================================================
// Knob skirt: moulded black plastic, 48 knurl ridges, falling away towards the rim.

constexpr int kKnurlRidges = 48;

/** Knurl cross-section over one period f in [0, 1): flat top, sloped flanks, narrow groove. */
double knurlProfile (double f)
{
    f -= std::floor (f);
    return smoothstep (0.02, 0.22, f) - smoothstep (0.58, 0.78, f);
}

Sample knobRingAt (double x, double y)
{
    const auto p = polar (x, y, 79.0);
    if (p.r > 75.0 || p.r < 56.6)
        return {};

    const auto u = (p.r - 57.0) / 18.0;
    // The skirt slopes gently outwards and rolls off steeply at its lip.
    const auto fall = 0.28 + 2.2 * smoothstep (0.8, 1.0, u);

    const auto phase = (p.theta + pi) / (2.0 * pi) * kKnurlRidges;
    const auto depth = 1.5 * (0.35 + 0.65 * smoothstep (0.0, 0.35, u));
    const auto profile = knurlProfile (phase);
    const auto eps = 1e-3;
    const auto dProfile = (knurlProfile (phase + eps) - knurlProfile (phase - eps)) / (2.0 * eps);
    const auto rise = depth * dProfile * kKnurlRidges / (2.0 * pi * p.r);

    const auto n = normalFromSlopes (p, fall, rise);

    // Each ridge moulded a touch differently.
    Random ridgeRandom ((std::uint64_t) (std::floor (phase) + 1000.0));
    const auto ridgeVariation = 0.85 + 0.3 * ridgeRandom.uniform();

    const auto diffuse = std::max (0.0, n.dot (kToLight));
    const auto occlusion = 1.0 - 0.55 * (1.0 - profile);
    const auto lipShade = 1.0 - 0.35 * smoothstep (0.9, 1.0, u);
    const auto level = (0.028 * (0.35 + 0.9 * diffuse) + 0.38 * ridgeVariation * blinnPhong (n, kToLight, 36.0)
                        + 0.035 * blinnPhong (n, kToLight, 5.0))
                     * occlusion * lipShade;
    return { level, level * 0.985, level * 0.97, 1.0 };
}

//==============================================================================
// Knob cap: black, flat top with a fine spun finish and a rounded shoulder; the light is a ring all round so
// that the cap looks the same at any angle it is drawn at.

const LineNoise kCapSpin (900, 17);

Sample capSurface (const Polar& p, double& slope)
{
    constexpr double shoulderStart = 47.0, shoulderRadius = 10.0;
    double spin = 0;
    if (p.r < shoulderStart)
    {
        slope = 0.035 * p.r / shoulderStart; // a shallow dish
        spin = 0.10 * kCapSpin.at (p.r * 9.0) + 0.05 * kCapSpin.at (p.r * 31.0 + 400.0);
    }
    else
    {
        const auto d = std::min (p.r - shoulderStart, shoulderRadius * 0.999);
        slope = std::min (d / std::sqrt (shoulderRadius * shoulderRadius - d * d), 8.0);
    }

    // Ring light: brightest where the surface leans about 45 degrees, darker where it turns away.
    const auto ringGlint = 0.14 * std::exp (-std::pow ((slope - 1.0) / 0.4, 2.0));
    const auto facing = 1.0 / std::sqrt (1.0 + slope * slope);
    const auto sheen = 0.006 * smoothstep (20.0, 47.0, p.r); // the top catches a little more light near its edge
    const auto level = 0.011 * (0.3 + 0.7 * facing) * (1.0 + spin) + sheen * facing + ringGlint;
    return { level, level * 0.99, level * 0.98, 1.0 };
}

Sample knobCapAt (double x, double y)
{
    const auto p = polar (x, y, 79.0);

    // Pointer line: a capsule along twelve o'clock.
    constexpr double halfWidth = 2.3, inner = 33.2, outer = 72.8;
    const auto along = std::clamp (-p.dy, inner, outer);
    const auto lineDistance = std::hypot (p.dx, -p.dy - along);
    Sample result;

    if (p.r <= 57.0)
    {
        double slope = 0;
        result = capSurface (p, slope);
        if (lineDistance <= halfWidth)
        {
            const auto paint = linearColour (0.93, 0.89, 0.78);
            const auto edge = 0.86 + 0.14 * smoothstep (0.0, 1.0, halfWidth - lineDistance);
            const auto shade = 0.7 + 0.3 / std::sqrt (1.0 + slope * slope);
            result = plus (scaled (paint, edge * shade), 0.2 * std::exp (-std::pow ((slope - 1.0) / 0.4, 2.0)));
        }
    }
    else if (lineDistance <= halfWidth)
    {
        // The pointer runs on over the skirt.
        const auto paint = linearColour (0.90, 0.86, 0.75);
        result = scaled (paint, 0.82 + 0.12 * smoothstep (0.0, 1.0, halfWidth - lineDistance));
    }
    else if (p.r <= 72.0)
    {
        const auto t = 1.0 - (p.r - 57.0) / 15.0;
        result = { 0, 0, 0, 0.34 * t * t };
    }
    return result;
}

//==============================================================================
// Foot switch: polished chrome in a soft-box studio.

/** What a mirror sees in direction r (unit vector, z towards the camera above the pedal): a dark room with a
    large soft box overhead towards the upper left, a small bright key light further left and a dim fill on
    the right. */
double studio (Vec3 r)
{
    auto light = mix (0.008, 0.07, smoothstep (-0.1, 0.9, r.z));
    const auto overhead = r.dot (Vec3 { -0.3, -0.4, 1.0 }.normalised());
    light += 0.75 * smoothstep (std::cos (0.62), std::cos (0.12), overhead);
    const auto key = r.dot (Vec3 { -0.5, -0.6, 0.62 }.normalised());
    light += 2.4 * smoothstep (0.90, 0.97, key);
    const auto fill = r.dot (Vec3 { 0.72, 0.15, 0.68 }.normalised());
    light += 0.45 * smoothstep (0.90, 0.985, fill);
    const auto floor = r.dot (Vec3 { 0.0, 0.85, 0.53 }.normalised());
    light += 0.06 * smoothstep (0.75, 0.95, floor);
    return light;
}

/** Polished chrome at offset (dx, dy) from the centre, seen by a camera 260 pixels above the centre: the
    perspective spreads the reflection over flat faces as in a photograph. */
Sample chrome (const Polar& p, Vec3 n, double finish)
{
    const auto view = Vec3 { -p.dx, -p.dy, 260.0 }.normalised();
    const auto reflected = n * (2.0 * n.dot (view)) - view;
    const auto level = studio (reflected.normalised()) * 0.92 * finish;
    return { level * 0.95, level * 0.975, level * 1.0, 1.0 };
}

const LineNoise kSpunFinish (1200, 29);

/** Spun metal: fine concentric rings and the radial "bow-tie" glint pointing at the light. */
double spun (const Polar& p)
{
    const auto rings = 1.0 + 0.07 * kSpunFinish.at (p.r * 13.0) + 0.04 * kSpunFinish.at (p.r * 41.0 + 300.0);
    const auto lightAngle = std::atan2 (kToLight.y, kToLight.x);
    const auto towards = std::cos (2.0 * (p.theta - lightAngle)); // both sides of the centre
    return rings * (1.0 + 0.55 * std::pow (std::max (0.0, towards), 24.0));
}

/** Distance from the centre to the hexagon's edge along the point's direction (flats at top and bottom). */
double hexEdge (const Polar& p, double apothem)
{
    const auto sector = std::fmod (p.theta + pi / 2.0 + 2.0 * pi, pi / 3.0) - pi / 6.0;
    return apothem / std::cos (sector);
}

Sample footswitchAt (double x, double y)
{
    const auto p = polar (x, y, 84.0);
    constexpr double washer = 65.0, apothem = 50.2, chamferStart = 47.0, bore = 34.5, cap = 31.0;

    if (p.r > washer)
        return {};

    const auto hex = hexEdge (p, apothem);

    if (p.r > hex)
    {
        // Washer: flat spun ring with a rounded outer edge; shadowed where it meets the nut.
        const auto edge = smoothstep (washer - 2.6, washer, p.r);
        const auto n = normalFromSlopes (p, 3.0 * edge * edge + 0.02, 0.0);
        const auto nearNut = 1.0 - 0.6 * (1.0 - smoothstep (0.0, 3.5, p.r - hex));
        return scaled (chrome (p, n, spun (p)), nearNut * (1.0 - 0.25 * edge));
    }

    if (p.r > bore)
    {
        const auto rim = p.r - chamferStart;
        if (rim > 0)
        {
            // Chamfer: a cone leaning outwards by about 25 degrees, cut by the hexagon.
            const auto n = normalFromSlopes (p, 0.47, 0.0);
            const auto edgeLine = 1.0 - 0.35 * (1.0 - smoothstep (0.0, 0.8, hex - p.r));
            return scaled (chrome (p, n, 1.0), edgeLine);
        }
        // Nut's flat top; darker close to the bore.
        const auto n = normalFromSlopes (p, 0.0, 0.0);
        const auto nearBore = 1.0 - 0.55 * (1.0 - smoothstep (0.0, 3.0, p.r - bore));
        return scaled (chrome (p, n, spun (p)), nearBore);
    }

    if (p.r > cap)
    {
        // The gap around the plunger: a dark threaded bushing.
        const auto t = (p.r - cap) / (bore - cap);
        const auto thread = 0.5 + 0.5 * std::sin (p.r * 5.0);
        return grey (0.006 + 0.02 * t * (0.6 + 0.4 * thread));
    }

    // Plunger cap: a shallow dome with a rounded edge.
    constexpr double domeRadius = 46.0, edgeStart = 27.0;
    double slope;
    if (p.r < edgeStart)
        slope = p.r / std::sqrt (domeRadius * domeRadius - p.r * p.r);
    else
    {
        const auto base = edgeStart / std::sqrt (domeRadius * domeRadius - edgeStart * edgeStart);
        const auto t = (p.r - edgeStart) / (cap - edgeStart);
        slope = base + 5.0 * t * t;
    }
    const auto n = normalFromSlopes (p, slope, 0.0);
    const auto finish = 1.0 + 0.04 * kSpunFinish.at (p.r * 23.0 + 700.0);
    return scaled (chrome (p, n, finish), 1.0 - 0.3 * smoothstep (cap - 1.0, cap, p.r));
}

//==============================================================================
// Screw: black-oxide steel pan head with a cross recess.

constexpr double kScrewRadius = 23.0;

double screwRecessDepth (double dx, double dy)
{
    // Two crossed slots with sloped walls, flat bottoms and sloped ends, and a cone where they meet.
    constexpr double turn = 22.0 * pi / 180.0, halfWidth = 2.3, wall = 1.1, armLength = 11.5, endRamp = 4.0,
                     depth = 4.5;
    const auto u = dx * std::cos (turn) + dy * std::sin (turn);
    const auto v = -dx * std::sin (turn) + dy * std::cos (turn);
    const auto arm = [&] (double along, double across) {
        const auto side = clamp01 ((halfWidth - std::abs (across)) / wall);
        const auto end = clamp01 ((armLength - std::abs (along)) / endRamp);
        return depth * std::min (side, end);
    };
    const auto centre = depth * 1.1 * clamp01 (1.0 - std::hypot (dx, dy) / 5.0);
    return std::max ({ arm (u, v), arm (v, u), centre });
}

double screwHeight (double dx, double dy)
{
    const auto r = std::hypot (dx, dy) / kScrewRadius;
    const auto dome = 6.0 * std::pow (std::max (0.0, 1.0 - std::pow (std::min (r, 1.0), 2.5)), 0.6);
    return dome - screwRecessDepth (dx, dy);
}

Sample screwAt (double x, double y)
{
    const auto dx = x - 27.0, dy = y - 27.0;
    const auto r = std::hypot (dx, dy);
    if (r > kScrewRadius)
        return {};

    const auto eps = 0.05;
    const auto gx = (screwHeight (dx + eps, dy) - screwHeight (dx - eps, dy)) / (2.0 * eps);
    const auto gy = (screwHeight (dx, dy + eps) - screwHeight (dx, dy - eps)) / (2.0 * eps);
    const auto n = Vec3 { -gx, -gy, 1.0 }.normalised();

    const auto recess = std::min (1.0, screwRecessDepth (dx, dy) / 4.5);
    const auto occlusion = 1.0 - 0.85 * std::sqrt (recess);
    const auto diffuse = std::max (0.0, n.dot (kToLight));
    const auto rim = 1.0 - 0.5 * smoothstep (kScrewRadius - 1.2, kScrewRadius, r);
    const auto level = (0.02 * (0.3 + 0.9 * diffuse) + 0.45 * blinnPhong (n, kToLight, 40.0)
                        + 0.04 * blinnPhong (n, kToLight, 5.0))
                     * occlusion * rim;
    return { level, level * 0.99, level * 1.02, 1.0 };
}

} // namespace

juce::Image drawKnobRing() { return render (158, 158, kSub, true, knobRingAt); }
juce::Image drawKnobCap() { return render (158, 158, kSub, true, knobCapAt); }
juce::Image drawFootswitch() { return render (168, 168, kSub, true, footswitchAt); }
juce::Image drawScrew() { return render (54, 54, kSub, true, screwAt); }

juce::Image drawPlateGrain()
{
    constexpr int width = 310, height = 210;
    constexpr double low = 113.0, high = 156.0, mean = 128.0;
    Random random (0x70a7e6a1);

    const auto noise = [&] (double sigma) {
        std::vector<double> field ((size_t) (width * height));
        for (auto& v : field)
            v = random.gaussian();
        auto blurred = wrapBlur (field, width, height, sigma);
        standardise (blurred);
        return blurred;
    };
    const auto fine = noise (0.6), medium = noise (2.2), coarse = noise (7.0);

    // Sparse bright specks: the sand-cast surface catches the light on its peaks.
    std::vector<double> specks ((size_t) (width * height));
    for (auto& v : specks)
        v = random.uniform() < 0.012 ? 1.0 + random.uniform() : 0.0;
    specks = wrapBlur (specks, width, height, 0.7);
    standardise (specks);

    std::vector<double> field ((size_t) (width * height));
    for (size_t i = 0; i < field.size(); ++i)
        field[i] = 0.55 * fine[i] + 0.40 * medium[i] + 0.22 * coarse[i] + 0.5 * specks[i];

    const auto [lowest, highest] = std::minmax_element (field.begin(), field.end());
    const auto minimum = *lowest, range = *highest - *lowest;
    for (auto& v : field)
        v = (v - minimum) / range;

    // Bend the range so its ends stay at 113 and 156 while the mean lands on 128.
    const auto meanFor = [&] (double gamma) {
        double sum = 0;
        for (auto v : field)
            sum += low + (high - low) * std::pow (v, gamma);
        return sum / (double) field.size();
    };
    double gammaLow = 0.2, gammaHigh = 8.0;
    for (int i = 0; i < 60; ++i)
    {
        const auto gamma = 0.5 * (gammaLow + gammaHigh);
        (meanFor (gamma) > mean ? gammaLow : gammaHigh) = gamma;
    }
    const auto gamma = 0.5 * (gammaLow + gammaHigh);

    juce::Image image (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto v = field[(size_t) (y * width + x)];
            const auto level = (juce::uint8) std::lround (low + (high - low) * std::pow (v, gamma));
            reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (x, y))->setARGB (255, level, level, level);
        }
    return image;
}

} // namespace tolvane::spritegen
