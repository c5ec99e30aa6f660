#pragma once

// The TONE3000 side of the library tray: sign-in, the player's own tones, catalogue browsing, one tone with its
// captures and the account-deletion advice, in five views over one list box, a search field and four tray
// buttons. The panel holds the state and the actions; each view lays out and paints its part from its own file
// (T3KSignInView, T3KOwnTonesView, T3KCatalogueView, T3KToneDetailView, T3KDeletionView), reading the layout
// table of T3KLayout, with the chips (T3KChips), the status line (T3KStatusLine) and the list rows (T3KRows)
// beside them. What a view paints itself (chips, links, the user row) is clicked through invisible named buttons
// laid over it. Message thread only; answers of the shared session reach the panel through weak references and
// are dropped once it is gone.

#include "amp/library/Library.h"
#include "amp/processor/VantrelPlugin.h"
#include "amp/tone3000/Session.h"
#include "amp/tone3000/t3k/Records.h"
#include "amp/looks/Clickable.h"
#include "amp/looks/Palette.h"
#include "amp/looks/TrayButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::t3k
{
/** What one browse stream asks the catalogue for: a model format, a gear filter (empty for any) and the
    architecture value of the query (-1 for none). */
struct BrowseFilter
{
    std::string format;
    std::string gears;
    int architecture = -1;
};
} // namespace vantrel::t3k

namespace vantrel_ui
{

class T3KPanel : public juce::Component, public juce::ListBoxModel, public juce::ChangeListener, public juce::Timer
{
public:
    enum View
    {
        splash = 0,       ///< sign-in invitation, or the wait for the browser sign-in
        mine = 1,         ///< the player's downloaded, favourited or created tones
        browse = 2,       ///< catalogue browsing and search
        details = 3,      ///< one tone with its model files
        deleteAccount = 4 ///< how to delete the TONE3000 account
    };

    /** A chip of the `mine` or `browse` strip: the value it selects, its painted label and its outline. */
    struct ChipBox
    {
        std::string key;
        juce::String text;
        juce::Rectangle<float> bounds;
    };

    /** One separately paged source of a tone list. */
    struct Stream
    {
        std::vector<::t3k::ui::Tone> tones; ///< received so far, in the service's order
        int loadedPage = 0;                 ///< the last page received
        int totalPages = 1;                 ///< at least 1
        int total = 0;                      ///< at least 0
        bool busy = false;                  ///< a page request is outstanding
    };

    class ToneRow;
    class ModelRow;

    /** The tones the adjustable filter of `browse` shows, and the models it keeps in their details. */
    static const std::vector<int>& adjustableTones();
    static const std::vector<std::int64_t>& adjustableModels();

    T3KPanel(vantrel::VantrelProcessor& processor, Accent accent);
    ~T3KPanel() override;

    /** Loads the named library entry into the slot; the owner shows a note or an error. */
    std::function<void(const std::string&)> onLoad;
    /** DONE: the owner closes the tray. */
    std::function<void()> onClose;
    /** NOT NOW: the owner returns to the local library. */
    std::function<void()> onLeave;
    /** Missing tone pictures were filled in. */
    std::function<void()> onPicturesChanged;
    /** The slot's content changed. */
    std::function<void(bool)> onChanged;
    /** A preview became the named library entry. */
    std::function<void(const std::string&)> onKept;
    /** Loads the named library entry quietly. */
    std::function<void(const std::string&)> onPlay;

    /** The paged sources of the current list. */
    std::vector<Stream> streams;

    /** Pages of one list source fetched at most, whatever the service says of its pages (20 tones a page). */
    static constexpr int kMaxListPages = 20;

    vantrel::VantrelProcessor& processor;
    Accent accent;
    /** The process-wide session: the first panel makes it, the last one lets it go. */
    juce::SharedResourcePointer<vantrel::t3k::Session> session;
    std::unique_ptr<juce::Drawable> wordmark, mark;

