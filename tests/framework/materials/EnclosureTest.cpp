// The pedal enclosure: what drawPedalChrome draws for a face description, and addFoot.
#include "framework/light/Light.h"
#include "framework/materials/Enclosure.h"
#include "framework/sprites/Sprites.h"
#include "tests/support/RecordingContext.h"
#include "tests/support/TestData.h"

#include <JuceModules.h>

#include <cstdlib>
#include <gtest/gtest.h>

using namespace tolvane::materials;
using tolvane::test::DrawCall;
using tolvane::test::RecordingContext;

namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;

juce::ColourGradient verticalBody (juce::Colour top, juce::Colour bottom)
{
    return juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, 686.0f, false);
}

/** A face like the pedals': three knobs in a row, a small one without a scale, and two feet. */
Face pedalFace (juce::ColourGradient body, juce::Colour ink)
{
    Face face;
    face.body = std::move (body);
    face.scaleInk = ink;
    face.knobs.push_back ({ { 40, 150, 76, 76 }, -0.75f * kPi, 0.75f * kPi, true, 1.0f });
    face.knobs.push_back ({ { 142, 150, 76, 76 }, -0.75f * kPi, 0.75f * kPi, true, 1.0f });
    face.knobs.push_back ({ { 244, 150, 76, 76 }, -0.75f * kPi, 0.75f * kPi, true, 0.5f });
    face.knobs.push_back ({ { 155, 290, 50, 50 }, -0.75f * kPi, 0.75f * kPi, false, 1.0f });
    face.feet = { { 60, 520, 64, 64 }, { 236, 520, 64, 64 } };
    face.footAlpha = { 1.0f, 0.45f };
    return face;
}

juce::Image render (const Face& face, float scale, bool withCaps = false)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (face.bounds.getRight() * scale),
                       juce::roundToInt (face.bounds.getBottom() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    drawPedalChrome (g, face, scale);

    // What a face draws next: the knob caps, as the pedals' knob look does, at a few positions.
    if (withCaps)
        for (size_t i = 0; i < face.knobs.size(); ++i)
        {
            const auto& k = face.knobs[i];
            const auto angle = k.startAngle + (0.2f + 0.25f * (float) i) * (k.endAngle - k.startAngle);
            tolvane::sprites::draw (g, tolvane::sprites::KnobCap, k.bounds.getCentre(),
                                    std::min (k.bounds.getWidth(), k.bounds.getHeight()) - 4.0f, scale, angle, k.alpha);
        }
    return image;
}

juce::File outputFolder() { return juce::File (tolvane::test::outputFolder ("framework").string()); }

void writePng (const juce::Image& image, const juce::String& name)
{
    const auto folder = outputFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

/** Mean brightness and alpha of a small square of an image. */
juce::Colour average (const juce::Image& image, juce::Point<int> centre, int radius = 2)
{
    float r = 0, g = 0, b = 0, a = 0;
    int n = 0;
    for (int y = centre.y - radius; y <= centre.y + radius; ++y)
        for (int x = centre.x - radius; x <= centre.x + radius; ++x, ++n)
        {
            const auto c = image.getPixelAt (x, y);
            r += c.getFloatRed();
            g += c.getFloatGreen();
            b += c.getFloatBlue();
            a += c.getFloatAlpha();
        }
    return juce::Colour::fromFloatRGBA (r / n, g / n, b / n, a / n);
}

std::vector<DrawCall> record (const Face& face, float scale = 1.0f)
{
    RecordingContext context;
    juce::Graphics g (context);
    drawPedalChrome (g, face, scale);
    return context.calls;
}

int countOf (const std::vector<DrawCall>& calls, DrawCall::Kind kind)
{
    return (int) std::count_if (calls.begin(), calls.end(), [kind] (const DrawCall& c) { return c.kind == kind; });
}

/** Fills whose gradient starts with the gloss's colour. */
int glossFills (const std::vector<DrawCall>& calls)
{
    return (int) std::count_if (calls.begin(), calls.end(), [] (const DrawCall& c) {
        return c.kind == DrawCall::Path && c.fill.isGradient() && c.fill.gradient->getColour (0) == juce::Colour (0x1affffff);
    });
}

/** The grain picture: the one image as large as the whole body. */
const DrawCall* grainImage (const std::vector<DrawCall>& calls, const Face& face, float scale)
{
    for (const auto& c : calls)
        if (c.kind == DrawCall::Image && c.image.getWidth() == juce::roundToInt (face.bounds.getWidth() * scale))
            return &c;
    return nullptr;
}

const juce::Colour darkTop (0xff30343b), darkBottom (0xff1b1d22), lightTop (0xffefe7d3), lightBottom (0xffd8ccb0);
} // namespace

