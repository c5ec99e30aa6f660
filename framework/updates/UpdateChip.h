#pragma once

#include "framework/updates/TolvaneUpdates.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tolvane
{

/** The small two-line "UPDATE" / "AVAILABLE" button a face shows when the update check reports a newer
    version; hidden otherwise. A click opens a menu: "What changed in <version>" opens the release notes
    (or the download page) in the browser, and for releases not marked important "Remind me in 7 days"
    calls the face's snooze action and hides the chip.

    A face constructs it with its palette, adds it as a (hidden) child, places it, and hands every check
    result to `setInfo` together with its snooze action (usually `TolvaneUpdates::writeSnooze` for the
    face's product). Message thread only. */
class UpdateChip : public juce::Button
{
public:
    /** The chip's colours, in this order. */
    struct Palette
    {
        juce::Colour base;  ///< fill (at a low alpha) and the idle outline (alpha replaced)
        juce::Colour hover; ///< outline and lettering while the pointer is over the chip or it is pressed
        juce::Colour text;  ///< lettering when idle
    };

    /** A hidden chip named "UPDATE AVAILABLE" with the pointing-hand cursor and the tooltip "A newer version
        is available". `TOLVANE_CHIP_PALETTE`, when it holds exactly three comma-separated hexadecimal
        AARRGGBB values, replaces `palette` (characters that are not hex digits are skipped). */
    explicit UpdateChip(Palette palette);

    /** The same, with another button text (the name stays "UPDATE AVAILABLE"). */
    UpdateChip(Palette palette, const juce::String& buttonText);

    ~UpdateChip() override;

    /** Keeps a copy of `info` and the snooze action, shows the chip exactly when `available` and
        (`important` or not `snoozed`), and repaints. */
    void setInfo(const UpdateInfo& newInfo, std::function<void(const juce::String&)> snooze);

    /** Opens the chip's menu asynchronously (the click action). */
    void showMenu();

    /** The menu `showMenu` opens: item 1 "What changed in " + version, item 2 "Remind me in 7 days" unless
        the release is important. */
    juce::PopupMenu createMenu() const;

    /** Acts on a menu result: 1 opens the notes address (or the download address when there are no notes)
        through `openExternal`; 2 calls the snooze action with the version and hides the chip; anything
        else does nothing. */
    void menuItemChosen(int result);

    Palette palette;                                   ///< the colours in use
    UpdateInfo info;                                   ///< the last result given to `setInfo`
    std::function<void(const juce::String&)> onSnooze; ///< the face's snooze action; empty until `setInfo`

protected:
    void paintButton(juce::Graphics& g, bool over, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UpdateChip)
};

} // namespace tolvane
