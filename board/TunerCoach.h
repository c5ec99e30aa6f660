#pragma once

// The paper note beside the input jack that tells the player the jack opens the tuner.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace board
{

/** A paper note pinned next to the jack, tilted slightly, pointing at the badge: clicking the jack opens the
    tuner. In first-run mode it carries a "GOT IT" button that dismisses it; in hover mode it has none and ignores
    clicks. Designed on 172 x 130 units; its unit is width / 172. */
class TunerCoach : public juce::Component
{
public:
    TunerCoach();
    ~TunerCoach() override;

    void mouseUp(const juce::MouseEvent& event) override;
    /** The unrotated card grown by 2 units on every side. */
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

    /** The body text laid out for `scale`. */
    juce::TextLayout bodyLayout(float scale) const;

    /** The body's height in note units (measured at scale 1). */
    float bodyHeight() const;

    std::function<void()> onDismiss;
    bool firstRun = true;
};

} // namespace board