TEST (Enclosure, WritesEnclosurePicturesForDarkAndLightBodies)
{
    struct Case
    {
        const char* name;
        juce::ColourGradient body;
        juce::Colour ink;
    };
    for (const auto& c : { Case { "dark", verticalBody (darkTop, darkBottom), tolvane::light::kBrass },
                           Case { "light", verticalBody (lightTop, lightBottom), juce::Colour (0xff3a2f24) } })
    {
        for (const auto scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << scale);
            const auto face = pedalFace (c.body, c.ink);
            writePng (render (face, scale, true), juce::String ("enclosure-") + c.name + "-x" + juce::String ((int) scale) + "-with-caps.png");
            const auto image = render (face, scale);
            writePng (image, juce::String ("enclosure-") + c.name + "-x" + juce::String ((int) scale) + ".png");

            ASSERT_EQ (image.getWidth(), juce::roundToInt (360 * scale));
            ASSERT_EQ (image.getHeight(), juce::roundToInt (686 * scale));
            const auto at = [&] (float x, float y) { return juce::Point<int> ((int) (x * scale), (int) (y * scale)); };

            // Outside the rounded corner: nothing. The open plate: the body's colour, give or take grain.
            EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
            const auto plate = average (image, at (180, 440), 6);
            const auto expected = face.body.getColourAtPosition ((440.0 - 0.0) / 686.0);
            EXPECT_EQ (plate.getAlpha(), 255);
            EXPECT_NEAR (plate.getBrightness(), expected.getBrightness(), 0.08f);

            // Knob wells are darker than the plate beside them; the half-opaque knob less so.
            const auto well = average (image, at (78, 188)).getBrightness();
            const auto faded = average (image, at (282, 188)).getBrightness();
            const auto beside = average (image, at (78, 250)).getBrightness();
            EXPECT_LT (well, beside - 0.05f);
            EXPECT_LT (well, faded);

            // The chrome foot switch is brighter than a dark body and opaque; the screws are dark heads.
            const auto foot = average (image, at (92 - 12, 552), 1); // on the nut

            EXPECT_EQ (foot.getAlpha(), 255);
            EXPECT_GT (foot.getBrightness(), 0.3f);
            EXPECT_LT (average (image, at (26, 26), 1).getBrightness(), 0.35f);
        }
    }
}

TEST (Enclosure, SpriteAndGrainSizesFollowThePixelScale)
{
    const auto face = pedalFace (verticalBody (darkTop, darkBottom), tolvane::light::kBrass);
    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto calls = record (face, scale);

        const auto* grain = grainImage (calls, face, scale);
        ASSERT_NE (grain, nullptr);
        EXPECT_EQ (grain->image.getHeight(), juce::roundToInt (686 * scale));
        EXPECT_FLOAT_EQ (grain->transform.mat00, 1.0f / scale);

        // Ring of a 76-unit knob: R = 36, 2R x 158 / 150 units; screws 28.125 units; feet 602 / 11 units.
        std::vector<int> sizes;
        for (const auto& c : calls)
            if (c.kind == DrawCall::Image && &c != grain)
                sizes.push_back (c.image.getWidth());
        const auto ring = (int) std::nearbyint (72.0 * 158.0 / 150.0 * scale);
        const auto small = (int) std::nearbyint (46.0 * 158.0 / 150.0 * scale);
        const auto foot = (int) std::nearbyint (54.727272 * scale);
        const auto screw = (int) std::nearbyint (28.125 * scale);
        EXPECT_EQ (sizes, (std::vector<int> { ring, ring, ring, small, foot, foot, screw, screw, screw, screw }));
    }
    // At scale 2 the grain tile is the stock tile itself, at scale 1 the half-size one.
    EXPECT_EQ (&tolvane::sprites::plateGrainAt (2.0f / 2.0f), &tolvane::sprites::plateGrain());
    EXPECT_EQ (tolvane::sprites::plateGrainAt (1.0f / 2.0f).width, 155);
}

