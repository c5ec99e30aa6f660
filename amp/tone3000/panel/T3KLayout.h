#pragma once

// The panel's layout table: the bands, insets and sizes of each view, and what each view shows, read by one
// layout pass. A view's own file lays out its part of the panel from these rules; the frame (footer row, POWERED
// BY band, status line), the list and its finishing steps are laid out here. Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace vantrel_ui
{

class T3KPanel;

/** A length that differs between the narrow panel and the wide one. */
struct T3KByWidth
{
    int narrow, wide;
    int of(bool isNarrow) const { return isNarrow ? narrow : wide; }
};

/** The rows of the layout table, one kind per part of the panel. */
namespace T3KRules
{
/** The frame all views share, taken from the bottom of the panel. */
struct Frame
{
    int footer = 36;   ///< the band of the tray buttons
    int footerTop = 4; ///< the buttons' top inside it
    int footerPad = 6; ///< taken off the band's height, with `footerTrim`, for the buttons' height
    int footerTrim = 8;
    int powered = 12;                 ///< the POWERED BY band above the footer
    int status = 20;                  ///< the status line above it
    int statusInset = 14;             ///< left and right of the status line
    int listTrim = 8;                 ///< taken off the bottom of the list in every view
    int buttonMargin = 10;            ///< each side of a footer button inside its share of the row
    int mainTwo = 170, doneTwo = 120; ///< widest buttons of a two-button footer
    int mainThree = 150, addAllThree = 130, doneThree = 110; ///< and of a three-button one
};

/** The sign-in invitation and the deletion advice: the wordmark, a paragraph and two centred buttons. */
struct Card
{
    int inset = 18; ///< left and right of the card's content
    T3KByWidth logoBand{70, 44};
    T3KByWidth logoTop{26, 10}; ///< the wordmark's top inside its band
    T3KByWidth logoWidth{150, 120};
    T3KByWidth intro{108, 58};
    int introInsetX = 22, introInsetY = 4;
    T3KByWidth hint{44, 30}; ///< the sign-in hint (sign-in only)
    int hintInsetX = 28, hintInsetY = 2;
    int addressHeight = 22; ///< the manual sign-in address row, centred in the hint's place
    int copyWidth = 56, copyGap = 6;
    T3KByWidth beforeButtons{10, 2};
    int mainBand = 30, mainWidth = 230, mainHeight = 26;
    int betweenButtons = 6;
    int secondBand = 28, secondWidth = 130, secondHeight = 24;
    int doneWidth = 120; ///< DONE in the footer's last third (sign-in only)
};

/** The player's own tones: the user row with SIGN OUT, the DELETE link under it, then the chips. */
struct OwnTones
{
    int top = 2;
    int user = 28, inset = 12, signOutWidth = 64;
    int deleteStrip = 16, deletePad = 16, deleteOverhang = 8;
};

/** Catalogue browsing: the search field, the chips and a gap above the list. */
struct Catalogue
{
    int field = 26, inset = 12, afterField = 6, afterChips = 12;
};

/** The chip strip of the own tones and the catalogue, wrapped into rows. */
struct Chips
{
    float left = 12.0f, right = 12.0f; ///< margins of the strip
    float height = 20.0f, rowStep = 25.0f;
    float pad = 18.0f, gap = 6.0f;
    float adjustableGap = 14.0f; ///< extra room before ADJUSTABLE, for its divider
    int after = 8;
    int noteOneLine = 14, noteTwoLines = 26, afterNote = 6;
};

/** One tone: BACK and the mark on top; picture, title and link over the captures (stacked when narrow,
    side by side when wide). */
struct ToneDetail
{
    int top = 22, inset = 12;
    int backWidth = 150, markWidth = 70, markInset = 12, markTop = 5, markTrim = 10;
    // Narrow: the picture shrinks by up to `pictureGive` when the captures would not otherwise show.
    int picture = 110, pictureGive = 54, fixedBelowPicture = 234, rowsShown = 3, moreRows = 17;
    int afterPictureNarrow = 8, title = 86, linkNarrow = 16, linkWidth = 110, afterLink = 6, listX = 6;
    // Wide: the picture takes at most half the height.
    int pictureWide = 96, afterPictureWide = 6, linkWide = 14, columnGap = 4, linkRight = 8;
};

/** The list's rows and its scroll steps. */
struct Rows
{
    int tone = 58, model = 26, singleStep = 20, listX = 6;
    // A model row that would end just above the list's bottom (within `nearBottom`) is shortened, down to
    // `shortest`, so that `peek` points of the next one show.
    int nearBottom = 16, peek = 17, shortest = 23;
    float retryWidth = 72.0f, retryHeight = 22.0f, retryBelow = 22.0f;
};

/** What a view shows and which of the shared steps its layout takes. */
struct ViewRules
{
    bool search;   ///< the search field
    bool list;     ///< the list box
    bool chips;    ///< a chip strip (the own tones' or the catalogue's)
    bool toneList; ///< the list fills the rest with tone rows
    bool footer;   ///< the footer row of tray buttons
};

/** The footer row's top and its buttons' height. */
struct FooterRow
{
    int y = 0, height = 0;
};
} // namespace T3KRules

struct T3KLayout
{
    /** Panels narrower than this (points) stack the details view's columns and letter the paragraphs larger. */
    static constexpr int kNarrowBelow = 501;

    static constexpr T3KRules::Frame frame{};
    static constexpr T3KRules::Card card{};
    static constexpr T3KRules::OwnTones ownTones{};
    static constexpr T3KRules::Catalogue catalogue{};
    static constexpr T3KRules::Chips chips{};
    static constexpr T3KRules::ToneDetail toneDetail{};
    static constexpr T3KRules::Rows rows{};

    /** The rules of each view, in `T3KPanel::View` order. */
    static constexpr std::array<T3KRules::ViewRules, 5> views{{
        {false, false, false, false, false}, // sign-in
        {false, true, true, true, true},     // own tones
        {true, true, true, true, true},      // catalogue
        {false, true, false, false, true},   // tone detail
        {false, false, false, false, false}, // deletion advice
    }};

    using FooterRow = T3KRules::FooterRow;

    /** Lays the whole panel out for its current view: the frame, the view's own part, the list, the footer and
        the click areas. */
    static void lay(T3KPanel& panel);

    /** The footer's buttons: the main button and DONE, or with ADD ALL between them in thirds. */
    static void placeFooter(T3KPanel& panel, FooterRow row);

    /** The invisible click areas over what the panel paints itself. */
    static void syncHits(T3KPanel& panel);
};

} // namespace vantrel_ui
