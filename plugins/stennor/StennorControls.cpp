#include "plugins/stennor/StennorControls.h"

#include <algorithm>

namespace stennor_ui
{
namespace
{
/** The ink of a raised lit key and of the chosen cell. */
const juce::Colour kKeyInk{0xff111214};
/** The ink of a raised plain key. */
const juce::Colour kKeyText{0xffe9e4dc};

bool enabledWithParents(const juce::Component& c)
{
    return c.isEnabled(); // false when any parent is disabled
}
} // namespace

tolvane::materials::ChipPalette chipPalette()
{
    auto palette = tolvane::materials::darkCoatChips(col::steel1, col::steel2, col::steel3, kKeyInk, col::label);
    palette.lamp = col::ledwhite;
    return palette;
}

//==============================================================================
Seg::Seg()
{
    getProperties().set(tolvane::kClickable, true);
}

void Seg::setItems(const juce::StringArray& newItems)
{
    items = newItems;
    selected = selectionFor(selected, items.size());
    repaint();
}

int Seg::selectionFor(int index, int count) noexcept
{
    if (index < 0 || count < 2)
        return 0;
    return std::min(index, count - 1);
}

void Seg::setSelected(int index)
{
    const int chosen = selectionFor(index, items.size());
    if (chosen != selected)
    {
        selected = chosen;
        repaint();
    }
}

void Seg::mouseDown(const juce::MouseEvent& e)
{
    if (items.isEmpty() || !enabledWithParents(*this))
        return;
    const int n = items.size();
    const float cellWidth = static_cast<float>(getWidth()) / static_cast<float>(n);
    int i = cellWidth > 0.0f ? static_cast<int>(e.position.x / cellWidth) : 0;
    i = std::clamp(i, 0, n - 1);
    setSelected(i);
    if (onChange != nullptr)
        onChange(i);
}

void Seg::paint(juce::Graphics& g)
{
    if (items.isEmpty())
        return;
    namespace chip = tolvane::materials::chipdetail;
    const auto palette = chipPalette();
    const float sw = std::max(static_cast<float>(getWidth()) - 1.0f, 0.0f);
    const float sh = std::max(static_cast<float>(getHeight()) - 2.0f, 0.0f);
    chip::slot(g, {0.5f, 1.0f, sw, sh}, palette);

    const int n = std::max(items.size(), 1);
    const float cw = sw / static_cast<float>(n);
    const float keyW = std::max(cw - 1.6f, 0.0f), keyH = std::max(sh - 3.2f, 0.0f);
    const float lh = std::max(sh - 4.0f, 0.0f);
    const float ld = std::min(16.0f, 0.34f * cw);
    const float ly = sh + 1.0f - 5.2f;
    const int s = selected;

    for (int i = 0; i < items.size(); ++i)
    {
        const float x0 = static_cast<float>(i) * cw + 0.5f;
        if (i != 0 && i != s && i != s + 1)
        {
            g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x8c)));
            g.drawLine(x0, 5.0f, x0, sh - 3.0f, 0.8f);
            g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x0f)));
            g.drawLine(x0 + 0.8f, 5.0f, x0 + 0.8f, sh - 3.0f, 0.6f);
        }
        if (i == s)
            chip::key(g, {x0 + 0.8f, 2.6f, keyW, keyH}, palette, false);
        chip::lens(g, {x0 + cw / 2.0f - ld / 2.0f, ly, ld, 2.2f}, palette, i == s);

        const juce::Rectangle<float> box{x0, 1.5f, cw, lh};
        if (i == s)
        {
            g.setColour(kKeyInk);
            chip::label(g, items[i], box);
        }
        else
        {
            g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x14)));
            chip::label(g, items[i], box.translated(0.0f, 0.7f));
            g.setColour(col::label);
            chip::label(g, items[i], box);
        }
    }
}

//==============================================================================
Latch::Latch(const juce::String& text) : juce::Button(text)
{
    setClickingTogglesState(true);
}

void Latch::paintButton(juce::Graphics& g, bool, bool down)
{
    tolvane::materials::drawChipButton(g, getLocalBounds().toFloat(), getButtonText(), down, getToggleState(),
                                       chipPalette(), true);
}

//==============================================================================
MenuChip::MenuChip(const juce::String& name) : juce::Button(name) {}

void MenuChip::paintButton(juce::Graphics& g, bool, bool down)
{
    const bool enabled = isEnabled();
    if (!enabled)
        g.beginTransparencyLayer(0.35f);
    tolvane::materials::drawChipButton(g, getLocalBounds().toFloat(),
                                       getButtonText() + juce::String::fromUTF8(" \xe2\x96\xbe"), down && enabled,
                                       false, chipPalette(), false);
    if (!enabled)
        g.endTransparencyLayer();
}

//==============================================================================
void StepKeyLook::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool down)
{
    const float w = static_cast<float>(button.getWidth()), h = static_cast<float>(button.getHeight());
    tolvane::materials::drawChipButton(g, {0.0f, 0.0f, w, h}, {}, down, false, chipPalette(), false);
    g.setColour(kKeyText);
    g.setFont(juce::Font(11.0f, juce::Font::bold));
    g.drawText(button.getButtonText(),
               juce::Rectangle<float>{0.5f, down ? 2.0f : 1.0f, std::max(w - 1.0f, 0.0f), std::max(h - 2.0f, 0.0f)},
               juce::Justification::centred, false);
}

void StepKeyLook::drawButtonText(juce::Graphics&, juce::TextButton&, bool, bool) {}

} // namespace stennor_ui
