#pragma once

#include "pedal/state/StateCodec.h"
#include "pedal/state/StateMigrations.h"

namespace tolvane::pedal
{

/** The state hooks of a pedal whose mix law changed: every saved state is stamped with the law's marker, and a
    state without it has the law's ids halved once on reading. `law` must outlive the hooks (a pedal keeps it
    in a function-local static). */
inline StateHooks mixLawHooks(const migrations::MixLaw& law)
{
    StateHooks hooks;
    hooks.decorate = [&law](juce::XmlElement& root) { law.stamp(root); };
    hooks.migrate = [&law](juce::XmlElement& root) { law.halveUnmarked(root); };
    return hooks;
}

} // namespace tolvane::pedal
