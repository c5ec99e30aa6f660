#include "amp/ui/LibraryTray.h"
#include "framework/fonts/Fonts.h"
#include "framework/platform/SafeFiles.h"

#include "amp/library/Import.h"
#include "amp/library/Query.h"
#include "amp/library/WriteRefusal.h"
#include "amp/processor/Choose.h"
#include "amp/looks/Buttons.h"
#include "amp/looks/Tone3000Art.h"
#include "framework/jobs/Jobs.h"
#include "framework/light/Light.h"
#include "framework/pictures/Pictures.h"
#include "framework/platform/ExternalOpen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <sys/stat.h>

namespace vantrel_ui
{

namespace
{
juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.c_str(), (int)text.size());
}

juce::Font sansFont(float size, bool bold = false)
{
    return bk::sans(size, bold);
}

const char* const kCouldNotRemove = "That model could not be removed from the library.";
const char* const kFavouriteNotKept = "The library could not keep that favourite.";
} // namespace

//======================================================================================================================

LibraryTray::LibraryTray(vantrel::VantrelProcessor& p, Accent colours) : processor(p), accent(colours)
{
    list.setModel(this);
    list.setRowHeight(36);
    list.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour(juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    if (auto* viewport = list.getViewport())
    {
        viewport->setScrollBarsShown(true, false, true, false);
        viewport->setScrollBarThickness(6);
    }
    list.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, accent.mid.withAlpha((juce::uint8)0x8c));
    list.getVerticalScrollBar().setColour(juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);

    searchField.setFont(sansFont(12.5f));
    searchField.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    searchField.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    searchField.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    searchField.setColour(juce::TextEditor::textColourId, col::bone);
    searchField.setColour(juce::TextEditor::highlightColourId, accent.mid.withAlpha((juce::uint8)0x73));
    searchField.setColour(juce::CaretComponent::caretColourId, accent.light);
    searchField.setIndents(22, 5);
    searchField.onTextChange = [this]
    {
        search = searchField.getText().toStdString();
        rebuild();
    };
    searchField.onEscapeKey = [this]
    {
        if (searchField.getText().isNotEmpty())
        {
            searchField.setText({}, false); // also clears the field's undo history
            search.clear();
            rebuild();
        }
        else
            close();
    };

    for (auto* button : {&importButton, &clearButton, &doneButton})
    {
        button->accent = accent;
        pointable(*button, true);
    }
    importButton.primary = true;
    importButton.onClick = [this] { startImport(); };
    clearButton.onClick = [this]
    {
        processor.clearSlot(slot);
        if (onChange)
            onChange();
        close();
    };
    doneButton.onClick = [this] { close(); };

    addAndMakeVisible(list);
    addAndMakeVisible(searchField);
    addAndMakeVisible(importButton);
    addChildComponent(clearButton);
    addAndMakeVisible(doneButton);

    wordmark = t3k::drawable(t3k::Art::wordmark);
    mark = t3k::drawable(t3k::Art::mark);

    setOpaque(false);
    setVisible(false);
}

/** An import on its job thread: what it brought, and whether it should stop early. */
struct LibraryTray::ImportRun
{
    std::atomic<bool> stop{false};
    std::atomic<int> filesRead{0};
    vantrel::ImportBatch batch;
};

LibraryTray::~LibraryTray()
{
    // The import goes on without the tray only as far as the file at hand.
    if (importRun != nullptr)
        importRun->stop = true;
    list.setModel(nullptr);
}

bool& LibraryTray::lastSideWasT3k()
{
    static bool side = false;
    return side;
}

juce::String LibraryTray::leftLabel() const
{
    return amps ? "MY CAPTURES" : "MY CABINETS";
}

void LibraryTray::setSearch(const juce::String& text)
{
    searchField.setText(text, false);
    search = text.toStdString();
}

void LibraryTray::open(vantrel::Slot which)
{
    slot = which;
    amps = vantrel::isAmpSlot(which);
    status.clear();
    search.clear();
    searchField.setText({}, false);
    searchField.setTextToShowWhenEmpty(amps ? "Search amp, pedal, maker, pack, tone" : "Search cabinets", col::faint);
    chip = "all";
    openPacks.clear();
    // One look at the library serves the rows, the side shown and the pictures the TONE3000 side fills in.
    const auto listed = processor.modelLibrary().listing();
    reload(listed);
    for (const auto& entry : entries)
        if (isLoaded(entry))
            openPacks.insert(fromUtf8(entry.pack));
    rebuild();
    setSource(lastSideWasT3k(), &listed);
    setVisible(true);
    toFront(false);
}