TEST (Enclosure, GrainImageIsBuiltOncePerSizeAndFollowsTheBodysLuminance)
{
    auto face = pedalFace (verticalBody (darkTop, darkBottom), tolvane::light::kBrass);
    face.knobs.clear();
    face.feet.clear();
    const auto first = record (face), second = record (face);
    ASSERT_NE (grainImage (first, face, 1.0f), nullptr);
    EXPECT_EQ (grainImage (first, face, 1.0f)->image.getPixelData(), grainImage (second, face, 1.0f)->image.getPixelData());

    // Grey 128 has luminance exactly 128: light, so grain gain 153.
    face.body = juce::ColourGradient (juce::Colour (0xff808080), 0, 0, juce::Colour (0xff808080), 0, 686, false);
    const auto grey = record (face);
    const auto* grain = grainImage (grey, face, 1.0f);
    ASSERT_NE (grain, nullptr);
    const auto& tile = tolvane::sprites::plateGrainAt (0.5f);
    for (const auto& [x, y] : { std::pair { 3, 4 }, { 100, 7 }, { 170, 300 }, { 359, 685 } })
    {
        const auto v = tile.at (x % tile.width, y % tile.height);
        const auto expected = (int) std::clamp (std::nearbyint (std::abs (v) * 153.0 / (v > 0 ? 127.0 : 128.0)), 0.0, 255.0);
        const auto pixel = grain->image.getPixelAt (x, y);
        EXPECT_NEAR (pixel.getAlpha(), expected, 1) << x << ", " << y;
        if (pixel.getAlpha() > 0)
        {
            EXPECT_EQ (pixel.getRed(), v > 0 ? 255 : 0);
        }
    }
    EXPECT_NE (grain->image.getPixelData(), grainImage (first, face, 1.0f)->image.getPixelData());
}

