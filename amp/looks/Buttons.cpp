#include "amp/looks/Buttons.h"

#include "amp/looks/Clickable.h"
#include "framework/light/Light.h"
#include "framework/materials/Chips.h"

#include <algorithm>
#include <cmath>

namespace vantrel_ui
{
using tolvane::light::withOpacity;

namespace
{
/** Paints inside a transparency layer of `opacity` when `dim`, as a disabled or inactive widget. */
class DimLayer
{
public:
    DimLayer(juce::Graphics& graphics, bool dim, float opacity) : g(graphics), active(dim)
    {
        if (active)
            g.beginTransparencyLayer(opacity);
    }
    ~DimLayer()
    {
        if (active)
            g.endTransparencyLayer();
    }
    DimLayer(const DimLayer&) = delete;
    DimLayer& operator=(const DimLayer&) = delete;

private:
    juce::Graphics& g;
    bool active;
};

juce::Colour shaded(juce::Colour base, bool highlighted, bool down)
{
    if (down)
        return base.brighter(0.14f);
    if (highlighted)
        return base.brighter(0.07f);
    return base;
}
} // namespace

//==============================================================================
FootSwitch::FootSwitch() : juce::Button("foot")
{
    pointable(*this, true);
}

bool FootSwitch::hitTest(int x, int y)
{
    const auto distance = std::hypot((float)x - (float)getWidth() / 2.0f, (float)y - (float)getHeight() / 2.0f);
    if (hitRadius > 0.0f)
        return distance <= hitRadius;
    if (round)
        return distance <= (float)std::min(getWidth(), getHeight()) / 2.0f / 1.4f;
    return juce::Button::hitTest(x, y);
}

void FootSwitch::paintButton(juce::Graphics& g, bool, bool down)
{
    const DimLayer dim(g, !isEnabled(), 0.38f);
    if (painter)
        painter(g, down);
}

void FootSwitch::enablementChanged()
{
    juce::Button::enablementChanged();
    pointable(*this, true);
}

//==============================================================================
PowerDot::PowerDot() : juce::Button("power")
{
    setClickingTogglesState(true);
    pointable(*this, true);
}

void PowerDot::paintButton(juce::Graphics& g, bool, bool)
{
    const auto bw = std::max(0.0f, (float)getWidth() - 2.0f), bh = std::max(0.0f, (float)getHeight() - 2.0f);
    const juce::Rectangle<float> dot(1.0f, 1.0f, bw, bh);
    const auto cx = bw / 2.0f + 1.0f;

    if (getToggleState())
    {
        juce::ColourGradient lens(accent.light, cx, 0.35f * bh + 1.0f, accent.dark, cx, bh + 1.0f, true);
        lens.addColour(0.7, accent.mid);
        g.setGradientFill(lens);
        g.fillEllipse(dot);
        g.setColour(accent.mid.withAlpha((juce::uint8)0x59));
        g.drawEllipse({-0.5f, -0.5f, bw + 3.0f, bh + 3.0f}, 2.0f);
    }
    else
    {
        g.setGradientFill(
            {juce::Colour(0xff3d3a33), cx, 0.35f * bh + 1.0f, juce::Colour(0xff1c1a17), cx, bh + 1.0f, true});
        g.fillEllipse(dot);
    }
    g.setColour(juce::Colour(0xff322e28));
    g.drawEllipse(dot, 1.0f);
}

void PowerDot::enablementChanged()
{
    juce::Button::enablementChanged();
    pointable(*this, true);
}

//==============================================================================
PillButton::PillButton(juce::String text) : juce::Button(text), label(std::move(text))
{
    pointable(*this, true);
}

void PillButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto W = std::max(0.0f, (float)getWidth() - 1.0f), H = std::max(0.0f, (float)getHeight() - 1.0f);
    const juce::Rectangle<float> pill(0.5f, 0.5f, W, H);

    g.setColour(shaded(juce::Colour(0xff0e0c0c), highlighted, down).withAlpha((juce::uint8)0xd9));
    g.fillRoundedRectangle(pill, H / 2.0f);
    g.setColour(withOpacity(kGold, highlighted ? 1.0f : 0.8f));
    g.drawRoundedRectangle(pill, H / 2.0f, 1.0f);

    const auto fit = fitLabel(label, W, H);
    const auto f = 0.36f * H * fit.scale;
    tolvane::light::drawSpaced(g, fit.text, bk::sans(f, true), bk::ink::door, W / 2.0f + 0.5f,
                               H / 2.0f + 0.5f + 0.36f * f, 0.16f * f);
}

