#pragma once

// The amp face's preset panel: a small dark card over the face that asks for a name to save under or rename
// to, or asks before deleting. It only collects the player's input; the face checks it, talks to the preset
// store and writes a refusal into the notice line. Message thread.

#include "amp/looks/looks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vantrel_ui
{

class PresetPanel final : public juce::Component
{
public:
    enum class Kind
    {
        save = 0,
        rename = 1,
        remove = 2
    };

    explicit PresetPanel(Accent accent);
    ~PresetPanel() override;

    /** The face's preset commit handler: the kind, the preset current at opening and the typed text. */
    std::function<void(Kind, juce::String, juce::String)> onCommit;
    /** Runs after CANCEL or Escape closed the panel. */
    std::function<void()> onClose;

    Kind kind = Kind::save;
    juce::String presetName;
    /** One line of feedback (a refusal); empty when opened. */
    juce::String notice;
    /** The name field; none while deleting. */
    std::unique_ptr<juce::TextEditor> editor;
    PillButton cancelButton{"CANCEL"}, saveButton{"SAVE"}, renameButton{"RENAME"}, deleteButton{"DELETE"};

    /** Opens for `what` with the current preset's name; the field starts with `suggestion` when saving and the
        current name when renaming, all selected. */
    void open(Kind what, const juce::String& current, const juce::String& suggestion);

    /** Hands the kind, the current name and the typed text ("" when deleting) to `onCommit`; stays open. */
    void commit();

    /** CANCEL and Escape: drops the name field, hides and calls `onClose`. */
    void close();

    /** Drops the name field and hides, without `onClose` (the face's own closing after success). */
    void dismiss();

    /** Shows `text` on the notice line. */
    void refuse(const juce::String& text);

    /** The title for a kind. */
    static juce::String titleFor(Kind k);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override {}

private:
    Accent accent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetPanel)
};

} // namespace vantrel_ui
