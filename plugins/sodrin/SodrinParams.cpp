#include "plugins/sodrin/SodrinParams.h"

#include "pedal/state/StateMigrations.h"

namespace sodrin
{

tolvane::pedal::StateHooks stateHooks(std::function<juce::String()> currentIrPath,
                                      std::function<void(const juce::String&)> restoreIrPath)
{
    tolvane::pedal::StateHooks hooks;
    hooks.decorate = [currentIrPath](juce::XmlElement& root)
    {
        // The tree keeps the attributes of the state it was restored from: an emptied path must not survive.
        const juce::String path = currentIrPath ? currentIrPath() : juce::String();
        if (path.isNotEmpty())
            root.setAttribute(kIrPathAttribute, path);
        else
            root.removeAttribute(kIrPathAttribute);
        root.setAttribute(kDoublerModeMarker, "1");
    };
    hooks.migrate = [](juce::XmlElement& root)
    { tolvane::pedal::migrations::remapChoiceOnce(root, kDoublerModeMarker, Param::dblmode, kDoublerModeRemap); };
    hooks.afterReplace = [restoreIrPath](const juce::XmlElement& root)
    {
        if (restoreIrPath)
            restoreIrPath(root.getStringAttribute(kIrPathAttribute));
    };
    return hooks;
}

} // namespace sodrin