bk::LineFit PillButton::fitLabel(const juce::String& text, float W, float H)
{
    // The text keeps clear of the rounded ends; letters and their spacing shrink together.
    const auto f = 0.36f * H;
    return bk::fitLine(text, std::max(0.0f, W - H),
                       [f](const juce::String& t, float scale)
                       { return bk::spacedWidth(t, bk::sans(f * scale, true), 0.16f * f * scale); });
}

void PillButton::enablementChanged()
{
    juce::Button::enablementChanged();
    pointable(*this, true);
}

//==============================================================================
SplitChip::SplitChip() : juce::Button("SPLIT")
{
    setClickingTogglesState(true);
    pointable(*this, true);
}

void SplitChip::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const DimLayer dim(g, !isEnabled(), 0.35f);
    const auto w = (float)getWidth(), h = (float)getHeight();
    const auto on = getToggleState();

    if (plainPill)
    {
        const juce::Rectangle<float> pill(0.5f, 0.5f, w - 1.0f, h - 1.0f);
        const juce::Colour off(0xff221d19);
        g.setColour(on ? accent.mid : (down ? off.brighter(0.12f) : off));
        g.fillRoundedRectangle(pill, 6.0f);
        g.setColour(accent.mid.withAlpha((juce::uint8)0xb2));
        g.drawRoundedRectangle(pill, 6.0f, 1.0f);
        tolvane::light::drawSpaced(g, getButtonText(), bk::sans(8.5f, true),
                                   on ? juce::Colour(0xff14100a) : juce::Colour(0xffe8e2d2), (w - 1.0f) / 2.0f + 0.5f,
                                   (h - 1.0f) / 2.0f + 0.5f + 3.0f, 1.8f);
        return;
    }

    const auto palette = tolvane::materials::darkCoatChips(accent.light, accent.mid, accent.dark, col::plateInk,
                                                           col::label.withAlpha((juce::uint8)0xd9));
    tolvane::materials::drawChipButton(g, {0.0f, 0.0f, w, h}, getButtonText(), down, on, -1.0f, palette, true);

    if (!on)
    {
        // A gold ring marks the flat, unlit chip as something to press.
        const auto ringH = std::max(0.0f, h - 2.0f);
        g.setColour(withOpacity(kGold, highlighted ? 1.0f : 0.8f));
        g.drawRoundedRectangle({0.5f, 1.0f, std::max(0.0f, w - 1.0f), ringH}, ringH / 2.0f, 1.0f);
    }
}

void SplitChip::enablementChanged()
{
    juce::Button::enablementChanged();
    pointable(*this, true);
}

//==============================================================================
PanelCloseX::PanelCloseX() : juce::Button("close")
{
    setTitle("Close");
    pointable(*this, true);
}

void PanelCloseX::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    g.setColour(withOpacity(bk::ink::caption, down ? 1.0f : highlighted ? 0.95f : 0.72f));
    const auto c = getLocalBounds().toFloat().getCentre();
    g.drawLine(c.x - 5.0f, c.y - 5.0f, c.x + 5.0f, c.y + 5.0f, 1.4f);
    g.drawLine(c.x - 5.0f, c.y + 5.0f, c.x + 5.0f, c.y - 5.0f, 1.4f);
}

void PanelCloseX::enablementChanged()
{
    juce::Button::enablementChanged();
    pointable(*this, true);
}

//==============================================================================
GateChip::GateChip(juce::RangedAudioParameter& gate) : attachment(gate, [this](float value) { show(value); })
{
    pointable(*this, true);
    attachment.sendInitialUpdate();
}

void GateChip::show(float plainValue)
{
    const auto m = std::clamp((int)std::round(plainValue), 0, 2);
    if (m != mode)
    {
        mode = m;
        repaint();
    }
}

void GateChip::mouseDown(const juce::MouseEvent& e)
{
    if (!live)
        return;
    const auto third = (float)getWidth() / 3.0f;
    const auto segment = third > 0.0f ? std::clamp((int)std::floor(e.position.x / third), 0, 2) : 0;
    attachment.setValueAsCompleteGesture((float)segment);
}