void LibraryTray::setSource(bool t3k, const vantrel::Library::Listing* listed)
{
    if (t3k && panel == nullptr)
        makePanel();

    t3kShown = t3k;
    lastSideWasT3k() = t3k;
    for (auto* c : std::initializer_list<juce::Component*>{&list, &searchField, &importButton, &doneButton})
        c->setVisible(!t3k);
    if (t3k)
        clearButton.setVisible(false);
    else
    {
        if (listed != nullptr)
            reload(*listed);
        else
            reload();
        rebuild();
    }

    if (panel != nullptr)
    {
        panel->setVisible(t3k);
        if (t3k)
        {
            panel->slot = (int)slot;
            panel->ampMode = amps;
            panel->message.clear();
            if (panel->signedIn())
            {
                // A sign-in invitation, an old tone or the account page is stale on return: start at the
                // player's own tones.
                auto view = panel->view;
                if (view == T3KPanel::splash || view == T3KPanel::details || view == T3KPanel::deleteAccount)
                    view = T3KPanel::mine;
                panel->show(view);
            }
            else
                panel->show(T3KPanel::splash);
            panel->backfillPictures(listed != nullptr ? &listed->entries : nullptr);
        }
    }
    resized();
    repaint();
}

void LibraryTray::makePanel()
{
    panel = std::make_unique<T3KPanel>(processor, accent);
    addChildComponent(*panel);
    // The panel belongs to the tray and goes before it, so its callbacks may reach the tray directly.
    panel->onClose = [this] { close(); };
    panel->onLeave = [this] { setSource(false); };
    panel->onPicturesChanged = [this]
    {
        if (onChange)
            onChange();
    };
    panel->onChanged = [this](bool)
    {
        if (onChange)
            onChange();
    };
    panel->onLoad = [this](const std::string& name) { loadFromPanel(name, true); };
    panel->onPlay = [this](const std::string& name) { loadFromPanel(name, false); };
    panel->onKept = [this](const std::string&)
    {
        // The panel has just read the library after the keep; the face shows that listing.
        announce(panel->listingAtHand());
        panel->note = "Kept in your library. Play.";
        panel->repaint();
    };
}

void LibraryTray::loadFromPanel(const std::string& name, bool withNote)
{
    // The load lists the library once: the face's plates and the panel's rows both take that listing.
    vantrel::Library::Listing listed;
    const bool ok = vantrel::choose(processor, slot, fromUtf8(name), listed);
    announce(ok ? &listed : nullptr);
    if (panel == nullptr)
        return;
    if (ok)
        panel->takeListing(listed);
    if (!ok)
        panel->message = processor.lastErrorSentence();
    else if (withNote)
    {
        // A success goes into the note: the message is drawn in the error colour.
        if (vantrel::rigOf(slot) == 1)
            panel->note = "Loaded into SECOND GUITARIST. Play.";
        else
            panel->note = youLabel ? "Loaded into YOU. Play." : "Loaded. Play.";
    }
    panel->repaint();
}

void LibraryTray::reload()
{
    reload(processor.modelLibrary().listing());
}

void LibraryTray::reload(const vantrel::Library::Listing& listed)
{
    entries = vantrel::Library::ofKind(listed.entries, amps);
    clearButton.setVisible(!t3kShown && processor.slotPaths()[(size_t)slot].isNotEmpty());
}

void LibraryTray::announce(const vantrel::Library::Listing* listed)
{
    announced = listed;
    if (onChange)
        onChange();
    announced = nullptr;
}

bool LibraryTray::isLoaded(const vantrel::LibraryEntry& entry) const
{
    const auto& name = processor.slotNames()[(size_t)slot];
    return name.isNotEmpty() && name == fromUtf8(entry.name);
}

