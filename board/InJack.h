#pragma once

// The input jack on the board's face: the button over the IN socket that opens the tuner, with its tuning-fork
// badge.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace board
{

/** An invisible button over the board's IN socket, with a small brass tuning-fork badge at its lower right; a
    click opens the tuner. Its unit is width / 77; the socket is centred at (38.5, 38.5) units. */
class InJack : public juce::Component
{
public:
    InJack();
    ~InJack() override;

    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    /** Only the socket's circle (radius 19) and the badge's (radius 11.5) take the pointer. */
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

    std::function<void()> onClick;
    std::function<void(bool)> onHover;
};

} // namespace board
