#include "tools/sprites/Raster.h"

#include <algorithm>
#include <cmath>

namespace tolvane::spritegen
{

Vec3 Vec3::normalised() const
{
    const auto length = std::sqrt (dot (*this));
    return length > 0 ? *this * (1.0 / length) : Vec3 { 0, 0, 1 };
}

double clamp01 (double v) { return std::clamp (v, 0.0, 1.0); }

double smoothstep (double edge0, double edge1, double x)
{
    const auto t = clamp01 ((x - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

double mix (double a, double b, double t) { return a + (b - a) * t; }

Sample mix (const Sample& a, const Sample& b, double t)
{
    return { mix (a.r, b.r, t), mix (a.g, b.g, t), mix (a.b, b.b, t), mix (a.a, b.a, t) };
}

Sample over (const Sample& top, const Sample& bottom)
{
    const auto a = top.a + bottom.a * (1.0 - top.a);
    if (a <= 0)
        return {};
    const auto blend = [&] (double t, double b) { return (t * top.a + b * bottom.a * (1.0 - top.a)) / a; };
    return { blend (top.r, bottom.r), blend (top.g, bottom.g), blend (top.b, bottom.b), a };
}

double blinnPhong (Vec3 n, Vec3 toLight, double shininess)
{
    const auto half = (toLight + Vec3 { 0, 0, 1 }).normalised();
    return std::pow (std::max (0.0, n.dot (half)), shininess);
}

namespace
{
double toSrgb (double linear)
{
    linear = clamp01 (linear);
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow (linear, 1.0 / 2.4) - 0.055;
}

juce::uint8 toByte (double v) { return (juce::uint8) std::lround (clamp01 (v) * 255.0); }
} // namespace

juce::Image render (int width, int height, int sub, bool withAlpha, const std::function<Sample (double, double)>& shader)
{
    juce::Image image (withAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // Coverage-weighted average in linear light.
            double r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < sub; ++j)
            {
                for (int i = 0; i < sub; ++i)
                {
                    const auto s = shader (x + (i + 0.5) / sub, y + (j + 0.5) / sub);
                    r += s.r * s.a;
                    g += s.g * s.a;
                    b += s.b * s.a;
                    a += s.a;
                }
            }

            const auto alpha = a / (sub * sub);
            const auto alphaByte = withAlpha ? toByte (alpha) : (juce::uint8) 255;
            const auto channel = [&] (double sum) {
                const auto straight = a > 0 ? toSrgb (sum / a) : 0.0;
                return (juce::uint8) std::lround (straight * alphaByte);
            };

            if (withAlpha)
                reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))
                    ->setARGB (alphaByte, channel (r), channel (g), channel (b));
            else
                reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (x, y))
                    ->setARGB (255, channel (r), channel (g), channel (b));
        }
    }
    return image;
}

std::uint64_t Random::next()
{
    auto z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

double Random::uniform() { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); }

double Random::gaussian()
{
    const auto u1 = std::max (uniform(), 1e-300);
    const auto u2 = uniform();
    return std::sqrt (-2.0 * std::log (u1)) * std::cos (2.0 * juce::MathConstants<double>::pi * u2);
}

LineNoise::LineNoise (int period, std::uint64_t seed)
{
    Random random (seed);
    knots.resize ((size_t) period);
    for (auto& k : knots)
        k = random.uniform() * 2.0 - 1.0;
}

double LineNoise::at (double x) const
{
    const auto n = (long) knots.size();
    const auto f = std::floor (x);
    const auto t = x - f;
    const auto i0 = (((long) f % n) + n) % n;
    const auto i1 = (i0 + 1) % n;
    const auto s = t * t * (3.0 - 2.0 * t);
    return knots[(size_t) i0] * (1.0 - s) + knots[(size_t) i1] * s;
}

std::vector<double> wrapBlur (const std::vector<double>& field, int width, int height, double sigma)
{
    const auto radius = (int) std::ceil (3.0 * sigma);
    std::vector<double> kernel ((size_t) (2 * radius + 1));
    double sum = 0;
    for (int k = -radius; k <= radius; ++k)
        sum += kernel[(size_t) (k + radius)] = std::exp (-0.5 * k * k / (sigma * sigma));
    for (auto& k : kernel)
        k /= sum;

    const auto wrap = [] (int i, int n) { return ((i % n) + n) % n; };
    std::vector<double> across (field.size()), result (field.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            double v = 0;
            for (int k = -radius; k <= radius; ++k)
                v += kernel[(size_t) (k + radius)] * field[(size_t) (y * width + wrap (x + k, width))];
            across[(size_t) (y * width + x)] = v;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            double v = 0;
            for (int k = -radius; k <= radius; ++k)
                v += kernel[(size_t) (k + radius)] * across[(size_t) (wrap (y + k, height) * width + x)];
            result[(size_t) (y * width + x)] = v;
        }
    return result;
}

void standardise (std::vector<double>& field)
{
    double mean = 0;
    for (auto v : field)
        mean += v;
    mean /= (double) field.size();
    double variance = 0;
    for (auto v : field)
        variance += (v - mean) * (v - mean);
    const auto deviation = std::sqrt (variance / (double) field.size());
    for (auto& v : field)
        v = deviation > 0 ? (v - mean) / deviation : 0.0;
}

} // namespace tolvane::spritegen