void LibraryTray::rebuild()
{
    items.clear();
    chipDefs.clear();

    chipDefs.push_back({"all", "ALL"});
    chipDefs.push_back({"fav", juce::String::fromUTF8("\xe2\x98\x85 FAVORITES")});
    chipDefs.push_back({"recent", "RECENT"});
    if (amps)
        for (const auto& type : vantrel::query::gearTypes(entries))
            chipDefs.push_back({"gear:" + fromUtf8(type), fromUtf8(vantrel::query::gearLabel(type)).toUpperCase()});
    if (std::none_of(chipDefs.begin(), chipDefs.end(), [this](const ChipDef& c) { return c.key == chip; }))
        chip = "all";

    const auto words = vantrel::query::words(search);
    if (chip == "all" && words.empty())
    {
        const auto packs = vantrel::query::packNames(entries);
        const bool anyNamed = std::any_of(packs.begin(), packs.end(), [](const std::string& p) { return !p.empty(); });
        for (const auto& pack : packs)
        {
            std::vector<const vantrel::LibraryEntry*> members;
            for (const auto& entry : entries)
                if (entry.pack == pack)
                    members.push_back(&entry);
            if (!pack.empty())
            {
                Item header;
                header.kind = Item::packHeader;
                header.pack = fromUtf8(pack);
                header.count = (std::int32_t)members.size();
                header.isOpen = openPacks.count(header.pack) > 0;
                header.hasLoaded = std::any_of(members.begin(), members.end(), [this](auto* e) { return isLoaded(*e); });
                items.push_back(header);
                if (header.isOpen)
                    for (const auto* entry : members)
                    {
                        Item row;
                        row.inPack = true;
                        row.entry = *entry;
                        row.hasLoaded = isLoaded(*entry);
                        items.push_back(row);
                    }
            }
            else
            {
                if (anyNamed)
                {
                    Item header;
                    header.kind = Item::singleFiles;
                    items.push_back(header);
                }
                for (const auto* entry : members)
                {
                    Item row;
                    row.entry = *entry;
                    row.hasLoaded = isLoaded(*entry);
                    items.push_back(row);
                }
            }
        }
    }
    else
    {
        for (const auto& entry : vantrel::query::filter(entries, chip.toStdString(), search))
        {
            Item row;
            row.flat = true;
            row.entry = entry;
            row.hasLoaded = isLoaded(entry);
            items.push_back(row);
        }
    }

    bool anyPicture = false;
    for (auto& item : items)
    {
        if (item.kind != Item::model)
            continue;
        const auto& source = item.entry.source;
        if (source.service == "tone3000" && source.toneId > 0)
        {
            const auto path = processor.modelLibrary().picturePath(source.toneId);
            if (tolvane::isRegularFile(path))
            {
                item.picture = fromUtf8(path.string());
                anyPicture = true;
            }
        }
    }
    for (auto& item : items)
        if (item.kind == Item::model)
            item.pictureColumn = anyPicture;

    resized();
    list.updateContent();
    list.repaint();
    repaint();
}

void LibraryTray::choose(const vantrel::LibraryEntry& entry, bool closeAfter)
{
    if (!closeAfter || !isLoaded(entry))
    {
        // The choice lists the library once; the face and the rows both show that listing.
        vantrel::Library::Listing listed;
        const bool ok = vantrel::choose(processor, slot, fromUtf8(entry.name), listed);
        announce(ok ? &listed : nullptr);
        status = ok ? juce::String() : processor.lastErrorSentence();
        if (ok)
            reload(listed);
        else
            reload();
        rebuild();
        if (!(closeAfter && ok))
            return;
    }
    close();
}

void LibraryTray::togglePack(const juce::String& name)
{
    if (openPacks.count(name) > 0)
        openPacks.erase(name);
    else
        openPacks.insert(name);
    rebuild();
}

void LibraryTray::pressChip(const juce::String& key)
{
    chip = (key == chip && key != "all") ? juce::String("all") : key;
    rebuild();
}

juce::PopupMenu LibraryTray::rowMenuFor(const vantrel::LibraryEntry& entry) const
{
    juce::PopupMenu menu;
    menu.addItem(1, "Load");
    menu.addItem(2, entry.favorite ? "Remove from Favorites" : "Add to Favorites");
    menu.addItem(3, "Open Containing Folder");
    menu.addSeparator();
    menu.addItem(4, "Remove from Library");
    return menu;
}

void LibraryTray::rowMenu(const vantrel::LibraryEntry& entry)
{
    ++rowMenusShown;
    juce::Component::SafePointer<LibraryTray> self(this);
    rowMenuFor(entry).showMenuAsync(juce::PopupMenu::Options().withParentComponent(getTopLevelComponent()),
                                    [self, entry](int result)
                                    {
                                        if (self != nullptr)
                                            self->rowMenuChosen(result, entry);
                                    });
}

void LibraryTray::rowMenuChosen(int result, const vantrel::LibraryEntry& entry)
{
    switch (result)
    {
    case 1:
        choose(entry, false);
        break;
    case 2:
        toggleFavourite(entry);
        break;
    case 3:
    {
        const auto path = processor.modelLibrary().resolve(entry.name);
        if (path.isNotEmpty())
            tolvane::openFolder(juce::File(path).getParentDirectory());
        break;
    }
    case 4:
        removeFromLibrary(entry);
        break;
    default:
        break;
    }
}

void LibraryTray::removeFromLibrary(const vantrel::LibraryEntry& entry)
{
    const auto name = fromUtf8(entry.name);
    for (int s = 0; s < 4; ++s)
        if (processor.slotNames()[(size_t)s] == name)
            processor.clearSlot(vantrel::Slot(s));

    if (vantrel::Library::isSafeName(entry.name) && !processor.modelLibrary().remove(entry.name))
        status = fromUtf8(vantrel::libraryWriteFailure(processor.modelLibrary().root, kCouldNotRemove));

    if (onChange)
        onChange();
    reload();
    rebuild();
}

void LibraryTray::toggleFavourite(const vantrel::LibraryEntry& entry)
{
    if (!processor.modelLibrary().setFavorite(entry.name, !entry.favorite))
        status = fromUtf8(vantrel::libraryWriteFailure(processor.modelLibrary().root, kFavouriteNotKept));
    reload();
    rebuild();
    repaint();
}

