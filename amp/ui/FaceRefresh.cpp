// The face's refresh: it reads the processor's face state again and shows it on the plates (their creators,
// pictures, texts, switches and step arrows, with the library data kept between refreshes), and enables the
// controls that the rig mode and a loaded amp allow. Message thread.
#include "amp/processor/Choose.h"
#include "amp/ui/Face.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace vantrel_ui
{

namespace
{
/** The modification time of a file or folder; the epoch when it cannot be read. */
std::filesystem::file_time_type modified(const std::filesystem::path& path)
{
    std::error_code error;
    const auto t = std::filesystem::last_write_time(path, error);
    return error ? std::filesystem::file_time_type{} : t;
}

/** What a slot's step flag depends on besides the folder: the slot's model, and for rig B's cabinet whether rig B
    has an amp of its own. */
juce::String stepKeyOf(const vantrel::VantrelProcessor& processor, vantrel::Slot slot)
{
    return processor.slotNames()[(size_t)slot] + "\n" + processor.slotPaths()[(size_t)slot] + "\n" +
           (processor.slotPaths()[vantrel::AmpB].isEmpty() ? "0" : "1");
}

/** Fills a slot's plate data from a listing of the library just read, as `sourceOf` and `steppableNow` would
    from the files. */
template <typename Cache>
void takeListing(Cache& cache, const vantrel::VantrelProcessor& processor, vantrel::Slot slot,
                 const juce::String& fileName, const vantrel::Library::Listing& listed)
{
    cache.source = vantrel::Library::sourceIn(listed.state, fileName.toStdString());
    cache.sourceFile = fileName;
    cache.stateTime = modified(processor.modelLibrary().statePath());
    cache.sourceValid = true;

    cache.steppable = vantrel::canStep(processor, slot, listed.entries);
    cache.stepKey = stepKeyOf(processor, slot);
    cache.folderTime = modified(processor.modelLibrary().root);
    cache.stepValid = true;
}

} // namespace

const vantrel::Library::Source* Face::sourceOf(vantrel::Slot slot, const juce::String& fileName)
{
    auto& cache = slotCache[(size_t)slot];
    const auto stateTime = modified(processor.modelLibrary().statePath());
    if (!cache.sourceValid || cache.sourceFile != fileName || cache.stateTime != stateTime)
    {
        ++sourceReads;
        cache.source = processor.modelLibrary().source(fileName.toStdString());
        cache.sourceFile = fileName;
        cache.stateTime = stateTime;
        cache.sourceValid = true;
    }
    return &cache.source;
}

bool Face::steppableNow(vantrel::Slot slot)
{
    auto& cache = slotCache[(size_t)slot];
    const auto key = stepKeyOf(processor, slot);
    const auto folderTime = modified(processor.modelLibrary().root);
    if (!cache.stepValid || cache.stepKey != key || cache.folderTime != folderTime)
    {
        ++stepScans;
        cache.steppable = vantrel::canStep(processor, slot);
        cache.stepKey = key;
        // The scan may write sidecars into the folder: take its time afterwards.
        cache.folderTime = modified(processor.modelLibrary().root);
        cache.stepValid = true;
    }
    return cache.steppable;
}

juce::String Face::creatorFor(vantrel::Slot slot, const juce::String& fileName)
{
    const auto pick = [](const vantrel::Library::Source& source) {
        return juce::String::fromUTF8(source.creatorName.empty() ? source.creator.c_str() : source.creatorName.c_str());
    };
    if (state.previewing[(size_t)slot])
        return pick(processor.previews()[(size_t)slot].source);
    if (fileName.isEmpty())
        return {};
    const auto* source = sourceOf(slot, fileName);
    if (source == nullptr || source->service != "tone3000")
        return {};
    return pick(*source);
}

juce::File Face::pictureFor(vantrel::Slot slot, const juce::String& fileName)
{
    if (state.previewing[(size_t)slot])
    {
        const auto& path = processor.previews()[(size_t)slot].picture;
        return path.empty() ? juce::File() : juce::File(juce::String::fromUTF8(path.c_str()));
    }
    if (fileName.isEmpty())
        return {};
    const auto* source = sourceOf(slot, fileName);
    if (source == nullptr || source->service != "tone3000" || source->toneId <= 0)
        return {};
    const juce::File picture(juce::String(processor.modelLibrary().picturePath(source->toneId).string()));
    return picture.existsAsFile() ? picture : juce::File();
}

void Face::refresh()
{
    state = processor.state();
    const auto& st = state;
    const std::array<juce::String, 4> titles{st.ampName, st.cabName, st.ampBName, st.cabBName};
    const std::array<juce::String, 4> subs{st.ampSub, st.cabSub, st.ampBSub, st.cabBSub};
    const std::array<juce::String, 4> files{st.ampFile, st.cabFile, st.ampBFile, st.cabBFile};
    const std::array<bool, 4> loaded{st.ampLoaded, st.cabLoaded, st.ampBLoaded, st.cabBLoaded};
    const int count = skin.secondRig ? 4 : 2;

    // A choice in the tray hands over the library it has just read: the plates take their sources and step flags
    // from it rather than reading the folder and the state file again.
    if (const auto* listed = libraryTray.listingAfterChoice())
        for (int s = 0; s < 4; ++s)
            takeListing(slotCache[(size_t)s], processor, vantrel::Slot(s), files[(size_t)s], *listed);

    // 2-3: creators and pictures.
    for (int s = 0; s < 4; ++s)
    {
        auto& plate = plates[(size_t)s];
        const auto slot = vantrel::Slot(s);
        const auto creator = creatorFor(slot, files[(size_t)s]);
        if (creator != plate.creator)
        {
            plate.creator = creator;
            plate.repaint();
        }
        plate.setPicture(pictureFor(slot, files[(size_t)s]));
    }

    // 4: texts.
    if (skin.secondRig)
    {
        plates[0].hint = plates[1].hint = plates[2].hint = "Click to load";
        plates[3].hint = st.rigBOwnAmp ? "Click to load" : "Follows yours";
        if (!st.ampLoaded)
            plates[2].hint = "Click to load";
        else if (!st.ampBLoaded)
            plates[2].hint = "Follows yours, or load its own";
    }
    for (int s = 0; s < count; ++s)
    {
        auto& plate = plates[(size_t)s];
        plate.title = titles[(size_t)s];
        plate.subtitle = skin.secondRig || loaded[(size_t)s] ? subs[(size_t)s] : juce::String();
        plate.loaded = loaded[(size_t)s];
        plate.refusal = st.slotErrors[(size_t)s];
        plate.repaint();
    }
    if (skin.secondRig)
    {
        plates[1].emptyText = st.ampLoaded && st.ampHasCab ? "in the capture" : "no cabinet";
        plates[2].emptyText = st.ampLoaded ? "same as you" : "no capture";
        plates[3].emptyText = st.rigBOwnAmp ? (st.ampBHasCab ? "in the capture" : "no cabinet") : "same as you";
    }

    // 5-6: power switches and step arrows.
    for (int s = 0; s < 4; ++s)
    {
        auto& plate = plates[(size_t)s];
        const auto slot = vantrel::Slot(s);
        const bool rigA = s < 2;
        const bool switchable = rigA ? loaded[(size_t)s] : (skin.secondRig && st.rigBOwnAmp && loaded[(size_t)s]);
        const auto* sw = parameter(faceControl(ControlKind::plate, s).parameter);
        const bool switchOn = sw == nullptr || sw->getValue() > 0.5f;
        if (switchable != plate.switchable || switchOn != plate.switchOn)
        {
            plate.switchable = switchable;
            plate.switchOn = switchOn;
            plate.repaint();
        }
        const bool steppable = (rigA || skin.secondRig) && steppableNow(slot);
        if (steppable != plate.steppable)
        {
            plate.steppable = steppable;
            plate.hoverZone = 0;
            plate.repaint();
        }
    }

    // 7-8.
    refreshKnobs();
    setControlsLive(st.ampLoaded);
    syncPresetBar();
    paintCache = {};
    repaint();
}

void Face::setControlsLive(bool live)
{
    const auto enable = [](juce::Component& c, bool on)
    {
        if (c.isEnabled() != on)
            c.setEnabled(on);
    };
    const bool mono = processor.isMonoOutput();
    const int mode = mono || parameter("second") == nullptr ? 0 : std::clamp(secondMode(), 0, 2);
    const auto* split = parameter("split");
    const bool splitOn = split != nullptr && split->getValue() > 0.5f;

    enable(knobs[0], live);
    enable(knobs[2], live);
    bool middle = live;
    if (live && skin.secondRig)
        middle = !mono && mode >= 1 && !(mode == 2 && splitOn);
    enable(knobs[1], middle);

    if (gateChip.live != live)
    {
        gateChip.live = live;
        gateChip.repaint();
    }
    pointable(gateChip, live);

    const bool rigBLive = live && skin.secondRig && !mono && mode >= 1;
    for (int i = 0; i < 6; ++i)
        enable(toneFaders[(size_t)i], i < 3 ? live : rigBLive);
    enable(ampTiles[0], live);
    enable(ampTiles[1], rigBLive);

    if (skin.secondRig)
    {
        enable(secondFoot, !mono);
        if (secondFoot.getToggleState() != (mode != 0))
            secondFoot.setToggleState(mode != 0, juce::dontSendNotification);
        if (mode != rigMode)
        {
            rigMode = mode;
            paintCache = {};
        }
        const float a = mode != 0 ? 1.0f : 0.35f;
        for (auto* c : std::initializer_list<juce::Component*>{&plates[vantrel::AmpB], &plates[vantrel::CabinetB],
                                                               &doorButton, &ampTiles[1]})
            if (std::abs(c->getAlpha() - a) > 0.01f) // kept as a byte: compared loosely
                c->setAlpha(a);
        enable(plates[vantrel::AmpB], mode != 0);
        enable(plates[vantrel::CabinetB], mode != 0 && state.rigBOwnAmp);
    }

    if (secondMenu != nullptr)
        secondMenu->refreshLive();

    if (skin.secondRig)
    {
        const auto door = doorText();
        if (door != doorButton.label)
        {
            doorButton.label = door;
            doorButton.repaint();
        }
    }
}

} // namespace vantrel_ui
