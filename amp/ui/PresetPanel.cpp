#include "amp/ui/PresetPanel.h"

#include "framework/light/Light.h"

#include <algorithm>

namespace vantrel_ui
{

PresetPanel::PresetPanel(Accent a) : accent(a)
{
    cancelButton.setName("preset:cancel");
    saveButton.setName("preset:save");
    renameButton.setName("preset:rename");
    deleteButton.setName("preset:delete");
    cancelButton.onClick = [this] { close(); };
    for (auto* b : {&saveButton, &renameButton, &deleteButton})
    {
        b->onClick = [this] { commit(); };
        addChildComponent(b);
    }
    addAndMakeVisible(cancelButton);
}

PresetPanel::~PresetPanel()
{
    if (editor != nullptr)
    {
        editor->onReturnKey = nullptr;
        editor->onEscapeKey = nullptr;
        removeChildComponent(editor.get());
    }
    editor.reset();
}

juce::String PresetPanel::titleFor(Kind k)
{
    switch (k)
    {
    case Kind::rename:
        return "RENAME PRESET";
    case Kind::remove:
        return "DELETE PRESET";
    case Kind::save:
        break;
    }
    return "SAVE PRESET";
}

void PresetPanel::open(Kind what, const juce::String& current, const juce::String& suggestion)
{
    kind = what;
    presetName = current;
    notice.clear();
    saveButton.setVisible(kind == Kind::save);
    renameButton.setVisible(kind == Kind::rename);
    deleteButton.setVisible(kind == Kind::remove);

    if (editor != nullptr)
    {
        editor->onReturnKey = nullptr;
        editor->onEscapeKey = nullptr;
        removeChildComponent(editor.get());
        editor.reset();
    }
    if (kind != Kind::remove)
    {
        editor = std::make_unique<juce::TextEditor>("preset:name");
        editor->setJustification(juce::Justification::centredLeft);
        editor->setInputRestrictions(40);
        editor->setFont(juce::Font("Georgia", 15.0f, juce::Font::plain));
        editor->setIndents(8, 4);
        editor->setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff050505));
        editor->setColour(juce::TextEditor::textColourId, juce::Colour(0xfffff3d6));
        editor->setColour(juce::TextEditor::highlightedTextColourId, juce::Colour(0xfffff3d6));
        editor->setColour(juce::CaretComponent::caretColourId, juce::Colour(0xfffff3d6));
        editor->setColour(juce::TextEditor::outlineColourId, juce::Colour(0x99e3c47c));
        editor->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0xffe3c47c));
        editor->setColour(juce::TextEditor::highlightColourId, juce::Colour(0x55e3c47c));
        editor->setText(kind == Kind::rename ? presetName : suggestion, true);
        editor->onReturnKey = [this] { commit(); };
        editor->onEscapeKey = [this] { close(); };
        addAndMakeVisible(*editor);
    }

    setVisible(true);
    resized();
    repaint();
    if (editor != nullptr && isShowing())
    {
        editor->selectAll();
        editor->grabKeyboardFocus();
    }
    toFront(false);
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void PresetPanel::commit()
{
    if (onCommit)
        onCommit(kind, presetName, editor != nullptr ? editor->getText() : juce::String());
}

void PresetPanel::dismiss()
{
    if (editor != nullptr)
    {
        editor->onReturnKey = nullptr;
        editor->onEscapeKey = nullptr;
        removeChildComponent(editor.get());
        // The field may be the one calling (Return or Escape): it goes once its key handling is over.
        juce::MessageManager::callAsync([doomed = std::shared_ptr<juce::TextEditor>(std::move(editor))] {});
    }
    setVisible(false);
}

void PresetPanel::close()
{
    dismiss();
    if (onClose)
        onClose();
}

void PresetPanel::refuse(const juce::String& text)
{
    notice = text;
    repaint();
}

void PresetPanel::paint(juce::Graphics& g)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    const juce::Rectangle<float> area(0.5f, 0.5f, std::max(w - 1.0f, 0.0f), std::max(h - 1.0f, 0.0f));
    g.setColour(juce::Colour(0xff040605));
    g.fillRoundedRectangle(area, 12.0f);
    bk::drawStage(g, area, 12.0f);

    tolvane::light::drawSpaced(g, titleFor(kind), bk::sans(8.0f, true), bk::ink::caption, w / 2.0f, 26.0f, 1.6f);

    const int iw = std::max(0, (int)w - 40);
    if (kind == Kind::remove)
    {
        g.setColour(bk::ink::name);
        g.setFont(bk::serif(13.0f, false));
        g.drawFittedText("Delete \"" + presetName + "\"?", {20, 40, iw, 20}, juce::Justification::centred, 1, 0.8f);
        g.setColour(bk::ink::meta);
        g.setFont(bk::serif(11.0f, true));
        g.drawFittedText("Your captures stay in the library.", {20, 62, iw, 16}, juce::Justification::centred, 1, 0.8f);
    }
    if (notice.isNotEmpty())
    {
        g.setColour(juce::Colour(0xffe08a6a));
        const juce::Font font("Georgia", 11.0f, juce::Font::italic);
        g.setFont(font);
        // A notice that names a folder can be long: it takes a second line, down to the buttons, rather than
        // losing its end.
        const int top = kind == Kind::remove ? 78 : 74;
        const bool twoLines = font.getStringWidthFloat(notice) * 0.8f > (float)iw;
        const int height = twoLines ? std::max(16, (int)h - 36 - top) : 16;
        g.drawFittedText(notice, {20, top, iw, height}, juce::Justification::centred, twoLines ? 2 : 1, 0.8f);
    }
}

void PresetPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    if (editor != nullptr)
        editor->setBounds(20, 42, w - 40, 28);
    cancelButton.setBounds(20, h - 36, 96, 22);
    for (auto* b : {&saveButton, &renameButton, &deleteButton})
        b->setBounds(w - 116, h - 36, 96, 22);
}

} // namespace vantrel_ui