void LibraryTray::close()
{
    if (searchField.hasKeyboardFocus(true))
        searchField.giveAwayKeyboardFocus();
    setVisible(false);
    if (onClose)
        onClose();
}

void LibraryTray::startImport()
{
    chooser = std::make_unique<juce::FileChooser>(amps ? "Import captures (files or .zip packs)"
                                                       : "Import cabinets (files or .zip packs)",
                                                  juce::File(), "*.nam;*.aidax;*.json;*.wav;*.zip");
    juce::Component::SafePointer<LibraryTray> self(this);
    chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles |
                             juce::FileBrowserComponent::canSelectMultipleItems,
                         [self](const juce::FileChooser& fc)
                         {
                             const auto files = fc.getResults();
                             if (self != nullptr && !files.isEmpty())
                                 self->importChosen(files);
                         });
}

void LibraryTray::importChosen(const juce::Array<juce::File>& files)
{
    if (importRun != nullptr)
    {
        status = "An import is still under way.";
        repaint(statusArea);
        return;
    }
    auto run = std::make_shared<ImportRun>();
    importRun = run;
    std::vector<std::filesystem::path> paths;
    for (const auto& file : files)
        paths.emplace_back(file.getFullPathName().toStdString());

    status = juce::String(juce::CharPointer_UTF8("Importing\xe2\x80\xa6"));
    importButton.setEnabled(false);
    repaint();

    // A pack of hundreds of captures takes seconds to read: the reading runs on a job thread, over a copy of the
    // library (the folder is shared with other threads and programs under its own locks), and reports each file
    // read. The tray may be gone by the time it ends.
    juce::Component::SafePointer<LibraryTray> self(this);
    const vantrel::Slot target = slot;
    tolvane::Jobs::launch(
        [run, self, target, paths = std::move(paths), shared = processor.modelLibrary()]
        {
            auto* job = tolvane::Jobs::Job::currentRef();
            const auto countedLoad = [&](const std::filesystem::path& file)
            {
                if (run->stop || (job != nullptr && job->cancelled()))
                {
                    vantrel::LoadResult stopped;
                    stopped.status = vantrel::LoadResult::kCannotOpen;
                    stopped.message = "The import was stopped.";
                    return stopped;
                }
                vantrel::LoadResult result = shared.load(file);
                const int read = ++run->filesRead;
                juce::MessageManager::callAsync(
                    [self, read]
                    {
                        if (self != nullptr)
                            self->showImportProgress(read);
                    });
                return result;
            };
            const vantrel::Library counting(shared.root, countedLoad);
            run->batch = vantrel::detail::importFiles(counting, paths, {});
            juce::MessageManager::callAsync(
                [self, run, target]
                {
                    if (self != nullptr && self->importRun == run)
                        self->finishImport(run->batch, target);
                });
        });
}

void LibraryTray::showImportProgress(int filesRead)
{
    if (importRun == nullptr)
        return;
    status = juce::String(juce::CharPointer_UTF8("Importing\xe2\x80\xa6 ")) + juce::String(filesRead) +
             (filesRead == 1 ? " file read" : " files read");
    repaint(statusArea);
}

void LibraryTray::finishImport(const vantrel::ImportBatch& batch, vantrel::Slot target)
{
    importRun.reset();
    importButton.setEnabled(true);

    const bool rigB = vantrel::rigOf(target) == 1;
    const auto ampSlot = rigB ? vantrel::AmpB : vantrel::AmpA;
    const auto cabinetSlot = rigB ? vantrel::CabinetB : vantrel::CabinetA;
    std::set<std::string> cabinets;
    for (const auto& entry : processor.modelLibrary().filtered(false))
        cabinets.insert(entry.name);

    juce::String loadError;
    const auto firstOf = [&](bool cabinet) -> const std::string*
    {
        for (const auto& name : batch.imported)
            if ((cabinets.count(name) > 0) == cabinet)
                return &name;
        return nullptr;
    };
    if (const auto* amp = firstOf(false))
        if (!vantrel::choose(processor, ampSlot, fromUtf8(*amp)))
            loadError = processor.lastErrorSentence();
    // Rig B's cabinet plays only behind rig B's own amp.
    if (!(rigB && processor.slotPaths()[(size_t)vantrel::AmpB].isEmpty()))
        if (const auto* cabinet = firstOf(true))
            if (!vantrel::choose(processor, cabinetSlot, fromUtf8(*cabinet)))
                loadError = processor.lastErrorSentence();

    if (onChange)
        onChange();

    juce::String text;
    if (batch.errors.empty())
        text = batch.imported.empty() ? juce::String("Nothing was imported.") : juce::String();
    else
    {
        if (!batch.imported.empty())
            text << (int)batch.imported.size() << " added. ";
        if (batch.errors.size() == 1)
            text << fromUtf8(batch.errors.front());
        else
            text << (int)batch.errors.size() << " files did not come in. First: " << fromUtf8(batch.errors.front());
    }
    status = text.isNotEmpty() ? text : loadError;

    reload();
    const std::set<std::string> imported(batch.imported.begin(), batch.imported.end());
    for (const auto& entry : entries)
        if (imported.count(entry.name) > 0)
            openPacks.insert(fromUtf8(entry.pack));
    chip = "all";
    search.clear();
    searchField.setText({}, false);
    rebuild();

    // The player may have closed the tray while the import ran.
    if (batch.imported.size() == 1 && batch.errors.empty() && loadError.isEmpty() && isVisible())
        close();
}

