// Previews into the slot, ADD and ADD ALL, and the quality-check hooks that tap through a tone's models.
#include "amp/tone3000/panel/T3KPanel.h"
#include "framework/text/EnvironmentVariable.h"

#include "amp/tone3000/Plates.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

namespace vantrel_ui
{

namespace
{
namespace fs = std::filesystem;
using vantrel::t3k::Session;

constexpr const char* kNotWritten = "The preview could not be written.";
constexpr int kHookStepMs = 50;
constexpr int kHookSteps = 200;

/** The last model of `models` with `id`, or none. */
const ::t3k::ui::Model* findModel(const std::vector<::t3k::ui::Model>& models, std::int64_t id)
{
    const ::t3k::ui::Model* found = nullptr;
    for (const auto& m : models)
        if ((std::int64_t)m.id == id)
            found = &m;
    return found;
}

/** The leaf a preview file is written under: never a path, and never empty. */
std::string previewLeaf(const juce::String& fileName)
{
    const int cut = std::max(fileName.lastIndexOfChar('/'), fileName.lastIndexOfChar('\\'));
    const auto leaf = fileName.substring(cut + 1);
    if (leaf.isEmpty() || leaf == "." || leaf == "..")
        return "preview.nam";
    return leaf.toStdString();
}

bool writeBytes(const fs::path& file, const juce::MemoryBlock& data)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        return false;
    out.write(static_cast<const char*>(data.getData()), (std::streamsize)data.getSize());
    out.close();
    return !out.fail();
}

/** Writes the fetched model into a fresh numbered folder of the slot; an empty path when there is no file (and
    then no folder either). */
fs::path writePreviewFile(vantrel::PreviewStore& store, vantrel::Slot slot, const Session::PreviewFetch& record)
{
    if (record.data.getSize() == 0 || record.fileName.isEmpty())
        return {};
    store.claim();
    const auto folder = store.newPreviewFolder(slot);
    if (folder.empty())
        return {};
    const auto file = folder / previewLeaf(record.fileName);
    if (!writeBytes(file, record.data))
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        return {};
    }
    return file;
}

bool reportsWanted()
{
    return tolvane::environmentVariable("TOLVANE_VANTREL_T3K_REPORT").has_value();
}

/** The leading decimal number of `text` (0 when it has none). */
std::int64_t leadingNumber(const juce::String& text)
{
    std::int64_t value = 0;
    for (auto c : text)
    {
        if (c < '0' || c > '9' || value > (std::int64_t)1e17)
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

/** Whether `component` is enabled with every component above it. */
bool enabledAll(const juce::Component& component)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (!c->isEnabled())
            return false;
    return true;
}
} // namespace

//==================================================================================================================
// Preview into the slot

void T3KPanel::previewModel(std::int64_t modelId)
{
    if (adding || previewPending != 0 || !tone.has_value() || modelId == 0 || !toneFits())
        return;
    const auto* model = findModel(models, modelId);
    if (model == nullptr)
        return;
    if (slotPreviewId() == modelId)
        return;

    selectedModelId = modelId;
    previewPending = modelId;
    message.clear();
    note.clear();
    updateButtons();
    list.repaint();
    repaint();

    juce::Component::SafePointer<T3KPanel> self(this);
    const int atSlot = slot;
    session->fetchPreview(*tone, *model, processor.modelLibrary(),
                          [self, atSlot](Session::PreviewFetch record)
                          {
                              if (self != nullptr)
                                  self->previewArrived(std::move(record), atSlot);
                          });
}

void T3KPanel::cancelPreview()
{
    if (previewPending == 0)
        return;
    session->cancelTransfer(previewPending);
    cancelledPreview = previewPending;
    previewPending = 0;
    message.clear();
    note = "Stopped loading.";
    updateButtons();
    list.repaint();
    repaint();
}

