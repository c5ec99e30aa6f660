#include "plugins/clemmor/GagGrid.h"

#include "plugins/clemmor/ClemmorNoise.h"

#include <algorithm>
#include <cmath>

namespace clemmor_ui
{

GagGrid::GagGrid()
{
    cells.fill(0.5f);
}

void GagGrid::reseed(std::uint32_t seed)
{
    for (int k = 0; k < kCells; ++k)
        cells[static_cast<std::size_t>(k)] = tolvane::clemmor::noise(static_cast<std::uint32_t>(k), seed);
    repaint();
}

void GagGrid::paint(juce::Graphics& g)
{
    const float cw = static_cast<float>(getWidth()) * 0.125f;
    const float ch = static_cast<float>(getHeight()) / static_cast<float>(kRows);
    const float r = std::min(cw, ch) * 0.34f;
    for (int k = 0; k < kCells; ++k)
    {
        const float cx = (static_cast<float>(k % kColumns) + 0.5f) * cw;
        const float cy = (static_cast<float>(k / kColumns) + 0.5f) * ch;
        const juce::Rectangle<float> disc(cx - r, cy - r, 2.0f * r, 2.0f * r);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff45413a), cx, cy - 0.4f * r, juce::Colour(0xff0b0a08),
                                               cx, cy + r, true));
        g.fillEllipse(disc);
        g.setColour(juce::Colour(0x30ffffff));
        g.drawEllipse(disc, 1.0f);
        const float a = cells[static_cast<std::size_t>(k)] * 4.7f - 2.35f;
        g.setColour(juce::Colour(0xffd8d2c2));
        g.drawLine(cx, cy, cx + (r - 1.5f) * std::sin(a), cy - (r - 1.5f) * std::cos(a), 1.6f);
    }
}

void GagGrid::mouseDown(const juce::MouseEvent& e)
{
    const int cellW = std::max(1, getWidth() / kColumns);
    const int cellH = std::max(1, getHeight() / kRows);
    const int column = std::clamp(e.x / cellW, 0, kColumns - 1);
    const int row = std::clamp(e.y / cellH, 0, kRows - 1);
    selected = row * kColumns + column;
    lastY = e.y;
}

void GagGrid::mouseDrag(const juce::MouseEvent& e)
{
    if (selected < 0)
        return;
    const float d = static_cast<float>(lastY - e.y) * 0.01f;
    lastY = e.y;
    if (d == 0.0f)
        return;
    auto& cell = cells[static_cast<std::size_t>(selected)];
    cell = std::clamp(cell + d, 0.0f, 1.0f);
    dragSum += std::abs(d);
    if (dragSum > 0.1f)
    {
        dragSum = 0.0f;
        if (onChange)
            onChange();
    }
    repaint();
}

} // namespace clemmor_ui
