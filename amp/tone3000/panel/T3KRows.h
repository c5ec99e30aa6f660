#pragma once

// The rows of the panel's list (a tone of the own tones or the catalogue; a capture of the open tone) and what
// the list says while it has no rows. Message thread.

#include "amp/tone3000/panel/T3KPanel.h"

namespace vantrel_ui
{

/** A tone of the `mine` or `browse` list: picture, title, gear and format, creator and capture count. A click
    opens the tone. */
class T3KPanel::ToneRow : public juce::Component
{
public:
    explicit ToneRow(T3KPanel& owner);

    /** Shows `t` from now on: its picture is asked for again, and a late one of the earlier tone is ignored. */
    void bind(const ::t3k::ui::Tone& t);

    /** The capture count the row shows. */
    int count() const;

    /** The count an adjustable listing shows for a tone (0 for a tone not in it). */
    static int adjustableCount(int toneId);

    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    T3KPanel& panel;
    ::t3k::ui::Tone tone;
    juce::Image picture;
    bool pictureAsked = false;

private:
    void press();
};

/** A model of the open tone with its state: PLAYING, IN LIBRARY, LOADING (CANCEL under the pointer) or CLICK TO
    PLAY. A click previews it, or cancels its loading. */
class T3KPanel::ModelRow : public juce::Component
{
public:
    explicit ModelRow(T3KPanel& owner);

    void bind(const ::t3k::ui::Model& m);

    /** The badge text and whether the playing dot is drawn; empty text when the tone does not fit. */
    struct Badge
    {
        juce::String text;
        bool dot = false;
    };
    Badge badge() const;

    /** Whether the model plays in the slot (as its preview, or as the library entry loaded in any slot). */
    bool playing() const;

    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    T3KPanel& panel;
    ::t3k::ui::Model model;

private:
    void press();
};

/** What the tone list of `mine` or `browse` says in its place while it has no rows: that it loads, that it failed
    (with RETRY), or that it is empty. */
struct T3KEmptyList
{
    static void paint(T3KPanel& panel, juce::Graphics& g);
};

} // namespace vantrel_ui
