#include "framework/sprites/Sprites.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace tolvane::sprites
{
namespace
{
struct Embedded
{
    const unsigned char* bytes;
    std::size_t size;
};

Embedded embedded (Which which)
{
    switch (which)
    {
        case KnobRing: return { data::knob_ring_png, data::knob_ring_png_size };
        case KnobCap: return { data::knob_cap_png, data::knob_cap_png_size };
        case Footswitch: return { data::footswitch_png, data::footswitch_png_size };
        case Screw: return { data::screw_png, data::screw_png_size };
    }
    return { data::knob_ring_png, data::knob_ring_png_size };
}

juce::Image transparent (int width, int height) { return juce::Image (juce::Image::ARGB, width, height, true); }

/** High-quality resampling at the given opacity, then the opacity back at 1; nothing for an invalid image or
    an empty clip. */
void drawTransformed (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform, float opacity)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setOpacity (opacity);
    if (image.isValid() && ! g.isClipEmpty())
        g.drawImageTransformed (image, transform, false);
    g.setOpacity (1.0f);
}

Which clampedWhich (int which)
{
    jassert (which >= KnobRing && which <= Screw); // only the four pictures exist
    return (Which) std::clamp (which, (int) KnobRing, (int) Screw);
}
} // namespace

//==============================================================================
const juce::Image& detail::source (Which which)
{
    static std::array<juce::Image, 4> imgs;
    auto& image = imgs[(std::size_t) which];
    if (image.isNull())
    {
        const auto [bytes, size] = embedded (which);
        image = juce::ImageFileFormat::loadFrom (bytes, size);
        image = image.isValid() ? image.convertedToFormat (juce::Image::ARGB) : transparent (1, 1);
    }
    return image;
}

const juce::Image& scaled (Which which, int size)
{
    static std::map<std::pair<int, int>, juce::Image> cache;
    size = std::max (size, 1);
    const auto key = std::make_pair ((int) which, size);
    if (const auto found = cache.find (key); found != cache.end())
        return found->second;

    const auto& original = detail::source (which);
    auto result = (original.getWidth() == size && original.getHeight() == size)
                      ? original
                      : detail::lanczosRescale (original, size, size);
    return cache.emplace (key, std::move (result)).first->second;
}

const juce::Image& scaled (int which, int size) { return scaled (clampedWhich (which), size); }

int detail::pixelSize (double size)
{
    if (! std::isfinite (size))
        return 1;
    return (int) std::max (1.0, std::nearbyint (std::min (size, 1.0e6)));
}

void detail::drawSnapped (juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float pixelScale,
                          float verticalAnchor, float opacity)
{
    const auto tx = std::round ((double) centre.x * pixelScale - image.getWidth() / 2.0);
    const auto ty = std::round ((double) centre.y * pixelScale - image.getHeight() * (double) verticalAnchor);
    drawTransformed (g, image, juce::AffineTransform::translation ((float) tx, (float) ty).scaled (1.0f / pixelScale), opacity);
}

void draw (juce::Graphics& g, Which which, juce::Point<float> centre, float diameter, float pixelScale, float angle,
           float opacity)
{
    const auto size = detail::pixelSize ((double) diameter * 158.0 / 150.0 * pixelScale);
    const auto& image = scaled (which, size);

    if (std::abs (angle) < 1.0e-6f)
    {
        detail::drawSnapped (g, image, centre, pixelScale, 0.5f, opacity);
        return;
    }

    const auto half = (float) size / 2.0f;
    const auto transform = juce::AffineTransform::translation (-half, -half)
                               .rotated (angle)
                               .scaled (1.0f / pixelScale)
                               .translated (centre.x, centre.y);
    drawTransformed (g, image, transform, opacity);
}

void draw (juce::Graphics& g, juce::Point<float> centre, float diameter, float pixelScale, float angle)
{
    draw (g, KnobCap, centre, diameter, pixelScale, angle, 1.0f);
}

