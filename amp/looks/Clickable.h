#pragma once

// Marking components as clickable for the pointing-hand cursor, and invisible named click areas over what a
// component paints itself (rows, chips). Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantrel_ui
{

/** Sets the component's property tolvane::kClickable to `on` and its cursor to the pointing hand when `on`
    and the component (with every parent) is enabled, else to the arrow. The cursor is fixed at the time of
    the call, so widgets call this again whenever their enablement changes. */
void pointable(juce::Component& c, bool on);

/** Invisible buttons laid over regions a component paints itself, each with a name and an action. The hits
    are created on demand and only hidden when fewer are needed; they live as long as this object. */
class HitAreas
{
public:
    /** One click area: its name (button text, component name and accessibility title of its hit), its
        rectangle in the parent's coordinates and what a click does. */
    struct Spot
    {
        juce::String name;
        juce::Rectangle<float> area;
        std::function<void()> action;
    };

    /** An invisible button that runs its action when clicked. */
    class Hit final : public juce::Button
    {
    public:
        Hit();

        std::function<void()> action;

        void clicked() override;
        void enablementChanged() override;
        void paintButton(juce::Graphics&, bool, bool) override {}
    };

    HitAreas() = default;
    HitAreas(const HitAreas&) = delete;
    HitAreas& operator=(const HitAreas&) = delete;

    /** Shows one hit per spot over `parent`, in order (rounded to whole pixels, brought to the front without
        taking the focus), and hides the others with their actions cleared. An action may call this again
        while it runs. */
    void set(juce::Component& parent, const std::vector<Spot>& spots);

    std::vector<std::unique_ptr<Hit>> hits;
};

} // namespace vantrel_ui
