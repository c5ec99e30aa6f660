#pragma once

// The amp face's preset bar: a preset box that hands opening to the face, the "<" and ">" step buttons as
// small dark discs with a thin chevron, and the preset-bar look whose popup font grows with the face.
// Message thread.

#include "framework/materials/PresetBarLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantrel_ui
{

/** A combo box that never opens JUCE's list: whatever would open it (a click, a key) calls `onPopup`. */
class PresetBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    std::function<void()> onPopup;

    void showPopup() override;

    void mouseDown(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    void readyToOpenAgain();

    bool handedOver = false;
};

namespace bk
{
/** Draws the preset step buttons: a dark disc and a chevron pointing left for a text beginning with "<",
    right otherwise. Faded while disabled. */
class ChevronLook : public juce::LookAndFeel_V4
{
public:
    /** The disc inside a button of width x height. */
    static juce::Rectangle<float> disc(float width, float height);

    /** The chevron's open path inside a button of width x height. */
    static juce::Path chevron(float width, float height, bool left);

    void drawButtonBackground(
        juce::Graphics& g, juce::Button& button, const juce::Colour& background, bool highlighted, bool down) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
};
} // namespace bk

/** The framework's preset-bar look with a popup-menu font that follows the face's scale. */
class PresetMenuLook : public tolvane::materials::PresetBarLookAndFeel
{
public:
    float scale = 1.0f;

    /** The default typeface, plain, at height 17 x scale. */
    juce::Font getPopupMenuFont() override;
};

} // namespace vantrel_ui