    View view = mine;
    /** The view that opened `details` (never `details`). */
    View returnView = mine;
    /** The slot holds captures (true) or cabinets (false). */
    bool ampMode = true;
    /** The first list source or a tone is being fetched. */
    bool loading = false;
    /** An ADD or ADD ALL run is under way. */
    bool adding = false;
    /** The list of `mine`: "down", "fav" or "created". */
    std::string mineChip = "down";
    /** The gear chip of `browse`. */
    std::string gearChip = "all";
    /** The adjustable filter of `browse`. */
    bool adjustable = false;
    /** The rows of `mine` and `browse`. */
    std::vector<::t3k::ui::Tone> tones;
    int page = 0, totalPages = 1;
    /** Invalidates the answers of earlier list loads. */
    int generation = 0;
    /** The tone of `details` and its model files. */
    std::optional<::t3k::ui::Tone> tone;
    std::vector<::t3k::ui::Model> models;
    std::int64_t selectedModelId = 0;
    /** Run ADD once the models arrive. */
    bool addWhenLoaded = false;
    int hookMode = 0;
    std::vector<std::int64_t> hookQueue;
    /** The processor slot served, a `vantrel::Slot` value set by the owner. */
    int slot = 0;
    /** The model id of the preview being fetched, 0 when none. */
    std::int64_t previewPending = 0;
    /** Model id to library entry name, as `libraryIndex` last found it. */
    std::map<std::int64_t, std::string> inLibrary;
    /** Creators' pictures by address; an entry exists once asked for, null until (unless) it arrives. */
    std::map<juce::String, juce::Image> avatars;
    /** The open tone's picture, its flat edge bands cut. */
    juce::Image tonePicture;

    juce::ListBox list;
    SearchEditor search;
    TrayButton mainButton{"SIGN IN TO TONE3000"}, secondButton{"NOT NOW"}, doneButton{"DONE"}, addAllButton{"ADD ALL"};

    /** The sign-in address, selectable, with COPY, when the browser could not be opened. */
    juce::TextEditor addressField;
    TrayButton copyButton{"COPY"};

    std::vector<std::int64_t> addQueue;
    int addTotal = 0, addDone = 0, addFailed = 0;
    /** The model an ADD or ADD ALL is downloading, 0 when none. */
    std::int64_t addingModel = 0;
    /** Counts the cancelled ADD and ADD ALL runs: a download answer of a cancelled run is dropped. */
    int addRun = 0;

    /** The current list's first source failed or sent what could not be read: the list says so and offers
        RETRY in place of its empty-list text. */
    bool listFailed = false;
    /** The search text of the browse list loaded last (a search is reloaded only when its text changes). */
    juce::String loadedSearch;
    /** The RETRY link over the failed list. */
    juce::Rectangle<float> retryArea;

    /** Error sentence, drawn in the error colour over any note. */
    juce::String message;
    /** Success sentence, drawn bold in the first accent colour. */
    juce::String note;

    // The layout, rewritten by every `resized` (only the current view's rectangles are read).
    juce::Rectangle<float> poweredArea;
    juce::Rectangle<int> statusArea;
    juce::Rectangle<float> logoArea;
    juce::Rectangle<int> introArea, hintArea, userArea;
    juce::Rectangle<float> signOutArea, deleteArea, adjustableNoteArea;
    juce::Rectangle<float> backArea, markArea, pictureArea, titleArea, linkArea;
    std::vector<ChipBox> chips;
    HitAreas hitAreas;

    /** Switches to view `v`: empties `message` and `note`, relabels the buttons, lays out and repaints. */
    void show(View v);

    /** Opens the details view of a tone. */
    void openTone(int toneId, View from);

    /** Whether the session is signed in. */
    bool signedIn() const;

    /** Gives missing pictures to the library's TONE3000 entries; `onPicturesChanged` when done. */
    void backfillPictures(const std::vector<vantrel::LibraryEntry>* listed = nullptr);

    /** Starts loading the current view's list afresh; answers of earlier loads are dropped from then on. */
    void reloadList();
    /** Asks for page `p` of the first stream and the next page of every other stream that has one. */
    void loadPage(int p);
    /** Requests one page for one stream. */
    void loadStreamPage(int stream, const juce::String& path, int page);
    /** Whether stream `i` (not the first) should fetch its next page: it has pages left and the merge would
        show the tones they bring. */
    bool streamWantsMore(size_t i) const;
    /** Reloads the browse list when the search text differs from the one loaded (or the list failed). */
    void searchChanged();
    /** Rebuilds `tones` from the streams: each format spread over the list in proportion to its share. */
    void mergeStreams();
    /** The browse streams' filters for the slot and the chips. */
    std::vector<vantrel::t3k::BrowseFilter> browseFilters() const;
    /** Labels and enables the buttons of `details`. */
    void updateButtons();
    /** Model id to library entry name for every TONE3000 entry of the library (the last one read wins). */
    std::map<std::int64_t, std::string> libraryIndex() const;
    /** `libraryIndex` of entries already read. */
    static std::map<std::int64_t, std::string> indexOf(const std::vector<vantrel::LibraryEntry>& entries);

