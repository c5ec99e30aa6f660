// The face's 33 ms tick: it follows the processor (state, latency, parameters), moves the ripple, repaints only
// what changed, and runs the timer's start-up hooks and the snapshot. Message thread.
#include "amp/ui/Face.h"

#include <algorithm>
#include <cmath>

namespace vantrel_ui
{

void Face::timerCallback()
{
    // 1-2: the ripple.
    const auto* engagedParameter = parameter("engaged");
    const float target = engagedParameter != nullptr && engagedParameter->getValue() > 0.5f ? 1.0f : 0.25f;
    const auto busy = [&]
    {
        if (!state.ampLoaded)
            return false;
        return std::any_of(rings.begin(), rings.end(), [&](const Ring& r) { return r.age < target; });
    };
    bool animating = busy();
    stepMotion();
    if (!animating)
        animating = busy();

    // 3: the processor's state, copied only when it changed.
    if (processor.stateRevision() != state.counter)
        refresh();

    // 4: latency.
    const int latency = processor.getLatencySamples();
    const bool latencyChanged = latency != lastLatency;
    lastLatency = latency;

    // 5: parameters.
    const auto& parameters = processor.getParameters();
    bool changed = false;
    if (paramSnapshot.size() != (size_t)parameters.size())
    {
        paramSnapshot.assign((size_t)parameters.size(), 0.0f);
        changed = true;
    }
    for (int i = 0; i < parameters.size(); ++i)
    {
        const float v = parameters[i]->getValue();
        auto& kept = paramSnapshot[(size_t)i];
        if (v != kept || std::isnan(v) || std::isnan(kept))
        {
            kept = v;
            changed = true;
        }
    }
    if (changed)
    {
        setControlsLive(state.ampLoaded);
        syncPresetBar();
        refreshKnobs();
    }

    // 6: the start-up hook tick: the preset menu or panel opens on it (before any snapshot is taken).
    if (hooksAllowed())
    {
        const int hookTick = snapshotRequest.asked ? snapshotRequest.tick : 2;
        if (hookTicks < hookTick && ++hookTicks == hookTick)
        {
            if (timerHooks.presetMenu)
                showPresetMenu();
            if (timerHooks.presetPanel)
                openPresetPanel(timerHooks.presetPanelKind);
        }
    }

    // 7: repaint what changed.
    if (changed || latencyChanged)
    {
        ++tickRepaints;
        repaint();
    }
    else if (animating)
    {
        const auto area = rippleRepaintArea();
        if (!area.isEmpty())
        {
            ++tickRippleRepaints;
            repaint(area);
        }
    }

    if (!hooksAllowed())
        return;

    // 8: switches.
    if (snapshotTicks == 0 && timerHooks.switches)
    {
        for (const auto& [id, v] : timerHooks.switchValues)
            setFromHook(id.toRawUTF8(), v);
        refresh();
    }

    // 9: the cabinet goes off on a given tick.
    if (timerHooks.cabOff && snapshotTicks + 1 == timerHooks.cabOffAt)
        setFromHook("cabon", 0.0f);

    // 10: the snapshot, then the end of the program.
    if (snapshotRequest.asked && ++snapshotTicks == snapshotRequest.tick)
    {
        const bool written = tolvane::snapshot::take(*this, snapshotRequest);
        if (quit)
            quit(written ? 0 : 1);
    }
}

} // namespace vantrel_ui