//==============================================================================
const PlateGrainTile& plateGrain()
{
    static const PlateGrainTile t = [] {
        PlateGrainTile tile;
        auto image = juce::ImageFileFormat::loadFrom (data::plate_grain_png, data::plate_grain_png_size);
        if (! image.isValid())
        {
            // Flat grain: the enclosure then simply shows no texture.
            tile.width = tile.height = 8;
            tile.values.assign (64, 0.0f);
            return tile;
        }
        image = image.convertedToFormat (juce::Image::ARGB);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        tile.width = image.getWidth();
        tile.height = image.getHeight();
        tile.values.resize ((std::size_t) (tile.width * tile.height));
        for (int y = 0; y < tile.height; ++y)
            for (int x = 0; x < tile.width; ++x)
                tile.values[(std::size_t) (y * tile.width + x)] = (float) pixels.getPixelPointer (x, y)[0] - 128.0f;
        return tile;
    }();
    return t;
}

const PlateGrainTile& plateGrainAt (float scale)
{
    if (! std::isfinite (scale) || std::abs (scale - 1.0f) < 0.01f)
        return plateGrain();

    static std::map<int, PlateGrainTile> cache;
    const auto key = (int) std::nearbyint (1000.0 * scale);
    if (const auto found = cache.find (key); found != cache.end())
        return found->second;

    const auto& source = plateGrain();
    PlateGrainTile tile;
    tile.width = std::max (8, (int) std::nearbyint ((double) scale * source.width));
    tile.height = std::max (8, (int) std::nearbyint ((double) scale * source.height));

    const auto columns = detail::wrapTaps (source.width, tile.width);
    const auto rows = detail::wrapTaps (source.height, tile.height);

    std::vector<float> across ((std::size_t) (tile.width * source.height));
    for (int y = 0; y < source.height; ++y)
        for (int k = 0; k < tile.width; ++k)
        {
            float sum = 0;
            for (const auto& tap : columns[(std::size_t) k])
                sum += tap.weight * source.at (tap.index, y);
            across[(std::size_t) (y * tile.width + k)] = sum;
        }

    tile.values.resize ((std::size_t) (tile.width * tile.height));
    for (int j = 0; j < tile.height; ++j)
        for (int k = 0; k < tile.width; ++k)
        {
            float sum = 0;
            for (const auto& tap : rows[(std::size_t) j])
                sum += tap.weight * across[(std::size_t) (tap.index * tile.width + k)];
            tile.values[(std::size_t) (j * tile.width + k)] = sum;
        }

    return cache.emplace (key, std::move (tile)).first->second;
}

//==============================================================================
std::vector<std::vector<detail::Tap>> detail::wrapTaps (int n, int N)
{
    std::vector<std::vector<Tap>> taps ((std::size_t) std::max (N, 0));
    if (n <= 0)
        return taps;

    const auto wrap = [n] (long i) { return (int) (((i % n) + n) % n); };
    const auto ratio = (double) n / (double) N;

    for (int i = 0; i < N; ++i)
    {
        auto& list = taps[(std::size_t) i];
        if (N < n)
        {
            // Area average: every source cell weighted by how much of it the destination cell covers.
            const auto start = i * ratio, end = (i + 1) * ratio;
            for (auto cell = (long) std::floor (start); (double) cell < end; ++cell)
            {
                const auto overlap = std::min ((double) cell + 1.0, end) - std::max ((double) cell, start);
                if (overlap > 1.0e-9)
                    list.push_back ({ wrap (cell), (float) (overlap / ratio) });
            }
        }
        else
        {
            const auto position = (i + 0.5) * ratio - 0.5;
            const auto floor = std::floor (position);
            const auto fraction = position - floor;
            list.push_back ({ wrap ((long) floor), (float) (1.0 - fraction) });
            list.push_back ({ wrap ((long) floor + 1), (float) fraction });
        }
    }
    return taps;
}

namespace
{
constexpr int kMaxTaps = 32;
constexpr float kPi = 3.1415927f;

float lanczos3 (float x)
{
    const auto ax = std::abs (x);
    if (ax < 1.0e-6f)
        return 1.0f;
    if (ax >= 3.0f)
        return 0.0f;
    const auto px = kPi * x;
    return 3.0f * std::sin (px) * std::sin (px / 3.0f) / (px * px);
}

/** Filter taps of one axis: for each destination index, the first source index, the tap count and a fixed
    row of kMaxTaps weights. */
struct AxisFilter
{
    std::vector<int> first, count;
    std::vector<float> weights;