void T3KPanel::previewArrived(Session::PreviewFetch record, int atSlot)
{
    // The answer of a cancelled fetch (stopped, or done just before the CANCEL) is dropped.
    if (cancelledPreview != 0 && record.source.modelId == cancelledPreview)
    {
        cancelledPreview = 0;
        return;
    }
    previewPending = 0;
    auto& proc = processor;

    if (!record.existing.empty())
    {
        handToLoad(onPlay ? onPlay : onLoad, record.existing);
    }
    else if (!record.ok)
    {
        message = record.error;
    }
    else if (atSlot >= vantrel::AmpA && atSlot <= vantrel::CabinetB)
    {
        const auto target = (vantrel::Slot)atSlot;
        bool played = false;
        const auto file = writePreviewFile(proc.previewFolders(), target, record);
        if (file.empty())
        {
            proc.refuse(target, kNotWritten);
        }
        else if (proc.placeFile(target, juce::File(juce::String(file.string()))))
        {
            played = true;
            vantrel::PreviewInfo info;
            info.path = file.string();
            info.name = file.stem().string();
            info.source = record.source;
            if (record.picture.getSize() > 0 && writeBytes(file.parent_path() / "tone.jpg", record.picture))
                info.picture = (file.parent_path() / "tone.jpg").string();
            proc.setPreview(target, std::move(info));
        }
        else
        {
            // The slot keeps what it played; the refused file leaves nothing behind.
            std::error_code ignored;
            fs::remove_all(file.parent_path(), ignored);
        }

        if (!played)
            message = proc.lastErrorSentence();
        if (onChanged)
            onChanged(played);
        for (size_t i = 0; i < models.size(); ++i)
            if ((std::int64_t)models[i].id == record.source.modelId)
                list.scrollToEnsureRowIsOnscreen((int)i);
    }

    updateButtons();
    list.repaint();
    repaint();
}

void T3KPanel::hookAwait(std::int64_t modelId, int tries)
{
    const bool waiting = previewPending != 0 || slotPreviewId() != modelId;
    if (waiting && tries < kHookSteps)
    {
        juce::Component::SafePointer<T3KPanel> self(this);
        juce::Timer::callAfterDelay(kHookStepMs,
                                    [self, modelId, tries]
                                    {
                                        if (self != nullptr)
                                            self->hookAwait(modelId, tries + 1);
                                    });
        return;
    }
    hookReport("tapped " + juce::String(modelId) + (slotPreviewId() == modelId ? " playing" : " NOT PLAYING"));
    hookTapNext();
}

//==================================================================================================================
// ADD and ADD ALL

void T3KPanel::addSelected()
{
    if (adding || !toneFits())
        return;
    const auto* model = findModel(models, selectedModelId);
    if (model == nullptr)
        return;

    if (slotPreviewId() == selectedModelId)
    {
        message.clear();
        note.clear();
        vantrel::Library::Listing listed;
        const auto result = processor.keepPreview((vantrel::Slot)slot, listed);
        tellKept(result, listed);
        if (!result.ok)
            message = juce::String::fromUTF8(result.error.c_str());
        updateButtons();
        list.repaint();
        repaint();
        return;
    }

    adding = true;
    addingModel = model->id;
    message.clear();
    note.clear();
    updateButtons();
    list.repaint();
    repaint();

    juce::Component::SafePointer<T3KPanel> self(this);
    session->download(*tone, *model, processor.modelLibrary(),
                      [self, run = addRun](vantrel::ImportResult result)
                      {
                          // The answer of a cancelled ADD is dropped: the panel has moved on.
                          if (self == nullptr || self->addRun != run)
                              return;
                          auto& p = *self;
                          p.adding = false;
                          p.addingModel = 0;
                          if (result.ok)
                              p.handToLoad(p.onLoad, result.name);
                          else
                          {
                              p.inLibrary = p.libraryIndex();
                              p.message = juce::String::fromUTF8(result.error.c_str());
                          }
                          p.updateButtons();
                          p.list.repaint();
                          p.repaint();
                      });
}

void T3KPanel::addAll()
{
    if (adding || !toneFits() || view != details || models.size() < 2)
        return;

    addQueue.clear();
    for (const auto& m : models)
    {
        if ((std::int64_t)m.id == selectedModelId)
            continue;
        const auto found = inLibrary.find(m.id);
        if (found != inLibrary.end() && !found->second.empty())
            continue;
        addQueue.push_back(m.id);
    }
    // The selected model goes last, so that the run ends with it playing.
    if (selectedModelId != 0)
        addQueue.push_back(selectedModelId);

    addTotal = (int)addQueue.size();
    addDone = 0;
    addFailed = 0;
    if (addQueue.empty())
        return;

    adding = true;
    message.clear();
    note.clear();
    updateButtons();
    repaint();
    addNext();
}

