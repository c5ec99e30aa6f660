#pragma once

// Small drawing kit of the sprite generator: vectors, a supersampling rasteriser, a seeded random source and
// wrap-around blurs. Everything here is plain double arithmetic, so the pictures come out bit for bit the same
// on every run.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace tolvane::spritegen
{

struct Vec3
{
    double x = 0, y = 0, z = 0;

    Vec3 operator+ (Vec3 o) const { return { x + o.x, y + o.y, z + o.z }; }
    Vec3 operator- (Vec3 o) const { return { x - o.x, y - o.y, z - o.z }; }
    Vec3 operator* (double s) const { return { x * s, y * s, z * s }; }
    double dot (Vec3 o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 normalised() const;
};

/** Linear-light colour and coverage of one sub-sample (colour not premultiplied). */
struct Sample
{
    double r = 0, g = 0, b = 0, a = 0;
};

inline Sample grey (double level, double alpha = 1.0) { return { level, level, level, alpha }; }

/** Draws a width x height picture; each pixel averages sub x sub evenly spread sub-samples of the shader,
    which receives continuous pixel coordinates (the top-left pixel covers 0..1). The result is converted to
    sRGB; with `withAlpha` false the picture is opaque RGB. */
juce::Image render (int width, int height, int sub, bool withAlpha, const std::function<Sample (double, double)>& shader);

double clamp01 (double v);
double smoothstep (double edge0, double edge1, double x);
double mix (double a, double b, double t);
Sample mix (const Sample& a, const Sample& b, double t);

/** Over-compositing of straight-colour samples: `top` over `bottom`. */
Sample over (const Sample& top, const Sample& bottom);

/** Light leaving a surface of normal n lit from direction toLight (both unit vectors), viewed from above. */
double blinnPhong (Vec3 n, Vec3 toLight, double shininess);

/** A seeded pseudo-random source (SplitMix64), the same numbers on every machine. */
class Random
{
public:
    explicit Random (std::uint64_t seed) : state (seed) {}
    std::uint64_t next();
    double uniform(); // [0, 1)
    double gaussian(); // mean 0, deviation 1 (Box-Muller)

private:
    std::uint64_t state;
};

/** Smooth noise along a line, period `period` (whole number), values about -1..1. */
class LineNoise
{
public:
    LineNoise (int period, std::uint64_t seed);
    double at (double x) const;

private:
    std::vector<double> knots;
};

/** Gaussian blur of a width x height field whose edges wrap around (the field tiles seamlessly). */
std::vector<double> wrapBlur (const std::vector<double>& field, int width, int height, double sigma);

/** Shifts and scales a field to mean 0 and deviation 1. */
void standardise (std::vector<double>& field);

} // namespace tolvane::spritegen
