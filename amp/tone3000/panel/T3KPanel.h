#pragma once

// The TONE3000 side of the library tray. This panel does not sign in yet: it says so, reports what the tray's
// loads tell it (a note or an error) and offers NOT NOW (back to the local library) and DONE (close the tray).
// The members the tray and the face's start-up hooks use are all here, so that the full panel can take its
// place without changing them. Message thread.

#include "amp/processor/VantrelPlugin.h"
#include "amp/ui/widgets/Palette.h"
#include "amp/ui/widgets/TrayButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vantrel_ui
{

class T3KPanel : public juce::Component, public juce::ListBoxModel
{
public:
    enum View
    {
        splash = 0,
        mine = 1,
        browse = 2,
        details = 3,
        deleteAccount = 4
    };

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

    vantrel::VantrelProcessor& processor;
    Accent accent;
    std::unique_ptr<juce::Drawable> wordmark, mark;

    View view = mine;
    View returnView = mine;
    /** The slot holds captures (true) or cabinets (false). */
    bool ampMode = true;
    std::string gearChip = "all";
    bool adjustable = false;
    std::int64_t selectedModelId = 0;
    bool addWhenLoaded = false;
    int hookMode = 0;
    /** The processor slot served, a `vantrel::Slot` value set by the owner. */
    int slot = 0;

    juce::ListBox list;
    TrayButton secondButton{"NOT NOW"}, doneButton{"DONE"};

    /** Error sentence (drawn in the error colour). */
    juce::String message;
    /** Success sentence. */
    juce::String note;

    /** Switches to view `v`; empties `message` and `note`. */
    void show(View v);

    /** Opens the details view of a tone (nothing to open before sign-in exists). */
    void openTone(int toneId, View from);

    /** Whether the TONE3000 client is signed in (never, here). */
    bool signedIn() const;

    /** Gives missing pictures to the library's TONE3000 entries (nothing to fetch before sign-in exists). */
    void backfillPictures();

    void paint(juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(T3KPanel)
};

} // namespace vantrel_ui
