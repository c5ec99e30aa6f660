#include "amp/ui/SecondMenu.h"

#include "framework/light/Light.h"

#include <algorithm>
#include <cmath>

namespace vantrel_ui
{

namespace
{
int even(float v)
{
    return (int)std::nearbyint(v);
}

/** One decimal with trailing zeros and point dropped: 12.0 gives 12, 12.5 gives 12.5. */
juce::String trimmed(double v)
{
    return juce::String(v, 1).trimCharactersAtEnd("0").trimCharactersAtEnd(".");
}
} // namespace

SecondMenu::SecondMenu(vantrel::VantrelProcessor& p, juce::LookAndFeel& knobLook, Accent panelAccent)
    : processor(p), accent(panelAccent)
{
    setName("menu");
    for (int i = 0; i < kRows; ++i)
    {
        auto& knob = knobs[(size_t)i];
        knob.setSliderStyle(juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        knob.setRotaryParameters(1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
        knob.setLookAndFeel(&knobLook);
        knob.onValueChange = [this] { repaint(); };
        knob.onDoubleClick = [this, i] { openTyped(i); };
        knob.setName(juce::String("menu:") + kIds[i]);
        addAndMakeVisible(knob);
        if (processor.parameterTree().getParameter(kIds[i]) != nullptr)
            knobAttachments[(size_t)i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
                processor.parameterTree(), kIds[i], knob);
    }
    resetButton.setName("menu:reset");
    doneButton.setName("menu:done");
    resetButton.onClick = [this] { reset(); };
    doneButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    closeButton.onClick = doneButton.onClick;
    addAndMakeVisible(resetButton);
    addAndMakeVisible(doneButton);
    addAndMakeVisible(closeButton);
    if (processor.parameterTree().getParameter("split") != nullptr)
    {
        splitChip.accent = accent;
        splitChip.setClickingTogglesState(true);
        pointable(splitChip, true);
        splitChip.setName("menu:split");
        addAndMakeVisible(splitChip);
        splitAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(processor.parameterTree(),
                                                                                                 "split", splitChip);
    }
    setVisible(false);
}

SecondMenu::~SecondMenu()
{
    for (auto& knob : knobs)
        knob.setLookAndFeel(nullptr);
    splitAttachment.reset();
    for (auto& attachment : knobAttachments)
        attachment.reset();
}

void SecondMenu::setOrigin(juce::Point<float> o)
{
    origin = o;
    panel = juce::Rectangle<float>(26, 125, 328, 559).translated(o.x, o.y);
    // The integer rectangles move by the origin truncated towards zero.
    const int dx = (int)o.x, dy = (int)o.y;
    splitArea = juce::Rectangle<int>(148, 520, 84, 22).translated(dx, dy);
    resetArea = juce::Rectangle<int>(40, 642, 84, 22).translated(dx, dy);
    doneArea = juce::Rectangle<int>(256, 642, 84, 22).translated(dx, dy);
}

void SecondMenu::refreshLive()
{
    int mode = 0;
    if (!processor.isMonoOutput())
        if (auto* second = processor.parameterTree().getParameter("second"))
            mode = std::clamp((int)std::nearbyint(second->convertFrom0to1(second->getValue())), 0, 2);
    const auto* autoAmount = processor.parameterTree().getParameter("auto");
    const bool manual = !(autoAmount != nullptr && autoAmount->convertFrom0to1(autoAmount->getValue()) > 0.0f);
    for (int i = 0; i < kRows; ++i)
    {
        bool live = true;
        if (i <= 5)
            live = mode == 2 && manual;
        else if (i == 6)
            live = mode == 2;
        else if (i == 7)
            live = mode != 0;
        if (knobs[(size_t)i].isEnabled() != live)
            knobs[(size_t)i].setEnabled(live);
    }
    if (splitChip.isEnabled() != (mode == 2))
        splitChip.setEnabled(mode == 2);
    repaint();
}

juce::String SecondMenu::valueText(int row, double v)
{
    switch (row)
    {
    case 0:
        return trimmed(v) + " ms behind";
    case 1:
        return v < 0.05 ? juce::String("locked to you") : juce::String(v, 1) + " ms";
    case 2:
        return v < 0.05 ? juce::String("in tune") : juce::String(v, 1) + " cents";
    case 3:
        return v < 0.05 ? juce::String("even") : juce::String(v, 1) + " dB";
    case 4:
        if (std::abs(v) < 0.05)
            return "as you";
        return (v > 0 ? "+" : "") + juce::String(v, 1) + (v > 0 ? " dB harder" : " dB softer");
    case 5:
        if (std::abs(v) < 0.005)
            return "as you";
        return juce::String((int)std::nearbyint(std::abs(v) * 100.0)) + (v > 0 ? "% brighter" : "% rounder");
    case 6:
        return juce::String((int)std::nearbyint(v * 100.0)) + "%";
    case 7:
    {
        double r = std::round(v * 10.0) / 10.0;
        if (std::abs(r) < 0.05)
            r = 0.0;
        return (r > 0.05 ? "+" : "") + juce::String(r, 1) + " dB";
    }
    case 8:
        return juce::String((int)std::nearbyint(v * 100.0));
    default:
        return {};
    }
}

juce::Rectangle<float> SecondMenu::valueBox(int row) const
{
    const auto c = place(row);
    return {c.x - 50.0f, c.y + kSizes[row] / 2.0f + 15.0f, 100.0f, 11.0f};
}

void SecondMenu::openTyped(int row)
{
    if (row < 0 || row >= kRows || !onTypeIn)
        return;
    auto& knob = knobs[(size_t)row];
    if (!knob.isEnabled())
        return;
    const double lo = knob.getMinimum(), hi = knob.getMaximum();
    const bool percent = (lo == 0.0 && hi == 1.0) || row == 5;
    const double v = knob.getValue();
    const auto text = percent ? juce::String((int)std::nearbyint(v * 100.0)) : juce::String(v, 1);
    juce::Component::SafePointer<TypeableSlider> safe(&knob);
    onTypeIn(knob, valueBox(row), text,
             [safe, percent](const juce::String& typed, bool& ok)
             {
                 double n = bk::typedNumber(typed, ok);
                 if (percent)
                     n /= 100.0;
                 if (safe != nullptr)
                     n = std::clamp(n, safe->getMinimum(), safe->getMaximum());
                 return n;
             });
}

void SecondMenu::reset()
{
    for (const char* id : kIds)
        if (auto* p = processor.parameterTree().getParameter(id))
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost(p->getDefaultValue());
            p->endChangeGesture();
        }
}

void SecondMenu::mouseDown(const juce::MouseEvent& e)
{
    const auto p = e.position;
    if (p.x >= panel.getX() && p.x < panel.getRight() && p.y >= panel.getY() && p.y < panel.getBottom())
        return;
    if (onClose)
        onClose();
}

void SecondMenu::mouseDoubleClick(const juce::MouseEvent& e)
{
    const auto p = e.position;
    for (int i = 0; i < kRows; ++i)
    {
        const auto box = valueBox(i);
        if (p.x >= box.getX() && p.x < box.getRight() && p.y >= box.getY() && p.y < box.getBottom())
        {
            openTyped(i);
            return;
        }
    }
}

void SecondMenu::resized()
{
    for (int i = 0; i < kRows; ++i)
    {
        const auto c = place(i);
        const float d = (kSizes[i] - 6.0f) / 0.8426966f;
        knobs[(size_t)i].setBounds(even(c.x - d / 2.0f), even(c.y - d / 2.0f), even(d), even(d));
    }
    splitChip.setBounds(splitArea);
    resetButton.setBounds(resetArea);
    doneButton.setBounds(doneArea);
    closeButton.setBounds(even(panel.getRight() - 22.0f - 17.0f), even(panel.getY() + 22.0f - 17.0f), 34, 34);
}

void SecondMenu::paint(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    const auto o = origin;
    g.fillAll(juce::Colour(0xb0060504));
    g.setColour(juce::Colour(0x90000000));
    g.fillRoundedRectangle(panel.getX() - 2.0f, panel.getY() + 3.0f, std::max(0.0f, panel.getWidth() + 4.0f),
                           std::max(0.0f, panel.getHeight() + 4.0f), 16.0f);
    g.setColour(juce::Colour(0xff040605));
    g.fillRoundedRectangle(panel, 14.0f);
    bk::drawStage(g, panel, 14.0f);
    drawSpaced(g, "SECOND GUITARIST", bk::serif(15.0f, false), bk::ink::title, o.x + 190.0f, o.y + 160.0f, 3.0f);
    g.setColour(kRule);
    g.fillRect(o.x + 70.0f, o.y + 173.0f, 240.0f, 1.0f);
    const auto section = bk::sans(8.0f, true);
    drawSpaced(g, "NUANCE", section, bk::ink::caption, o.x + 190.0f, o.y + 196.0f, 1.6f);
    g.setColour(kRule);
    g.fillRect(o.x + 246.0f, o.y + 216.0f, 1.0f, 250.0f);
    g.fillRect(o.x + 70.0f, o.y + 492.0f, 240.0f, 1.0f);
    drawSpaced(g, "THE RIG", section, bk::ink::caption, o.x + 190.0f, o.y + 512.0f, 1.6f);

    for (int i = 0; i < kRows; ++i)
    {
        const auto& knob = knobs[(size_t)i];
        const bool live = knob.isEnabled();
        const auto c = place(i);
        drawSpaced(g, kLabels[i], bk::sans(8.5f, true), live ? bk::ink::label : col::faint, c.x,
                   c.y + kSizes[i] / 2.0f + 12.0f, 1.6f);
        g.setFont(bk::sans(8.5f, false));
        g.setColour(live ? bk::ink::value : col::faint.withAlpha((juce::uint8)0xb2));
        g.drawText(valueText(i, knob.getValue()), valueBox(i), juce::Justification::centred, true);
    }
}

} // namespace vantrel_ui
