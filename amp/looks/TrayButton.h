#pragma once

// The library tray's pill buttons (IMPORT, CLEAR, DONE) and the search field, shared with the TONE3000 panel.
// Message thread.

#include "amp/looks/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrel_ui
{

/** A pill-shaped text button in the accent's colours; the primary one is drawn filled. */
class TrayButton : public juce::Button
{
public:
    explicit TrayButton(const juce::String& text);
    ~TrayButton() override;

    Accent accent = vantrel_ui::accent();
    bool primary = false;
    juce::String label;
    /** When set, drawn in place of `label` while the pointer is over the enabled button. */
    juce::String hoverLabel;

    /** Sets the label and the button's text together and repaints. */
    void setLabel(const juce::String& text);

    /** How the label is set to fit `room` units: letter spacing shrinks from 1.8 by 0.2 down to 0.6, then the
        font from 9 by 0.25 down to 7. */
    struct LabelFit
    {
        float spacing = 1.8f;
        float height = 9.0f;
        int spacingSteps = 0;
        int heightSteps = 0;
    };
    static LabelFit fitLabel(const juce::String& text, float room);

    void enablementChanged() override;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};

/** The tray's search field: a text editor with nothing of its own. */
class SearchEditor : public juce::TextEditor
{
public:
    using juce::TextEditor::TextEditor;
};

} // namespace vantrel_ui
