#include "widgets/TypeableSlider.h"

#include "framework/text/TypedNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace tolvane::widgets
{

namespace
{
constexpr int kBoxHeight = 18;

} // namespace


TypeableSlider::TypeableSlider(TypedEntryStyle s, const juce::String& name) : juce::Slider(name), style(s) {}

TypeableSlider::~TypeableSlider()
{
    closeBox();
    onTyped = nullptr;
}

juce::String TypeableSlider::entryText() const
{
    const auto value = getValue();
    switch (style.units)
    {
    case TypedEntryStyle::Units::raw2dp:
        return juce::String(value, 2);
    case TypedEntryStyle::Units::percentOrRaw:
        if (rawEntry)
            return juce::String((juce::int64)std::nearbyint(value));
        break;
    case TypedEntryStyle::Units::percent01:
        break;
    }
    // Halves go to the even neighbour (the default rounding mode): 0.125 shows as 12, 0.375 as 38.
    return juce::String((juce::int64)std::nearbyint(value * 100.0));
}

void TypeableSlider::mouseDoubleClick(const juce::MouseEvent&)
{
    closeBox();

    auto editor = std::make_unique<juce::TextEditor>(juce::String());
    editor->setJustification(juce::Justification::centred);
    editor->setText(entryText(), true);
    editor->setBounds((getWidth() - style.boxWidth) / 2, (getHeight() - kBoxHeight) / 2, style.boxWidth, kBoxHeight);
    editor->setColour(juce::TextEditor::backgroundColourId, style.background);
    editor->setColour(juce::TextEditor::textColourId, style.text);
    // The text colour is a property of each run of text, taken when the text is added: recolour what is there.
    editor->applyColourToAllText(style.text);
    if (style.outline)
    {
        editor->setColour(juce::TextEditor::outlineColourId, *style.outline);
        editor->setColour(juce::TextEditor::focusedOutlineColourId, *style.outline);
    }
    editor->addListener(this);
    editor->selectAll();

    typedEditor = std::move(editor);
    typedEditor->setVisible(true);
    addAndMakeVisible(*typedEditor);
    if (isShowing())
        typedEditor->grabKeyboardFocus();
}

void TypeableSlider::commitTyped()
{
    if (typedEditor == nullptr)
        return;

    const auto typed = tolvane::parseTypedNumber(typedEditor->getText().toStdString());
    if (!typed)
    {
        closeBox();
        return;
    }

    auto value = *typed;
    switch (style.units)
    {
    case TypedEntryStyle::Units::percent01:
        value = std::clamp(value / 100.0, 0.0, 1.0);
        break;
    case TypedEntryStyle::Units::percentOrRaw:
        if (!rawEntry)
            value /= 100.0;
        // The top first, then the bottom: a range whose ends cross still gives its minimum.
        value = std::max(std::min(value, getMaximum()), getMinimum());
        break;
    case TypedEntryStyle::Units::raw2dp:
        value = std::max(std::min(value, getMaximum()), getMinimum());
        break;
    }

    juce::Component::SafePointer<TypeableSlider> self(this);
    setValue(value, juce::sendNotificationSync);
    if (self == nullptr)
        return;
    closeBox();
    if (onTyped != nullptr)
        onTyped();
}

void TypeableSlider::cancelTyped()
{
    closeBox();
}

void TypeableSlider::closeBox()
{
    if (auto doomed = std::move(typedEditor))
    {
        doomed->removeListener(this);
        removeChildComponent(doomed.get());
    }
}

void TypeableSlider::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    if (&editor == typedEditor.get())
        commitTyped();
}

void TypeableSlider::textEditorEscapeKeyPressed(juce::TextEditor& editor)
{
    if (&editor == typedEditor.get())
        cancelTyped();
}

void TypeableSlider::textEditorFocusLost(juce::TextEditor& editor)
{
    if (&editor == typedEditor.get())
        commitTyped();
}

} // namespace tolvane::widgets
