#pragma once

#include "pedal/state/Programs.h"
#include "pedal/state/UserPresetStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace tolvane::pedal
{

/** How a pedal's preset bar numbers, steps and matches its presets. */
struct PresetBarPolicy
{
    int factoryCount = 0;     ///< factory presets have ids 1..factoryCount
    bool headings = true;     ///< "Factory" and "User" section headings in the list
    bool matchUsers = true;   ///< the initial selection may be a user preset
    /** How far a knob may be from a stored value and still match it, as a share of its range, for a field that
        states none (the table's rows state their own). */
    float tolerance = 0.002f;
    /** Where ">" counts from while "- Manual -" shows: 0 lands on the second entry, -1 on the first. "<" from
        "- Manual -" always lands on the last entry. */
    int manualForwardPosition = 0;
    /** Whether the list ends in "- Manual -". Without it a hand-made sound shows as nothing selected (id 0),
        with the box's own text for that. */
    bool manualItem = true;
    /** The save dialog's message, what its name field opens with, and whether a blank name saves nothing (else
        "Untitled"). */
    juce::String saveMessage = "Name this preset - it appends to your User list.";
    juce::String saveName = "My preset";
    bool blankSavesNothing = false;
    /** The id of the first user preset (`PresetBar::kUserBase` unless a face numbers them otherwise). */
    int userBase = 101;
    /** Whether a save under a name already in the list replaces that preset at once (else the player is asked). */
    bool saveReplaces = false;

    /** What "<" and ">" step through: the whole list (`all`), or the factory presets alone, wrapping, from the
        processor's current program (`factoryFromProgram`) or from the selected factory preset and else the
        current program (`factoryFromSelection`). Stepping through the factory alone never selects a user
        preset. */
    enum class Steps
    {
        all,
        factoryFromProgram,
        factoryFromSelection
    };
    Steps steps = Steps::all;
    /** Whether a knob drag leaves the selection as it is; a typed value always shows the sound as hand-made. */
    bool dragKeepsSelection = false;
    /** Whether the face looks for the preset the values hold again after every tick in which a parameter moved,
        unless the selection still holds them (else only when it opens). */
    bool rematchOnChange = false;
};

/** One further item of the presets menu (ids from 5 on, in the order the face gives them), and what choosing it
    does. It stands after the bar's own four, or between "Overwrite" and "Delete" in a section of its own. */
struct PresetMenuExtra
{
    juce::String text;
    std::function<void()> action;
    bool ticked = false;       ///< shown with a tick (a switch that is on), as it stood when the menu opened
    bool beforeDelete = false; ///< between "Overwrite" and "Delete" rather than last
};

/** What the bar asks of the face. */
struct PresetBarCallbacks
{
    std::function<void(int row)> applyFactory;        ///< writes factory row `row` (from 0)
    std::function<void(const UserPreset&)> applyUser; ///< writes a user preset
    std::function<UserPreset()> capture;              ///< the current sound, in the store's field order
    std::function<UserPreset(int row)> factoryPreset; ///< factory row `row` in the store's field order
    std::function<void()> afterApply;                 ///< after any preset was applied (selectors follow)
    std::function<int()> currentProgram;              ///< the processor's program (factory stepping)
};

/** The preset bar's behaviour over a face's list box, step buttons and menu button: the list of factory
    presets (ids 1..n), user presets (101 + position, or the policy's own base, stepping over 9000) and
    "- Manual -" (9000); applying a pick; stepping with
    wrap-around; the presets menu and its dialogs; storing and deleting user presets.

    The bar belongs to the face (`owner`) and must not outlive it: dialog and menu answers reach it only
    while the face exists. A write of the presets file that fails is told once with an alert naming the file;
    the list is then read back from the file, so the bar never shows a preset that is not stored.
    Message thread only. */
class PresetBar
{
public:
    static constexpr int kUserBase = 101;
    static constexpr int kManualId = 9000;
    static constexpr int kLegacyUserBase = 100; ///< the first user preset's id in the older pedals' form

    /** The id of the user preset at `position` when the first has `base`: base + position, one more from
        `kManualId` on, so that no list, however long, reaches the manual id. */
    static constexpr int userIdFor(int base, int position) noexcept
    {
        return base + position < kManualId ? base + position : base + position + 1;
    }
    /** The position `userIdFor` numbers `id`, or -1 for an id that is no user preset's (the list's length
        aside). */
    static constexpr int userPositionFor(int base, int id) noexcept
    {
        return id < base || id == kManualId ? -1 : id < kManualId ? id - base : id - base - 1;
    }
    /** The same with the bar's own base. */
    int userId(int position) const noexcept { return userIdFor(rules.userBase, position); }
    int userPosition(int id) const noexcept { return userPositionFor(rules.userBase, id); }

    PresetBar(juce::Component& owner,
              juce::ComboBox& box,
              juce::Button& prev,
              juce::Button& next,
              juce::Button& menuButton,
              UserPresetStore& store,
              PresetBarPolicy policy,
              PresetBarCallbacks callbacks);

    /** Refills the list (nothing selected afterwards). */
    void rebuildPresetMenu();

    /** Applies the selected id: a factory row, an existing user position; anything else does nothing. */
    void applySelected();

    /** Selects the preset `delta` places away among factory and user presets, wrapping, and applies it. */
    void stepPreset(int delta);

    /** The id the current sound matches: the first matching factory row, else the first matching user preset,
        else the manual id. */
    int matchingId() const;

    /** Selects `matchingId()` without applying anything. */
    void selectMatching();

    /** Whether the selected preset still holds the current values (false for the manual id and unknown ids). */
    bool selectionMatches() const;

    /** Shows "- Manual -" without applying anything (a control was moved by hand). */
    void markManual();

    /** Whether `stored` and `current` are the same sound: knobs within the tolerance, indices equal, switches
        both on (any value but 0) or both off. */
    bool matches(const UserPreset& stored, const UserPreset& current) const;

    /** The user position of the selected id, or -1. */
    int selectedUserPosition() const;

    /** The presets menu for the current selection (items 1 to 4, then the face's extras from 5). */
    juce::PopupMenu createMenu() const;

    /** Opens the presets menu below the menu button, with the face as its parent. */
    void showPresetsMenu();

    /** Acts on a menu answer for the user preset at `position` (-1 for none). */
    void menuItemChosen(int result, int position);

    /** Stores the current sound under `name` (over the first preset of that name, else appended), rewrites
        the list and selects it. */
    void saveUserPreset(juce::String name);

    /** "Save as new": asks before replacing a preset of the same name. */
    void saveAsNew(const juce::String& name);

    /** Removes the user preset at `position` when it still has `name`, then shows "- Manual -". */
    void deleteUserPreset(int position, const juce::String& name);

    /** Removes every user preset, then shows "- Manual -". */
    void deleteAll();

    void showSaveDialog();
    void confirmDelete(int position);
    void confirmDeleteAll();

    /** The face's further items of the presets menu, asked for each time it opens; an item acts as it was
        when the menu opened. Empty: none. */
    std::function<std::vector<PresetMenuExtra>()> extras;

    /** How a failed write is told; the default shows an alert naming the file. */
    std::function<void(const juce::File&)> onWriteFailure;

    /** How an older presets file kept as it is (its presets would not fit one file on the new mix law) is told,
        once, just after the face is built; the default shows an alert naming it. */
    std::function<void(const juce::File&)> onMigrationRefused;

    /** The dialog opened last, while it is open (for the face's tests and hooks). */
    juce::Component::SafePointer<juce::AlertWindow> openDialog;

    const PresetBarPolicy& policy() const noexcept { return rules; }
    /** Replaces the rules (a face whose bar numbers, matches or names otherwise than the shell's default). */
    void setPolicy(const PresetBarPolicy& policy) { rules = policy; }
    /** The id a hand-made sound shows: `kManualId`, or 0 (nothing selected) without the "- Manual -" item. */
    int manualId() const noexcept { return rules.manualItem ? kManualId : 0; }

    /** Sets where ">" counts from while "- Manual -" shows (`PresetBarPolicy::manualForwardPosition`). */
    void setManualForwardPosition(int position) noexcept { rules.manualForwardPosition = position; }

    /** What runs after any preset was applied (the face's selectors follow at once). */
    void setAfterApply(std::function<void()> afterApply) { callbacks.afterApply = std::move(afterApply); }

    /** What a factory pick does instead of writing the row into the parameters (a pedal whose programs go
        through its processor, into a slot). */
    void setApplyFactory(std::function<void(int row)> applyFactory)
    {
        callbacks.applyFactory = std::move(applyFactory);
    }

    /** Replaces `matchingId`'s rule (a pedal whose sound holds more than its parameters); empty restores it. */
    void setMatcher(std::function<int()> matcher) { customMatch = std::move(matcher); }

    /** What runs after the current sound was stored as a user preset named `name`, before the box selects it
        (a pedal whose slots carry a preset's name). */
    void setAfterSave(std::function<void(const juce::String& name)> afterSave) { savedHook = std::move(afterSave); }

    /** What the bar stores as the current sound instead of the parameters of the fields' names (a pedal whose
        presets carry an entry that is not a parameter). */
    void setCapture(std::function<UserPreset()> capture) { callbacks.capture = std::move(capture); }

    /** Where factory stepping counts from (`PresetBarPolicy::Steps`). */
    void setCurrentProgram(std::function<int()> program) { callbacks.currentProgram = std::move(program); }

    /** What a user-preset pick does instead of writing its fields into the parameters. */
    void setApplyUser(std::function<void(const UserPreset&)> apply) { callbacks.applyUser = std::move(apply); }

private:
    void afterWrite(const juce::String& selectName);

    juce::Component& owner;
    juce::ComboBox& box;
    juce::Button& menuButton;
    UserPresetStore& store;
    PresetBarPolicy rules;
    PresetBarCallbacks callbacks;
    std::function<int()> customMatch;
    std::function<void(const juce::String&)> savedHook;
};

/** The older pedals' form of the bar over `base`: user presets from 100, no "- Manual -" entry (nothing
    selected reads "Manual"), "<" and ">" through the factory presets alone from the processor's current program,
    a knob drag that keeps the selection, and a save dialog asking "Name this preset:" over "My Preset" in which
    a blank name saves nothing. */
inline PresetBarPolicy olderPedalsBar(PresetBarPolicy base)
{
    base.manualItem = false;
    base.userBase = PresetBar::kLegacyUserBase;
    base.steps = PresetBarPolicy::Steps::factoryFromProgram;
    base.dragKeepsSelection = true;
    base.saveMessage = "Name this preset:";
    base.saveName = "My Preset";
    base.blankSavesNothing = true;
    return base;
}

/** Callbacks that read and write the presets' fields as the parameters of the same IDs in `tree`, in each
    parameter's own units: a knob field is the parameter's value, an index field its value rounded; writing
    clamps to the parameter's range and goes through its own conversion. Missing parameters read as 0 and are
    skipped when writing. A factory pick writes the program's row as the host's program change does. */
PresetBarCallbacks parameterCallbacks(juce::AudioProcessorValueTreeState& tree,
                                      const PresetStoreConfig& config,
                                      const ProgramTable& programs);

} // namespace tolvane::pedal
