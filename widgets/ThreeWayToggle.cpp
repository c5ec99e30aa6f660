#include "widgets/ThreeWayToggle.h"

#include <algorithm>
#include <cmath>

namespace tolvane::widgets
{
namespace
{
constexpr ChipRowBehaviour kThreeCells{false, 3, true};
} // namespace

ThreeWayToggle::ThreeWayToggle(DetailPaint paint) : ChipRow(std::move(paint), kThreeCells) {}

ThreeWayToggle::ThreeWayToggle(TrayPaint paint) : ChipRow(std::move(paint), kThreeCells) {}

ThreeWayToggle::~ThreeWayToggle() = default;

int ThreeWayToggle::cellOf(float value) noexcept
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::round(std::clamp(value, 0.0f, 2.0f)));
}

void ThreeWayToggle::bind(juce::RangedAudioParameter& parameter)
{
    attachment = std::make_unique<juce::ParameterAttachment>(
        parameter,
        [this](float value)
        {
            selected = cellOf(value);
            repaint();
            if (onParameterChange != nullptr)
                onParameterChange();
        });
    attachment->sendInitialUpdate();
}

void ThreeWayToggle::segmentClicked(int index, bool changed)
{
    if (!changed)
        return;
    if (attachment != nullptr)
        attachment->setValueAsCompleteGesture(static_cast<float>(index));
    if (onChange != nullptr)
        onChange(index);
}

void ThreeWayToggle::paint(juce::Graphics& g)
{
    if (thirdSegmentPalette.has_value() && detailPaint.has_value() && selected == 2)
    {
        paintDetailRow(g, DetailPaint{*thirdSegmentPalette}, items, segmentCount(), selected, getWidth(), getHeight());
        return;
    }
    ChipRow::paint(g);
}

} // namespace tolvane::widgets