//======================================================================================================================
// Layout and painting

void LibraryTray::resized()
{
    const int w = getWidth(), h = getHeight();
    const auto headWidth = (float)std::min(w - 90, 260);
    head = {((float)w - headWidth) / 2.0f, 7.0f, headWidth, 20.0f};

    if (panel != nullptr)
        panel->setBounds(0, 32, w, std::max(h - 32, 0));

    const int searchHeight = std::clamp(h - 32, 0, 26);
    searchField.setBounds(12, 32, std::max(w - 24, 0), searchHeight);
    float top = 32.0f + (float)searchHeight + 8.0f;

    chipBoxes.clear();
    if (!entries.empty())
    {
        const auto font = sansFont(8.0f, true);
        float x = 12.0f, y = top;
        bool firstOfRow = true;
        for (const auto& def : chipDefs)
        {
            const auto width = font.getStringWidthFloat(def.label) + 1.4f * (float)def.label.length() + 18.0f;
            if (!firstOfRow && x + width > (float)w - 12.0f)
            {
                x = 12.0f;
                y += 25.0f;
            }
            chipBoxes.push_back({def.key, def.label, {x, y, width, 20.0f}});
            x += width + 6.0f;
            firstOfRow = false;
        }
        top = std::min(y + 20.0f + 8.0f, (float)h);
    }

    const int footerTop = std::max(h - 36, 0);
    const int statusTop = std::max(footerTop - 26, 0);
    statusArea = {14, statusTop, std::max(w - 28, 0), footerTop - statusTop};
    const int listTop = (int)std::round(top);
    list.setBounds(6, listTop, std::max(w - 12, 0), std::max(statusTop - listTop, 0));

    const int col1 = w / 3, col2 = std::min(w / 3, w - col1), col3 = w - col1 - col2;
    const auto place = [&](TrayButton& b, int x, int width)
    {
        const int bw = std::max(std::min(width - 20, 120), 0);
        b.setBounds(x + (width - bw) / 2, footerTop + 4, bw, 22);
    };
    place(importButton, 0, col1);
    place(clearButton, col1, col2);
    place(doneButton, col1 + col2, col3);

    syncHits();
}

void LibraryTray::syncHits()
{
    std::vector<HitAreas::Spot> spots;
    juce::Component::SafePointer<LibraryTray> self(this);
    const auto half = head.getWidth() / 2.0f;
    spots.push_back({leftLabel(), head.withWidth(half), [self] {
                         if (self != nullptr && self->t3kShown)
                             self->setSource(false);
                     }});
    spots.push_back({"TONE3000", head.withTrimmedLeft(half), [self] {
                         if (self != nullptr && !self->t3kShown)
                             self->setSource(true);
                     }});
    if (!t3kShown)
        for (const auto& box : chipBoxes)
        {
            const auto key = box.key;
            spots.push_back({box.label, box.area, [self, key] {
                                 if (self != nullptr)
                                     self->pressChip(key);
                             }});
        }
    hits.set(*this, spots);
}

void LibraryTray::mouseUp(const juce::MouseEvent& e)
{
    const auto p = e.position;
    if (head.contains(p))
    {
        const bool right = p.x >= head.getCentreX();
        if (right != t3kShown)
            setSource(right);
        return;
    }
    if (t3kShown)
        return;
    for (const auto& box : chipBoxes)
        if (box.area.contains(p))
        {
            pressChip(box.key);
            return;
        }
}

