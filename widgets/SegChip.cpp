#include "widgets/SegChip.h"

#include "widgets/TrayRow.h"

#include <algorithm>
#include <cmath>

namespace tolvane::widgets
{

SegChip::SegChip(juce::RangedAudioParameter& parameter, std::vector<juce::String> labels, DetailPaint paint)
    : paintStyle(std::move(paint)), labelList(std::move(labels)),
      attachment(parameter,
                 [this](float value)
                 {
                     lastValue = value;
                     show(value);
                 })
{
    // The house look shows the pointing hand over a component that says it takes clicks.
    getProperties().set("tolvane:clickable", true);
    attachment.sendInitialUpdate();
}

SegChip::SegChip(juce::RangedAudioParameter& parameter, std::vector<juce::String> labels, TrayPaint paint)
    : SegChip(parameter, std::move(labels), DetailPaint{})
{
    trayPaint = std::move(paint);
}

SegChip::~SegChip() = default;

std::unique_ptr<SegChip> SegChip::addTo(juce::Component& owner,
                                        juce::AudioProcessorValueTreeState& tree,
                                        const juce::String& id,
                                        std::vector<juce::String> labels,
                                        DetailPaint paint)
{
    auto* parameter = tree.getParameter(id);
    if (parameter == nullptr)
        return nullptr;
    auto row = std::make_unique<SegChip>(*parameter, std::move(labels), std::move(paint));
    owner.addAndMakeVisible(*row);
    return row;
}

std::unique_ptr<SegChip> SegChip::addTo(juce::Component& owner,
                                        juce::AudioProcessorValueTreeState& tree,
                                        const juce::String& id,
                                        std::vector<juce::String> labels,
                                        TrayPaint paint)
{
    auto* parameter = tree.getParameter(id);
    if (parameter == nullptr)
        return nullptr;
    auto row = std::make_unique<SegChip>(*parameter, std::move(labels), std::move(paint));
    owner.addAndMakeVisible(*row);
    return row;
}

void SegChip::setLabels(std::vector<juce::String> labels)
{
    labelList = std::move(labels);
    show(lastValue);
    repaint();
}

void SegChip::show(float value)
{
    chosen = indexForValue(value, static_cast<int>(labelList.size()));
    repaint();
}

void SegChip::light(unsigned mask)
{
    if (mask == lit)
        return;
    lit = mask;
    repaint();
}

bool SegChip::isLit(int index) const noexcept
{
    if (lit == 0)
        return index == chosen;
    return index >= 0 && index < 32 && ((lit >> static_cast<unsigned>(index)) & 1u) != 0;
}

int SegChip::indexForValue(float value, int labelCount) noexcept
{
    if (!std::isfinite(value) || labelCount < 1)
        return 0;
    const float rounded = std::round(value);
    return rounded <= 0.0f ? 0 : static_cast<int>(std::min(rounded, static_cast<float>(labelCount - 1)));
}

int SegChip::indexAt(float x) const noexcept
{
    const int n = static_cast<int>(labelList.size());
    const float width = static_cast<float>(getWidth());
    if (n < 1 || !(width > 0.0f))
        return 0;
    const float index = std::floor(x / (width / static_cast<float>(n)));
    return static_cast<int>(std::clamp(index, 0.0f, static_cast<float>(n - 1)));
}

void SegChip::mouseDown(const juce::MouseEvent& e)
{
    if (labelList.empty())
        return;
    const float value = valueForClick(indexAt(e.position.x));
    if (gestureWhenUnchanged)
    {
        attachment.beginGesture();
        attachment.setValueAsPartOfGesture(value);
        attachment.endGesture();
    }
    else
        attachment.setValueAsCompleteGesture(value);
    if (onChange != nullptr)
        onChange();
}

void SegChip::paint(juce::Graphics& g)
{
    juce::StringArray items;
    for (const auto& text : labelList)
        items.add(text);
    const int n = std::max(static_cast<int>(labelList.size()), 1);
    if (trayPaint.has_value())
    {
        const unsigned mask = lit != 0 ? lit : chosen >= 0 && chosen < 32 ? 1u << static_cast<unsigned>(chosen) : 0u;
        // With no labels the tray is drawn alone.
        paintTrayRow(g, *trayPaint, items, items.size(), mask, dimmedIndex, getWidth(), getHeight());
        return;
    }
    if (lit != 0)
        paintDetailRowLit(g, paintStyle, items, n, lit, getWidth(), getHeight());
    else
        paintDetailRow(g, paintStyle, items, n, chosen, getWidth(), getHeight());
}

} // namespace tolvane::widgets
