// Sprite pictures, their Lanczos resampling and caches, and the wrap-around grain tiles.
#include "framework/sprites/Sprites.h"
#include "tests/support/RecordingContext.h"

#include <JuceModules.h>

#include <cmath>
#include <gtest/gtest.h>
#include <numeric>

using namespace tolvane::sprites;
using tolvane::test::DrawCall;
using tolvane::test::RecordingContext;

namespace
{
juce::Image solid (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}

/** Fails at the first pixel whose colour channel exceeds its alpha (invalid premultiplied ARGB). */
void expectValidPremultiplied (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto* p = pixels.getPixelPointer (x, y);
            ASSERT_TRUE (p[0] <= p[3] && p[1] <= p[3] && p[2] <= p[3]) << x << ", " << y;
        }
}
} // namespace

TEST (Sprites, EmbeddedPicturesHaveTheirSizesAndShapes)
{
    struct Case
    {
        Which which;
        int size;
        float opaqueRadius, clearRadius; // along the horizontal through the centre
    };
    for (const auto& c : { Case { KnobRing, 158, 66.0f, 40.0f }, Case { KnobCap, 158, 40.0f, 76.5f },
                           Case { Footswitch, 168, 60.0f, 67.0f }, Case { Screw, 54, 20.0f, 25.0f } })
    {
        SCOPED_TRACE (c.which);
        const auto& image = detail::source (c.which);
        ASSERT_EQ (image.getWidth(), c.size);
        ASSERT_EQ (image.getHeight(), c.size);
        EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
        const auto centre = c.size / 2;
        EXPECT_EQ (image.getPixelAt (centre + (int) c.opaqueRadius, centre).getAlpha(), 255);
        EXPECT_EQ (image.getPixelAt (centre + (int) c.clearRadius, centre).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    }

    // The cap's cream pointer at twelve o'clock, over the black.
    const auto& cap = detail::source (KnobCap);
    EXPECT_GT (cap.getPixelAt (79, 79 - 50).getBrightness(), 0.7f);
    EXPECT_LT (cap.getPixelAt (79, 79 + 50).getBrightness(), 0.3f);
}

TEST (Sprites, ScaledCachesEachSizeAndSharesTheSourceAtItsOwnSize)
{
    const auto& own = scaled (KnobRing, 158);
    EXPECT_EQ (own.getPixelData(), detail::source (KnobRing).getPixelData());

    const auto& bigger = scaled (KnobRing, 159);
    EXPECT_NE (bigger.getPixelData(), own.getPixelData());
    EXPECT_EQ (bigger.getWidth(), 159);
    EXPECT_EQ (bigger.getHeight(), 159);

    const auto& screw = scaled (Screw, 28);
    EXPECT_EQ (&scaled (Screw, 28), &screw);
    EXPECT_EQ (scaled (Screw, 28).getPixelData(), screw.getPixelData());
    EXPECT_EQ (&scaled (3, 28), &screw);

    EXPECT_EQ (scaled (KnobCap, 0).getWidth(), 1);
    EXPECT_EQ (&scaled (KnobCap, -5), &scaled (KnobCap, 1));
}

TEST (Sprites, ResampledSpritesAreValidPremultipliedPictures)
{
    for (const auto which : { KnobRing, KnobCap, Footswitch, Screw })
        for (const auto size : { 1, 7, 28, 55, 97, 109, 200, 316 })
        {
            SCOPED_TRACE (testing::Message() << which << " at " << size);
            const auto& image = scaled (which, size);
            ASSERT_EQ (image.getWidth(), size);
            EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
            expectValidPremultiplied (image);
        }
}

TEST (Sprites, LanczosKeepsFlatColourAndLeavesSameSizeUntouched)
{
    // Normalised taps: a flat picture stays flat whatever the ratio, including ratios whose taps are cut at 32.
    const juce::Colour flat (0xff4080c0);
    for (const auto& [from, to] : { std::pair { 158, 97 }, { 158, 55 }, { 54, 56 }, { 54, 28 }, { 13, 200 }, { 400, 10 } })
    {
        SCOPED_TRACE (testing::Message() << from << " -> " << to);
        const auto image = detail::lanczosRescale (solid (from, from / 2 + 1, flat), to, to);
        ASSERT_EQ (image.getWidth(), to);
        for (int y = 0; y < to; ++y)
            for (int x = 0; x < to; ++x)
                ASSERT_EQ (image.getPixelAt (x, y), flat) << x << ", " << y;
    }

    // The kernel is 1 at 0 and 0 at every other whole offset: equal sizes copy the picture exactly.
    const auto& ring = detail::source (KnobRing);
    const auto copy = detail::lanczosRescale (ring, 158, 158);
    for (int y = 0; y < 158; ++y)
        for (int x = 0; x < 158; ++x)
            ASSERT_EQ (copy.getPixelAt (x, y), ring.getPixelAt (x, y)) << x << ", " << y;
}

TEST (Sprites, LanczosIsCentredAndHandlesDegenerateInput)
{
    // A mirror-symmetric picture stays mirror-symmetric: destination centres line up with source centres.
    juce::Image bar (juce::Image::ARGB, 31, 9, true);
    bar.clear ({ 12, 0, 7, 9 }, juce::Colours::white);
    const auto small = detail::lanczosRescale (bar, 13, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_NEAR (small.getPixelAt (x, y).getAlpha(), small.getPixelAt (12 - x, y).getAlpha(), 1) << x;
    EXPECT_GT (small.getPixelAt (6, 2).getAlpha(), 240);
    EXPECT_EQ (small.getPixelAt (0, 2).getAlpha(), 0);

    // Also when shrinking so much that the taps are cut to 32 a pixel.
    juce::Image wide (juce::Image::ARGB, 301, 3, true);
    wide.clear ({ 120, 0, 61, 3 }, juce::Colours::white);
    const auto narrow = detail::lanczosRescale (wide, 7, 1);
    for (int x = 0; x < 7; ++x)
        ASSERT_NEAR (narrow.getPixelAt (x, 0).getAlpha(), narrow.getPixelAt (6 - x, 0).getAlpha(), 1) << x;
    EXPECT_GT (narrow.getPixelAt (3, 0).getAlpha(), 200);
    EXPECT_EQ (narrow.getPixelAt (0, 0).getAlpha(), 0);

    // Ringing below zero and above the alpha is clamped away.
    expectValidPremultiplied (detail::lanczosRescale (bar, 77, 23));

    EXPECT_FALSE (detail::lanczosRescale (bar, 0, 5).isValid());
    const auto fromNothing = detail::lanczosRescale (juce::Image(), 6, 4);
    ASSERT_EQ (fromNothing.getWidth(), 6);
    EXPECT_EQ (fromNothing.getPixelAt (3, 2).getAlpha(), 0);
}

TEST (Sprites, WrapTapsAverageWhenShrinkingAndInterpolateWhenGrowing)
{
    const auto halving = detail::wrapTaps (310, 155);
    ASSERT_EQ (halving.size(), 155u);
    for (size_t i = 0; i < halving.size(); ++i)
    {
        ASSERT_EQ (halving[i].size(), 2u);
        EXPECT_EQ (halving[i][0].index, (int) (2 * i));
        EXPECT_FLOAT_EQ (halving[i][0].weight, 0.5f);
        EXPECT_FLOAT_EQ (halving[i][1].weight, 0.5f);
    }

    const auto doubling = detail::wrapTaps (210, 420);
    ASSERT_EQ (doubling.size(), 420u);
    EXPECT_EQ (doubling[0][0].index, 209);
    EXPECT_FLOAT_EQ (doubling[0][0].weight, 0.25f);
    EXPECT_EQ (doubling[0][1].index, 0);
    EXPECT_FLOAT_EQ (doubling[0][1].weight, 0.75f);
    EXPECT_EQ (doubling[419][1].index, 0); // the last one wraps the other way

    // Every destination's weights sum to 1, over indices inside the source.
    for (const auto& [n, N] : { std::pair { 310, 155 }, { 310, 97 }, { 210, 8 }, { 7, 3 }, { 210, 420 }, { 5, 13 }, { 9, 9 } })
    {
        const auto taps = detail::wrapTaps (n, N);
        ASSERT_EQ (taps.size(), (size_t) N);
        for (const auto& list : taps)
        {
            float sum = 0;
            for (const auto& tap : list)
            {
                ASSERT_GE (tap.index, 0);
                ASSERT_LT (tap.index, n);
                sum += tap.weight;
            }
            EXPECT_NEAR (sum, 1.0f, 1e-5f) << n << " -> " << N;
        }
    }

    EXPECT_TRUE (detail::wrapTaps (310, 0).empty());
}

TEST (Sprites, PlateGrainTilesAreCachedByScale)
{
    const auto& stock = plateGrain();
    ASSERT_EQ (stock.width, 310);
    ASSERT_EQ (stock.height, 210);
    ASSERT_EQ (stock.values.size(), 310u * 210u);
    const auto [low, high] = std::minmax_element (stock.values.begin(), stock.values.end());
    EXPECT_EQ (*low, -15.0f);
    EXPECT_EQ (*high, 28.0f);
    const auto mean = std::accumulate (stock.values.begin(), stock.values.end(), 0.0) / (double) stock.values.size();
    EXPECT_NEAR (mean, 0.0, 0.5);

    EXPECT_EQ (&plateGrainAt (1.005f), &stock);
    EXPECT_EQ (&plateGrainAt (1.0f), &stock);

    const auto& half = plateGrainAt (0.5f);
    EXPECT_EQ (half.width, 155);
    EXPECT_EQ (half.height, 105);
    EXPECT_EQ (&plateGrainAt (0.5f), &half);
    EXPECT_EQ (&plateGrainAt (0.5004f), &half); // same thousandth
    // An area average of 2 x 2 source cells.
    const auto expected = (stock.at (20, 30) + stock.at (21, 30) + stock.at (20, 31) + stock.at (21, 31)) / 4.0f;
    EXPECT_NEAR (half.at (10, 15), expected, 1e-4f);

    const auto& tiny = plateGrainAt (0.01f);
    EXPECT_EQ (tiny.width, 8);
    EXPECT_EQ (tiny.height, 8);

    // Growing wraps around: the first column leans on the last one of the source.
    const auto& twice = plateGrainAt (2.0f);
    EXPECT_EQ (twice.width, 620);
    const auto row = [&] (int y) { return 0.25f * stock.at (309, y) + 0.75f * stock.at (0, y); };
    EXPECT_NEAR (twice.at (0, 1), 0.75f * row (0) + 0.25f * row (1), 1e-4f);
}

TEST (Sprites, DrawSnapsUnrotatedSpritesToWholePhysicalPixels)
{
    struct Case
    {
        float angle;
        bool snapped;
    };
    for (const auto& c : { Case { 0.0f, true }, Case { 0.0000005f, true }, Case { 0.01f, false } })
    {
        SCOPED_TRACE (c.angle);
        RecordingContext context;
        juce::Graphics g (context);
        const float scale = 2.0f, diameter = 46.0f;
        draw (g, KnobCap, { 50.3f, 40.45f }, diameter, scale, c.angle, 0.5f);

        const auto images = context.ofKind (DrawCall::Image);
        ASSERT_EQ (images.size(), 1u);
        const auto& call = images.front();
        const auto size = (int) std::nearbyint (diameter * 158.0 / 150.0 * scale); // 97
        EXPECT_EQ (call.image.getWidth(), size);
        EXPECT_FLOAT_EQ (call.opacity, 0.5f);
        EXPECT_FLOAT_EQ (context.opacity(), 1.0f);
        EXPECT_EQ (context.quality(), juce::Graphics::highResamplingQuality);

        const auto& t = call.transform;
        if (c.snapped)
        {
            EXPECT_FLOAT_EQ (t.mat00, 0.5f);
            EXPECT_FLOAT_EQ (t.mat01, 0.0f);
            EXPECT_FLOAT_EQ (t.mat02 * scale, std::round (50.3f * scale - size / 2.0f));
            EXPECT_FLOAT_EQ (t.mat12 * scale, std::round (40.45f * scale - size / 2.0f));
        }
        else
        {
            EXPECT_NE (t.mat01, 0.0f);
            // The picture's centre lands on the given centre.
            auto x = size / 2.0f, y = size / 2.0f;
            t.transformPoint (x, y);
            EXPECT_NEAR (x, 50.3f, 1e-4f);
            EXPECT_NEAR (y, 40.45f, 1e-4f);
        }
    }

    // The knob look's call: the cap, opaque.
    RecordingContext context;
    juce::Graphics g (context);
    draw (g, { 30.0f, 30.0f }, 40.0f, 1.0f, 0.0f);
    ASSERT_EQ (context.ofKind (DrawCall::Image).size(), 1u);
    EXPECT_EQ (context.ofKind (DrawCall::Image).front().image.getPixelData(), scaled (KnobCap, 42).getPixelData());
    EXPECT_FLOAT_EQ (context.ofKind (DrawCall::Image).front().opacity, 1.0f);
}

TEST (Sprites, DrawSkipsAnEmptyClip)
{
    RecordingContext context ({ 0, 0, 0, 0 });
    juce::Graphics g (context);
    draw (g, Screw, { 10, 10 }, 20, 1.0f, 0.0f);
    EXPECT_TRUE (context.ofKind (DrawCall::Image).empty());
}
