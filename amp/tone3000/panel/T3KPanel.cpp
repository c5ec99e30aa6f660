#include "amp/tone3000/panel/T3KPanel.h"
#include "framework/fonts/Fonts.h"
#include "framework/text/EnvironmentVariable.h"

#include "amp/tone3000/Plates.h"
#include "amp/tone3000/t3k/ToneQuery.h"
#include "amp/looks/Tone3000Art.h"
#include "framework/light/Light.h"
#include "framework/platform/ExternalOpen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vantrel_ui
{

namespace
{
using vantrel::t3k::Session;

const juce::Colour kErrorInk{0xffd98a7a};
const juce::Colour kFade{0xff0b0e0c};
const juce::Colour kSoftFill{0x10ffffff};

constexpr float kTracking = 1.4f;
constexpr int kNarrowBelow = 501;

const char* const kAdjustableNote =
    "Captures with a working gain or tone control. Most captures are fixed at one setting.";

juce::Font sans(float size, bool bold = false)
{
    return bk::sans(size, bold);
}

/** Width of the bounding box of the label's glyphs in `font`. */
float glyphWidth(const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox(0, -1, true).getWidth();
}

/** `drawSpaced` centred in `r`, the baseline `offset` below its centre. */
void spacedIn(juce::Graphics& g,
              const juce::String& text,
              const juce::Font& font,
              juce::Colour ink,
              juce::Rectangle<float> r,
              float offset,
              float tracking)
{
    tolvane::light::drawSpaced(g, text, font, ink, r.getCentreX(), r.getCentreY() + offset, tracking);
}

// Words from the service are drawn cleaned: one line without control characters, cut to what its place can show
// (a title of 3,000 characters with line breaks would otherwise spill out of its row over the others).
constexpr int kTitleChars = 120, kNameChars = 60, kWordChars = 40, kDescriptionChars = 400;

juce::String nameOf(const ::t3k::ui::User& user)
{
    const auto display = ::t3k::ui::displayText(user.displayName, kNameChars);
    return display.isNotEmpty() ? display : ::t3k::ui::displayText(user.username, kNameChars);
}

juce::String titleOf(const ::t3k::ui::Tone& tone)
{
    return ::t3k::ui::displayText(tone.title, kTitleChars);
}

juce::String titleOf(const ::t3k::ui::Model& model)
{
    return ::t3k::ui::displayText(model.name, kTitleChars);
}

/** The gear kind and the format, as a tone's meta line begins. */
juce::String gearAndFormatOf(const ::t3k::ui::Tone& tone)
{
    return vantrel::t3k::gearLabel(::t3k::ui::displayText(tone.gear, kWordChars)) + "  .  " +
           ::t3k::ui::displayText(tone.format, kWordChars).toUpperCase();
}
} // namespace

//==================================================================================================================
// Construction and lifetime

T3KPanel::T3KPanel(vantrel::VantrelProcessor& p, Accent colours) : processor(p), accent(colours)
{
    session->open(Session::folderFor(juce::File(juce::String(processor.modelLibrary().root.string()))));
    session->addChangeListener(this);

    wordmark = t3k::drawable(t3k::Art::wordmark);
    mark = t3k::drawable(t3k::Art::mark);

    list.setModel(this);
    list.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour(juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    auto& viewport = *list.getViewport();
    viewport.setScrollBarsShown(true, false, true, false);
    viewport.setScrollBarThickness(6);
    list.setColour(juce::ScrollBar::thumbColourId, accent.mid.withAlpha((juce::uint8)0x8c));
    list.setColour(juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    viewport.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, accent.mid.withAlpha((juce::uint8)0x8c));
    viewport.getVerticalScrollBar().setColour(juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    addChildComponent(list);

    search.setFont(juce::Font(12.5f));
    search.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    search.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    search.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    search.setColour(juce::TextEditor::textColourId, col::bone);
    search.setColour(juce::TextEditor::highlightColourId, accent.mid.withAlpha((juce::uint8)0x73));
    search.setColour(juce::CaretComponent::caretColourId, accent.light);
    search.setIndents(22, 5);
    search.onTextChange = [this] { startTimer(450); };
    search.onReturnKey = [this]
    {
        stopTimer();
        searchChanged();
    };
    addChildComponent(search);

    mainButton.primary = true;
    for (auto* button : {&mainButton, &secondButton, &doneButton, &addAllButton})
    {
        button->accent = accent;
        pointable(*button, true);
        addChildComponent(*button);
    }
    // Each action reads the view at the time of the click, so a click that changes the view never replaces
    // the function that is running.
    addressField.setReadOnly(true);
    addressField.setCaretVisible(false);
    addressField.setScrollbarsShown(false);
    addressField.setPopupMenuEnabled(true); // Copy and Select All
    addressField.setFont(sans(9.0f));
    addressField.setColour(juce::TextEditor::backgroundColourId, juce::Colours::black.withAlpha(0.35f));
    addressField.setColour(juce::TextEditor::outlineColourId, col::faint.withAlpha(0.5f));
    addressField.setColour(juce::TextEditor::textColourId, col::bone);
    addressField.setColour(juce::TextEditor::highlightColourId, accent.mid.withAlpha((juce::uint8)0x73));
    addChildComponent(addressField);
    copyButton.accent = accent;
    pointable(copyButton, true);
    addChildComponent(copyButton);
    copyButton.onClick = [this]
    {
        juce::SystemClipboard::copyTextToClipboard(session->manualAddress);
        note = "The address is copied. Paste it into your browser.";
        message.clear();
        repaint();
    };

    mainButton.onClick = [this] { mainAction(); };
    secondButton.onClick = [this] { secondAction(); };
    addAllButton.onClick = [this]
    {
        // During a run the button is its CANCEL.
        if (adding && addTotal > 0)
            cancelAdding();
        else
            addAll();
    };
    doneButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    setOpaque(false);
}

T3KPanel::~T3KPanel()
{
    stopTimer();
    session->removeChangeListener(this);
    list.setModel(nullptr);
}

bool T3KPanel::signedIn() const
{
    return session->state == Session::signedIn;
}

bool T3KPanel::toneFits() const
{
    return tone.has_value() && vantrel::t3k::plateFor(tone->format.toStdString()) == (ampMode ? 1 : 2);
}

void T3KPanel::backfillPictures()
{
    juce::Component::SafePointer<T3KPanel> self(this);
    session->backfillPictures(processor.modelLibrary(),
                              [self]
                              {
                                  if (self != nullptr && self->onPicturesChanged)
                                      self->onPicturesChanged();
                              });
}

//==================================================================================================================
// Views and actions

void T3KPanel::relabel(TrayButton& button, const juce::String& text)
{
    if (button.label != text)
        button.setLabel(text);
    button.repaint();
}

void T3KPanel::show(View v)
{
    view = v;
    message.clear();
    note.clear();
    // Enabled before the view's own step: the details view's labelling decides whether ADD may be pressed.
    mainButton.setEnabled(true);

    switch (view)
    {
    case splash:
    {
        const bool waiting = session->state == Session::waiting;
        relabel(mainButton, waiting ? "WAITING FOR TONE3000" : "SIGN IN TO TONE3000");
        relabel(secondButton, waiting ? "CANCEL" : "NOT NOW");
        relabel(doneButton, "DONE");
        if (session->lastError.isNotEmpty())
            message = session->lastError;
        break;
    }
    case mine:
        relabel(mainButton, "BROWSE TONE3000");
        relabel(doneButton, "DONE");
        reloadList();
        break;
    case browse:
        relabel(mainButton, "MY TONE3000");
        relabel(doneButton, "DONE");
        search.setTextToShowWhenEmpty(ampMode ? "Search TONE3000: amp, pedal, maker, tone" : "Search TONE3000 cabinets",
                                      col::faint);
        reloadList();
        break;
    case details:
        relabel(doneButton, "DONE");
        updateButtons();
        break;
    case deleteAccount:
        relabel(mainButton, "EMAIL TONE3000");
        relabel(secondButton, "CANCEL");
        break;
    }

    if (mainButton.primary != (view != browse))
    {
        mainButton.primary = view != browse;
        mainButton.repaint();
    }
    resized();
    list.updateContent();
    repaint();
}

void T3KPanel::mainAction()
{
    switch (view)
    {
    case splash:
        if (session->state != Session::waiting)
            session->signIn();
        break;
    case mine:
        show(browse);
        break;
    case browse:
        show(mine);
        break;
    case details:
        // ADD keeps the preview that plays; the hooks reach the download branch of `addSelected` directly.
        if (const auto playing = slotPreviewId(); playing != 0)
        {
            selectedModelId = playing;
            addSelected();
        }
        break;
    case deleteAccount:
        tolvane::openExternal(deleteMailAddress());
        session->signOut();
        break;
    }
}

void T3KPanel::secondAction()
{
    if (view == splash)
    {
        if (session->state == Session::waiting)
            session->cancelSignIn();
        else if (onLeave)
            onLeave();
    }
    else if (view == deleteAccount)
    {
        show(mine);
    }
}

juce::String T3KPanel::deleteMailAddress() const
{
    const auto address = session->client != nullptr ? session->client->serviceSettings().supportEmail
                                                    : juce::String(::t3k::ui::ServiceSettings::kDefaultSupportEmail);
    return "mailto:" + address + "?subject=Delete%20my%20TONE3000%20account";
}

void T3KPanel::openLink()
{
    // The address comes from the service: only what the desktop opener accepts (https) is opened.
    if (tone.has_value() && tone->url.isNotEmpty())
        tolvane::openExternal(tone->url);
}

void T3KPanel::changeListenerCallback(juce::ChangeBroadcaster*)
{
    switch (session->state)
    {
    case Session::signedOut:
        show(splash);
        break;
    case Session::signedIn:
        backfillPictures();
        if (view == splash)
            show(mine);
        else
            repaint();
        break;
    case Session::waiting:
        if (view == splash)
            show(splash);
        repaint();
        break;
    }
}

void T3KPanel::timerCallback()
{
    stopTimer();
    searchChanged();
}

void T3KPanel::searchChanged()
{
    // A pause or a return key with the same words asks the service nothing again.
    if (view == browse && (search.getText().trim() != loadedSearch || listFailed))
        reloadList();
}

void T3KPanel::mouseUp(const juce::MouseEvent& e)
{
    const auto at = e.position;
    if (view == details)
    {
        if (backArea.contains(at))
            show(returnView);
        else if (linkArea.contains(at))
            openLink();
        return;
    }
    if (view == mine)
    {
        if (signOutArea.contains(at))
        {
            session->signOut();
            return;
        }
        if (deleteArea.contains(at))
        {
            show(deleteAccount);
            return;
        }
    }
    for (const auto& chip : chips)
        if (chip.bounds.contains(at))
        {
            const auto key = chip.key; // pressing rebuilds `chips`
            pressChip(key);
            return;
        }
}

void T3KPanel::pressChip(const std::string& key)
{
    if (view == browse && key == "adjustable")
    {
        adjustable = !adjustable;
    }
    else
    {
        auto& chosen = view == mine ? mineChip : gearChip;
        if (chosen == key && !listFailed)
            return; // a failed list is asked for again by its own chip
        chosen = key;
    }
    resized();
    reloadList();
    repaint();
}

//==================================================================================================================
// Tone lists

const std::vector<int>& T3KPanel::adjustableTones()
{
    static const std::vector<int> ids{6010,  6320,  6321,  6339,  6340,  6373, 6409,
                                      33102, 33149, 39486, 39499, 39500, 39501};
    return ids;
}

const std::vector<std::int64_t>& T3KPanel::adjustableModels()
{
    static const std::vector<std::int64_t> ids{52053,  52054,  52458,  52625,  52629,  52724,  52725,  52726,
                                               52727,  56369,  154360, 154362, 154518, 155216, 192689, 192690,
                                               192692, 193003, 193004, 193005, 193006, 193007, 193008};
    return ids;
}

void T3KPanel::reloadList()
{
    loadedSearch = search.getText().trim();
    if (std::exchange(listFailed, false))
        resized(); // RETRY goes
    tones.clear();
    page = 0;
    totalPages = 1;
    for (auto& stream : streams)
        stream = Stream{};
    ++generation;
    list.updateContent();
    loadPage(1);
}

std::vector<vantrel::t3k::BrowseFilter> T3KPanel::browseFilters() const
{
    if (!ampMode)
        return {{"ir", "", -1}};
    const std::string gear = gearChip == "all" ? std::string() : gearChip;
    if (adjustable)
        return {{"aida-x", gear, -1}, {"proteus", gear, -1}};
    return {{"nam", gear, 2}, {"aida-x", gear, -1}, {"proteus", gear, -1}};
}

void T3KPanel::loadPage(int p)
{
    using ::t3k::ui::ToneQuery;
    if (view == mine)
    {
        // One source: streams left by the browse list would count as pending forever.
        streams.resize(1);
        // A page received or on its way is not asked for again (the scroll step and the short-list step may
        // both ask for the next one).
        if (streams[0].busy || streams[0].loadedPage >= p)
            return;
        ToneQuery query;
        query.list = mineChip == "fav"       ? ToneQuery::List::Favorited
                     : mineChip == "created" ? ToneQuery::List::Created
                                             : ToneQuery::List::Downloaded;
        loadStreamPage(0, query.requestPath(p, ampMode ? 2 : -1), p);
        return;
    }

    const auto filters = browseFilters();
    if (streams.size() != filters.size())
        streams.assign(filters.size(), Stream{});
    for (size_t i = 0; i < filters.size(); ++i)
    {
        ToneQuery query;
        query.list = ToneQuery::List::Search;
        query.text = search.getText().trim();
        query.format = filters[i].format;
        query.gear = filters[i].gears;
        const auto& stream = streams[i];
        if (stream.busy)
            continue;
        if (i == 0)
        {
            if (stream.loadedPage < p)
                loadStreamPage(0, query.requestPath(p, filters[i].architecture), p);
        }
        else if (streamWantsMore(i))
        {
            const int next = stream.loadedPage + 1;
            loadStreamPage((int)i, query.requestPath(next, filters[i].architecture), next);
        }
    }
}

void T3KPanel::loadStreamPage(int i, const juce::String& path, int p)
{
    streams[(size_t)i].busy = true;
    if (i == 0)
        loading = true;

    juce::Component::SafePointer<T3KPanel> self(this);
    const int asked = generation;
    session->listTones(path,
                       [self, asked, i, p](bool ok, juce::var document, juce::String error)
                       {
                           if (self == nullptr || self->generation != asked || i >= (int)self->streams.size())
                               return;
                           auto& panel = *self;
                           auto& stream = panel.streams[(size_t)i];
                           stream.busy = false;
                           if (i == 0)
                               panel.loading = false;
                           if (!ok)
                           {
                               panel.message = "TONE3000 did not answer (" + error + ").";
                               if (i == 0)
                               {
                                   panel.listFailed = true;
                                   panel.resized(); // the RETRY link
                               }
                               panel.repaint();
                               return;
                           }

                           // Numbers from the service go through the clamped readers, and no list is paged
                           // past its bound whatever it claims.
                           using ::t3k::ui::var_reader::num;
                           using ::t3k::ui::var_reader::toCount;
                           stream.loadedPage = p;
                           stream.totalPages = std::clamp(toCount(num(document, "total_pages")), 1, kMaxListPages);
                           stream.total = toCount(num(document, "total"));
                           const auto data = document.getProperty("data", {});
                           bool fresh = false;
                           if (const auto* items = data.getArray())
                               for (const auto& item : *items)
                               {
                                   auto t = ::t3k::ui::Tone::parse(item);
                                   // A tone already received means the service repeats itself.
                                   if (std::any_of(stream.tones.begin(), stream.tones.end(),
                                                   [&t](const ::t3k::ui::Tone& known) { return known.id == t.id; }))
                                       continue;
                                   fresh = true;
                                   if (panel.view == mine &&
                                       vantrel::t3k::plateFor(t.format.toStdString()) != (panel.ampMode ? 1 : 2))
                                       continue;
                                   stream.tones.push_back(std::move(t));
                               }
                           // An empty or repeated page ends the stream: nothing more is asked of it.
                           if (!fresh)
                               stream.totalPages = std::min(stream.totalPages, stream.loadedPage);
                           if (i == 0)
                           {
                               panel.page = stream.loadedPage;
                               panel.totalPages = stream.totalPages;
                           }

                           panel.mergeStreams();
                           panel.report();
                           panel.list.updateContent();
                           panel.repaint();

                           // Follow-ups: a short own list pages on by itself; outside the fixture the other
                           // formats are fetched to their ends, and so is the first under the adjustable filter.
                           const bool live = !panel.session->fixture();
                           if (panel.view == mine && panel.tones.size() <= 5 && panel.page < panel.totalPages)
                               panel.loadPage(panel.page + 1);
                           else if (i > 0 && panel.streamWantsMore((size_t)i) && live)
                               panel.loadPage(panel.page);
                           else if (i == 0 && panel.view == browse && panel.ampMode && panel.adjustable &&
                                    stream.loadedPage < stream.totalPages && live)
                               panel.loadPage(stream.loadedPage + 1);
                       });
    repaint();
}

bool T3KPanel::streamWantsMore(size_t i) const
{
    if (i == 0 || i >= streams.size())
        return false;
    const auto& stream = streams[i];
    if (stream.loadedPage >= stream.totalPages)
        return false;
    // Every received tone shows once the first source is complete or under the adjustable filter; otherwise
    // only as far as the first source reaches (the merge's coverage), so a page beyond it would show nothing.
    const auto& first = streams.front();
    if (first.loadedPage >= first.totalPages || (view == browse && ampMode && adjustable) || stream.total < 1)
        return true;
    const double coverage = first.tones.empty() ? -1.0
                            : first.total < 1   ? 1.0
                                                : (double)(first.tones.size() - 1) / (double)first.total;
    return (double)stream.tones.size() / (double)stream.total <= coverage;
}

void T3KPanel::mergeStreams()
{
    tones.clear();
    if (streams.empty())
        return;

    struct Keyed
    {
        double key;
        int stream;
        int index;
    };

    const bool filtered = view == browse && ampMode && adjustable;
    const auto& first = streams.front();
    const double coverage = first.tones.empty() ? -1.0
                            : first.total < 1   ? 1.0
                                                : (double)(first.tones.size() - 1) / (double)first.total;
    const bool firstComplete = first.loadedPage >= first.totalPages;

    std::vector<Keyed> entries;
    for (size_t s = 0; s < streams.size(); ++s)
    {
        const auto& stream = streams[s];
        for (size_t j = 0; j < stream.tones.size(); ++j)
        {
            const double key = stream.total < 1 ? 1.0 : (double)j / (double)stream.total;
            if (s == 0 || firstComplete || filtered || key <= coverage)
                entries.push_back({key, (int)s, (int)j});
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Keyed& a, const Keyed& b)
                     {
                         if (a.key != b.key)
                             return a.key < b.key;
                         return a.stream < b.stream;
                     });

    const auto& allowed = adjustableTones();
    for (const auto& e : entries)
    {
        const auto& t = streams[(size_t)e.stream].tones[(size_t)e.index];
        if (filtered && std::find(allowed.begin(), allowed.end(), t.id) == allowed.end())
            continue;
        tones.push_back(t);
    }
}

void T3KPanel::report() const
{
    if (!tolvane::environmentVariable("TOLVANE_VANTREL_T3K_REPORT"))
        return;
    int pending = 0;
    for (const auto& stream : streams)
        pending += (stream.loadedPage < stream.totalPages || stream.busy) ? 1 : 0;
    std::string ids;
    for (const auto& t : tones)
    {
        ids.push_back(' ');
        ids += std::to_string(t.id);
    }
    std::printf("T3K_LIST chip=%s adjustable=%d n=%d pending=%d:%s\n", gearChip.c_str(), adjustable ? 1 : 0,
                (int)tones.size(), pending, ids.c_str());
    std::fflush(stdout);
}

//==================================================================================================================
// The details view

void T3KPanel::openTone(int toneId, View from)
{
    if (from != details)
        returnView = from;
    tone.reset();
    models.clear();
    selectedModelId = 0;
    tonePicture = {};
    loading = true;
    requestedToneId = toneId;
    show(details);

    juce::Component::SafePointer<T3KPanel> self(this);
    session->getTone(
        toneId,
        [self, toneId](bool ok, juce::var document, juce::String error)
        {
            // Only the tone asked for last may fill the view: a slow answer for a tone the player left is dropped.
            if (self == nullptr || self->view != details || self->requestedToneId != toneId)
                return;
            auto& panel = *self;
            if (!ok)
            {
                panel.loading = false;
                panel.message = "TONE3000 did not answer (" + error + ").";
                panel.repaint();
                return;
            }
            panel.tone = ::t3k::ui::Tone::parse(document);
            if (panel.tone->id == toneId)
            {
                panel.resized();
                if (!panel.tone->images.isEmpty())
                    panel.session->image(panel.tone->images[0], 900,
                                         [self, toneId](juce::Image image)
                                         {
                                             if (self == nullptr || !self->tone.has_value() || self->tone->id != toneId)
                                                 return;
                                             self->tonePicture = Session::trimBands(image);
                                             self->repaint();
                                         });
                panel.session->modelsPage(
                    toneId, panel.tone->format.equalsIgnoreCase("nam"), 1,
                    std::make_shared<std::vector<::t3k::ui::Model>>(),
                    [self, toneId](bool modelsOk, std::vector<::t3k::ui::Model> received, juce::String modelsError)
                    {
                        if (self == nullptr || !self->tone.has_value() || self->tone->id != toneId)
                            return;
                        auto& p = *self;
                        p.loading = false;
                        p.models = std::move(received);
                        if (p.returnView == browse && p.ampMode && p.adjustable)
                        {
                            const auto& kept = adjustableModels();
                            std::erase_if(
                                p.models, [&](const ::t3k::ui::Model& m)
                                { return std::find(kept.begin(), kept.end(), (std::int64_t)m.id) == kept.end(); });
                        }
                        if (!modelsOk && p.models.empty())
                            p.message = "The captures in this tone did not load (" + modelsError + ").";
                        if (tolvane::environmentVariable("TOLVANE_VANTREL_T3K_REPORT").has_value())
                        {
                            std::string ids;
                            for (const auto& m : p.models)
                            {
                                ids.push_back(' ');
                                ids += std::to_string(m.id);
                            }
                            std::printf("T3K_MODELS tone=%d n=%d:%s\n", toneId, (int)p.models.size(), ids.c_str());
                            std::fflush(stdout);
                        }
                        p.inLibrary = p.libraryIndex();
                        if (p.selectedModelId == 0 && !p.models.empty())
                            p.selectedModelId = p.models.front().id;
                        p.resized();
                        p.updateButtons();
                        p.list.updateContent();
                        p.repaint();
                        p.startHooks();
                    });
            }
            else
            {
                panel.tone.reset();
                panel.loading = false;
                panel.message = "TONE3000 did not answer. Go back and try again.";
                panel.resized();
            }
            panel.repaint();
        });
}

std::map<std::int64_t, std::string> T3KPanel::libraryIndex() const
{
    std::map<std::int64_t, std::string> index;
    for (const auto& entry : processor.modelLibrary().entries())
        if (entry.source.service == "tone3000")
            index[entry.source.modelId] = entry.name;
    return index;
}

std::int64_t T3KPanel::slotPreviewId() const
{
    if (slot < 0 || slot >= (int)processor.previews().size())
        return 0;
    const auto& preview = processor.previews()[(size_t)slot];
    return preview.path.empty() ? 0 : preview.source.modelId;
}

void T3KPanel::updateButtons()
{
    if (view != details)
        return;
    const bool playable = toneFits();

    mainButton.primary = true;
    relabel(mainButton, adding     ? "ADDING..."
                        : playable ? (models.size() > 1 ? "ADD" : "ADD TO LIBRARY")
                        : tone     ? "NOT FOR THIS SLOT"
                                   : "ADD TO LIBRARY");
    const auto previewId = slotPreviewId();
    const bool previewOfTone =
        previewId != 0 && std::any_of(models.begin(), models.end(),
                                      [&](const ::t3k::ui::Model& m) { return (std::int64_t)m.id == previewId; });
    mainButton.setEnabled(!adding && previewPending == 0 && playable && previewOfTone);
    pointable(mainButton, true);

    int missing = 0;
    for (const auto& m : models)
    {
        const auto found = inLibrary.find(m.id);
        missing += (found == inLibrary.end() || found->second.empty()) ? 1 : 0;
    }
    const bool possible = missing > 0;
    if (addTotal < 1)
        relabel(addAllButton, possible ? "ADD ALL " + juce::String(missing) : juce::String("ALL IN LIBRARY"));
    else
        relabel(addAllButton,
                "ADDING " + juce::String(std::min(addTotal, addDone + 1)) + " OF " + juce::String(addTotal));
    addAllButton.primary = false;
    const bool running = adding && addTotal > 0;
    addAllButton.hoverLabel = running ? "CANCEL" : "";
    addAllButton.setEnabled(running || (!adding && possible && playable && previewPending == 0));
    pointable(addAllButton, true);

    if (addAllButton.isVisible() != (playable && models.size() >= 2))
        resized();
    addAllButton.repaint();
}

//==================================================================================================================
// The list model

int T3KPanel::getNumRows()
{
    switch (view)
    {
    case mine:
    case browse:
        return (int)tones.size();
    case details:
        return (int)models.size();
    default:
        return 0;
    }
}

juce::Component* T3KPanel::refreshComponentForRow(int row, bool, juce::Component* existing)
{
    if (view == details)
    {
        if (row < 0 || row >= (int)models.size())
        {
            delete existing;
            return nullptr;
        }
        auto* modelRow = dynamic_cast<ModelRow*>(existing);
        if (modelRow == nullptr)
        {
            delete existing;
            modelRow = new ModelRow(*this);
            pointable(*modelRow, true);
        }
        modelRow->bind(models[(size_t)row]);
        return modelRow;
    }

    if (row < 0 || row >= (int)tones.size())
    {
        delete existing;
        return nullptr;
    }
    auto* toneRow = dynamic_cast<ToneRow*>(existing);
    if (toneRow == nullptr)
    {
        delete existing;
        toneRow = new ToneRow(*this);
        pointable(*toneRow, true);
    }
    toneRow->bind(tones[(size_t)row]);

    // Near the end of the list the next page is fetched (once: `loading` holds further steps back).
    if (row >= (int)tones.size() - 3 && page < totalPages && !loading && !session->fixture())
    {
        loading = true;
        juce::Component::SafePointer<T3KPanel> self(this);
        const int next = page + 1, asked = generation;
        juce::MessageManager::callAsync(
            [self, next, asked]
            {
                if (self == nullptr || self->generation != asked)
                    return;
                // The step is the wait's only mark until a request is made; one already on its way keeps it.
                self->loading = !self->streams.empty() && self->streams.front().busy;
                self->loadPage(next);
            });
    }
    return toneRow;
}

//==================================================================================================================
// Layout

void T3KPanel::placeFooter(int rowY, int rowH)
{
    const int w = getWidth();
    if (view == details && toneFits() && models.size() >= 2)
    {
        const int third = w / 3;
        const int a = std::max(third - 20, 0);
        const int mw = std::min(a, 150);
        mainButton.setBounds(10 + (a - mw) / 2, rowY, mw, rowH);
        const int j = std::min(w - third, third);
        const int b = std::max(j - 20, 0);
        const int aw = std::min(b, 130);
        addAllButton.setBounds(third + 10 + (b - aw) / 2, rowY, aw, rowH);
        const int r = std::max(w - third - j - 20, 0);
        const int dw = std::min(r, 110);
        doneButton.setBounds(third + j + 10 + (r - dw) / 2, rowY, dw, rowH);
        addAllButton.setVisible(true);
    }
    else
    {
        const int half = w / 2;
        const int a = std::max(half - 20, 0);
        const int mw = std::min(a, 170);
        mainButton.setBounds(10 + (a - mw) / 2, rowY, mw, rowH);
        const int b = std::max(w - half - 20, 0);
        const int dw = std::min(b, 120);
        doneButton.setBounds(half + 10 + (b - dw) / 2, rowY, dw, rowH);
    }
    mainButton.setVisible(true);
    doneButton.setVisible(true);
}

void T3KPanel::layoutChips(juce::Rectangle<int>& r)
{
    const int w = getWidth();
    chips.clear();
    adjustableNoteArea = {};

    if (view == mine)
    {
        chips.push_back({"down", "DOWNLOADED", {}});
        chips.push_back({"fav", juce::String::fromUTF8("\xe2\x98\x85 FAVORITES"), {}});
        chips.push_back({"created", "CREATED", {}});
    }
    else if (view == browse && ampMode)
    {
        chips.push_back({"all", "ALL", {}});
        chips.push_back({"amp", "AMP", {}});
        chips.push_back({"amp-cab", "AMP + CAB", {}});
        chips.push_back({"pedal", "PEDAL", {}});
        chips.push_back({"adjustable", "ADJUSTABLE", {}});
    }
    if (chips.empty())
        return;

    const auto font = sans(8.0f, true);
    const float y0 = (float)r.getY();
    float x = 12.0f, y = y0;
    for (auto& chip : chips)
    {
        const float width = (float)chip.text.length() * 1.4f + glyphWidth(chip.text, font) + 18.0f;
        if (chip.key == "adjustable" && x > 12.0f)
            x += 14.0f;
        if (x > 12.0f && x + width > (float)(w - 12))
        {
            y += 25.0f;
            x = 12.0f;
        }
        chip.bounds = {x, y, width, 20.0f};
        x += width + 6.0f;
    }
    r.removeFromTop((int)(y + 20.0f - y0) + 8);

    if (view == browse && ampMode && adjustable)
    {
        const int h = sans(9.5f).getStringWidthFloat(kAdjustableNote) > (float)(w - 24) ? 26 : 14;
        const auto note = r.removeFromTop(h);
        adjustableNoteArea = juce::Rectangle<int>(12, note.getY(), std::max(w - 24, 0), note.getHeight()).toFloat();
        r.removeFromTop(6);
    }
}

void T3KPanel::resized()
{
    const int w = getWidth();
    const bool narrow = w < kNarrowBelow;
    auto r = getLocalBounds();

    const auto footer = r.removeFromBottom(36);
    const int rowY = footer.getY() + 4;
    const int f = footer.getHeight();
    const int rowH = std::max(f - std::min(f, 6) - 8, 0);

    poweredArea = r.removeFromBottom(12).toFloat();
    const auto status = r.removeFromBottom(20);
    statusArea = {14, status.getY(), std::max(w - 28, 0), status.getHeight()};

    search.setVisible(view == browse);
    list.setVisible(view == mine || view == browse || view == details);
    for (auto* button : {&mainButton, &secondButton, &doneButton, &addAllButton, &copyButton})
        button->setVisible(false);
    addressField.setVisible(false);
    if (view != mine && view != browse)
    {
        chips.clear();
        adjustableNoteArea = {};
    }

    switch (view)
    {
    case splash:
    case deleteAccount:
    {
        const int contentW = std::max(w - 36, 0);
        const auto logoBand = r.removeFromTop(narrow ? 70 : 44);
        const int logoW = std::min(contentW, narrow ? 150 : 120);
        const int logoY = narrow ? 26 : 10;
        logoArea = juce::Rectangle<int>(18 + (contentW - logoW) / 2, logoBand.getY() + logoY, logoW,
                                        std::max(logoBand.getHeight() - logoY, 0))
                       .toFloat();
        const auto intro = r.removeFromTop(narrow ? 108 : 58);
        introArea = {22, intro.getY() + 4, std::max(w - 44, 0), std::max(intro.getHeight() - 8, 0)};
        if (view == splash)
        {
            const auto hint = r.removeFromTop(narrow ? 44 : 30);
            hintArea = {28, hint.getY() + 2, std::max(w - 56, 0), std::max(hint.getHeight() - 4, 0)};
            // The address to open by hand takes the hint's place, COPY at its right.
            if (session->state == Session::waiting && session->manualAddress.isNotEmpty())
            {
                auto row = hintArea.withSizeKeepingCentre(hintArea.getWidth(), std::min(hintArea.getHeight(), 22));
                copyButton.setBounds(row.removeFromRight(std::min(row.getWidth(), 56)));
                row.removeFromRight(std::min(row.getWidth(), 6));
                addressField.setBounds(row);
                if (addressField.getText() != session->manualAddress)
                    addressField.setText(session->manualAddress, false);
                addressField.setVisible(true);
                copyButton.setVisible(true);
            }
        }
        r.removeFromTop(narrow ? 10 : 2);
        const auto buttonBand = r.removeFromTop(30);
        const int mw = std::min(contentW, 230);
        mainButton.setBounds(18 + (contentW - mw) / 2, buttonBand.getY() + (buttonBand.getHeight() - 26) / 2, mw, 26);
        r.removeFromTop(6);
        const auto secondBand = r.removeFromTop(28);
        secondButton.setBounds(18 + (contentW - 130) / 2, secondBand.getY() + (secondBand.getHeight() - 24) / 2, 130,
                               24);
        mainButton.setVisible(true);
        secondButton.setVisible(true);
        if (view == splash)
        {
            const int third = w / 3;
            const int inner = std::max(third - 20, 0);
            const int dw = std::min(inner, 120);
            doneButton.setBounds((w - third) + 10 + (inner - dw) / 2, rowY, dw, rowH);
            doneButton.setVisible(true);
        }
        break;
    }
    case mine:
    {
        r.removeFromTop(2);
        const auto user = r.removeFromTop(28);
        userArea = {12, user.getY(), std::max(w - 24, 0), user.getHeight()};
        const int sw = std::max(std::min(w - 24, 64), 0);
        signOutArea = juce::Rectangle<int>(12 + (w - 24) - sw, user.getY(), sw, user.getHeight()).toFloat();
        const auto strip = r.removeFromTop(16);
        const auto font = sans(7.5f, true);
        const float right = signOutArea.getCentreX() + spacedWidth("SIGN OUT", font) / 2.0f;
        const float dw = spacedWidth("DELETE TONE3000 ACCOUNT", font) + 16.0f;
        deleteArea = {right + 8.0f - dw, (float)strip.getY(), dw, (float)strip.getHeight()};
        layoutChips(r);
        break;
    }
    case browse:
    {
        const auto field = r.removeFromTop(26);
        search.setBounds(12, field.getY(), std::max(w - 24, 0), field.getHeight());
        r.removeFromTop(6);
        layoutChips(r);
        r.removeFromTop(12);
        break;
    }
    case details:
    {
        const auto top = r.removeFromTop(22);
        backArea = juce::Rectangle<int>(12, top.getY(), std::max(std::min(w, 150) - 12, 0), top.getHeight()).toFloat();
        const int a = std::min(w - std::min(w, 150), 70);
        markArea =
            juce::Rectangle<int>(w - a + 12, 5, std::max(a - 24, 0), std::max(top.getHeight() - 10, 0)).toFloat();

        const bool pictures = tone.has_value() && !tone->images.isEmpty();
        const int remaining = r.getHeight();
        if (narrow)
        {
            const int t = std::max(w - 24, 0);
            int k = 0;
            if (pictures)
            {
                const int n = (int)models.size();
                if (n == 0)
                    k = 110;
                else
                {
                    const int need = 26 * std::min(n, 3) + (n >= 4 ? 17 : 0);
                    const int d = remaining - 234 - need;
                    k = d >= 0 ? 110 : 110 + std::max(d, -54);
                }
            }
            const auto picture = r.removeFromTop(k);
            pictureArea = juce::Rectangle<int>(12, picture.getY(), t, picture.getHeight()).toFloat();
            if (pictures)
                r.removeFromTop(8);
            const auto title = r.removeFromTop(86);
            titleArea = juce::Rectangle<int>(12, title.getY(), t, title.getHeight()).toFloat();
            const auto link = r.removeFromTop(16);
            const int lw = std::min(t, 110);
            linkArea = juce::Rectangle<int>(t + 12 - lw, link.getY(), lw, link.getHeight()).toFloat();
            r.removeFromTop(6);
            list.setBounds(6, r.getY(), t + 12, r.getHeight());
        }
        else
        {
            const int half = w / 2;
            const int leftW = std::max(half - 24, 0);
            auto left = r;
            const int p = pictures ? std::min(remaining / 2, 96) : 0;
            const auto picture = left.removeFromTop(p);
            pictureArea = juce::Rectangle<int>(12, picture.getY(), leftW, picture.getHeight()).toFloat();
            if (pictures)
                left.removeFromTop(6);
            titleArea = juce::Rectangle<int>(12, left.getY(), leftW, left.getHeight()).toFloat();

            auto right = r;
            const int g = std::min(w - half, 4);
            const int a0 = std::min(w - half - g, 110);
            const auto link = right.removeFromTop(14);
            linkArea = juce::Rectangle<int>(w - a0 - 8, link.getY(), a0, link.getHeight()).toFloat();
            right.removeFromTop(6);
            list.setBounds(half + g + 6, right.getY(), std::max(w - half - g - 12, 0), right.getHeight());
        }
        list.setRowHeight(26);
        list.getViewport()->setSingleStepSizes(20, 26);
        list.updateContent();
        break;
    }
    }

    if (view == mine || view == browse)
    {
        list.setRowHeight(58);
        list.getViewport()->setSingleStepSizes(20, 58);
        list.updateContent();
        list.setBounds(6, r.getY(), std::max(w - 12, 0), r.getHeight());
    }
    if (view == mine || view == browse || view == details)
        placeFooter(rowY, rowH);

    if (list.isVisible())
        list.setSize(list.getWidth(), std::max(list.getHeight() - 8, 0));

    // A failed list offers RETRY below its sentence, in the middle of the list.
    retryArea = {};
    if ((view == mine || view == browse) && listFailed)
    {
        const auto b = list.getBounds().toFloat();
        retryArea = juce::Rectangle<float>(std::min(b.getWidth(), 72.0f), std::min(b.getHeight(), 22.0f))
                        .withCentre({b.getCentreX(), b.getCentreY() + 22.0f});
    }

    if (view == details)
    {
        // Rows that would end just above the list's bottom are shortened so that the top of the next one
        // shows: the player sees that the list scrolls.
        const int height = list.getHeight();
        const int n = (int)models.size();
        if (n > 0 && height >= 26)
        {
            const int rows = height / 26;
            if (rows < n && height - 26 * rows <= 16 && (height - 17) / rows >= 23)
                list.setRowHeight((height - 17) / rows);
        }
    }

    syncHits();
}

void T3KPanel::syncHits()
{
    std::vector<HitAreas::Spot> spots;
    if (view == mine && signedIn())
    {
        spots.push_back({"SIGN OUT", signOutArea, [this] { session->signOut(); }});
        spots.push_back({"DELETE TONE3000 ACCOUNT", deleteArea, [this] { show(deleteAccount); }});
    }
    if (view == details)
    {
        spots.push_back({"BACK", backArea, [this] { show(returnView); }});
        spots.push_back({"VIEW ON TONE3000", linkArea, [this] { openLink(); }});
    }
    if (!retryArea.isEmpty())
        spots.push_back({"RETRY", retryArea, [this] { reloadList(); }});
    if (view == mine || view == browse)
        for (const auto& chip : chips)
        {
            const auto key = chip.key;
            spots.push_back({chip.text, chip.bounds, [this, key] { pressChip(key); }});
        }
    hitAreas.set(*this, spots);
}

//==================================================================================================================
// Lettering helpers

float T3KPanel::spacedWidth(const juce::String& text, const juce::Font& font)
{
    return bk::spacedWidth(text, font, kTracking);
}

std::pair<juce::String, float>
T3KPanel::fitLeftSpaced(const juce::String& text, const juce::Font& font, float tracking, float maxWidth)
{
    if (text.isEmpty())
        return {{}, 0.0f};
    auto p = text.getCharPointer();
    float width = font.getStringWidthFloat(juce::String::charToString(p.getAndAdvance()));
    if (width > maxWidth)
        return {{}, 0.0f};
    int kept = 1;
    while (!p.isEmpty())
    {
        const float candidate =
            width + tracking + font.getStringWidthFloat(juce::String::charToString(p.getAndAdvance()));
        if (candidate > maxWidth)
            break;
        width = candidate;
        ++kept;
    }
    return {text.substring(0, kept), width};
}

void T3KPanel::drawLeftSpaced(juce::Graphics& g,
                              const juce::String& text,
                              const juce::Font& font,
                              juce::Colour colour,
                              float x,
                              float baseline,
                              float tracking,
                              float maxWidth)
{
    const auto [kept, width] = fitLeftSpaced(text, font, tracking, maxWidth);
    tolvane::light::drawSpaced(g, kept, font, colour, x + width / 2.0f, baseline, tracking);
}

juce::String T3KPanel::licenceBadge(const juce::String& licence)
{
    static const std::map<juce::String, juce::String> badges{{"t3k", "TONE3000 LICENSE"},    {"cc-by", "CC BY"},
                                                             {"cc-by-sa", "CC BY-SA"},       {"cc-by-nc", "CC BY-NC"},
                                                             {"cc-by-nc-sa", "CC BY-NC-SA"}, {"cc-by-nd", "CC BY-ND"},
                                                             {"cc-by-nc-nd", "CC BY-NC-ND"}, {"cco", "CC0"}};
    if (const auto found = badges.find(licence); found != badges.end())
        return found->second;
    return licence.toUpperCase();
}

void T3KPanel::drawAvatar(juce::Graphics& g,
                          const juce::String& url,
                          const juce::String& name,
                          juce::Rectangle<float> area)
{
    if (url.isNotEmpty() && avatars.find(url) == avatars.end())
    {
        avatars[url] = {};
        juce::Component::SafePointer<T3KPanel> self(this);
        session->image(url, 64,
                       [self, url](juce::Image picture)
                       {
                           if (self == nullptr)
                               return;
                           self->avatars[url] = picture;
                           self->repaint();
                           self->list.repaint();
                       });
    }

    juce::Image picture;
    if (url.isNotEmpty())
        picture = avatars[url];

    juce::Graphics::ScopedSaveState state(g);
    juce::Path circle;
    circle.addEllipse(area);
    g.reduceClipRegion(circle);
    if (picture.isValid())
    {
        const auto whole = juce::Rectangle<float>(std::trunc(area.getX()), std::trunc(area.getY()),
                                                  std::trunc(area.getWidth()), std::trunc(area.getHeight()));
        g.setOpacity(1.0f);
        g.drawImage(picture, whole, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
    }
    else
    {
        g.setColour(accent.dark);
        g.fillEllipse(area);
        if (name.isNotEmpty())
        {
            g.setColour(col::bone);
            g.setFont(tolvane::fonts::serif(area.getHeight() * 0.62f));
            g.drawText(name.substring(0, 1).toUpperCase(), area, juce::Justification::centred, true);
        }
    }
}

//==================================================================================================================
// Painting

void T3KPanel::paintChips(juce::Graphics& g)
{
    const auto font = sans(8.0f, true);
    for (const auto& chip : chips)
    {
        const auto b = chip.bounds;
        const bool isAdjustable = view == browse && chip.key == "adjustable";
        const bool selected = isAdjustable ? adjustable : chip.key == (view == mine ? mineChip : gearChip);
        if (isAdjustable && b.getX() > 30.0f)
        {
            g.setColour(accent.mid.withAlpha((juce::uint8)0x59));
            g.fillRect(b.getX() - 10.0f, b.getY() + 3.0f, 1.0f, b.getHeight() - 6.0f);
        }
        const float corner = b.getHeight() / 2.0f;
        g.setColour(selected ? accent.dark.withAlpha((juce::uint8)0xe6) : kSoftFill);
        g.fillRoundedRectangle(b, corner);
        g.setColour(selected ? accent.light.withAlpha((juce::uint8)0xff) : accent.mid.withAlpha(0.5f));
        g.drawRoundedRectangle(b.reduced(0.5f), corner, 1.0f);
        spacedIn(g, chip.text, font, selected ? col::bone : col::label.withAlpha((juce::uint8)0xd9), b, 3.0f,
                 kTracking);
    }

    if (adjustableNoteArea.getWidth() > 0.0f && adjustableNoteArea.getHeight() > 0.0f)
    {
        g.setColour(col::label.withAlpha((juce::uint8)0xe6));
        g.setFont(sans(9.5f));
        g.drawFittedText(kAdjustableNote, adjustableNoteArea.toNearestInt(), juce::Justification::topLeft, 2, 1.0f);
    }
}

void T3KPanel::paintEmptyList(juce::Graphics& g)
{
    if (!tones.empty())
        return;
    juce::String text;
    if (loading)
        text = "Loading...";
    else if (listFailed)
    {
        // The failure is said in place of the empty-list text, with RETRY under it.
        const auto b = list.getBounds();
        g.setColour(kErrorInk);
        g.setFont(tolvane::fonts::serif(12.5f, juce::Font::italic));
        g.drawFittedText("The list did not load from TONE3000.",
                         {b.getX() + 20, b.getCentreY() - 30, std::max(b.getWidth() - 40, 0), 30},
                         juce::Justification::centred, 2, 0.0f);
        if (!retryArea.isEmpty())
        {
            g.setColour(accent.light);
            g.drawRoundedRectangle(retryArea.reduced(0.5f), 10.0f, 1.0f);
            g.setFont(sans(8.0f, true));
            g.drawText("RETRY", retryArea, juce::Justification::centred, false);
        }
        return;
    }
    else if (view == mine)
    {
        if (mineChip == "fav")
            text = "No favorites on TONE3000 yet.";
        else if (mineChip == "created")
            text = "Nothing created on TONE3000 yet.";
        else
            text = ampMode ? "No captures downloaded yet. BROWSE TONE3000 to find some."
                           : "No cabinets downloaded yet. BROWSE TONE3000 to find some.";
    }
    else
        text = "Nothing matches.";

    const auto b = list.getBounds();
    g.setColour(col::faint.brighter(0.25f));
    g.setFont(tolvane::fonts::serif(12.5f, juce::Font::italic));
    g.drawFittedText(text, {b.getX() + 20, b.getY(), std::max(b.getWidth() - 40, 0), b.getHeight()},
                     juce::Justification::centred, 3, 0.0f);
}

void T3KPanel::paintDetails(juce::Graphics& g)
{
    const bool narrow = getWidth() < kNarrowBelow;
    spacedIn(g, juce::String::fromUTF8("\xe2\x80\xb9  ") + (returnView == browse ? "BROWSE" : "MY TONE3000"),
             sans(7.5f, true), accent.light.withAlpha((juce::uint8)0xd9), backArea, 3.0f, kTracking);
    if (mark != nullptr)
        mark->drawWithin(g, markArea, juce::RectanglePlacement::xRight | juce::RectanglePlacement::yMid, 1.0f);

    const auto lb = list.getBounds();
    if (tone.has_value())
    {
        // The picture.
        if (tonePicture.isValid())
        {
            juce::Graphics::ScopedSaveState state(g);
            juce::Path clip;
            clip.addRoundedRectangle(pictureArea, 8.0f);
            g.reduceClipRegion(clip);
            g.setColour(juce::Colours::black);
            g.fillRect(pictureArea);
            const auto area = pictureArea.toNearestInt().toFloat();
            const float pictureAspect =
                (float)tonePicture.getWidth() / (float)(tonePicture.getHeight() == 0 ? 1 : tonePicture.getHeight());
            const float areaAspect = area.getWidth() / (area.getHeight() <= 1.0f ? 1.0f : area.getHeight());
            if (pictureAspect >= 0.6f * areaAspect)
            {
                g.setOpacity(1.0f);
                g.drawImage(tonePicture, area,
                            juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
            }
            else
            {
                g.setOpacity(0.28f);
                g.drawImage(tonePicture, area,
                            juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
                g.setOpacity(1.0f);
                const auto fitted = juce::RectanglePlacement(juce::RectanglePlacement::centred)
                                        .appliedTo(tonePicture.getBounds().toFloat(), area);
                g.drawImage(tonePicture, fitted, juce::RectanglePlacement::stretchToFit);
                const float e = std::min(0.12f * fitted.getWidth(), 16.0f);
                const juce::Colour dark(0xb0000000);
                g.setGradientFill(juce::ColourGradient(dark.withAlpha(0.0f), fitted.getX() + e, fitted.getY(), dark,
                                                       fitted.getX(), fitted.getY(), false));
                g.fillRect(fitted.getX(), fitted.getY(), e, fitted.getHeight());
                g.setGradientFill(juce::ColourGradient(dark.withAlpha(0.0f), fitted.getRight() - e, fitted.getY(), dark,
                                                       fitted.getRight(), fitted.getY(), false));
                g.fillRect(fitted.getRight() - e, fitted.getY(), e, fitted.getHeight());
            }
        }
        else
        {
            g.setColour(kSoftFill);
            g.fillRoundedRectangle(pictureArea, 8.0f);
        }

        // Title, meta line, creator and description.
        float x = titleArea.getX(), y = titleArea.getY(), tw = titleArea.getWidth(), th = titleArea.getHeight();
        const float line = std::min(th, 20.0f);
        g.setColour(col::bone);
        g.setFont(tolvane::fonts::serif(narrow ? 15.5f : 14.5f));
        g.drawFittedText(titleOf(*tone), juce::Rectangle<float>(x, y, tw, line).toNearestInt(),
                         juce::Justification::centredLeft, 1, 0.8f);
        y += line;
        th -= line;

        const int n = (int)models.size();
        auto meta = gearAndFormatOf(*tone) + "  .  " + juce::String(n) + (n == 1 ? " CAPTURE" : " CAPTURES");
        const auto licence = tone->raw.getProperty("license", {});
        if (licence.isString() && licence.toString().isNotEmpty())
            meta += "  .  " + licenceBadge(::t3k::ui::displayText(licence.toString(), kWordChars));
        drawLeftSpaced(g, meta, sans(7.0f, true), accent.light.withAlpha((juce::uint8)0xd9), x, y + 9.0f, 1.3f, tw);
        const float metaLine = std::min(th, 14.0f);
        y += metaLine;
        th -= metaLine;

        const float line2 = std::min(th, 20.0f);
        const auto creator = tone->user.has_value() ? nameOf(*tone->user) : juce::String();
        const auto creatorUrl = tone->user.has_value() ? tone->user->avatarUrl : juce::String();
        const float side = std::min(tw, 17.0f);
        drawAvatar(g, creatorUrl, creator, {x + (side - 17.0f) / 2.0f, y + (line2 - 17.0f) / 2.0f, 17.0f, 17.0f});
        g.setColour(col::label.withAlpha((juce::uint8)0xcc));
        g.setFont(sans(9.5f));
        g.drawText(creator, juce::Rectangle<float>(x + side + 6.0f, y, std::max(tw - side - 6.0f, 0.0f), line2),
                   juce::Justification::centredLeft, true);

        const auto description = ::t3k::ui::displayText(tone->description, kDescriptionChars);
        g.setColour(col::faint.brighter(0.5f));
        g.setFont(sans(9.0f));
        g.drawFittedText(description, juce::Rectangle<float>(x, y + line2, tw, th - line2).toNearestInt(),
                         juce::Justification::topLeft, 2, 0.9f);

        drawLeftSpaced(g, "CAPTURES IN THIS TONE", sans(7.0f, true), accent.mid.withAlpha((juce::uint8)0xcc),
                       (float)lb.getX() + 6.0f, linkArea.getCentreY() + 2.5f, 1.5f, 200.0f);
        spacedIn(g, juce::String::fromUTF8("VIEW ON TONE3000 \xe2\x86\x97"), sans(7.0f, true),
                 col::faint.brighter(0.5f), linkArea, 2.5f, 1.3f);
    }

    if (models.empty())
    {
        g.setColour(col::faint.brighter(0.25f));
        g.setFont(tolvane::fonts::serif(12.0f, juce::Font::italic));
        g.drawFittedText(loading ? "Loading..." : "No captures this pedal can play in this tone.",
                         {lb.getX() + 10, lb.getY(), std::max(lb.getWidth() - 20, 0), lb.getHeight()},
                         juce::Justification::centred, 2, 0.0f);
    }
}

void T3KPanel::paintStatus(juce::Graphics& g)
{
    // Sentences may carry words from outside: one cleaned line each, so the status keeps to its two lines.
    if (message.isNotEmpty())
    {
        g.setColour(kErrorInk);
        g.setFont(sans(8.5f));
        g.drawFittedText(::t3k::ui::displayText(message, 160), statusArea, juce::Justification::centred, 2, 0.0f);
    }
    else if (note.isNotEmpty())
    {
        g.setColour(accent.light);
        g.setFont(sans(9.5f, true));
        g.drawFittedText(::t3k::ui::displayText(note, 160), statusArea, juce::Justification::centred, 2, 0.0f);
    }
    else if (view == details && toneFits() && !models.empty())
    {
        g.setColour(col::label.withAlpha((juce::uint8)0xcc));
        g.setFont(sans(9.5f));
        g.drawFittedText("Click any capture to hear it. ADD keeps the one playing.", statusArea,
                         juce::Justification::centred, 2, 0.0f);
    }
}

void T3KPanel::paint(juce::Graphics& g)
{
    const bool narrow = getWidth() < kNarrowBelow;
    const auto paragraph = sans(narrow ? 12.0f : 11.0f);

    switch (view)
    {
    case splash:
    case deleteAccount:
    {
        if (wordmark != nullptr)
            wordmark->drawWithin(g, logoArea, juce::RectanglePlacement::centred, 1.0f);
        g.setColour(col::bone);
        g.setFont(paragraph);
        if (view == deleteAccount)
        {
            g.drawFittedText("Your TONE3000 account belongs to TONE3000. To delete it and its data, email "
                             "TONE3000 support. You will be signed out here.",
                             introArea, juce::Justification::centred, 6, 1.0f);
            break;
        }
        g.drawFittedText("Tolvane Effects has partnered with TONE3000 to give you access to a massive library of "
                         "Neural Amp Modeler (NAM) captures and IRs of real analog gear, created by a global "
                         "community of musicians.",
                         introArea, juce::Justification::centred, 6, 1.0f);
        g.setColour(col::faint.brighter(0.45f));
        g.setFont(sans(9.0f));
        if (!addressField.isVisible())
            g.drawFittedText(session->state == Session::waiting
                                 ? "Finish signing in in your browser, then come back here."
                                 : "Browse, favorite and load captures without leaving the pedal. Sign in with your "
                                   "email and a code; there is no password.",
                             hintArea, juce::Justification::centred, 3, 1.0f);
        break;
    }
    case mine:
    {
        const auto ua = userArea.toFloat();
        const float side = std::min(ua.getWidth(), ua.getHeight());
        juce::String name = "Signed in", address;
        if (session->user.has_value())
        {
            name = nameOf(*session->user);
            address = session->user->avatarUrl;
        }
        drawAvatar(
            g, address, name,
            {ua.getX() + 2.0f, ua.getY() + 2.0f, std::max(side - 4.0f, 0.0f), std::max(ua.getHeight() - 4.0f, 0.0f)});
        g.setColour(col::bone);
        g.setFont(tolvane::fonts::serif(13.5f));
        g.drawText(name,
                   juce::Rectangle<float>(ua.getX() + side + 8.0f, ua.getY(),
                                          std::max(std::max(ua.getWidth() - side - 8.0f, 0.0f) - 70.0f, 0.0f),
                                          ua.getHeight()),
                   juce::Justification::centredLeft, true);
        const auto font = sans(7.5f, true);
        const auto ink = col::faint.brighter(0.4f);
        spacedIn(g, "SIGN OUT", font, ink, signOutArea, 3.0f, kTracking);
        spacedIn(g, "DELETE TONE3000 ACCOUNT", font, ink, deleteArea, 3.0f, kTracking);
        paintChips(g);
        paintEmptyList(g);
        break;
    }
    case browse:
    {
        const auto box = search.getBounds().toFloat();
        g.setColour(kSoftFill);
        g.fillRoundedRectangle(box, 8.0f);
        const bool focused = search.hasKeyboardFocus(true);
        g.setColour(accent.mid.withAlpha((juce::uint8)(focused ? 0xe6 : 0x73)));
        g.drawRoundedRectangle(box.getX() + 0.5f, box.getY() + 0.5f, std::max(box.getWidth() - 1.0f, 0.0f),
                               std::max(box.getHeight() - 1.0f, 0.0f), 8.0f, 1.0f);
        const juce::Point<float> c(box.getX() + 11.0f, box.getY() + box.getHeight() / 2.0f - 1.0f);
        g.setColour(col::faint.brighter(0.4f));
        g.drawEllipse(c.x - 4.0f, c.y - 4.0f, 8.0f, 8.0f, 1.2f);
        g.drawLine(c.x + 3.0f, c.y + 3.0f, c.x + 6.0f, c.y + 6.0f, 1.4f);
        tolvane::light::drawSpaced(g, search.getText().trim().isNotEmpty() ? "RESULTS" : "TRENDING", sans(7.5f, true),
                                   accent.mid.withAlpha((juce::uint8)0xcc), (float)list.getX() + 36.0f,
                                   (float)list.getY() - 5.0f, 1.6f);
        paintChips(g);
        paintEmptyList(g);
        break;
    }
    case details:
        paintDetails(g);
        break;
    }

    paintStatus(g);
    spacedIn(g, "POWERED BY TONE3000", sans(6.5f, true), col::faint.brighter(0.35f), poweredArea, 2.5f, 1.5f);
}

void T3KPanel::paintOverChildren(juce::Graphics& g)
{
    auto* viewport = list.getViewport();
    if (!list.isVisible() || viewport == nullptr || viewport->getViewedComponent() == nullptr)
        return;
    const auto b = list.getBounds().toFloat();
    const float vy = (float)viewport->getViewPositionY();
    const float vh = (float)viewport->getViewHeight();
    const float content = (float)viewport->getViewedComponent()->getHeight();
    const float width = std::max(b.getWidth() - 8.0f, 0.0f);
    if (vy + vh < content)
    {
        g.setGradientFill(juce::ColourGradient(kFade.withAlpha((juce::uint8)0), b.getX(), b.getBottom() - 10.0f, kFade,
                                               b.getX(), b.getBottom(), false));
        g.fillRect(b.getX(), b.getBottom() - 10.0f, width, 10.0f);
    }
    if (vy >= 1.0f)
    {
        g.setGradientFill(juce::ColourGradient(kFade, b.getX(), b.getY(), kFade.withAlpha((juce::uint8)0), b.getX(),
                                               b.getY() + 6.0f, false));
        g.fillRect(b.getX(), b.getY(), width, 6.0f);
    }
}

//==================================================================================================================
// Rows

namespace
{
std::unique_ptr<juce::AccessibilityHandler> pressHandler(juce::Component& c, std::function<void()> press)
{
    return std::make_unique<juce::AccessibilityHandler>(
        c, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction(juce::AccessibilityActionType::press, std::move(press)));
}
} // namespace

T3KPanel::ToneRow::ToneRow(T3KPanel& owner) : panel(owner) {}

void T3KPanel::ToneRow::bind(const ::t3k::ui::Tone& t)
{
    tone = t;
    picture = {};
    pictureAsked = false;
    setTitle(titleOf(tone));
    setName(titleOf(tone));
    repaint();
}

int T3KPanel::ToneRow::adjustableCount(int toneId)
{
    static const std::map<int, int> counts{{6010, 1},  {6320, 3},  {6321, 1},  {6339, 1},  {6340, 1},
                                           {6373, 1},  {6409, 2},  {33102, 2}, {33149, 2}, {39486, 3},
                                           {39499, 1}, {39500, 3}, {39501, 2}};
    const auto found = counts.find(toneId);
    return found == counts.end() ? 0 : found->second;
}

int T3KPanel::ToneRow::count() const
{
    if (panel.view == browse && panel.ampMode && panel.adjustable)
        return adjustableCount(tone.id);
    int n = tone.modelsCount;
    const auto format = tone.format.toLowerCase();
    if (format == "ir")
    {
        const auto irs = tone.raw.getProperty("irs_count", {});
        if (!irs.isVoid() && ::t3k::ui::var_reader::num(tone.raw, "irs_count") >= 0.0)
            n = ::t3k::ui::var_reader::toCount(::t3k::ui::var_reader::num(tone.raw, "irs_count"));
    }
    if (format == "nam")
        n = tone.a2ModelsCount;
    return n;
}

void T3KPanel::ToneRow::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (isMouseOver(true))
    {
        g.setColour(juce::Colour(0x0effffff));
        g.fillRoundedRectangle(juce::Rectangle<int>(2, 2, std::max(w - 4, 0), std::max(h - 4, 0)).toFloat(), 7.0f);
    }

    if (!pictureAsked && !tone.images.isEmpty())
    {
        pictureAsked = true;
        juce::Component::SafePointer<ToneRow> self(this);
        const int asked = tone.id;
        panel.session->image(tone.images[0], 160,
                             [self, asked](juce::Image image)
                             {
                                 // A row rebound to another tone ignores the late picture of the earlier one.
                                 if (self == nullptr || self->tone.id != asked)
                                     return;
                                 self->picture = image;
                                 self->repaint();
                             });
    }

    const float e = (float)(h - 14);
    {
        juce::Graphics::ScopedSaveState state(g);
        const juce::Rectangle<float> square(6.0f, 7.0f, e, e);
        juce::Path clip;
        clip.addRoundedRectangle(square, 6.0f);
        g.reduceClipRegion(clip);
        g.setColour(juce::Colour(0x14ffffff));
        g.fillRect(square);
        if (picture.isValid())
        {
            g.setOpacity(1.0f);
            g.drawImage(picture, {6.0f, 7.0f, std::trunc(e), std::trunc(e)},
                        juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
        }
    }
    g.setColour(juce::Colour(0xe0000000));
    g.fillRoundedRectangle(7.0f, e - 3.0f, 22.0f, 9.0f, 2.5f);
    if (panel.mark != nullptr)
        panel.mark->drawWithin(g, {9.0f, e - 2.0f, 18.0f, 7.0f}, juce::RectanglePlacement::centred, 1.0f);

    const int n = count();
    const juce::String countText(n);

    const float tx = e + 15.0f;
    const float limit = (float)w - 60.0f;
    const float tw = limit - 6.0f - tx;
    g.setColour(col::bone);
    g.setFont(tolvane::fonts::serif(12.5f));
    g.drawFittedText(titleOf(tone), juce::Rectangle<float>(tx, 6.0f, tw, 16.0f).toNearestInt(),
                     juce::Justification::centredLeft, 1, 0.85f);

    drawLeftSpaced(g, gearAndFormatOf(tone), sans(6.8f, true), panel.accent.light.withAlpha((juce::uint8)0xcc), tx,
                   31.0f, 1.2f, tw);

    const auto creator = tone.user.has_value() ? nameOf(*tone.user) : juce::String();
    panel.drawAvatar(g, tone.user.has_value() ? tone.user->avatarUrl : juce::String(), creator,
                     {tx, (float)h - 20.0f, 12.0f, 12.0f});
    g.setColour(col::faint.brighter(0.45f));
    g.setFont(sans(9.0f));
    g.drawText(creator, juce::Rectangle<float>(tx + 16.0f, (float)h - 22.0f, tw - 16.0f, 16.0f),
               juce::Justification::centredLeft, true);

    g.setColour(col::label.withAlpha((juce::uint8)0xe6));
    g.setFont(sans(9.5f, true));
    g.drawText(countText, juce::Rectangle<float>((float)w - 68.0f, 10.0f, 60.0f, 14.0f),
               juce::Justification::centredRight, true);
    tolvane::light::drawSpaced(g, countText == "1" ? "CAPTURE" : "CAPTURES", sans(6.2f, true),
                               col::faint.brighter(0.3f), (float)w - 30.0f, 34.0f, 1.1f);

    g.setColour(juce::Colour(0x14ffffff));
    g.drawLine(6.0f, (float)h - 0.5f, (float)w - 6.0f, (float)h - 0.5f, 1.0f);
}

void T3KPanel::ToneRow::press()
{
    panel.openTone(tone.id, panel.view);
}

void T3KPanel::ToneRow::mouseUp(const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    press();
}

std::unique_ptr<juce::AccessibilityHandler> T3KPanel::ToneRow::createAccessibilityHandler()
{
    return pressHandler(*this, [this] { press(); });
}

T3KPanel::ModelRow::ModelRow(T3KPanel& owner) : panel(owner)
{
    setRepaintsOnMouseActivity(true); // the loading badge reads CANCEL under the pointer
}

void T3KPanel::ModelRow::bind(const ::t3k::ui::Model& m)
{
    model = m;
    setTitle(titleOf(model));
    setName(titleOf(model));
    repaint();
}

bool T3KPanel::ModelRow::playing() const
{
    const auto found = panel.inLibrary.find(model.id);
    const std::string entry = found == panel.inLibrary.end() ? std::string() : found->second;
    const auto previewId = panel.slotPreviewId();
    if (model.id != 0 && previewId != 0 && previewId == model.id)
        return true;
    if (entry.empty() || panel.slot < 0 || panel.slot >= (int)panel.processor.previews().size() ||
        !panel.processor.previews()[(size_t)panel.slot].path.empty())
        return false;
    for (const auto& name : panel.processor.slotNames())
        if (name.toStdString() == entry)
            return true;
    return false;
}

T3KPanel::ModelRow::Badge T3KPanel::ModelRow::badge() const
{
    if (!panel.toneFits())
        return {};
    const bool inLibrary = [&]
    {
        const auto found = panel.inLibrary.find(model.id);
        return found != panel.inLibrary.end() && !found->second.empty();
    }();
    if (playing())
        return {inLibrary ? "IN LIBRARY" : "PLAYING", true};
    if (panel.loadingModel(model.id))
        return {isMouseOver(true) ? "CANCEL" : "LOADING", false};
    if (inLibrary)
        return {"IN LIBRARY", false};
    return {"CLICK TO PLAY", false};
}

void T3KPanel::ModelRow::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const juce::Rectangle<float> r(2.0f, 2.0f, (float)std::max(w - 4, 0), (float)std::max(h - 4, 0));
    const float cy = 2.0f + r.getHeight() / 2.0f;
    const bool isPlaying = playing();
    const bool fits = panel.toneFits();

    juce::Colour ink = col::bone;
    if (isPlaying)
    {
        g.setColour(panel.accent.dark.withAlpha((juce::uint8)0x8c));
        g.fillRoundedRectangle(r, 7.0f);
        ink = panel.accent.light;
    }
    else if (isMouseOver(true) && fits)
    {
        g.setColour(juce::Colour(0x0effffff));
        g.fillRoundedRectangle(r, 7.0f);
    }

    g.setColour(ink);
    g.setFont(tolvane::fonts::serif(12.5f));
    g.drawFittedText(titleOf(model),
                     {12, 2, std::max(std::max(w - 2 - 12, 0) - 90, 0), (int)std::lround(r.getHeight())},
                     juce::Justification::centredLeft, 1, 0.85f);

    const auto b = badge();
    if (b.text.isEmpty())
        return;
    const auto font = sans(6.5f, true);
    const float rx = (float)w - 12.0f;
    const float bw = bk::spacedWidth(b.text, font, 1.5f);
    const juce::Colour libraryInk(0xff7eaa84);
    const juce::Colour badgeInk = b.text == "IN LIBRARY" ? libraryInk
                                  : b.text == "PLAYING"  ? panel.accent.light
                                                         : col::faint.brighter(0.35f);
    tolvane::light::drawSpaced(g, b.text, font, badgeInk, rx - bw / 2.0f, cy + 2.5f, 1.5f);
    if (b.dot)
    {
        const float dx = rx - bw - 7.0f;
        const auto light = panel.accent.light;
        g.setGradientFill(juce::ColourGradient(light.withAlpha((juce::uint8)0x8c), dx, cy,
                                               light.withAlpha((juce::uint8)0), dx + 5.5f, cy, true));
        g.fillEllipse(dx - 5.5f, cy - 5.5f, 11.0f, 11.0f);
        g.setColour(light);
        g.fillEllipse(dx - 2.0f, cy - 2.0f, 4.0f, 4.0f);
    }
}

void T3KPanel::ModelRow::press()
{
    if (panel.previewPending != 0 && panel.previewPending == model.id)
        panel.cancelPreview();
    else if (panel.adding && panel.addingModel == model.id)
        panel.cancelAdding();
    else if (panel.toneFits())
        panel.previewModel(model.id);
}

void T3KPanel::ModelRow::mouseUp(const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    press();
}

std::unique_ptr<juce::AccessibilityHandler> T3KPanel::ModelRow::createAccessibilityHandler()
{
    return pressHandler(*this, [this] { press(); });
}

} // namespace vantrel_ui
