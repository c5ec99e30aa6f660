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
                     chosen = indexForValue(value, static_cast<int>(labelList.size()));
                     repaint();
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
    chosen = indexForValue(lastValue, static_cast<int>(labelList.size()));
    repaint();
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
    attachment.setValueAsCompleteGesture(static_cast<float>(indexAt(e.position.x)));
    if (onChange != nullptr)
        onChange();
}

void SegChip::paint(juce::Graphics& g)
{
    if (trayPaint.has_value())
    {
        juce::StringArray items;
        for (const auto& text : labelList)
            items.add(text);
        const unsigned lit = chosen >= 0 && chosen < 32 ? 1u << static_cast<unsigned>(chosen) : 0u;
        paintTrayRow(g, *trayPaint, items, std::max(static_cast<int>(labelList.size()), 1), lit, -1, getWidth(),
                     getHeight());
        return;
    }
    namespace chip = tolvane::materials::chipdetail;
    const auto& palette = paintStyle.palette;
    const float iw = std::max(static_cast<float>(getWidth()) - 1.0f, 0.0f);
    const float ih = std::max(static_cast<float>(getHeight()) - 2.0f, 0.0f);
    const int n = std::max(static_cast<int>(labelList.size()), 1);
    const float seg = iw / static_cast<float>(n);
    const float lensWidth = std::min(0.34f * seg, 16.0f);

    chip::slot(g, {0.5f, 1.0f, iw, ih}, palette);
    for (int i = 0; i < n; ++i)
    {
        const float x = 0.5f + static_cast<float>(i) * seg;
        const juce::Rectangle<float> lensArea{x + seg / 2.0f - lensWidth / 2.0f, ih - 4.2f, lensWidth, 2.2f};
        const juce::Rectangle<float> labelArea{x, 1.5f, seg, std::max(ih - 4.0f, 0.0f)};
        const juce::String text = i < static_cast<int>(labelList.size()) ? labelList[static_cast<std::size_t>(i)]
                                                                          : juce::String();
        // A divider only between two unselected chips: the raised key has its own edges.
        if (i > 0 && i != chosen && i != chosen + 1)
        {
            g.setColour(paintStyle.dividerDark());
            g.drawLine(x, 5.0f, x, ih - 3.0f, 0.8f);
            g.setColour(paintStyle.dividerLight());
            g.drawLine(x + 0.8f, 5.0f, x + 0.8f, ih - 3.0f, 0.6f);
        }
        if (i == chosen)
        {
            chip::key(g, {x + 0.8f, 2.6f, std::max(seg - 1.6f, 0.0f), std::max(ih - 3.2f, 0.0f)}, palette, false);
            chip::lens(g, lensArea, palette, true);
            g.setColour(palette.keyInk);
            chip::label(g, text, labelArea);
        }
        else
        {
            chip::lens(g, lensArea, palette, false);
            g.setColour(paintStyle.labelShadow());
            chip::label(g, text, labelArea.translated(0.0f, 0.7f));
            g.setColour(palette.engraveInk);
            chip::label(g, text, labelArea);
        }
    }
}

} // namespace tolvane::widgets
