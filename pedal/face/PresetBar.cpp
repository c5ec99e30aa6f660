#include "pedal/face/PresetBar.h"

#include "pedal/state/PedalParams.h"
#include "pedal/face/PresetDialogs.h"
#include "pedal/face/PresetsMenuPicture.h"

#include <cmath>
#include <utility>

namespace tolvane::pedal
{

PresetBar::PresetBar(juce::Component& face,
                     juce::ComboBox& list,
                     juce::Button& prev,
                     juce::Button& next,
                     juce::Button& menu,
                     UserPresetStore& presets,
                     PresetBarPolicy policy,
                     PresetBarCallbacks cb)
    : owner(face), box(list), menuButton(menu), store(presets), rules(policy), callbacks(std::move(cb))
{
    box.onChange = [this] { applySelected(); };
    prev.onClick = [this] { stepPreset(-1); };
    next.onClick = [this] { stepPreset(1); };
    menuButton.onClick = [this] { showPresetsMenu(); };
    onWriteFailure = [&presets](const juce::File& file)
    {
        juce::AlertWindow::showMessageBoxAsync(
            juce::MessageBoxIconType::WarningIcon, "Presets not saved",
            presets.lastWriteTooLarge()
                ? "The presets would make a file too large to be read back; it is kept as it was:\n" +
                      file.getFullPathName()
                : "The presets file could not be written:\n" + file.getFullPathName());
    };
    onMigrationRefused = [](const juce::File& file)
    {
        juce::AlertWindow::showMessageBoxAsync(
            juce::MessageBoxIconType::WarningIcon, "Presets kept as they were",
            "The presets file is too large to be moved to the new mix law. It is kept as it is and its presets "
            "still load; saving works again once the list is shorter:\n" +
                file.getFullPathName());
    };
    if (store.migrationRefused())
        juce::MessageManager::callAsync(
            [this, face = juce::Component::SafePointer<juce::Component>(&owner)]
            {
                if (face != nullptr && onMigrationRefused != nullptr)
                    onMigrationRefused(store.olderFile());
            });
}

void PresetBar::rebuildPresetMenu()
{
    // The items go into the box's menu in one go: the box's own adding looks through every item it holds for
    // each one it adds, which makes a long list quadratic. The ids are unique by construction; an empty name is
    // left out, as the box leaves it.
    box.clear(juce::dontSendNotification);
    juce::PopupMenu menu;
    const auto add = [&menu](int id, const juce::String& text)
    {
        if (text.isNotEmpty())
            menu.addItem(id, text, true, false);
    };
    if (rules.headings)
        menu.addSectionHeader("Factory");
    for (int row = 0; row < rules.factoryCount; ++row)
    {
        const auto preset = callbacks.factoryPreset != nullptr ? callbacks.factoryPreset(row) : UserPreset{};
        add(row + 1, preset.name);
    }
    if (store.size() > 0)
    {
        menu.addSeparator();
        if (rules.headings)
            menu.addSectionHeader("User");
        for (int i = 0; i < store.size(); ++i)
            add(userId(i), store.presets()[static_cast<size_t>(i)].name);
    }
    if (rules.manualItem)
    {
        menu.addSeparator();
        add(kManualId, "- Manual -");
    }
    *box.getRootMenu() = std::move(menu);
}

void PresetBar::applySelected()
{
    const auto id = box.getSelectedId();
    if (id >= 1 && id <= rules.factoryCount)
    {
        if (callbacks.applyFactory != nullptr)
            callbacks.applyFactory(id - 1);
    }
    else if (const auto position = userPosition(id); position >= 0 && position < store.size())
    {
        if (callbacks.applyUser != nullptr)
            callbacks.applyUser(store.presets()[static_cast<size_t>(position)]);
    }
    else
        return;
    if (callbacks.afterApply != nullptr)
        callbacks.afterApply();
}

void PresetBar::stepPreset(int delta)
{
    if (rules.steps != PresetBarPolicy::Steps::all)
    {
        const int n = rules.factoryCount;
        if (n < 1 || delta == 0)
            return;
        const int id = box.getSelectedId();
        const int program = callbacks.currentProgram != nullptr ? callbacks.currentProgram() : 0;
        const bool fromSelection = rules.steps == PresetBarPolicy::Steps::factoryFromSelection && id >= 1 && id <= n;
        const int row = ((((fromSelection ? id - 1 : program) + delta) % n) + n) % n;
        if (callbacks.applyFactory != nullptr)
            callbacks.applyFactory(row);
        box.setSelectedId(row + 1, juce::dontSendNotification);
        if (callbacks.afterApply != nullptr)
            callbacks.afterApply();
        return;
    }
    std::vector<int> ids;
    for (int i = 1; i <= rules.factoryCount; ++i)
        ids.push_back(i);
    for (int i = 0; i < store.size(); ++i)
        ids.push_back(userId(i));
    if (ids.empty())
        return;

    const auto count = static_cast<int>(ids.size());
    // A selection outside the list ("- Manual -", nothing): ">" counts from the policy's position, "<" from 0.
    int position = delta > 0 ? rules.manualForwardPosition : 0;
    const auto selected = box.getSelectedId();
    for (int i = 0; i < count; ++i)
        if (ids[static_cast<size_t>(i)] == selected)
            position = i;
    const auto next = ((delta % count) + count + position) % count;
    box.setSelectedId(ids[static_cast<size_t>(next)], juce::sendNotificationSync);
}

bool PresetBar::matches(const UserPreset& stored, const UserPreset& current) const
{
    const auto& fields = store.config().fields;
    for (size_t i = 0; i < fields.size(); ++i)
    {
        const auto want = i < stored.values.size() ? stored.values[i] : fields[i].fallback;
        const auto have = i < current.values.size() ? current.values[i] : 0.0;
        if (std::isnan(want) || fields[i].carried)
            continue; // a factory program that leaves this parameter alone, or a value no control holds
        if (fields[i].kind == PresetField::f32)
        {
            // The tolerance (the field's own, else the bar's) is a share of the knob's range; compared at float
            // precision, as the parameters hold them.
            const auto span = static_cast<float>(fields[i].maximum - fields[i].minimum);
            const auto share = fields[i].tolerance >= 0.0 ? static_cast<float>(fields[i].tolerance) : rules.tolerance;
            if (!(std::abs(static_cast<float>(have) - static_cast<float>(want)) <= share * span))
                return false;
        }
        else if (fields[i].kind == PresetField::flag ? (std::lround(have) != 0) != (std::lround(want) != 0)
                                                     : std::lround(have) != std::lround(want))
            return false;
    }
    return true;
}

int PresetBar::matchingId() const
{
    if (customMatch != nullptr)
        return customMatch();
    if (callbacks.capture == nullptr)
        return manualId();
    const auto current = callbacks.capture();
    if (callbacks.factoryPreset != nullptr)
        for (int row = 0; row < rules.factoryCount; ++row)
            if (matches(callbacks.factoryPreset(row), current))
                return row + 1;
    if (rules.matchUsers)
        for (int i = 0; i < store.size(); ++i)
            if (matches(store.presets()[static_cast<size_t>(i)], current))
                return userId(i);
    return manualId();
}

void PresetBar::selectMatching()
{
    box.setSelectedId(matchingId(), juce::dontSendNotification);
}

bool PresetBar::selectionMatches() const
{
    if (callbacks.capture == nullptr)
        return false;
    const auto id = box.getSelectedId();
    const auto current = callbacks.capture();
    if (id >= 1 && id <= rules.factoryCount)
        return callbacks.factoryPreset != nullptr && matches(callbacks.factoryPreset(id - 1), current);
    const auto position = selectedUserPosition();
    return position >= 0 && matches(store.presets()[static_cast<size_t>(position)], current);
}

void PresetBar::markManual()
{
    box.setSelectedId(manualId(), juce::dontSendNotification);
}

int PresetBar::selectedUserPosition() const
{
    const auto position = userPosition(box.getSelectedId());
    return position < store.size() ? position : -1;
}

juce::PopupMenu PresetBar::createMenu() const
{
    const auto position = selectedUserPosition();
    const auto name = position >= 0 ? store.presets()[static_cast<size_t>(position)].name : juce::String();
    const bool selected = position >= 0;

    const auto more = extras != nullptr ? extras() : std::vector<PresetMenuExtra>{};
    // The face's items of one placement, in a section of their own.
    const auto addExtras = [&more](juce::PopupMenu& m, bool beforeDelete)
    {
        bool first = true;
        for (std::size_t i = 0; i < more.size(); ++i)
            if (more[i].beforeDelete == beforeDelete)
            {
                if (std::exchange(first, false))
                    m.addSeparator();
                m.addItem(5 + static_cast<int>(i), more[i].text, true, more[i].ticked);
            }
    };

    juce::PopupMenu menu;
    menu.addItem(1, juce::String::fromUTF8("Save as new preset\xe2\x80\xa6"));
    menu.addItem(2, selected ? "Overwrite \"" + name + "\"" : juce::String("Overwrite user preset"), selected);
    addExtras(menu, true);
    menu.addSeparator();
    menu.addItem(3,
                 selected ? "Delete \"" + name + "\"" + juce::String::fromUTF8("\xe2\x80\xa6")
                          : juce::String("Delete user preset"),
                 selected);
    menu.addItem(4, juce::String::fromUTF8("Delete all user presets\xe2\x80\xa6"), store.size() > 0);
    addExtras(menu, false);
    return menu;
}

void PresetBar::showPresetsMenu()
{
    const auto position = selectedUserPosition();
    const auto button = menuButton.getScreenBounds();
    const juce::Rectangle<int> target(button.getRight() - 220, button.getY(), 220, button.getHeight());
    juce::Component::SafePointer<juce::Component> face(&owner);
    auto menu = createMenu();
    menu.setLookAndFeel(&owner.getLookAndFeel());
    auto more = extras != nullptr ? extras() : std::vector<PresetMenuExtra>{};
    menu.showMenuAsync(
        juce::PopupMenu::Options().withParentComponent(&owner).withTargetScreenArea(target).withMinimumWidth(220),
        [this, face, position, more = std::move(more)](int result)
        {
            if (face == nullptr)
                return;
            const auto extra = static_cast<std::size_t>(result - 5);
            if (result >= 5 && extra < more.size())
            {
                if (more[extra].action)
                    more[extra].action();
                return;
            }
            menuItemChosen(result, position);
        });
    // The menu is the face's child from here on, so a picture of the face shows it open.
    menu_picture::takeIfAsked(owner);
}

void PresetBar::menuItemChosen(int result, int position)
{
    const bool exists = position >= 0 && position < store.size();
    switch (result)
    {
    case 1:
        showSaveDialog();
        break;
    case 2:
        if (exists)
            saveUserPreset(store.presets()[static_cast<size_t>(position)].name);
        break;
    case 3:
        if (exists)
            confirmDelete(position);
        break;
    case 4:
        confirmDeleteAll();
        break;
    default:
        break;
    }
}

void PresetBar::afterWrite(const juce::String& selectName)
{
    if (store.lastWriteFailed())
    {
        // The player hears of it once; the list then shows what the file really holds. When only the copy of
        // an older file could not be made, the file is as it was and the list keeps the change for the next try.
        if (onWriteFailure != nullptr)
            onWriteFailure(store.failedFile());
        if (!store.lastBackupFailed())
            store.reload();
    }
    rebuildPresetMenu();
    const auto position = selectName.isEmpty() ? -1 : store.indexOf(selectName);
    box.setSelectedId(position >= 0 ? userId(position) : manualId(), juce::dontSendNotification);
}

void PresetBar::saveUserPreset(juce::String name)
{
    if (callbacks.capture == nullptr)
        return;
    auto preset = callbacks.capture();
    preset.name = name;
    store.store(preset);
    if (savedHook != nullptr)
        savedHook(name);
    afterWrite(name);
}

void PresetBar::saveAsNew(const juce::String& name)
{
    if (store.indexOf(name) < 0)
    {
        saveUserPreset(name);
        return;
    }
    openDialog = PresetDialogs::confirmReplace(owner, name, [this, name] { saveUserPreset(name); });
}

void PresetBar::deleteUserPreset(int position, const juce::String& name)
{
    // Only the entry the player picked: another of the same name stays.
    if (position < 0 || position >= store.size() || store.presets()[static_cast<size_t>(position)].name != name)
        return;
    store.removeAt(position);
    afterWrite({});
}

void PresetBar::deleteAll()
{
    store.clear();
    afterWrite({});
}

void PresetBar::showSaveDialog()
{
    openDialog = PresetDialogs::showSave(
        owner,
        [this](const juce::String& name)
        {
            if (rules.saveReplaces)
                saveUserPreset(name);
            else
                saveAsNew(name);
        },
        rules.saveName, rules.blankSavesNothing, rules.saveMessage);
}

void PresetBar::confirmDelete(int position)
{
    if (position < 0 || position >= store.size())
        return;
    const auto name = store.presets()[static_cast<size_t>(position)].name;
    openDialog =
        PresetDialogs::confirmDelete(owner, name, [this, position, name] { deleteUserPreset(position, name); });
}

void PresetBar::confirmDeleteAll()
{
    openDialog = PresetDialogs::confirmDeleteAll(owner, store.size(), [this] { deleteAll(); });
}

//==============================================================================
PresetBarCallbacks parameterCallbacks(juce::AudioProcessorValueTreeState& tree,
                                      const PresetStoreConfig& config,
                                      const ProgramTable& programs)
{
    const auto fields = config.fields;
    const auto write = [&tree, fields](const UserPreset& p)
    {
        for (size_t i = 0; i < fields.size() && i < p.values.size(); ++i)
        {
            auto* parameter = tree.getParameter(fields[i].parameterId());
            const auto v = p.values[i];
            if (parameter == nullptr || !std::isfinite(v))
                continue;
            // Stored in the parameter's own units: clamped to its range, then its own conversion.
            const auto plain =
                fields[i].kind == PresetField::f32 ? static_cast<float>(v) : static_cast<float>(std::lround(v));
            parameter->setValueNotifyingHost(
                parameter->convertTo0to1(parameter->getNormalisableRange().getRange().clipValue(plain)));
        }
    };

    PresetBarCallbacks cb;
    cb.applyUser = write;
    cb.applyFactory = [&tree, programs](int row) { programs.write(row, tree); };
    cb.factoryPreset = [factory = factoryPresets(programs, config)](int row)
    { return row >= 0 && row < static_cast<int>(factory.size()) ? factory[static_cast<size_t>(row)] : UserPreset{}; };
    cb.capture = [&tree, fields]
    {
        UserPreset p;
        for (const auto& f : fields)
        {
            const auto* value = tree.getRawParameterValue(f.parameterId());
            const auto v = value != nullptr ? static_cast<double>(value->load()) : 0.0;
            p.values.push_back(f.kind == PresetField::f32 ? v : static_cast<double>(std::lround(v)));
        }
        return p;
    };
    return cb;
}

} // namespace tolvane::pedal
