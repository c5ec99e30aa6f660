// What the nameplates do: open the library tray on their slot, flip their slot's power switch, and step their
// slot through the library. Message thread.
#include "amp/processor/Choose.h"
#include "amp/ui/Face.h"

#include <algorithm>

namespace vantrel_ui
{

void Face::openTray(vantrel::Slot slot)
{
    libraryTray.open(slot);
    repaint();
}

void Face::flipSwitch(const char* id)
{
    if (auto* p = parameter(id))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost(p->getValue() > 0.5f ? 0.0f : 1.0f);
        p->endChangeGesture();
    }
}

void Face::stepSlot(vantrel::Slot slot, int direction)
{
    const auto names = vantrel::stepOrder(processor.modelLibrary().filtered(vantrel::isAmpSlot(slot)));
    const auto current = processor.slotNames()[(size_t)slot].toStdString();
    if (direction != 0 && !names.empty())
    {
        const int step = direction < 1 ? -1 : 1;
        const int n = (int)names.size();
        const auto at = std::find(names.begin(), names.end(), current);
        int index = 0, tries = n;
        if (!current.empty() && at != names.end())
        {
            index = (int)(at - names.begin()) + step;
            tries = n - 1;
        }
        else
            index = step < 0 ? n - 1 : 0;
        for (int t = 0; t < tries; ++t, index += step)
        {
            const auto& name = names[(size_t)(((index % n) + n) % n)];
            if (processor.placeNamed(slot, juce::String::fromUTF8(name.c_str())))
                break;
        }
    }
    refresh();
}

} // namespace vantrel_ui
