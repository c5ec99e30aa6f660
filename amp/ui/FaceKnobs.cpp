// The knobs' and faders' numbers: the readout under each knob, and the face's one type-in box that a double click
// on a readout opens over it (the face's knobs and faders, the second menu's and the amp screen's). Message thread.
#include "amp/ui/Face.h"
#include "amp/ui/FacePixels.h"

#include <algorithm>
#include <cmath>

namespace vantrel_ui
{

using face_pixels::even;

juce::String Face::knobValueText(int slot) const
{
    if (slot < 0 || slot > 2)
        return {};
    const juce::String id = knobIds[(size_t)slot];
    const double v = knobs[(size_t)slot].getValue();
    if (id == "input" || id == "output")
    {
        double x = std::round((24.0 * v - 12.0) * 10.0) / 10.0;
        if (std::abs(x) < 0.05)
            x = 0.0;
        return (x > 0.05 ? "+" : "") + juce::String(x, 1) + " dB";
    }
    if (id == "spread")
    {
        if (!processor.isMonoOutput() && secondMode() > 1 && value("split") > 0.5f)
            return "SPLIT";
        if (v < 0.005)
            return "CENTRE";
        return juce::String((int)std::nearbyint(100.0 * v)) + "% WIDE";
    }
    return juce::String((int)std::nearbyint(100.0 * v));
}

void Face::openTypeIn(juce::Slider& target,
                      juce::Rectangle<float> area,
                      const juce::String& text,
                      std::function<double(const juce::String&, bool&)> parse,
                      std::function<void()> onDone)
{
    closeTypeIn(false);
    typeInTarget = &target;
    typeInParse = std::move(parse);
    typeInDone = std::move(onDone);

    typeIn = std::make_unique<juce::TextEditor>("typein");
    auto& box = *typeIn;
    box.setJustification(juce::Justification::centred);
    box.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff050505));
    box.setColour(juce::TextEditor::textColourId, juce::Colour(0xfffff3d6));
    box.setColour(juce::TextEditor::outlineColourId, juce::Colour(0xffe3c47c));
    box.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0xffe3c47c));
    box.setColour(juce::TextEditor::highlightColourId, juce::Colour(0x55e3c47c));
    box.setFont(bk::sans(std::min(0.62f * area.getHeight(), 13.0f), false));
    box.setText(text, true);
    box.applyFontToAllText(box.getFont(), true);
    box.applyColourToAllText(juce::Colour(0xfffff3d6), true);
    addAndMakeVisible(box);
    box.toFront(false);
    box.setTransform(canvasTransform());
    const float w = std::max(56.0f, area.getWidth()), h = std::max(20.0f, area.getHeight());
    box.setBounds(even(area.getX() + (area.getWidth() - w) / 2.0f), even(area.getY() + (area.getHeight() - h) / 2.0f),
                  even(w), even(h));
    box.selectAll();
    box.onReturnKey = [this] { closeTypeIn(true); };
    box.onEscapeKey = [this] { closeTypeIn(false); };
    box.onFocusLost = [this] { closeTypeIn(true); };
    if (isShowing())
        box.grabKeyboardFocus();
}

void Face::closeTypeIn(bool commit)
{
    if (typeIn == nullptr)
        return;
    // Taken out first: its own focus loss while it goes finds no box.
    std::shared_ptr<juce::TextEditor> box(typeIn.release());
    box->onReturnKey = nullptr;
    box->onEscapeKey = nullptr;
    box->onFocusLost = nullptr;
    if (commit && typeInTarget != nullptr && typeInParse)
    {
        bool ok = false;
        const double v = typeInParse(box->getText(), ok);
        if (ok && std::isfinite(v))
            typeInTarget->setValue(v, juce::sendNotificationSync);
    }
    typeInTarget = nullptr;
    if (typeInDone)
    {
        auto done = std::move(typeInDone);
        typeInDone = nullptr;
        done();
    }
    removeChildComponent(box.get());
    // This usually runs inside the box's own key or focus handling: it goes on a later turn of the loop.
    juce::MessageManager::callAsync([box] {});
    repaint();
}

void Face::typeIntoKnob(int index)
{
    if (index < 0 || index > 2)
        return;
    auto& knob = knobs[(size_t)index];
    if (!knob.isEnabled())
        return;
    const auto& L = layout();
    const auto r = L.knobs[(size_t)index];
    const auto o = L.bodyOrigin;
    const float v = L.knobValueSize;
    const float a = L.wide ? 17.5f : 14.0f, b = L.wide ? 22.0f : 19.0f;
    const juce::Rectangle<float> area(o.x + r.getX() + r.getWidth() / 2.0f - 46.0f,
                                      o.y + r.getY() + r.getHeight() + a + b - v - 3.0f, 92.0f, v + 8.0f);
    const juce::String id = knobIds[(size_t)index];
    const bool decibels = id == "input" || id == "output";
    openTypeIn(
        knob, area, knobValueText(index),
        [decibels](const juce::String& text, bool& ok)
        {
            const double n = bk::typedNumber(text, ok);
            return std::clamp(decibels ? (n + 12.0) / 24.0 : n / 100.0, 0.0, 1.0);
        },
        nullptr);
}

void Face::typeIntoFader(int index)
{
    if (index < 0 || index > 5)
        return;
    typeIntoFader(toneFaders[(size_t)index], [](const juce::String& text, bool& ok)
                  { return std::clamp(bk::typedNumber(text, ok), -12.0, 12.0); });
}

void Face::typeIntoFader(bk::ToneFader& fader, std::function<double(const juce::String&, bool&)> parse)
{
    fader.typing = true;
    fader.repaint();
    const auto bounds = fader.getBounds().toFloat();
    // The fader may go while the box is open (the amp screen re-opened): only a live one is touched.
    juce::Component::SafePointer<bk::ToneFader> safe(&fader);
    openTypeIn(fader, {bounds.getX(), bounds.getY(), bounds.getWidth(), fader.geometry.readoutHeight},
               juce::String(fader.getValue(), 1), std::move(parse),
               [safe]
               {
                   if (safe != nullptr)
                   {
                       safe->typing = false;
                       safe->repaint();
                   }
               });
}

} // namespace vantrel_ui