TEST (Enclosure, LuminanceDecidesLightOrDarkIncludingTheEdgeCases)
{
    struct Case
    {
        const char* what;
        juce::ColourGradient body;
        bool dark;
    };
    juce::ColourGradient singleDark, singleLight;
    singleDark.addColour (0.0, juce::Colour (0xff202020));
    singleLight.addColour (0.0, juce::Colour (0xffe0e0e0));
    const std::vector<Case> cases {
        { "dark gradient", verticalBody (darkTop, darkBottom), true },
        { "light gradient", verticalBody (lightTop, lightBottom), false },
        { "single dark stop", singleDark, true },
        { "single light stop", singleLight, false },
        { "grey 128", verticalBody (juce::Colour (0xff808080), juce::Colour (0xff808080)), false },
        { "grey 127", verticalBody (juce::Colour (0xff7f7f7f), juce::Colour (0xff7f7f7f)), true },
        { "light between the stops around 0.5", [] {
              auto g = verticalBody (juce::Colours::black, juce::Colours::black);
              g.addColour (0.3, juce::Colour (0xffd0d0d0));
              g.addColour (0.7, juce::Colour (0xffc0c0c0));
              return g;
          }(), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Face face;
        face.body = c.body;
        face.scaleInk = tolvane::light::kBrass;
        const auto calls = record (face);

        EXPECT_EQ (bodyLuminance (c.body) < 128.0, c.dark);
        EXPECT_EQ (glossFills (calls), c.dark ? 1 : 0);
        // Bevel rings: five single strokes on a light body, six double strokes on a dark one, then the
        // inner and outer lines, the sheen, and the body fill at the start.
        const auto paths = countOf (calls, DrawCall::Path);
        EXPECT_EQ (paths, 1 + (c.dark ? 12 : 5) + 2 + (c.dark ? 1 : 0)) << paths;
    }
    EXPECT_DOUBLE_EQ (bodyLuminance (verticalBody (juce::Colour (0xff808080), juce::Colour (0xff808080))), 128.0);
}

TEST (Enclosure, GlossIs180UnitsTallOnDarkBodies)
{
    Face face;
    face.bounds = { 0, 0, 360, 750 };
    face.body = verticalBody (darkTop, darkBottom);
    for (const auto& c : record (face))
        if (c.kind == DrawCall::Path && c.fill.isGradient() && c.fill.gradient->getColour (0) == juce::Colour (0x1affffff))
        {
            EXPECT_FLOAT_EQ (c.bounds.getHeight(), 180.0f);
            EXPECT_FLOAT_EQ (c.fill.gradient->point2.y, 180.0f);
        }
    face.gloss = false;
    EXPECT_EQ (glossFills (record (face)), 0);
}

TEST (Enclosure, KnobLayersScalesAndFootAlphas)
{
    const auto knobOnly = [] (float alpha, bool scale) {
        Face face;
        face.body = verticalBody (darkTop, darkBottom);
        face.scaleInk = juce::Colour (0xffc7a24a);
        face.paintBody = face.grain = face.vignette = face.bevel = face.gloss = face.screws = false;
        face.knobs.push_back ({ { 100, 100, 60, 60 }, -2.0f, 2.0f, scale, alpha });
        return face;
    };
    const auto inInk = [] (const std::vector<DrawCall>& calls) {
        return (int) std::count_if (calls.begin(), calls.end(), [] (const DrawCall& c) {
            return c.kind == DrawCall::Path && c.colour().withAlpha ((juce::uint8) 255) == juce::Colour (0xffc7a24a);
        });
    };

    // Opaque enough: no layer. Scale: one arc and eleven ticks, major ticks opaque, minor ones at 0.72.
    for (const auto alpha : { 1.0f, 0.99f })
    {
        const auto calls = record (knobOnly (alpha, true));
        EXPECT_EQ (countOf (calls, DrawCall::BeginLayer), 0) << alpha;
        EXPECT_EQ (inInk (calls), 12);
    }
    {
        const auto calls = record (knobOnly (1.0f, true));
        std::vector<int> alphas;
        for (const auto& c : calls)
            if (c.kind == DrawCall::Path && c.colour().withAlpha ((juce::uint8) 255) == juce::Colour (0xffc7a24a))
                alphas.push_back (c.colour().getAlpha());
        EXPECT_EQ (alphas, (std::vector<int> { 0x99, 255, 184, 184, 184, 184, 255, 184, 184, 184, 184, 255 }));
    }

    // Half opaque: everything inside one layer at 0.5, clipped 16 left and above, 24 right, 16 below.
    const auto calls = record (knobOnly (0.5f, true));
    ASSERT_EQ (countOf (calls, DrawCall::BeginLayer), 1);
    const auto layer = std::find_if (calls.begin(), calls.end(), [] (const DrawCall& c) { return c.kind == DrawCall::BeginLayer; });
    EXPECT_FLOAT_EQ (layer->layerOpacity, 0.5f);
    EXPECT_EQ (layer->clip, juce::Rectangle<int> (130 - 28 - 16, 130 - 28 - 16, 56 + 40, 56 + 32));
    EXPECT_EQ (calls.front().kind, DrawCall::BeginLayer);
    EXPECT_EQ (calls.back().kind, DrawCall::EndLayer);

    // In pixels: half strength, and nothing outside the clip.
    const auto opaque = render (knobOnly (1.0f, true), 1.0f), half = render (knobOnly (0.5f, true), 1.0f);
    EXPECT_NEAR (half.getPixelAt (130, 130).getAlpha(), opaque.getPixelAt (130, 130).getAlpha() / 2, 2);
    for (int y = 0; y < half.getHeight(); ++y)
        for (int x = 0; x < half.getWidth(); ++x)
        {
            if (! layer->clip.contains (x, y))
            {
                ASSERT_EQ (half.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
            }
        }

    // No scale: well and ring only.
    const auto bare = record (knobOnly (1.0f, false));
    EXPECT_EQ (inInk (bare), 0);
    EXPECT_EQ (countOf (bare, DrawCall::Image), 1);
    EXPECT_EQ (countOf (bare, DrawCall::Path), 6);
}

TEST (Enclosure, FeetWithoutAnAlphaAreOpaque)
{
    Face face;
    face.body = verticalBody (lightTop, lightBottom);
    face.feet = { { 40, 500, 60, 60 }, { 150, 500, 60, 60 }, { 260, 500, 60, 60 } };
    face.footAlpha = { 0.5f };
    const auto calls = record (face);
    ASSERT_EQ (countOf (calls, DrawCall::BeginLayer), 1);
    for (const auto& c : calls)
        if (c.kind == DrawCall::BeginLayer)
        {
            EXPECT_FLOAT_EQ (c.layerOpacity, 0.5f);
            EXPECT_EQ (c.clip, juce::Rectangle<int> (26, 486, 88, 88));
        }
}

TEST (Enclosure, AllSwitchesOffDrawsOnlyKnobsAndFeet)
{
    Face face;
    face.body = verticalBody (darkTop, darkBottom);
    face.gloss = face.paintBody = face.screws = face.grain = face.vignette = face.bevel = false;
    EXPECT_TRUE (record (face).empty());

    face.knobs.push_back ({ { 50, 50, 60, 60 }, -2.0f, 2.0f, false, 1.0f });
    face.feet.push_back ({ 100, 400, 60, 60 });
    const auto calls = record (face);
    // The knob's well (six circles) and ring, the foot's base (five circles and the contact shade) and switch.
    EXPECT_EQ (countOf (calls, DrawCall::Path), 6 + 6);
    EXPECT_EQ (countOf (calls, DrawCall::Image), 2);
    EXPECT_EQ (calls.size(), 14u);
}

TEST (Enclosure, FootSwitchSpriteSitsAHairBelowTheCentre)
{
    for (const auto scale : { 1.0f, 2.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        RecordingContext context;
        juce::Graphics g (context);
        const juce::Rectangle<float> foot (100.3f, 400.6f, 64, 64);
        drawFootswitchSpriteBase (g, foot, scale, false);

        const auto images = context.ofKind (DrawCall::Image);
        ASSERT_EQ (images.size(), 1u);
        const auto size = (int) std::nearbyint (54.727272 * scale);
        EXPECT_EQ (images[0].image.getWidth(), size);
        EXPECT_FLOAT_EQ (images[0].transform.mat02 * scale, std::round (foot.getCentreX() * scale - 0.5f * size));
        EXPECT_FLOAT_EQ (images[0].transform.mat12 * scale, std::round (foot.getCentreY() * scale - 0.4910714f * size));
        // Light body: one soft shadow and the contact shade.
        EXPECT_EQ (context.ofKind (DrawCall::Path).size(), 2u);
    }
}

//==============================================================================
namespace
{
struct Editor final : juce::Component
{
    juce::Component panel, foot;

    Editor()
    {
        setBounds (0, 0, 380, 820);
        addAndMakeVisible (panel);
        panel.setBounds (20, 500, 300, 200);
        panel.addAndMakeVisible (foot);
        foot.setBounds (40, 30, 64, 64);
    }
};
} // namespace

TEST (Enclosure, AddFootStoresTheFootInFaceUnitsWhateverThePoint)
{
    Editor editor;
    const juce::Rectangle<float> expected (60.0f - 10.0f, 530.0f - 60.0f, 64.0f, 64.0f);

    Face threeArguments, plus, minus;
    addFoot (threeArguments, editor, editor.foot);
    addFoot (plus, editor, editor.foot, { 10.0f, 60.0f });
    addFoot (minus, editor, editor.foot, { -10.0f, -60.0f });
    EXPECT_EQ (threeArguments.feet, std::vector<juce::Rectangle<float>> { expected });
    EXPECT_EQ (plus.feet, threeArguments.feet);
    EXPECT_EQ (minus.feet, threeArguments.feet);

    // Through a transform on the way.
    editor.panel.setTransform (juce::AffineTransform::scale (2.0f));
    Face scaled;
    addFoot (scaled, editor, editor.foot);
    // (foot position + panel position) x 2, then into face units.
    EXPECT_EQ (scaled.feet.front(), juce::Rectangle<float> (120 - 10, 1060 - 60, 128, 128));
}

TEST (Enclosure, AddFootKeepsOneAlphaPerFoot)
{
    Editor editor;
    editor.foot.setAlpha (0.4f);

    Face fresh;
    addFoot (fresh, editor, editor.foot);
    addFoot (fresh, editor, editor.foot);
    EXPECT_EQ (fresh.feet.size(), 2u);
    ASSERT_EQ (fresh.footAlpha.size(), 2u);
    EXPECT_FLOAT_EQ (fresh.footAlpha[1], 0.4f);

    Face preset;
    preset.footAlpha = { 0.1f, 0.2f, 0.3f };
    addFoot (preset, editor, editor.foot);
    ASSERT_EQ (preset.footAlpha.size(), 1u);
    EXPECT_FLOAT_EQ (preset.footAlpha[0], 0.4f);

    Face behind;
    behind.feet = { { 0, 0, 10, 10 }, { 20, 0, 10, 10 } };
    addFoot (behind, editor, editor.foot);
    EXPECT_EQ (behind.footAlpha, (std::vector<float> { 1.0f, 1.0f, 0.4f }));
}

TEST (Enclosure, LightAndDarkConstantsKnobSpritesScalesAndScrewsAsRecorded)
{
    // One knob of radius 37.5 (bounds 79 wide) centred at (99.75, 150), its scale from 0 to 5 pi so that ticks
    // 0 and 1 stand at twelve and three o'clock. At scale 1.5 its sprite is 118.5 pixels: halves go to even;
    // at scale 2 its left edge lands on 120.5 pixels: halves go away from zero.
    struct Body
    {
        const char* what;
        juce::ColourGradient gradient;
        int vignette, inner, outer, highlight;
        float k;
        int rings;
    };
    struct Scale
    {
        float s;
        int sprite, left, top, screw;
    };
    const Body bodies[] { { "light", verticalBody (lightTop, lightBottom), 0x17, 0x29, 0x59, 0xe6, 0.33f, 5 },
                          { "dark", verticalBody (darkTop, darkBottom), 0x66, 0x8c, 0xcc, 0x47, 1.0f, 6 } };
    const Scale scales[] { { 1.5f, 118, 91, 166, 42 }, { 2.0f, 158, 121, 221, 56 }, { 1.0f, 79, 60, 111, 28 } };
    constexpr float cx = 99.75f, cy = 150.0f, q = 37.5f;
    const juce::Colour ink (0xff9fb2c0);
    const auto byte = [] (float opacity) { return (int) tolvane::light::opacityByte (opacity); };

    for (const auto& body : bodies)
        for (const auto& scale : scales)
        {
            SCOPED_TRACE (juce::String (body.what) + " at " + juce::String (scale.s));
            Face face;
            face.bounds = { 0, 0, 360, 686 };
            face.body = body.gradient;
            face.scaleInk = ink;
            face.knobs.push_back ({ { cx - 39.5f, cy - 39.5f, 79, 79 }, 0.0f, 5.0f * kPi, true, 1.0f });
            const auto calls = record (face, scale.s);

            // Vignette: from (x + w/2, y + 0.42 h) out to 0.96 of the half diagonal, clear up to 0.4.
            const auto vignette = std::find_if (calls.begin(), calls.end(), [] (const DrawCall& c) {
                return c.kind == DrawCall::Rectangle && c.fill.isGradient() && c.fill.gradient->isRadial;
            });
            ASSERT_NE (vignette, calls.end());
            const auto& v = *vignette->fill.gradient;
            EXPECT_FLOAT_EQ (v.point1.x, 180.0f);
            EXPECT_FLOAT_EQ (v.point1.y, 0.42f * 686.0f);
            EXPECT_NEAR (v.point1.getDistanceFrom (v.point2), 0.96f * std::hypot (180.0f, 343.0f), 1e-3f);
            ASSERT_EQ (v.getNumColours(), 3);
            EXPECT_EQ (v.getColour (0), juce::Colour (0x00000000));
            EXPECT_DOUBLE_EQ (v.getColourPosition (1), 0.4);
            EXPECT_EQ (v.getColour (1), juce::Colour (0x00000000));
            EXPECT_EQ (v.getColour (2), juce::Colours::black.withAlpha ((juce::uint8) body.vignette));

            // Bevel: the inner edge P in, the outer edge half a unit in, and the highlight along the top.
            const auto solid = [&] (int alpha) {
                return std::find_if (calls.begin(), calls.end(), [alpha] (const DrawCall& c) {
                    return c.kind == DrawCall::Path && ! c.fill.isGradient()
                           && c.colour() == juce::Colours::black.withAlpha ((juce::uint8) alpha);
                });
            };
            const auto p = (float) body.rings;
            const auto inner = solid (body.inner), outer = solid (body.outer);
            ASSERT_NE (inner, calls.end());
            ASSERT_NE (outer, calls.end());
            EXPECT_NEAR (inner->bounds.getX(), p - 0.5f, 1e-3f);
            EXPECT_NEAR (inner->bounds.getRight(), 360.0f - p + 0.5f, 1e-3f);
            EXPECT_NEAR (outer->bounds.getX(), 0.0f, 1e-3f);
            EXPECT_NEAR (outer->bounds.getBottom(), 686.0f, 1e-3f);
            const auto highlight = std::find_if (calls.begin(), calls.end(), [] (const DrawCall& c) {
                return c.kind == DrawCall::Rectangle && c.fill.isGradient() && ! c.fill.gradient->isRadial;
            });
            ASSERT_NE (highlight, calls.end());
            EXPECT_EQ (highlight->fill.gradient->getColour (0), juce::Colours::white.withAlpha ((juce::uint8) body.highlight));
            EXPECT_EQ (highlight->bounds, juce::Rectangle<float> (0.6f * 26.0f, 1.0f, 360.0f - 1.2f * 26.0f, 0.6f * p - 1.0f));

            // The knob's shadow: five discs stepping out and down, then the contact disc, at strength K.
            std::vector<const DrawCall*> discs;
            for (const auto& c : calls)
                if (c.kind == DrawCall::Path && ! c.fill.isGradient() && c.colour().getRed() == 0
                    && c.bounds.getWidth() > 2.0f * q && c.bounds.getCentreX() > 90.0f && c.bounds.getCentreX() < 110.0f)
                    discs.push_back (&c);
            ASSERT_EQ (discs.size(), 6u);
            const float spreads[] { 6.5f, 5.2f, 3.9f, 2.6f, 1.3f }, alphas[] { 0.09f, 0.15f, 0.21f, 0.27f, 0.33f };
            for (int i = 0; i < 5; ++i)
            {
                const auto k = spreads[i];
                EXPECT_EQ ((int) discs[(size_t) i]->colour().getAlpha(), byte (alphas[i] * body.k)) << i;
                EXPECT_NEAR (discs[(size_t) i]->bounds.getCentreX(), cx + 0.35f * k, 1e-3f) << i;
                EXPECT_NEAR (discs[(size_t) i]->bounds.getCentreY(), cy + 2.5f + 0.6f * k, 1e-3f) << i;
                EXPECT_NEAR (discs[(size_t) i]->bounds.getWidth(), 2.0f * (q + k), 1e-3f) << i;
            }
            EXPECT_EQ ((int) discs[5]->colour().getAlpha(), byte (0.55f * body.k));
            EXPECT_NEAR (discs[5]->bounds.getCentreY(), cy + 1.7f, 1e-3f);
            EXPECT_NEAR (discs[5]->bounds.getWidth(), 2.0f * (q + 0.5f), 1e-3f);

            // The knob's sprite: 2q x 158 / 150 x scale pixels, placed on whole pixels.
            const auto images = [&] {
                std::vector<DrawCall> found;
                for (const auto& c : calls)
                    if (c.kind == DrawCall::Image && c.image.getWidth() != juce::roundToInt (360.0f * scale.s))
                        found.push_back (c);
                return found;
            }();
            ASSERT_EQ (images.size(), 5u);
            EXPECT_EQ (images[0].image.getWidth(), scale.sprite);
            EXPECT_FLOAT_EQ (images[0].x(), (float) scale.left / scale.s);
            EXPECT_FLOAT_EQ (images[0].y(), (float) scale.top / scale.s);

            // Screws: 28.125 units wide, 26 in from each corner, in reading order.
            const juce::Point<float> corners[] { { 26, 26 }, { 334, 26 }, { 26, 660 }, { 334, 660 } };
            for (int i = 0; i < 4; ++i)
            {
                const auto& screw = images[(size_t) i + 1];
                EXPECT_EQ (screw.image.getWidth(), scale.screw) << i;
                EXPECT_FLOAT_EQ (screw.x(), std::round (corners[i].x * scale.s - scale.screw / 2.0f) / scale.s) << i;
                EXPECT_FLOAT_EQ (screw.y(), std::round (corners[i].y * scale.s - scale.screw / 2.0f) / scale.s) << i;
            }

            // The scale: a 0.9-wide arc at q + 6.5 in the ink at 0x99, then eleven ticks.
            std::vector<const DrawCall*> inked;
            for (const auto& c : calls)
                if (c.kind == DrawCall::Path && c.colour().withAlpha ((juce::uint8) 255) == ink)
                    inked.push_back (&c);
            ASSERT_EQ (inked.size(), 12u);
            const auto r = q + 6.5f;
            EXPECT_EQ (inked[0]->colour().getAlpha(), 0x99);
            EXPECT_NEAR (inked[0]->bounds.getWidth(), 2.0f * r + 0.9f, 0.02f);
            EXPECT_NEAR (inked[0]->bounds.getCentreX(), cx, 0.02f);
            // Tick 0, major, at twelve o'clock: 2 inside to 3 outside, 1.4 wide, opaque.
            EXPECT_EQ (inked[1]->colour().getAlpha(), 255);
            EXPECT_NEAR (inked[1]->bounds.getWidth(), 1.4f, 1e-3f);
            EXPECT_NEAR (inked[1]->bounds.getY(), cy - (r + 3.0f), 1e-3f);
            EXPECT_NEAR (inked[1]->bounds.getBottom(), cy - (r - 2.0f), 1e-3f);
            // Tick 1, minor, at three o'clock: 1 inside to 1.8 outside, 1.0 wide, at 0.72.
            EXPECT_EQ ((int) inked[2]->colour().getAlpha(), byte (0.72f));
            EXPECT_NEAR (inked[2]->bounds.getHeight(), 1.0f, 1e-3f);
            EXPECT_NEAR (inked[2]->bounds.getX(), cx + r - 1.0f, 1e-3f);
            EXPECT_NEAR (inked[2]->bounds.getRight(), cx + r + 1.8f, 1e-3f);
            // Ticks 5 and 10 are major too.
            for (const int major : { 6, 11 })
                EXPECT_EQ (inked[(size_t) major]->colour().getAlpha(), 255) << major;
        }
}
