// The four model slots: loading files and library models, handing them to the engine stages, keeping rig B in step
// with rig A, emptying slots and keeping TONE3000 previews in the library.
#include "amp/processor/VantrelPlugin.h"

#include "amp/engine/core/ModelImage.h"
#include "amp/engine/knobs/Knobs.h"
#include "framework/platform/SafeFiles.h"

#include <cmath>

namespace vantrel
{
namespace
{
namespace fs = std::filesystem;

constexpr const char* kSecondAmpFirst = "Choose the second guitarist's amp first";
constexpr const char* kCabinetInAmpSlot = "That is a cabinet, not an amp capture. Load it on the CABINET plate.";
constexpr const char* kAmpInCabinetSlot = "That is an amp capture, not a cabinet. Load it on the CAPTURE plate.";
constexpr const char* kNothingPreviewed = "Nothing is being previewed here.";

bool validSlot(Slot slot) noexcept
{
    return slot >= AmpA && slot <= CabinetB;
}

/** Stores a sentence for the player against `slot` and counts the change; always false, for `return fail(...)`. */
bool fail(VantrelProcessor& processor, Slot slot, const juce::String& text)
{
    processor.refuse(slot, text);
    return false;
}

VantrelEngine::Stage& stageOf(VantrelEngine& engine, Slot slot) noexcept
{
    return isAmpSlot(slot) ? engine.amp : engine.cabinet;
}

/** Applies one value per knob with `snap`, when the counts agree. */
void applyKnobs(Model& model, const std::vector<float>& values)
{
    if (values.size() != model.info().knobs.size())
        return;
    for (std::size_t i = 0; i < values.size(); ++i)
        model.setKnob(static_cast<int>(i), values[i], true);
}

/** `path` lies inside `folder` once both are lexically normalised: the folder's text is a prefix of it and the next
    character separates a component. */
bool liesInside(const fs::path& path, const fs::path& folder)
{
    if (folder.empty())
        return false;
    std::string inner = path.lexically_normal().string();
    std::string outer = folder.lexically_normal().string();
    while (outer.size() > 1 && (outer.back() == '/' || outer.back() == '\\'))
        outer.pop_back();
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           (inner[outer.size()] == '/' || inner[outer.size()] == '\\');
}

std::filesystem::path toPath(const juce::String& text)
{
    return fs::path(text.toStdString());
}
} // namespace

void VantrelProcessor::refuse(Slot slot, const juce::String& sentence)
{
    lastError = sentence;
    lastErrorSlot = slot;
    if (validSlot(slot))
        slotError[static_cast<std::size_t>(slot)] = sentence;
    ++stateCounter;
}

void VantrelProcessor::forgetRefusal(Slot slot)
{
    bool changed = false;
    if (validSlot(slot) && slotError[static_cast<std::size_t>(slot)].isNotEmpty())
    {
        slotError[static_cast<std::size_t>(slot)] = {};
        changed = true;
    }
    if (lastErrorSlot == slot && lastError.isNotEmpty())
    {
        lastError = {};
        changed = true;
    }
    if (changed)
        ++stateCounter;
}

LoadResult VantrelProcessor::readModel(const std::filesystem::path& file) const
{
    // The library lists and imports through the same reading, so whatever it shows, a slot loads.
    return loadLibraryModel(file);
}

bool VantrelProcessor::load(const juce::File& file, Slot slot)
{
    if (!validSlot(slot))
        return false;
    if (slot == CabinetB && slotPath[AmpB].isEmpty())
        return fail(*this, slot, kSecondAmpFirst);

    const juce::String path = file.getFullPathName();
    LoadResult result = readModel(toPath(path));
    if (result.status != LoadResult::kBuilt || result.model == nullptr)
        return fail(*this, slot, juce::String::fromUTF8(result.message.c_str()));

    std::unique_ptr<Model> model = std::move(result.model);
    std::shared_ptr<const ModelImage> image = std::move(result.image);
    if (isCabinet(model->info()) != !isAmpSlot(slot))
        // The refused model goes here, on the message thread, without having touched a stage.
        return fail(*this, slot, isAmpSlot(slot) ? kCabinetInAmpSlot : kAmpInCabinetSlot);

    std::vector<float> knobs;
    if (isAmpSlot(slot) && !model->info().knobs.empty())
    {
        static const std::map<std::string, float> noSettings;
        knobs = knobValuesFrom(model->info().knobs, usePendingKnobs ? pendingKnobs[rigOf(slot)] : noSettings);
        applyKnobs(*model, knobs);
    }
    model->reset(rig.engineA.sampleRate(), rig.engineA.maxBlockSize());

    // Rig B, now with an amp of its own, must not keep playing the cabinet it copied from rig A.
    if (slot == AmpB && slotPath[CabinetB].isEmpty() && rig.engineB.cabinet.requested.load() != nullptr)
        swapModel(nullptr, CabinetB, nullptr);

    if (isAmpSlot(slot))
        rigKnobs[static_cast<std::size_t>(rigOf(slot))] = knobs;

    std::unique_ptr<Model> twin;
    if (rigOf(slot) == 1)
        twin = twinOf(path, slot == AmpB ? knobs : std::vector<float>{}, image);

    swapIn(std::move(model), slot, std::move(twin));
    slotPath[slot] = path;
    slotImage[slot] = std::move(image);
    slotName[slot] = {};

    PreviewInfo& previewed = preview[slot];
    if (!previewed.path.empty() && previewed.path != path.toStdString())
    {
        // The slot leaves its preview: its folders go, except the one the new file lies in.
        const fs::path newFile = toPath(path);
        previewStore.prune(slot, liesInside(newFile, previewStore.dir) ? newFile : fs::path());
        previewed = PreviewInfo{};
    }

    forgetRefusal(slot);
    return true;
}

bool VantrelProcessor::loadNamed(const juce::String& name, Slot slot)
{
    if (!validSlot(slot))
        return false;
    const juce::String path = library.resolve(name.toStdString());
    if (path.isEmpty())
        return fail(*this, slot, "\"" + name + "\" is not in the library");
    if (!load(juce::File(path), slot))
        return false;
    slotName[slot] = name;
    return true;
}

bool VantrelProcessor::placeNamed(Slot slot, const juce::String& name)
{
    return loadNamed(name, slot) && followed(slot);
}

bool VantrelProcessor::placeFile(Slot slot, const juce::File& file)
{
    return load(file, slot) && followed(slot);
}

bool VantrelProcessor::followed(Slot slot)
{
    if (slot != CabinetB)
        syncRight();
    requestRemeasure();
    return true;
}

void VantrelProcessor::swapModel(std::unique_ptr<Model> model, Slot slot, std::unique_ptr<Model> twin)
{
    if (!validSlot(slot))
        return;
    const bool rigB = rigOf(slot) == 1;
    // Rig A has no twin: one handed in is never installed, so it goes before the lock is taken.
    if (!rigB)
        twin.reset();

    const auto control = [this](const char* id, float fallback)
    {
        const std::atomic<float>* value = parameters.getRawParameterValue(id);
        return value != nullptr ? value->load() : fallback;
    };
    const float mixControl = control("mix", 1.0f);
    const float outputControl = control("output", 0.5f);

    // Whatever rig B's stage takes now is no longer a copy of rig A's slot (`syncRight` says when it is).
    if (rigB)
        rigBCopyOf[isAmpSlot(slot) ? 0 : 1] = nullptr;

    std::unique_ptr<VantrelEngine::RetiredModels> retired, retiredTwin;
    {
        const juce::ScopedLock lock(getCallbackLock());
        VantrelEngine& engine = rigB ? rig.engineB : rig.engineA;
        retired = engine.install(stageOf(engine, slot), std::move(model), true);
        if (rigB)
            retiredTwin = rig.twin.install(stageOf(rig.twin, slot), std::move(twin), true);
        rig.noteChainChange();
        if (slot == AmpA)
            rig.snapLevels(mixControl, outputControl);
    }
    // Models the stages let go of are destroyed here, after the lock.
    retired.reset();
    retiredTwin.reset();

    refreshLatency();
    ++stateCounter;
}

void VantrelProcessor::swapIn(std::unique_ptr<Model> model, Slot slot, std::unique_ptr<Model> twin)
{
    if (!validSlot(slot))
        return;
    const bool emptying = model == nullptr;
    swapModel(std::move(model), slot, std::move(twin));
    if (!emptying)
        return;
    slotPath[slot] = {};
    slotImage[slot] = nullptr;
    slotName[slot] = {};
    if (isAmpSlot(slot))
        rigKnobs[static_cast<std::size_t>(rigOf(slot))].clear();
    if (!preview[slot].path.empty())
    {
        previewStore.prune(slot, {});
        preview[slot] = PreviewInfo{};
    }
}

std::unique_ptr<Model> VantrelProcessor::twinOf(const juce::String& path,
                                                const std::vector<float>& knobs,
                                                const std::shared_ptr<const ModelImage>& image)
{
    if (path.isEmpty())
        return nullptr;
    std::unique_ptr<Model> model;
    if (image != nullptr)
        model = image->make();
    else if (LoadResult result = readModel(toPath(path)); result.status == LoadResult::kBuilt)
        model = std::move(result.model);
    if (model == nullptr)
        return nullptr;
    applyKnobs(*model, knobs);
    model->reset(rig.engineB.sampleRate(), rig.engineB.maxBlockSize());
    return model;
}

void VantrelProcessor::syncRight()
{
    const bool ownAmp = slotPath[AmpB].isNotEmpty();
    rig.rigBOwnAmp.store(ownAmp);

    if (ownAmp)
    {
        if (slotPath[CabinetB].isEmpty() && rig.engineB.cabinet.requested.load() != nullptr)
            swapModel(nullptr, CabinetB, nullptr);
        return;
    }

    // Rig B copies rig A: every copy is a model of its own, made from the read rig A's slot holds (or, for a
    // reader that keeps no image, a fresh read of rig A's file), never a share of a playing model.
    for (const auto& [source, target] : {std::pair{AmpA, AmpB}, std::pair{CabinetA, CabinetB}})
    {
        const std::shared_ptr<const ModelImage>& image = slotImage[source];
        const std::size_t copy = source == AmpA ? 0 : 1;
        if (image != nullptr && rigBCopyOf[copy] == image)
            continue; // rig B already plays this very read: nothing to read or hand over
        const std::vector<float> knobs = source == AmpA ? rigKnobs[0] : std::vector<float>{};
        std::unique_ptr<Model> model = twinOf(slotPath[source], knobs, image);
        std::unique_ptr<Model> twin = model != nullptr ? twinOf(slotPath[source], knobs, image) : nullptr;
        const bool copied = model != nullptr;
        swapModel(std::move(model), target, std::move(twin));
        if (copied)
            rigBCopyOf[copy] = image;
    }
}

void VantrelProcessor::clearSlot(Slot slot)
{
    if (!validSlot(slot))
        return;
    forgetRefusal(slot);
    swapIn(nullptr, slot, nullptr);
    if (slot == AmpB)
    {
        // A second guitarist without an amp has no cabinet of his own either.
        slotPath[CabinetB] = {};
        swapIn(nullptr, CabinetB, nullptr);
    }
    followed(slot);
}

ImportResult VantrelProcessor::keepPreview(Slot slot)
{
    auto result = keepPreviewUnmarked(slot);
    if (result.ok)
        library.markLoaded(result.name);
    return result;
}

ImportResult VantrelProcessor::keepPreview(Slot slot, Library::Listing& after)
{
    auto result = keepPreviewUnmarked(slot);
    if (result.ok)
        after = library.markLoadedAndList(result.name);
    return result;
}

ImportResult VantrelProcessor::keepPreviewUnmarked(Slot slot)
{
    ImportResult result;
    if (!validSlot(slot))
        return result;
    const PreviewInfo kept = preview[slot];
    if (kept.path.empty())
    {
        result.error = kNothingPreviewed;
        return result;
    }

    const LibraryEntry::Source& source = kept.source;
    std::string existing;
    if (source.modelId > 0 && !source.service.empty())
        existing = library.findSource(source.service, source.modelId);
    if (!existing.empty())
    {
        result.ok = true;
        result.name = existing;
    }
    else
    {
        result = library.import(fs::path(kept.path), source.toneTitle);
        if (!result.ok)
        {
            fail(*this, slot, juce::String::fromUTF8(result.error.c_str()));
            return result;
        }
        if (!source.service.empty())
            library.setSource(result.name, source);
    }

    if (source.toneId > 0 && !kept.picture.empty())
    {
        std::error_code error;
        if (!fs::is_regular_file(library.picturePath(source.toneId), error))
        {
            // A picture that cannot be read (or is no regular file) is skipped: the model is kept all the same.
            if (const auto bytes = tolvane::readRegularFile(kept.picture); bytes && !bytes->empty())
                library.setPicture(source.toneId, bytes->data(), bytes->size());
        }
    }

    // The playing model stays: only what the slot says about itself changes.
    slotPath[slot] = library.resolve(result.name);
    slotName[slot] = juce::String::fromUTF8(result.name.c_str());
    previewStore.prune(slot, {});
    preview[slot] = PreviewInfo{};
    forgetRefusal(slot);

    ++stateCounter;
    triggerAsyncUpdate();
    return result;
}

void VantrelProcessor::keepPreviews()
{
    for (const Slot slot : {AmpA, CabinetA, AmpB, CabinetB})
        if (!preview[slot].path.empty())
            keepPreview(slot);
}

} // namespace vantrel
