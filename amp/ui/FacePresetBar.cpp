// The face's preset bar and menu: the box, the step buttons and the pill that opens the menu, stepping, the menu
// and its answers, the preset panel's suggestion and the commit of a save, rename or delete. Message thread.
#include "amp/ui/Face.h"
#include "framework/text/EnvironmentVariable.h"

#include "amp/library/WriteRefusal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vantrel_ui
{

namespace
{
constexpr int kFirstPresetId = 101;

juce::String quoted(const juce::String& name)
{
    return "\"" + name + "\"";
}

/** Why a write of the presets file failed: the folder when the file system refuses writes there, else `otherwise`. */
juce::String presetsNotWritten(const vantrel::PresetStore& store, const char* otherwise)
{
    const std::filesystem::path folder(store.file.getParentDirectory().getFullPathName().toStdString());
    return juce::String::fromUTF8(vantrel::folderWriteFailure(folder, otherwise).c_str());
}
} // namespace

void Face::syncPresetBar()
{
    const auto& presets = processor.userPresets().presets;
    bool same = presetBox.getNumItems() == (int)presets.size();
    for (int i = 0; same && i < (int)presets.size(); ++i)
        same = presetBox.getItemId(i) == kFirstPresetId + i && presetBox.getItemText(i) == presets[(size_t)i].name;
    if (!same)
    {
        presetBox.clear(juce::dontSendNotification);
        for (int i = 0; i < (int)presets.size(); ++i)
            presetBox.addItem(presets[(size_t)i].name, kFirstPresetId + i);
    }

    int id = 0;
    for (int i = 0; i < (int)presets.size(); ++i)
        if (presets[(size_t)i].name == processor.currentPresetName())
        {
            id = processor.currentPresetMatches() ? kFirstPresetId + i : 0;
            break;
        }
    if (id != presetBox.getSelectedId())
    {
        presetBox.setSelectedId(id, juce::dontSendNotification);
        presetBox.repaint();
    }

    const bool any = !presets.empty();
    for (auto* b : {&prevPreset, &nextPreset})
    {
        b->setEnabled(any);
        b->setAlpha(any ? 1.0f : 0.35f);
    }
}

void Face::stepPreset(int direction)
{
    auto& store = processor.userPresets();
    store.reload();
    const int count = (int)store.presets.size();
    if (count == 0)
        return;
    int target = direction < 1 ? count - 1 : 0;
    for (int i = 0; i < count; ++i)
        if (store.presets[(size_t)i].name == processor.currentPresetName())
        {
            target = ((direction % count) + count + i) % count;
            break;
        }
    processor.applyPreset(store.presets[(size_t)target].name);
    refresh();
}

juce::PopupMenu Face::presetMenu()
{
    auto& store = processor.userPresets();
    store.reload();
    syncPresetBar();

    const auto& current = processor.currentPresetName();
    const bool known = current.isNotEmpty() && store.find(current) != nullptr;
    const bool matching = known && processor.currentPresetMatches();

    juce::PopupMenu menu;
    menu.setLookAndFeel(&presetMenuLook);
    if (store.presets.empty())
        menu.addItem(-1, "No presets yet", false);
    for (int i = 0; i < (int)store.presets.size(); ++i)
    {
        const auto& name = store.presets[(size_t)i].name;
        menu.addItem(kFirstPresetId + i, name, true, matching && name == current);
    }
    menu.addSeparator();
    const auto ellipsis = juce::String::charToString((juce::juce_wchar)0x2026);
    menu.addItem(1, "Save as new preset" + ellipsis, true);
    menu.addItem(2, known ? "Save over " + quoted(current) : juce::String("Save over preset"), known);
    menu.addItem(3, known ? "Rename " + quoted(current) + ellipsis : juce::String("Rename preset"), known);
    menu.addItem(4, known ? "Delete " + quoted(current) + ellipsis : juce::String("Delete preset"), known);
    return menu;
}

void Face::showPresetMenu()
{
    auto menu = presetMenu();

    const float m = std::max(1.0f, scale);
    presetMenuScale = m;
    presetMenuLook.scale = m;
    const int w = std::max(0, (int)std::nearbyint(220.0f * m));
    const int itemHeight = (int)std::nearbyint(24.0f * m);

    juce::Component& anchor = presetsPill.isVisible() ? static_cast<juce::Component&>(presetsPill) : presetBox;
    const auto anchorArea = getLocalArea(&anchor, anchor.getLocalBounds());
    const juce::Rectangle<int> target(anchorArea.getRight() - w, anchorArea.getY(), w, anchorArea.getHeight());
    const auto screenTarget = localAreaToGlobal(target);

    if (tolvane::environmentVariable("TOLVANE_VANTREL_MENU_TRACE").has_value())
    {
        juce::Rectangle<int> user;
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            user = display->userArea;
        std::fprintf(stderr, "MENU_TRACE userArea=%d,%d %dx%d\n", user.getX(), user.getY(), user.getWidth(),
                     user.getHeight());
        const auto faceScreen = getScreenBounds();
        const auto ownerScreen = anchor.getScreenBounds();
        std::fprintf(stderr,
                     "MENU_TRACE owner=%s anchor=%d,%d %dx%d global=%d,%d %dx%d face=%dx%d screen=%d,%d %dx%d "
                     "ownerScreen=%d,%d %dx%d scale=%.3f\n",
                     anchor.getName().toRawUTF8(), target.getX(), target.getY(), target.getWidth(), target.getHeight(),
                     screenTarget.getX(), screenTarget.getY(), screenTarget.getWidth(), screenTarget.getHeight(),
                     getWidth(), getHeight(), faceScreen.getX(), faceScreen.getY(), faceScreen.getWidth(),
                     faceScreen.getHeight(), ownerScreen.getX(), ownerScreen.getY(), ownerScreen.getWidth(),
                     ownerScreen.getHeight(), (double)m);
    }

    juce::Component::SafePointer<Face> self(this);
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withParentComponent(this)
                           .withTargetScreenArea(screenTarget)
                           .withMinimumWidth(w)
                           .withStandardItemHeight(itemHeight),
                       [self](int result)
                       {
                           if (self != nullptr && result != 0)
                               self->presetMenuChosen(result);
                       });
}

