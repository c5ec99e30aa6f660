#include "pedal/face/PresetDialogs.h"

namespace tolvane::pedal::PresetDialogs
{

namespace
{
/** Opens `window` modally; `onAnswer` runs with the button's answer only while `owner` lives. */
juce::AlertWindow* open(std::unique_ptr<juce::AlertWindow> window,
                        juce::Component& owner,
                        std::function<void(int, juce::AlertWindow&)> onAnswer)
{
    auto* w = window.release();
    juce::Component::SafePointer<juce::Component> face(&owner);
    juce::Component::SafePointer<juce::AlertWindow> self(w);
    w->enterModalState(true,
                       juce::ModalCallbackFunction::create(
                           [face, self, onAnswer = std::move(onAnswer)](int answer)
                           {
                               if (face != nullptr && self != nullptr && onAnswer != nullptr)
                                   onAnswer(answer, *self);
                           }),
                       true);
    return w;
}

std::unique_ptr<juce::AlertWindow> window(const juce::String& title, const juce::String& message)
{
    return std::make_unique<juce::AlertWindow>(title, message, juce::MessageBoxIconType::NoIcon);
}

void addButtons(juce::AlertWindow& w, const juce::String& yes)
{
    w.addButton(yes, 1, juce::KeyPress(juce::KeyPress::returnKey));
    w.addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
}

juce::String quoted(const juce::String& name)
{
    return "\"" + name + "\"";
}
} // namespace

juce::String savedName(const juce::String& typed)
{
    const auto name = typed.trim();
    return name.isEmpty() ? juce::String("Untitled") : name;
}

juce::String deleteAllMessage(int count)
{
    return juce::String(count) + (count == 1 ? " preset" : " presets") +
           " will be removed from your User list. Factory presets are not affected.";
}

juce::AlertWindow* showSave(juce::Component& owner,
                            std::function<void(const juce::String&)> onSave,
                            const juce::String& initial,
                            bool blankSavesNothing,
                            const juce::String& message)
{
    auto w = window("Save preset", message);
    w->addTextEditor("name", initial);
    addButtons(*w, "Save");
    return open(std::move(w), owner,
                [onSave = std::move(onSave), blankSavesNothing](int answer, juce::AlertWindow& dialog)
                {
                    const auto typed = dialog.getTextEditorContents("name");
                    if (answer != 1 || onSave == nullptr || (blankSavesNothing && typed.trim().isEmpty()))
                        return;
                    onSave(savedName(typed));
                });
}

juce::AlertWindow* confirmReplace(juce::Component& owner, const juce::String& name, std::function<void()> onReplace)
{
    auto w = window("Replace " + quoted(name) + "?", "You already have a preset of this name. Saving replaces it.");
    addButtons(*w, "Replace");
    return open(std::move(w), owner,
                [onReplace = std::move(onReplace)](int answer, juce::AlertWindow&)
                {
                    if (answer == 1 && onReplace != nullptr)
                        onReplace();
                });
}

juce::AlertWindow* confirmDelete(juce::Component& owner, const juce::String& name, std::function<void()> onDelete)
{
    auto w = window("Delete " + quoted(name) + "?",
                    "This removes it from your User list. Factory presets are not affected.");
    addButtons(*w, "Delete");
    return open(std::move(w), owner,
                [onDelete = std::move(onDelete)](int answer, juce::AlertWindow&)
                {
                    if (answer == 1 && onDelete != nullptr)
                        onDelete();
                });
}

juce::AlertWindow* confirmDeleteAll(juce::Component& owner, int count, std::function<void()> onDelete)
{
    auto w = window("Delete all user presets?", deleteAllMessage(count));
    addButtons(*w, "Delete all");
    return open(std::move(w), owner,
                [onDelete = std::move(onDelete)](int answer, juce::AlertWindow&)
                {
                    if (answer == 1 && onDelete != nullptr)
                        onDelete();
                });
}

} // namespace tolvane::pedal::PresetDialogs