void LibraryTray::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(juce::Colour(0xff0b0e0c));
    g.fillRoundedRectangle(bounds, 16.0f);
    bk::drawStage(g, bounds, 16.0f);

    // Source toggle.
    g.setColour(juce::Colour(0xff121011));
    g.fillRoundedRectangle(head, 5.0f);
    g.setColour(accent.mid.withAlpha((juce::uint8)0xcc));
    g.drawRoundedRectangle(head.reduced(0.5f), 5.0f, 1.0f);
    const auto half = head.getWidth() / 2.0f;
    const auto leftHalf = head.withWidth(half), rightHalf = head.withTrimmedLeft(half);
    g.setColour(accent.dark.withAlpha((juce::uint8)0xe6));
    g.fillRoundedRectangle((t3kShown ? rightHalf : leftHalf).reduced(2.5f), 4.0f);
    g.setColour(juce::Colour(0xff3c3832));
    g.drawLine(head.getCentreX(), head.getY() + 5.0f, head.getCentreX(), head.getBottom() - 5.0f, 1.0f);

    const auto baseline = head.getCentreY() + 3.0f;
    tolvane::light::drawSpaced(g, leftLabel(), sansFont(8.5f), t3kShown ? col::label.withAlpha((juce::uint8)0xbf) : accent.light,
                               leftHalf.getCentreX(), baseline, 1.6f);
    if (wordmark != nullptr)
    {
        const juce::Rectangle<float> box{rightHalf.getX() + 12.0f, rightHalf.getY() + 5.0f,
                                         std::max(rightHalf.getWidth() - 24.0f, 0.0f),
                                         std::max(rightHalf.getHeight() - 10.0f, 0.0f)};
        wordmark->drawWithin(g, box, juce::RectanglePlacement::centred, 1.0f);
    }
    if (slot == vantrel::Slot(2) || slot == vantrel::Slot(3))
        tolvane::light::drawSpaced(g, "2ND", sansFont(8.0f, true), accent.light, (head.getX() + 12.0f) / 2.0f + 2.0f,
                                   baseline, 1.4f);

    if (t3kShown)
        return;

    if (!entries.empty())
    {
        g.setColour(col::faint);
        g.setFont(sansFont(8.5f));
        g.drawText(juce::String((int)entries.size()), juce::Rectangle<float>((float)getWidth() - 60.0f, 11.0f, 46.0f, 14.0f),
                   juce::Justification::centredRight, false);
    }

    // Search frame and magnifier.
    const auto field = searchField.getBounds().toFloat();
    g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x10));
    g.fillRoundedRectangle(field, 8.0f);
    g.setColour(accent.mid.withAlpha((juce::uint8)(searchField.hasKeyboardFocus(true) ? 0xe6 : 0x73)));
    g.drawRoundedRectangle(field.reduced(0.5f), 8.0f, 1.0f);
    const juce::Point<float> lens{field.getX() + 11.0f, field.getCentreY() - 1.0f};
    g.setColour(col::faint.brighter(0.4f));
    g.drawEllipse(lens.x - 4.0f, lens.y - 4.0f, 8.0f, 8.0f, 1.2f);
    g.drawLine(lens.x + 3.0f, lens.y + 3.0f, lens.x + 6.0f, lens.y + 6.0f, 1.4f);

    for (const auto& box : chipBoxes)
    {
        const bool selected = box.key == chip;
        const auto corner = box.area.getHeight() / 2.0f;
        g.setColour(selected ? accent.dark.withAlpha((juce::uint8)0xe6) : juce::Colours::white.withAlpha((juce::uint8)0x10));
        g.fillRoundedRectangle(box.area, corner);
        g.setColour(selected ? accent.light : accent.mid.withAlpha((juce::uint8)0x80));
        g.drawRoundedRectangle(box.area.reduced(0.5f), corner, 1.0f);
        tolvane::light::drawSpaced(g, box.label, sansFont(8.0f, true),
                                   selected ? col::bone : col::label.withAlpha((juce::uint8)0xd9), box.area.getCentreX(),
                                   box.area.getCentreY() + 3.0f, 1.4f);
    }

    if (items.empty())
    {
        juce::String message = "Nothing matches.";
        const bool noWords = vantrel::query::words(search).empty();
        if (entries.empty())
            message = amps ? "No captures yet. IMPORT .nam or .aidax files, or a .zip of them."
                           : "No cabinets yet. IMPORT .wav impulse responses, or a .zip of them.";
        else if (chip == "fav" && noWords)
            message = "No favorites yet. Click a star to add one.";
        else if (chip == "recent" && noWords)
            message = "Nothing loaded from the library yet.";
        g.setColour(col::faint.brighter(0.25f));
        g.setFont(tolvane::fonts::serif(12.5f, juce::Font::italic));
        g.drawFittedText(message, list.getBounds().reduced(20, 0), juce::Justification::centred, 3);
    }

    if (status.isNotEmpty())
    {
        g.setColour(juce::Colour(0xffd98a7a));
        g.setFont(sansFont(8.5f));
        g.drawFittedText(status, statusArea, juce::Justification::centred, 2);
    }
}

int LibraryTray::getNumRows()
{
    return (int)items.size();
}

