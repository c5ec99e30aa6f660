#pragma once

// The library tray: the face's panel in which the player picks a model of the library for one slot, finds it
// by chips and search, favours it, reveals or removes it, imports files and empties the slot. Message thread.

#include "amp/library/Library.h"
#include "amp/library/LibraryEntry.h"
#include "amp/processor/VantrelPlugin.h"
#include "amp/tone3000/panel/T3KPanel.h"
#include "amp/looks/Clickable.h"
#include "amp/looks/Palette.h"
#include "amp/looks/TrayButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vantrel_ui
{

class LibraryTray : public juce::Component, public juce::ListBoxModel
{
public:
    struct ChipDef
    {
        juce::String key;
        juce::String label;
    };

    struct ChipBox
    {
        juce::String key;
        juce::String label;
        juce::Rectangle<float> area;
    };

    /** One row of the list. */
    struct Item
    {
        enum Kind : std::int32_t
        {
            packHeader = 0,
            singleFiles = 1,
            model = 2
        };

        std::int32_t kind = model;
        juce::String pack;
        std::int32_t count = 0;
        bool hasLoaded = false;
        bool isOpen = false;
        bool flat = false;
        bool inPack = false;
        bool pictureColumn = false;
        juce::String picture;
        vantrel::LibraryEntry entry;
    };

    class Row;

    LibraryTray(vantrel::VantrelProcessor& processor, Accent accent);
    ~LibraryTray() override;

    /** The side (false: library, true: TONE3000) any tray showed last; trays reopen on it. */
    static bool& lastSideWasT3k();

    /** Called whenever the tray changed what a slot plays or the library it shows (a choice, CLEAR, a removal, a
        model played from the TONE3000 side). */
    void setOnChange(std::function<void()> callback) { onChange = std::move(callback); }

    /** Called once the tray has closed. */
    void setOnClose(std::function<void()> callback) { onClose = std::move(callback); }

    /** Whether the player's rig is called "YOU" in the tray's sentences (a face that shows the second rig). */
    void setYouLabel(bool shown) { youLabel = shown; }
    bool showsYouLabel() const { return youLabel; }

    /** Prepares the tray for `slot` (search, chip and packs reset; the loaded model's pack open) and shows it. */
    void open(vantrel::Slot slot);

    /** Shows the TONE3000 side (true) or the library side (false). The first showing of the TONE3000 side makes
        the panel, which is then kept. `listed`, when given, is the library just read: the side takes it instead of
        reading the library again. */
    void setSource(bool t3k, const vantrel::Library::Listing* listed = nullptr);

    /** The TONE3000 panel; null until that side was first shown. */
    T3KPanel* t3kPanel() const { return panel.get(); }

    /** Imports the files the chooser returned on a job thread, the window staying responsive, with a progress
        line in `status` and IMPORT off meanwhile. Once done (back on the message thread): loads the first
        capture into the amp slot of the tray's rig at the time of the choice and the first cabinet into its
        cabinet slot (rig B's cabinet only once rig B has an amp), says in `status` what did not come in, shows
        the imported models' packs, and closes when exactly one file came in with nothing refused. A second
        choice while one import runs is turned away with a line in `status`. */
    void importChosen(const juce::Array<juce::File>& files);

    /** Whether an import started by `importChosen` has not finished yet. */
    bool importing() const { return importRun != nullptr; }

    /** Reads the library's entries of the tray's kind again and updates CLEAR. */
    void reload();

    /** `reload` from a listing of the whole library already at hand. */
    void reload(const vantrel::Library::Listing& listed);

    /** While `onChange` tells of a model chosen in the tray: the library as the choice left it, so that a
        listener need not read it again. Null at any other time. */
    const vantrel::Library::Listing* listingAfterChoice() const { return announced; }

    /** Remakes the chips and the rows from the entries, chip, search and open packs; lays out and repaints. */
    void rebuild();

    /** Loads `entry` into the slot (unless `close` and it is already there); with `close`, then closes. */
    void choose(const vantrel::LibraryEntry& entry, bool close);

    /** The slot holds the library model `entry` by name. */
    bool isLoaded(const vantrel::LibraryEntry& entry) const;

    void togglePack(const juce::String& name);
    void pressChip(const juce::String& key);

    /** Shows the row menu of `entry` (asynchronously). */
    void rowMenu(const vantrel::LibraryEntry& entry);

    /** The row menu's items for `entry`, and what choosing item `result` does (0: dismissed, nothing). */
    juce::PopupMenu rowMenuFor(const vantrel::LibraryEntry& entry) const;
    void rowMenuChosen(int result, const vantrel::LibraryEntry& entry);

    /** The close step: gives the search field's focus away, hides the tray, calls onClose. */
    void close();

    /** Empties every slot that holds `entry`, removes it from the library and rebuilds. */
    void removeFromLibrary(const vantrel::LibraryEntry& entry);

    /** Marks or unmarks the entry as a favourite (its star); a mark the library cannot keep says why in `status`. */
    void toggleFavourite(const vantrel::LibraryEntry& entry);

    /** The subtitle of a model row and its format tag. */
    static juce::String subtitleFor(const Item& item);
    static juce::String formatTag(const vantrel::LibraryEntry& entry);

    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;

    //==================================================================================================================
    // What the face and tests read of the tray, and the view state a snapshot hook sets.

    /** The slot the tray was last opened for. */
    vantrel::Slot currentSlot() const { return slot; }

    /** The library's entries of the tray's kind, as last read. */
    const std::vector<vantrel::LibraryEntry>& listedEntries() const { return entries; }

    /** The rows of the list, as last rebuilt. */
    const std::vector<Item>& rowItems() const { return items; }

    /** The chips on offer, and where each was last laid out. */
    const std::vector<ChipDef>& chipList() const { return chipDefs; }
    const std::vector<ChipBox>& chipAreas() const { return chipBoxes; }

    /** The chosen chip's key ("all" when none narrows the list). */
    const juce::String& currentChip() const { return chip; }

    /** Chooses the chip `key` without rebuilding the rows. */
    void setChip(const juce::String& key) { chip = key; }

    /** The search the rows are narrowed by. */
    const std::string& searchText() const { return search; }

    /** Puts `text` in the search field and narrows by it, without rebuilding the rows. */
    void setSearch(const juce::String& text);

    /** The packs shown open. */
    const std::set<juce::String>& openPackNames() const { return openPacks; }

    /** Shows the pack `name` open, without rebuilding the rows. */
    void openPack(const juce::String& name) { openPacks.insert(name); }

    /** The line under the list: import progress or why the last action failed; empty when none. */
    const juce::String& statusLine() const { return status; }
    void clearStatus() { status.clear(); }

    /** Whether the TONE3000 side is showing. */
    bool showsT3k() const { return t3kShown; }

    /** How many row menus were shown (the menus themselves are asynchronous). */
    int rowMenuCount() const { return rowMenusShown; }

    /** The tray's own controls. */
    juce::ListBox& listBox() { return list; }
    SearchEditor& searchEditor() { return searchField; }
    TrayButton& importControl() { return importButton; }
    TrayButton& clearControl() { return clearButton; }
    TrayButton& doneControl() { return doneButton; }
    HitAreas& hitAreas() { return hits; }

private:
    std::function<void()> onChange;
    bool youLabel = true;
    std::function<void()> onClose;
    vantrel::VantrelProcessor& processor;
    Accent accent;
    bool amps = true;
    vantrel::Slot slot = vantrel::Slot(0);
    std::vector<vantrel::LibraryEntry> entries;
    std::vector<Item> items;
    std::string search;
    juce::String chip = "all";
    std::set<juce::String> openPacks;
    std::vector<ChipDef> chipDefs;
    std::vector<ChipBox> chipBoxes;
    juce::ListBox list;
    SearchEditor searchField;
    TrayButton importButton{"IMPORT"}, clearButton{"CLEAR"}, doneButton{"DONE"};
    juce::String status;
    juce::Rectangle<int> statusArea;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<T3KPanel> panel;
    std::unique_ptr<juce::Drawable> wordmark, mark;
    bool t3kShown = false;
    juce::Rectangle<float> head;
    HitAreas hits;
    int rowMenusShown = 0;

    struct ImportRun;

    void startImport();
    void showImportProgress(int filesRead);
    void finishImport(const vantrel::ImportBatch& batch, vantrel::Slot target);

    /** Calls `onChange`, with `listingAfterChoice` giving `listed` meanwhile. */
    void announce(const vantrel::Library::Listing* listed);
    const vantrel::Library::Listing* announced = nullptr;

    /** The import under way; null when none is. */
    std::shared_ptr<ImportRun> importRun;

    void makePanel();
    void loadFromPanel(const std::string& name, bool withNote);
    void syncHits();
    juce::String leftLabel() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LibraryTray)
};

/** One row of the tray's list: a pack header, the single-files header or a model. */
class LibraryTray::Row : public juce::Component
{
public:
    explicit Row(LibraryTray& owner);
    ~Row() override;

    LibraryTray* tray;
    int index = -1;
    Item item;
    juce::Image image;
    juce::Rectangle<float> starArea;

    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};

} // namespace vantrel_ui