void T3KPanel::addNext()
{
    for (;;)
    {
        if (addQueue.empty())
        {
            finishAll({}, false);
            return;
        }
        const auto id = addQueue.front();
        addQueue.erase(addQueue.begin());

        const auto* model = findModel(models, id);
        if (model == nullptr)
        {
            ++addFailed;
            continue;
        }
        if (!tone.has_value())
        {
            finishAll({}, false);
            return;
        }

        juce::Component::SafePointer<T3KPanel> self(this);
        if (slotPreviewId() == id)
        {
            vantrel::Library::Listing listed;
            const auto result = processor.keepPreview((vantrel::Slot)slot, listed);
            ++addDone;
            if (!result.ok)
            {
                ++addFailed;
                message = juce::String::fromUTF8(result.error.c_str());
            }
            if (addQueue.empty())
            {
                finishAll(result.ok ? result.name : std::string(), result.ok, result.ok ? &listed : nullptr);
                return;
            }
            inLibrary = result.ok ? indexOf(listed.entries) : libraryIndex();
            list.repaint();
            juce::MessageManager::callAsync(
                [self]
                {
                    if (self == nullptr)
                        return;
                    self->updateButtons();
                    self->repaint();
                    self->addNext();
                });
            return;
        }

        const bool last = addQueue.empty();
        const int toneId = tone->id;
        addingModel = id;
        list.repaint();
        session->download(*tone, *model, processor.modelLibrary(),
                          [self, last, toneId, run = addRun](vantrel::ImportResult result)
                          {
                              if (self == nullptr || self->addRun != run)
                                  return;
                              auto& p = *self;
                              p.addingModel = 0;
                              if (p.view != details || !p.tone.has_value() || p.tone->id != toneId)
                              {
                                  p.addQueue.clear();
                                  p.finishAll({}, false);
                                  return;
                              }
                              ++p.addDone;
                              if (!result.ok)
                              {
                                  ++p.addFailed;
                                  p.message = juce::String::fromUTF8(result.error.c_str());
                              }
                              if (!last)
                              {
                                  p.inLibrary = p.libraryIndex();
                                  p.list.repaint();
                                  p.updateButtons();
                                  p.repaint();
                                  p.addNext();
                              }
                              else
                                  p.finishAll(result.ok ? result.name : std::string(), false); // reads the library
                          });
        return;
    }
}

void T3KPanel::finishAll(const std::string& entryName, bool kept, const vantrel::Library::Listing* listed)
{
    adding = false;
    addingModel = 0;
    addTotal = 0;
    addQueue.clear();
    if (addFailed > 0)
        message =
            juce::String(addFailed) + (addFailed == 1 ? " capture" : " captures") + " did not download. " + message;
    if (entryName.empty())
        inLibrary = libraryIndex();
    else if (kept && listed != nullptr)
        tellKept({true, entryName, {}}, *listed);
    else if (kept)
        tellKept(entryName);
    else
        handToLoad(onLoad, entryName);
    updateButtons();
    list.repaint();
    repaint();
}

void T3KPanel::cancelAdding()
{
    if (!adding)
        return;
    if (addingModel != 0)
        session->cancelTransfer(addingModel);
    addingModel = 0;
    ++addRun;
    note = "Stopped adding.";
    if (addTotal > 0)
    {
        // A run ends as it would after its last item: earlier failures keep their count sentence.
        finishAll({}, false);
        return;
    }
    adding = false;
    inLibrary = libraryIndex();
    updateButtons();
    list.repaint();
    repaint();
}

void T3KPanel::handToLoad(const std::function<void(const std::string&)>& callback, const std::string& name)
{
    // The owner lists the library as it marks the load; that listing is the panel's too.
    ownerListed = false;
    if (callback)
        callback(name);
    if (!std::exchange(ownerListed, false))
        inLibrary = libraryIndex();
}

void T3KPanel::takeListing(const vantrel::Library::Listing& listed)
{
    inLibrary = indexOf(listed.entries);
    ownerListed = true;
}

void T3KPanel::tellKept(const vantrel::ImportResult& result, const vantrel::Library::Listing& listed)
{
    // A refused keep wrote nothing and listed nothing: the library is read as it stands.
    if (!result.ok)
    {
        inLibrary = libraryIndex();
        return;
    }
    inLibrary = indexOf(listed.entries);
    if (!onKept)
        return;
    atHand = &listed;
    onKept(result.name);
    atHand = nullptr;
}

void T3KPanel::tellKept(const std::string& kept)
{
    const auto listed = processor.modelLibrary().listing();
    tellKept({true, kept, {}}, listed);
}

bool T3KPanel::loadingModel(std::int64_t modelId) const
{
    return modelId != 0 && (previewPending == modelId || (adding && addingModel == modelId));
}

//==================================================================================================================
// Quality-check hooks

void T3KPanel::startHooks()
{
    if (addWhenLoaded)
    {
        addWhenLoaded = false;
        addSelected();
    }
    if (hookMode == 0)
        return;

    hookQueue.clear();
    if (const auto list = tolvane::environmentVariable("TOLVANE_VANTREL_T3K_MODEL"))
    {
        juce::StringArray items;
        items.addTokens(juce::String::fromUTF8(list->c_str()), ",", "");
        for (auto item : items)
        {
            item = item.trim();
            if (item == "+")
                hookQueue.push_back(-1);
            else if (item.isNotEmpty())
                hookQueue.push_back(leadingNumber(item));
        }
    }
    if (hookQueue.empty())
        hookQueue.push_back(selectedModelId);
    hookReport("start");

    if (const auto delay = tolvane::environmentVariable("TOLVANE_VANTREL_T3K_HOOK_DELAY_MS"))
    {
        juce::Component::SafePointer<T3KPanel> self(this);
        juce::Timer::callAfterDelay(juce::String(delay->c_str()).getIntValue(),
                                    [self]
                                    {
                                        if (self == nullptr)
                                            return;
                                        self->hookReport("laid out");
                                        self->hookTapNext();
                                    });
    }
    else
        hookTapNext();
}