juce::Component* LibraryTray::refreshComponentForRow(int row, bool, juce::Component* existing)
{
    if (row < 0 || row >= (int)items.size())
    {
        delete existing;
        return nullptr;
    }
    auto* view = dynamic_cast<Row*>(existing);
    if (view == nullptr)
    {
        delete existing;
        view = new Row(*this);
    }
    view->index = row;
    view->item = items[(size_t)row];
    if (view->item.kind != Item::singleFiles)
        pointable(*view, true);
    else
        pointable(*view, false);
    view->image = view->item.picture.isNotEmpty() ? tolvane::pictures::cachedFile(juce::File(view->item.picture))
                                                  : juce::Image();
    view->setTitle(view->item.kind == Item::model         ? fromUtf8(vantrel::query::title(view->item.entry))
                   : view->item.kind == Item::singleFiles ? juce::String("SINGLE FILES")
                                                          : view->item.pack);
    view->repaint();
    return view;
}

//======================================================================================================================
// Rows

juce::String LibraryTray::formatTag(const vantrel::LibraryEntry& entry)
{
    auto tag = fromUtf8(entry.format);
    if (entry.trainedSampleRate > 0)
    {
        auto rate = juce::String(entry.trainedSampleRate / 1000.0, 1);
        rate = rate.trimCharactersAtEnd("0");
        rate = rate.trimCharactersAtEnd(".");
        tag << "  " << rate << " kHz";
    }
    return tag.toUpperCase();
}

juce::String LibraryTray::subtitleFor(const Item& item)
{
    const auto& e = item.entry;
    juce::StringArray parts;
    const auto pack = fromUtf8(e.pack);
    if (item.flat && pack.isNotEmpty())
        parts.add(pack);

    const auto make = fromUtf8(e.gearMake), modelName = fromUtf8(e.gearModel);
    juce::String gear;
    if (modelName.isEmpty())
        gear = make;
    else if (make.isEmpty() || modelName.toLowerCase().contains(make.toLowerCase()))
        gear = modelName;
    else
        gear = make + " " + modelName;
    if (gear.isNotEmpty() && !(item.flat && pack.toLowerCase().contains(gear.toLowerCase())))
        parts.add(gear);

    const auto tone = fromUtf8(e.toneType).replace("_", " ");
    if (tone.isNotEmpty())
        parts.add(tone);
    return parts.joinIntoString(juce::String::fromUTF8("  \xc2\xb7  "));
}

LibraryTray::Row::Row(LibraryTray& owner) : tray(&owner)
{
    setRepaintsOnMouseActivity(true);
}

LibraryTray::Row::~Row() = default;

void LibraryTray::Row::mouseUp(const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    // The tray may rebuild its list (and reuse or drop this row) during any of these calls: copy first.
    auto* owner = tray;
    const auto copy = item;
    if (copy.kind == Item::singleFiles)
        return;
    if (copy.kind == Item::packHeader)
    {
        owner->togglePack(copy.pack);
        return;
    }
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
    {
        owner->rowMenu(copy.entry);
        return;
    }
    if (starArea.contains(e.position))
    {
        owner->toggleFavourite(copy.entry);
        return;
    }
    owner->choose(copy.entry, false);
}

void LibraryTray::Row::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (item.kind != Item::model || e.mods.isPopupMenu() || e.mods.isCtrlDown() || starArea.contains(e.position))
        return;
    auto* owner = tray;
    const auto entry = item.entry;
    owner->choose(entry, true);
}

