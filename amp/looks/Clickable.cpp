#include "amp/looks/Clickable.h"

#include "framework/cursor/Cursor.h"

#include <cmath>

namespace vantrel_ui
{

void pointable(juce::Component& c, bool on)
{
    c.getProperties().set(tolvane::kClickable, on);
    c.setMouseCursor(on && c.isEnabled() ? juce::MouseCursor(juce::MouseCursor::PointingHandCursor)
                                         : juce::MouseCursor());
}

HitAreas::Hit::Hit() : juce::Button({})
{
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    pointable(*this, true);
}

void HitAreas::Hit::clicked()
{
    // A copy: the action may call set() again, which replaces this hit's action while it runs.
    const auto run = action;
    if (run)
        run();
}

void HitAreas::Hit::enablementChanged()
{
    juce::Button::enablementChanged();
    pointable(*this, true);
}

void HitAreas::set(juce::Component& parent, const std::vector<Spot>& spots)
{
    while (hits.size() < spots.size())
    {
        auto hit = std::make_unique<Hit>();
        parent.addChildComponent(*hit);
        hits.push_back(std::move(hit));
    }

    for (std::size_t i = 0; i < hits.size(); ++i)
    {
        auto& hit = *hits[i];
        if (i >= spots.size())
        {
            hit.action = nullptr;
            hit.setVisible(false);
            continue;
        }

        const auto& spot = spots[i];
        if (hit.getParentComponent() != &parent)
            parent.addChildComponent(hit);
        if (hit.getButtonText() != spot.name)
            hit.setButtonText(spot.name);
        hit.setName(spot.name);
        hit.setTitle(spot.name);
        const auto& a = spot.area;
        hit.setBounds((int)std::nearbyint(a.getX()), (int)std::nearbyint(a.getY()), (int)std::nearbyint(a.getWidth()),
                      (int)std::nearbyint(a.getHeight()));
        hit.action = spot.action;
        hit.setVisible(true);
        hit.toFront(false);
    }
}

} // namespace vantrel_ui
