#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

namespace clemmor_ui
{

/** Forty-eight small knobs in 8 columns and 6 rows that move nothing in the sound: a vertical drag turns the
    pressed cell (0.01 a pixel, up raises it), and every 0.1 of movement, counted even while the cell is held at
    an end, runs `onChange`. Message thread only. */
class GagGrid : public juce::Component
{
public:
    static constexpr int kColumns = 8, kRows = 6, kCells = kColumns * kRows;

    GagGrid();

    /** Cell k becomes noise(k, seed), then the grid repaints. */
    void reseed(std::uint32_t seed);

    /** Cell k is at row k / 8, column k % 8, each in [0, 1]. */
    std::array<float, kCells> cells{};
    /** Runs each time the accumulated movement passes 0.1. */
    std::function<void()> onChange;

    /** The cell a drag moves (-1: none yet). */
    int selectedCell() const noexcept { return selected; }

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;

private:
    int selected = -1;
    int lastY = 0;
    float dragSum = 0.0f;
};

} // namespace clemmor_ui