void LibraryTray::Row::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth(), h = (float)getHeight(), m = h / 2.0f;
    const bool hovered = isMouseOver(true);
    const auto& accent = tray->accent;

    if (item.kind == Item::singleFiles)
    {
        tolvane::light::drawSpaced(g, "SINGLE FILES", sansFont(8.0f, true), col::faint.brighter(0.3f), 52.0f, h - 9.0f,
                                   1.8f);
        return;
    }

    if (item.kind == Item::packHeader)
    {
        if (hovered)
        {
            g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x0c));
            g.fillRoundedRectangle(2.0f, 3.0f, w - 4.0f, h - 6.0f, 7.0f);
        }
        juce::Path triangle;
        if (item.isOpen)
            triangle.addTriangle(8.0f, m - 2.5f, 16.0f, m - 2.5f, 12.0f, m + 3.5f);
        else
            triangle.addTriangle(9.5f, m - 4.0f, 9.5f, m + 4.0f, 15.5f, m);
        g.setColour(item.hasLoaded ? accent.light : col::label.withAlpha((juce::uint8)0xb2));
        g.fillPath(triangle);

        g.setColour(item.hasLoaded ? accent.light : col::bone);
        g.setFont(tolvane::fonts::serif(13.5f));
        g.drawFittedText(item.pack, juce::Rectangle<int>(24, 0, (int)w - 70, (int)h), juce::Justification::centredLeft, 1);
        g.setColour(col::faint.brighter(0.3f));
        g.setFont(sansFont(9.0f));
        g.drawText(juce::String(item.count), juce::Rectangle<float>(0, 0, w - 12.0f, h), juce::Justification::centredRight,
                   false);
        g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x14));
        g.drawLine(10.0f, h - 0.5f, w - 10.0f, h - 0.5f, 1.0f);
        return;
    }

    const bool loaded = item.hasLoaded;
    if (loaded)
    {
        g.setColour(accent.dark.withAlpha((juce::uint8)0x8c));
        g.fillRoundedRectangle(2.0f, 2.0f, w - 4.0f, h - 4.0f, 7.0f);
    }
    else if (hovered)
    {
        g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x0e));
        g.fillRoundedRectangle(2.0f, 2.0f, w - 4.0f, h - 4.0f, 7.0f);
    }

    const float x0 = item.inPack ? 14.0f : 4.0f;
    starArea = {x0, 0.0f, 24.0f, h};
    juce::Path star;
    star.addStar({x0 + 12.0f, m}, 5, 2.475f, 5.5f);
    if (item.entry.favorite)
    {
        g.setColour(accent.light);
        g.fillPath(star);
    }
    else
    {
        g.setColour(col::faint.brighter(0.2f));
        g.strokePath(star, juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    float tx = x0 + 28.0f;
    if (item.pictureColumn)
    {
        const float s = h - 8.0f;
        const juce::Rectangle<float> square{x0 + 26.0f, 4.0f, s, s};
        {
            const juce::Graphics::ScopedSaveState saved(g);
            juce::Path clip;
            clip.addRoundedRectangle(square, 5.0f);
            g.reduceClipRegion(clip);
            g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x14));
            g.fillRect(square);
            if (image.isValid())
            {
                const auto scale = std::max(s / (float)image.getWidth(), s / (float)image.getHeight());
                const auto iw = std::round((float)image.getWidth() * scale), ih = std::round((float)image.getHeight() * scale);
                g.drawImage(image, (int)std::round(square.getCentreX() - iw / 2.0f),
                            (int)std::round(square.getCentreY() - ih / 2.0f), (int)iw, (int)ih, 0, 0, image.getWidth(),
                            image.getHeight());
            }
        }
        if (image.isValid())
        {
            const auto bw = std::max(0.44f * s, 14.0f), bh = bw * 9.0f / 22.0f;
            const juce::Rectangle<float> badge{square.getX() + 1.0f, square.getBottom() - 1.0f - bh, bw, bh};
            g.setColour(juce::Colours::black.withAlpha((juce::uint8)0xe0));
            g.fillRoundedRectangle(badge, 2.0f);
            if (tray->mark != nullptr)
                tray->mark->drawWithin(g, badge.reduced(1.5f, 1.0f), juce::RectanglePlacement::centred, 1.0f);
        }
        tx = square.getRight() + 8.0f;
    }

    const auto tag = formatTag(item.entry);
    const auto tagFont = sansFont(7.5f);
    const auto t = tagFont.getStringWidthFloat(tag) + 1.2f * (float)(std::max(tag.length(), 1) - 1) + 4.0f;
    tolvane::light::drawSpaced(g, tag, tagFont, loaded ? accent.light.withAlpha((juce::uint8)0xe6) : col::faint.brighter(0.2f),
                               w - 10.0f - t / 2.0f, m + 3.0f, 1.2f);

    const int titleX = (int)std::round(tx);
    const int titleW = (int)std::round(w - 10.0f - t - 8.0f - tx);
    g.setColour(loaded ? accent.light : col::bone);
    g.setFont(tolvane::fonts::serif(13.0f));
    g.drawFittedText(fromUtf8(vantrel::query::title(item.entry)), juce::Rectangle<int>(titleX, 3, titleW, 17),
                     juce::Justification::centredLeft, 1, 0.85f);

    const auto subtitle = subtitleFor(item);
    if (subtitle.isNotEmpty())
    {
        g.setColour(loaded ? accent.light.withAlpha((juce::uint8)0xcc) : col::faint.brighter(0.35f));
        g.setFont(sansFont(9.0f));
        g.drawFittedText(subtitle, juce::Rectangle<int>(titleX, 19, titleW, 12), juce::Justification::centredLeft, 1, 0.9f);
    }
}

std::unique_ptr<juce::AccessibilityHandler> LibraryTray::Row::createAccessibilityHandler()
{
    juce::Component::SafePointer<Row> self(this);
    juce::AccessibilityActions actions;
    actions.addAction(juce::AccessibilityActionType::press,
                      [self]
                      {
                          if (self == nullptr)
                              return;
                          auto* owner = self->tray;
                          const auto copy = self->item;
                          if (copy.kind == Item::model)
                              owner->choose(copy.entry, false);
                          else if (copy.kind == Item::packHeader)
                              owner->togglePack(copy.pack);
                      });
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::button, std::move(actions));
}

} // namespace vantrel_ui