    /** The owner's listing of the library, read while it took an entry the panel handed it (`onLoad`, `onPlay`):
        `inLibrary` comes from it instead of another read of the library. */
    void takeListing(const vantrel::Library::Listing& listed);

    /** While `onKept` runs: the library as the panel read it after the keep, so that the owner need not read it
        again. Null at any other time. */
    const vantrel::Library::Listing* listingAtHand() const { return atHand; }
    /** Plays model `modelId` of the open tone as a preview in the slot. */
    void previewModel(std::int64_t modelId);
    /** The model id of the preview the slot plays, 0 when it plays none. */
    std::int64_t slotPreviewId() const;
    /** CANCEL on the loading row: the fetch is broken off, the file thread freed, and its late answer ignored. */
    void cancelPreview();
    /** The model id of a preview cancelled while its answer is still on the way, 0 when none. */
    std::int64_t cancelledPreview = 0;
    /** Writes a fetched preview into the store and plays it in `atSlot`, or says why not. */
    void previewArrived(vantrel::t3k::Session::PreviewFetch record, int atSlot);
    /** Quality checks: waits (up to 200 steps of 50 ms from `tries`) until `modelId` plays, reports it and taps
        the next queued model. */
    void hookAwait(std::int64_t modelId, int tries);
    /** ADD: keeps the selected model when it is the playing preview, otherwise downloads it and loads it. */
    void addSelected();
    /** ADD ALL: queues every model of the open tone not in the library, the selected one last, and starts. */
    void addAll();
    /** Handles the next queued model of an ADD ALL run. */
    void addNext();
    /** Ends an ADD ALL run: the failure count in front of the last sentence, and the last entry loaded or kept
        (`listed`, when given, is the library as that keep left it). */
    void finishAll(const std::string& entryName, bool kept, const vantrel::Library::Listing* listed = nullptr);
    /** CANCEL of an ADD or an ADD ALL run: the download under way is broken off (nothing of it enters the
        library), the queue dropped and the panel back to its plain state at once; the file thread is free. */
    void cancelAdding();
    /** Whether model `modelId` is being fetched for a preview, an ADD or an ADD ALL (its row reads LOADING). */
    bool loadingModel(std::int64_t modelId) const;

    /** Quality checks: the ADD and the tapping run armed by the face, once a tone's models have arrived. */
    void startHooks();
    /** Quality checks: the "C21TAP" and "C21LIST" lines, when reports are asked for. */
    void hookReport(const juce::String& label);
    /** Quality checks: taps the next model of `hookQueue` (or keeps the playing one). */
    void hookTapNext();

    /** The action of a chip with `key`: selects a list or gear kind, or toggles the adjustable filter. */
    void pressChip(const std::string& key);

    /** Whether a tone is open and its format plays on this panel's plate. */
    bool toneFits() const;

    /** The creator's round picture in `area`, fetched once per address, or their initial on accent 3. */
    void drawAvatar(juce::Graphics& g, const juce::String& url, const juce::String& name, juce::Rectangle<float> area);

    /** The tone id `openTone` asked for last (its answer alone may fill the view). */
    int requestedToneId = 0;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void mouseUp(const juce::MouseEvent& e) override;

    int getNumRows() override;
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;

    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    /** Opens the open tone's page on TONE3000 in the browser. */
    void openLink();

private:
    void report() const;
    void relabel(TrayButton& button, const juce::String& text);
    void mainAction();
    void secondAction();

    /** Hands the library entry `name` to `callback` (a load), then refreshes `inLibrary` from the owner's listing
        when it gave one through `takeListing`, otherwise with one read of the library. */
    void handToLoad(const std::function<void(const std::string&)>& callback, const std::string& name);
    /** After a keep: `inLibrary` from `listed`, the library as the keep left it, and `onKept` with that listing at
        hand; for a refused keep, `inLibrary` read afresh and no `onKept`. */
    void tellKept(const vantrel::ImportResult& result, const vantrel::Library::Listing& listed);
    /** `tellKept` of the entry `kept` (kept earlier in a run), with one read of the library. */
    void tellKept(const std::string& kept);

    const vantrel::Library::Listing* atHand = nullptr;
    bool ownerListed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(T3KPanel)
};

} // namespace vantrel_ui

// The rows are the panel's own nested classes: whoever includes the panel can make and inspect them.
#include "amp/tone3000/panel/T3KRows.h"