void GateChip::paint(juce::Graphics& g)
{
    const DimLayer dim(g, !live, 0.35f);
    const auto W = std::max(0.0f, (float)getWidth() - 1.0f), H = std::max(0.0f, (float)getHeight() - 1.0f);

    const juce::Rectangle<float> body(0.5f, 0.5f, W, H);
    g.setColour(juce::Colour(0xff0b0a0a));
    g.fillRoundedRectangle(body, H / 2.0f);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(body, H / 2.0f, 1.0f);

    g.setGradientFill({juce::Colours::black.withAlpha((juce::uint8)0x99), 0.0f, 0.5f, juce::Colours::transparentBlack,
                       0.0f, 6.5f, false});
    g.fillRoundedRectangle({1.5f, 1.5f, W - 2.0f, H - 2.0f}, H / 2.0f);

    const auto segW = std::max(0.0f, (W - 9.0f) / 3.0f), segH = std::max(0.0f, H - 9.0f);
    const auto font = bk::sans(0.25f * H, true);
    static const char* const names[]{"OFF", "SOFT", "TIGHT"};
    for (int i = 0; i < 3; ++i)
    {
        const auto segX = 5.0f + (float)i * segW;
        auto ink = juce::Colour(0xffbdb8ad);
        if (i == mode && live)
        {
            g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x80));
            g.fillRoundedRectangle({segX, 7.0f, segW, segH}, segH / 2.0f);
            juce::ColourGradient key(juce::Colour(0xfff0d38a), 0.0f, 5.0f, juce::Colour(0xff9c7430), 0.0f, segH + 5.0f,
                                     false);
            key.addColour(0.55, juce::Colour(0xffc49a48));
            g.setGradientFill(key);
            g.fillRoundedRectangle({segX, 5.0f, segW, segH}, segH / 2.0f);
            g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x80));
            g.drawLine(segX + segH / 2.0f, 5.75f, segX + segW - segH / 2.0f, 5.75f, 1.0f);
            ink = juce::Colour(0xff241806);
        }
        tolvane::light::drawSpaced(g, names[i], font, ink, segX + segW / 2.0f, 5.0f + segH / 2.0f + 0.09f * H,
                                   0.045f * H);
    }
}

//==============================================================================
namespace bk
{
void drawLamp(juce::Graphics& g, juce::Point<float> c, bool on)
{
    if (on)
    {
        g.setGradientFill({juce::Colour(0x73fff6dc), c.x, c.y, juce::Colour(0x00fff6dc), c.x, c.y + 16.0f, true});
        g.fillEllipse(c.x - 16.0f, c.y - 16.0f, 32.0f, 32.0f);

        juce::ColourGradient lens(juce::Colours::white, c.x - 0.8f, c.y - 1.2f, juce::Colour(0xffc9b88e), c.x + 5.0f,
                                  c.y + 5.0f, true);
        lens.addColour(0.45, juce::Colour(0xfff6edd2));
        g.setGradientFill(lens);
    }
    else
    {
        g.setGradientFill(
            {juce::Colour(0xff4a463e), c.x - 1.5f, c.y - 1.5f, juce::Colour(0xff1c1a17), c.x + 5.0f, c.y + 5.0f, true});
    }
    g.fillEllipse(c.x - 5.0f, c.y - 5.0f, 10.0f, 10.0f);
    g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x80));
    g.drawEllipse(c.x - 5.0f, c.y - 5.0f, 10.0f, 10.0f, 0.6f);
}

void drawStage(juce::Graphics& g, juce::Rectangle<float> r, float k)
{
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x1a));
    g.fillRoundedRectangle({x, y + 2.0f, w, h}, k);
    g.fillRoundedRectangle({x - 1.0f, y + 3.0f, w + 2.0f, h + 2.0f}, k + 1.0f);
    g.fillRoundedRectangle({x - 2.0f, y + 4.0f, w + 4.0f, h + 4.0f}, k + 2.0f);

    g.setGradientFill({juce::Colour(0xe0060908), 0.0f, y, juce::Colour(0xf0020303), 0.0f, y + h, false});
    g.fillRoundedRectangle(r, k);

    {
        const juce::Graphics::ScopedSaveState saved(g);
        juce::Path shape;
        shape.addRoundedRectangle(r, k);
        g.reduceClipRegion(shape);
        g.setGradientFill({juce::Colours::black.withAlpha((juce::uint8)0x8c), 0.0f, y, juce::Colours::transparentBlack,
                           0.0f, y + 24.0f, false});
        g.fillRect(juce::Rectangle<float>(x, y, w, 24.0f));
    }

    g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x0f));
    g.drawLine(x + k, y + h - 0.5f, x + w - k, y + h - 0.5f, 1.0f);

    g.setColour(kRule);
    g.drawRoundedRectangle({x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f}, k, 1.0f);
}
} // namespace bk

} // namespace vantrel_ui