void Face::presetMenuChosen(int result)
{
    auto& store = processor.userPresets();
    if (result > 100)
    {
        const auto index = (size_t)(result - kFirstPresetId);
        if (index < store.presets.size())
            processor.applyPreset(store.presets[index].name);
        refresh();
        return;
    }
    switch (result)
    {
    case 1:
        openPresetPanel(PresetPanel::Kind::save);
        break;
    case 2:
    {
        const auto current = processor.currentPresetName();
        processor.keepPreviews();
        const auto stored = store.save(current, processor.sessionTree());
        if (stored.isNotEmpty())
        {
            processor.setCurrentPreset(stored);
        }
        else
        {
            // The write failed: show what the file holds, and let the player try again under any name.
            store.reload();
            openPresetPanel(PresetPanel::Kind::save);
            if (presetPanel.editor != nullptr)
            {
                presetPanel.editor->setText(current, false);
                presetPanel.editor->selectAll();
            }
            presetPanel.refuse(presetsNotWritten(store, "The preset could not be saved"));
        }
        refresh();
        break;
    }
    case 3:
        openPresetPanel(PresetPanel::Kind::rename);
        break;
    case 4:
        openPresetPanel(PresetPanel::Kind::remove);
        break;
    default:
        break;
    }
}

juce::String Face::presetSuggestion() const
{
    auto base = processor.slotHasModel(vantrel::AmpA) ? vantrel::PresetStore::cleanName(state.ampName) : juce::String();
    if (base.isEmpty())
        base = "My preset";
    const auto& store = processor.userPresets();
    auto suggestion = base;
    if (store.find(suggestion) == nullptr)
        return suggestion;
    for (int n = 2; n <= 99; ++n)
    {
        suggestion = base + " " + juce::String(n);
        if (store.find(suggestion) == nullptr)
            break;
    }
    return suggestion;
}

void Face::openPresetPanel(PresetPanel::Kind kind)
{
    presetPanel.open(kind, processor.currentPresetName(),
                     kind == PresetPanel::Kind::save ? presetSuggestion() : juce::String());
}

void Face::commitPreset(PresetPanel::Kind kind, const juce::String& presetName, const juce::String& typed)
{
    auto& store = processor.userPresets();
    const auto closePanel = [this]
    {
        presetPanel.close();
        refresh();
    };
    // After a failed write the list in memory may hold a change the file does not: read the file again so the
    // bar lists only what is stored.
    const auto refuseAfterFailedWrite = [this, &store](const juce::String& text)
    {
        store.reload();
        syncPresetBar();
        presetPanel.refuse(text);
    };

    switch (kind)
    {
    case PresetPanel::Kind::save:
    {
        const auto name = vantrel::PresetStore::cleanName(typed);
        if (name.isEmpty())
        {
            presetPanel.refuse("Give the preset a name");
            return;
        }
        processor.keepPreviews();
        const auto stored = store.save(name, processor.sessionTree());
        if (stored.isEmpty())
        {
            refuseAfterFailedWrite(presetsNotWritten(store, "The preset could not be saved"));
            return;
        }
        processor.setCurrentPreset(stored);
        closePanel();
        return;
    }
    case PresetPanel::Kind::rename:
    {
        store.reload();
        const auto name = vantrel::PresetStore::cleanName(typed);
        if (name.isEmpty())
        {
            presetPanel.refuse("Give the preset a name");
            return;
        }
        auto found = std::find_if(store.presets.begin(), store.presets.end(),
                                  [&](const vantrel::UserPreset& p) { return p.name == presetName; });
        if (found == store.presets.end())
        {
            presetPanel.refuse(quoted(presetName) + " is not in your presets");
            return;
        }
        if (name != presetName)
        {
            if (store.find(name) != nullptr)
            {
                presetPanel.refuse("A preset is already called " + quoted(name));
                return;
            }
            found->name = name;
            if (!store.write())
            {
                refuseAfterFailedWrite(presetsNotWritten(store, "The preset could not be renamed"));
                return;
            }
        }
        if (processor.currentPresetName() == presetName)
        {
            processor.setCurrentPreset(name);
        }
        closePanel();
        return;
    }
    case PresetPanel::Kind::remove:
    {
        store.reload();
        auto found = std::find_if(store.presets.begin(), store.presets.end(),
                                  [&](const vantrel::UserPreset& p) { return p.name == presetName; });
        if (found != store.presets.end())
        {
            store.presets.erase(found);
            if (!store.write())
            {
                refuseAfterFailedWrite(presetsNotWritten(store, "The preset could not be deleted"));
                return;
            }
            if (processor.currentPresetName() == presetName)
            {
                processor.setCurrentPreset({});
            }
        }
        closePanel();
        return;
    }
    }
}

} // namespace vantrel_ui
