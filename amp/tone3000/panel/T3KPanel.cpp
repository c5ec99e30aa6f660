#include "amp/tone3000/panel/T3KPanel.h"
#include "amp/tone3000/panel/T3KCatalogueView.h"
#include "amp/tone3000/panel/T3KDeletionView.h"
#include "amp/tone3000/panel/T3KLayout.h"
#include "amp/tone3000/panel/T3KLettering.h"
#include "amp/tone3000/panel/T3KOwnTonesView.h"
#include "amp/tone3000/panel/T3KSignInView.h"
#include "amp/tone3000/panel/T3KStatusLine.h"
#include "amp/tone3000/panel/T3KToneDetailView.h"
#include "amp/tone3000/panel/T3KToneStreams.h"
#include "framework/fonts/Fonts.h"
#include "framework/text/EnvironmentVariable.h"

#include "amp/tone3000/Plates.h"
#include "amp/tone3000/t3k/ToneQuery.h"
#include "amp/looks/Tone3000Art.h"
#include "framework/light/Light.h"
#include "framework/platform/ExternalOpen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vantrel_ui
{

namespace
{
using vantrel::t3k::Session;
using L = T3KLettering;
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
    addressField.setFont(L::sans(9.0f));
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

void T3KPanel::backfillPictures(const std::vector<vantrel::LibraryEntry>* listed)
{
    juce::Component::SafePointer<T3KPanel> self(this);
    session->backfillPictures(
        processor.modelLibrary(),
        [self]
        {
            if (self != nullptr && self->onPicturesChanged)
                self->onPicturesChanged();
        },
        listed);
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
        tolvane::openExternal(T3KDeletionView::mailAddress(*this));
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

                           const int plate = panel.view == mine ? (panel.ampMode ? 1 : 2) : 0;
                           T3KToneStreams::takePage(stream, p, document, plate);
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
    return T3KToneStreams::wantsMore(streams, i, view == browse && ampMode && adjustable);
}

void T3KPanel::mergeStreams()
{
    tones = T3KToneStreams::merged(streams, view == browse && ampMode && adjustable);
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
    return indexOf(processor.modelLibrary().entries());
}

std::map<std::int64_t, std::string> T3KPanel::indexOf(const std::vector<vantrel::LibraryEntry>& entries)
{
    std::map<std::int64_t, std::string> index;
    for (const auto& entry : entries)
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
// Layout and painting

void T3KPanel::resized()
{
    T3KLayout::lay(*this);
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

namespace
{
/** Each view's painter, in `T3KPanel::View` order. */
using PaintStep = void (*)(T3KPanel&, juce::Graphics&);
constexpr std::array<PaintStep, 5> kPaintSteps{&T3KSignInView::paint, &T3KOwnTonesView::paint, &T3KCatalogueView::paint,
                                               &T3KToneDetailView::paint, &T3KDeletionView::paint};
} // namespace

void T3KPanel::paint(juce::Graphics& g)
{
    kPaintSteps[(size_t)view](*this, g);
    T3KStatusLine::paint(*this, g);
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
        g.setGradientFill(juce::ColourGradient(L::kFade.withAlpha((juce::uint8)0), b.getX(), b.getBottom() - 10.0f,
                                               L::kFade, b.getX(), b.getBottom(), false));
        g.fillRect(b.getX(), b.getBottom() - 10.0f, width, 10.0f);
    }
    if (vy >= 1.0f)
    {
        g.setGradientFill(juce::ColourGradient(L::kFade, b.getX(), b.getY(), L::kFade.withAlpha((juce::uint8)0),
                                               b.getX(), b.getY() + 6.0f, false));
        g.fillRect(b.getX(), b.getY(), width, 6.0f);
    }
}

} // namespace vantrel_ui
