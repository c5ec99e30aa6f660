// The second guitarist's door on the face: the door button's label and the menu it opens. Message thread.
#include "amp/ui/Face.h"

namespace vantrel_ui
{

juce::String Face::doorText() const
{
    const bool wide = layout().wide;
    const juce::String arrow = juce::String::fromUTF8("\xe2\x80\xba");
    if (!processor.isMonoOutput() && parameter("second") != nullptr && secondMode() > 1)
    {
        const auto trimmed = [](float v)
        { return juce::String(v, 1).trimCharactersAtEnd("0").trimCharactersAtEnd("."); };
        const auto delay = trimmed(value("time"));
        if (!wide)
            return delay + " MS " + arrow;
        const float feel = value("feel");
        const auto feelText = feel < 0.05f ? juce::String("LOCKED") : trimmed(feel) + " MS FEEL";
        return delay + juce::String::fromUTF8(" MS BEHIND \xc2\xb7 ") + feelText + "  " + arrow;
    }
    return wide ? "THE RIG  " + arrow : "RIG " + arrow;
}

void Face::openSecondMenu()
{
    if (secondMenu == nullptr)
        return;
    secondMenu->refreshLive();
    secondMenu->setVisible(true);
    secondMenu->toFront(true);
}

} // namespace vantrel_ui