    AxisFilter (int n, int N) : first ((std::size_t) N), count ((std::size_t) N), weights ((std::size_t) N * kMaxTaps)
    {
        const auto scale = (float) n / (float) N;
        const auto support = std::max (scale, 1.0f);
        const auto radius = 3.0f * support;

        for (int t = 0; t < N; ++t)
        {
            const auto centre = ((float) t + 0.5f) * scale - 0.5f;
            auto lo = std::max (0, (int) std::ceil (centre - radius));
            auto hi = std::min (n - 1, (int) std::floor (centre + radius));
            // Shrinking by more than about 5 needs more taps than the row holds: keep the ones nearest the
            // centre, so the filter stays symmetric instead of losing one side.
            if (hi - lo + 1 > kMaxTaps)
            {
                const auto half = 0.5f * (float) (kMaxTaps - 1);
                lo = std::max (lo, (int) std::ceil (centre - half));
                hi = std::min (hi, (int) std::floor (centre + half));
            }
            const auto taps = std::clamp (hi - lo + 1, 0, kMaxTaps);
            auto* w = &weights[(std::size_t) t * kMaxTaps];

            float sum = 0;
            for (int k = 0; k < taps; ++k)
                sum += w[k] = lanczos3 (((float) (lo + k) - centre) / support);
            if (sum > 0)
                for (int k = 0; k < taps; ++k)
                    w[k] /= sum;

            first[(std::size_t) t] = lo;
            count[(std::size_t) t] = taps;
        }
    }
};
} // namespace

juce::Image detail::lanczosRescale (const juce::Image& source, int width, int height)
{
    if (width < 1 || height < 1)
        return {};
    if (! source.isValid())
        return transparent (width, height);

    const auto src = source.convertedToFormat (juce::Image::ARGB);
    const auto srcWidth = src.getWidth(), srcHeight = src.getHeight();
    const AxisFilter across (srcWidth, width), down (srcHeight, height);

    // Horizontal pass into floats: width x srcHeight pixels of four premultiplied channels (b, g, r, a as
    // stored by JUCE's ARGB pixels).
    std::vector<float> buffer ((std::size_t) width * (std::size_t) srcHeight * 4);
    {
        const juce::Image::BitmapData in (src, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < srcHeight; ++y)
        {
            for (int t = 0; t < width; ++t)
            {
                const auto* w = &across.weights[(std::size_t) t * kMaxTaps];
                float sum[4] = {};
                for (int k = 0; k < across.count[(std::size_t) t]; ++k)
                {
                    const auto* p = in.getPixelPointer (across.first[(std::size_t) t] + k, y);
                    for (int c = 0; c < 4; ++c)
                        sum[c] += w[k] * (float) p[c];
                }
                std::copy (sum, sum + 4, &buffer[((std::size_t) y * (std::size_t) width + (std::size_t) t) * 4]);
            }
        }
    }

    auto result = transparent (width, height);
    const juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
    for (int j = 0; j < height; ++j)
    {
        const auto* w = &down.weights[(std::size_t) j * kMaxTaps];
        for (int x = 0; x < width; ++x)
        {
            float sum[4] = {};
            for (int k = 0; k < down.count[(std::size_t) j]; ++k)
            {
                const auto* p = &buffer[((std::size_t) (down.first[(std::size_t) j] + k) * (std::size_t) width + (std::size_t) x) * 4];
                for (int c = 0; c < 4; ++c)
                    sum[c] += w[k] * p[c];
            }
            // Halves to even; colour never above alpha, so the pixel stays valid premultiplied ARGB.
            const auto alpha = std::clamp (std::nearbyint (sum[3]), 0.0f, 255.0f);
            const auto colour = [&] (float v) { return (juce::uint8) std::clamp (std::nearbyint (v), 0.0f, alpha); };
            reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, j))
                ->setARGB ((juce::uint8) alpha, colour (sum[2]), colour (sum[1]), colour (sum[0]));
        }
    }
    return result;
}

} // namespace tolvane::sprites
