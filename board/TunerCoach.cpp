// The paper note beside the input jack: its layout, its "GOT IT" button and its drawing.
#include "board/TunerCoach.h"
#include "board/TunerLook.h"
#include "framework/fonts/Fonts.h"

namespace board
{

namespace
{
using tuner_look::mono;

// The paper note's colours: paper light to dark, its ink and muted ink, and the pin's brass.
constexpr juce::uint32 kPaperHi = 0xfff3e6c4;
constexpr juce::uint32 kPaperLo = 0xffe8d4a4;
constexpr juce::uint32 kPaperInk = 0xff3b2d17;
constexpr juce::uint32 kPaperMute = 0xff7a5b22;
constexpr juce::uint32 kPinRim = 0xffb8913a;

constexpr float kButtonGap = 18.3f;
constexpr float kRotation = -0.0279253f;
const juce::Point<float> kTip{1.0f, 30.0f};
} // namespace

TunerCoach::TunerCoach() = default;
TunerCoach::~TunerCoach() = default;

juce::TextLayout TunerCoach::bodyLayout(float scale) const
{
    juce::AttributedString text;
    text.setJustification(juce::Justification::left);
    text.setWordWrap(juce::AttributedString::byWord);
    text.setLineSpacing(1.8f * scale);
    text.append("Click the input jack and the tuner opens over the board. The board goes quiet while you tune; click "
                "again to play.",
                tolvane::fonts::serif(7.2f * scale), juce::Colour(kPaperInk));
    juce::TextLayout layout;
    layout.createLayout(text, 130.0f * scale);
    return layout;
}

float TunerCoach::bodyHeight() const
{
    return bodyLayout(1.0f).getHeight();
}

bool TunerCoach::hitTest(int x, int y)
{
    const float u = static_cast<float>(getWidth()) / 172.0f;
    const float bottom = bodyHeight() + 48.3f + (firstRun ? kButtonGap : 0.0f);
    return juce::Rectangle<float>(6.0f * u, 9.0f * u, 157.0f * u, (bottom - 9.0f) * u)
        .contains(static_cast<float>(x), static_cast<float>(y));
}

void TunerCoach::mouseUp(const juce::MouseEvent& event)
{
    if (!firstRun || event.mouseWasDraggedSinceMouseDown())
        return;
    const float u = static_cast<float>(getWidth()) / 172.0f;
    const float B = bodyHeight();
    const juce::Rectangle<float> button(109.5f * u, (B + 38.3f) * u, 46.0f * u, 23.6f * u);
    if (button.contains(event.position) && onDismiss)
        onDismiss();
}

void TunerCoach::paint(juce::Graphics& g)
{
    const float u = static_cast<float>(getWidth()) / 172.0f;
    const float B = bodyHeight();
    const float d = firstRun ? kButtonGap : 0.0f;

    g.addTransform(juce::AffineTransform::rotation(kRotation, kTip.x * u, kTip.y * u));

    const juce::Rectangle<float> card(8.0f * u, 11.0f * u, 153.0f * u, (B + 35.3f + d) * u);
    juce::Path cardPath;
    cardPath.addRoundedRectangle(card, 1.5f * u);
    juce::DropShadow(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x8c)), juce::roundToInt(7.0f * u),
                     {0, juce::roundToInt(7.0f * u)})
        .drawForPath(g, cardPath);

    {
        juce::Graphics::ScopedSaveState clip(g);
        g.reduceClipRegion(cardPath);
        g.setGradientFill(juce::ColourGradient(juce::Colour(kPaperHi), card.getX(), card.getY(),
                                               juce::Colour(kPaperLo), card.getX(), card.getBottom(), false));
        g.fillRect(card);
        const juce::Point<float> light(card.getX() + 0.2f * card.getWidth(), card.getY() + 0.1f * card.getHeight());
        g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x8c)), light,
                                               juce::Colours::white.withAlpha(static_cast<juce::uint8>(0)),
                                               light.translated(110.0f * u, 0.0f), true));
        g.fillRect(card);
        const juce::Point<float> stain(card.getX() + 0.9f * card.getWidth(), card.getBottom());
        g.setGradientFill(juce::ColourGradient(juce::Colour(0x47966928), stain, juce::Colour(0x00966928),
                                               stain.translated(100.0f * u, 0.0f), true));
        g.fillRect(card);
    }

    juce::Path pointer;
    pointer.addTriangle(8.7f * u, 25.2f * u, kTip.x * u, kTip.y * u, 8.7f * u, 34.8f * u);
    g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x40)));
    g.fillPath(pointer, juce::AffineTransform::translation(-u, u));
    g.setColour(juce::Colour(0xffedddb3));
    g.fillPath(pointer);

    const float pin = 7.7f;
    const juce::Rectangle<float> pinBox((84.5f - 3.85f) * u, (11.0f - 4.3f) * u, pin * u, pin * u);
    g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x80)));
    g.fillEllipse(pinBox.translated(0.0f, 1.4f * u));
    const juce::Point<float> pinLight(pinBox.getX() + 0.35f * pin * u, pinBox.getY() + 0.3f * pin * u);
    juce::ColourGradient pinFill(juce::Colour(0xfff3e3b0), pinLight, juce::Colour(0xff5e4414),
                                 pinLight.translated(6.0f * u, 0.0f), true);
    pinFill.addColour(0.5, juce::Colour(kPinRim));
    g.setGradientFill(pinFill);
    g.fillEllipse(pinBox);

    g.setColour(juce::Colour(kPaperInk));
    g.setFont(tolvane::fonts::serif(10.0f * u, juce::Font::italic));
    g.drawText("Tune up here.", juce::Rectangle<float>(19.5f * u, 21.6f * u, 130.0f * u, 13.0f * u),
               juce::Justification::centredLeft, false);

    const auto body = bodyLayout(u);
    body.draw(g, {19.5f * u, 37.6f * u, 130.0f * u, body.getHeight()});

    if (firstRun)
    {
        const juce::Rectangle<float> button(115.5f * u, (B + 44.3f) * u, 34.0f * u, 11.6f * u);
        g.setColour(juce::Colour(kPinRim));
        g.drawRoundedRectangle(button, 5.8f * u, 0.6f * u);
        g.setColour(juce::Colour(kPaperMute));
        g.setFont(mono(5.0f * u, 0.9f * u));
        g.drawText("GOT IT", button, juce::Justification::centred, false);
    }
}

} // namespace board