void T3KPanel::hookTapNext()
{
    for (;;)
    {
        if (hookQueue.empty())
        {
            if (hookMode == 2)
            {
                hookReport("before ADD");
                addSelected();
                hookReport("after ADD");
            }
            hookMode = 0;
            return;
        }
        const auto id = hookQueue.front();
        hookQueue.erase(hookQueue.begin());
        if (id == -1)
        {
            hookReport("before ADD");
            addSelected();
            hookReport("after ADD");
            continue;
        }

        if (toneFits())
            previewModel(id);
        if (previewPending == 0)
            hookAwait(id, kHookSteps);
        else
        {
            juce::Component::SafePointer<T3KPanel> self(this);
            juce::Timer::callAfterDelay(kHookStepMs,
                                        [self, id]
                                        {
                                            if (self != nullptr)
                                                self->hookAwait(id, 0);
                                        });
        }
        return;
    }
}

void T3KPanel::hookReport(const juce::String& label)
{
    if (!reportsWanted())
        return;

    // The preview files of this processor, pictures and hidden files left out.
    std::vector<std::string> files;
    std::error_code error;
    const auto& dir = processor.previewFolders().dir;
    if (!dir.empty() && fs::is_directory(dir, error))
        for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
        {
            const auto name = it->path().filename().string();
            if (it->is_regular_file(error) && !name.empty() && name[0] != '.' && name != "tone.jpg")
                files.push_back(name);
        }
    std::sort(files.begin(), files.end());
    std::string fileText;
    for (const auto& f : files)
        fileText += " " + f;

    std::string libraryText;
    for (const auto& entry : processor.modelLibrary().entries())
        libraryText += " [" + entry.name + "]";

    const auto* parent = getParentComponent();
    const bool open = isVisible() && parent != nullptr && parent->isVisible();
    const char* viewName = view == mine ? "mine" : view == details ? "details" : view == browse ? "browse" : "other";

    const auto state = processor.state();
    const juce::String plays = slot == vantrel::AmpA       ? state.ampName
                               : slot == vantrel::CabinetA ? state.cabName
                               : slot == vantrel::AmpB     ? state.ampBName
                                                           : state.cabBName;
    const bool previewing =
        slot >= 0 && slot < (int)processor.previews().size() && !processor.previews()[(size_t)slot].path.empty();

    const auto listBottom = list.getBottom();
    std::printf("C21TAP %s | preview files %d:%s | library:%s | tray %s view %s scrollY %d | slot plays [%s]%s | "
                "ADD %s, ALL [%s] %s | list bottom %d, note top %d\n",
                label.toRawUTF8(), (int)files.size(), fileText.c_str(), libraryText.c_str(), open ? "OPEN" : "CLOSED",
                viewName, list.getViewport()->getViewPositionY(), plays.toRawUTF8(), previewing ? " (preview)" : "",
                enabledAll(mainButton) ? "enabled" : "DISABLED", addAllButton.label.toRawUTF8(),
                enabledAll(addAllButton) ? "enabled" : "DISABLED", listBottom, statusArea.getY());

    const int rows = getNumRows();
    const int rowHeight = std::max(1, list.getRowHeight());
    auto* viewport = list.getViewport();
    const int scroll = viewport->getViewPositionY();
    const int visible = viewport->getViewHeight();
    const int content = viewport->getViewedComponent() != nullptr ? viewport->getViewedComponent()->getHeight() : 0;
    int whole = 0;
    for (int i = 0; i < rows; ++i)
        whole += (i * rowHeight >= scroll && (i + 1) * rowHeight <= scroll + visible) ? 1 : 0;
    std::printf("C21LIST %s | rows %d, row %d pt, view %d pt, content %d pt, whole rows shown %d | fade bottom %s, "
                "top %s (%.0f pt) | picture %d pt\n",
                label.toRawUTF8(), rows, rowHeight, visible, content, whole, scroll + visible < content ? "ON" : "off",
                scroll > 0 ? "ON" : "off", 10.0, (int)pictureArea.getHeight());
    std::fflush(stdout);
}

} // namespace vantrel_ui
