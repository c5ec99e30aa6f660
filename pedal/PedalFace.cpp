#include "pedal/PedalFace.h"
#include "framework/platform/Environment.h"

#include "pedal/FaceChrome.h"
#include "framework/snapshot/Snapshot.h"

#include <cmath>
#include <cstdlib>

namespace tolvane::pedal
{

namespace
{
using tolvane::environment;

juce::Colour scaled(juce::Colour c, double factor)
{
    const auto f = [factor](juce::uint8 v) { return static_cast<juce::uint8>(std::lround(v * factor)); };
    return juce::Colour(f(c.getRed()), f(c.getGreen()), f(c.getBlue()), static_cast<juce::uint8>(255));
}
} // namespace

std::array<juce::Colour, 13>
derivePresetBarPalette(const juce::ComboBox& box, const juce::TextButton& prev, juce::Colour accent)
{
    const auto background = box.findColour(juce::ComboBox::backgroundColourId);
    return {scaled(background, 0.4),
            scaled(background, 0.62),
            juce::Colour(0x1affffff),
            juce::Colour(0xbf000000),
            juce::Colour(0x8c000000),
            box.findColour(juce::ComboBox::outlineColourId),
            juce::Colour(0x59000000),
            accent.interpolatedWith(juce::Colours::white, 0.5f),
            box.findColour(juce::ComboBox::textColourId),
            prev.findColour(juce::TextButton::buttonColourId),
            juce::Colour(0x1affffff),
            prev.findColour(juce::TextButton::textColourOffId),
            accent};
}

//==============================================================================
PedalFace::PedalFace(juce::AudioProcessor& processor,
                     juce::AudioProcessorValueTreeState& parameters,
                     FacePolicy facePolicy,
                     PresetStoreConfig presetsConfig,
                     PresetBarPolicy barPolicy,
                     PresetBarCallbacks barCallbacks)
    : juce::AudioProcessorEditor(processor), presets(std::move(presetsConfig)),
      bar(*this, presetBox, prevButton, nextButton, presetsButton, presets, barPolicy, std::move(barCallbacks)),
      tree(parameters), policy(std::move(facePolicy)), updates(policy.productId, policy.version),
      updateChip(policy.chipPalette)
{
    quit = tolvane::snapshot::quitProgram;
    for (auto* c : std::initializer_list<juce::Component*>{&presetBox, &prevButton, &nextButton, &presetsButton})
        addAndMakeVisible(c);
    presetBarLook.indexText =
        tolvane::materials::houseIndexText(barPolicy.factoryCount, PresetBar::kUserBase - 1, PresetBar::kManualId);
}

PedalFace::~PedalFace()
{
    stopTimer();
    // The looks go before the components that use them.
    for (auto* c : std::initializer_list<juce::Component*>{&presetBox, &prevButton, &nextButton, &presetsButton})
        c->setLookAndFeel(nullptr);
    setLookAndFeel(nullptr);
}

void PedalFace::finishConstruction()
{
    tolvane::materials::attachPresetBar(presetBarLook, {&presetBox, &prevButton, &nextButton, &presetsButton});
    bar.rebuildPresetMenu();
    bar.selectMatching();
    startTimer(policy.timerMs);
    setSize(policy.width, policy.height);
}

bool PedalFace::bypassed() const
{
    const auto* bypass = tree.getRawParameterValue("bypass");
    return bypass != nullptr && bypass->load() > 0.5f;
}

int PedalFace::parameterIndex(const juce::String& id) const
{
    const auto* value = tree.getRawParameterValue(id);
    const auto v = value != nullptr ? value->load() : 0.0f;
    return std::isfinite(v) ? static_cast<int>(std::lround(juce::jlimit(-1.0e6f, 1.0e6f, v))) : 0;
}

void PedalFace::setParameterIndex(const juce::String& id, int index)
{
    if (auto* parameter = tree.getParameter(id))
        parameter->setValueNotifyingHost(parameter->convertTo0to1(static_cast<float>(index)));
}

std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
PedalFace::bindKnob(tolvane::widgets::TypeableSlider& knob,
                    const juce::String& id,
                    juce::LookAndFeel& look,
                    tolvane::widgets::KnobSetup setup)
{
    tolvane::widgets::configureKnob(knob, setup);
    knob.setLookAndFeel(&look);
    knob.onValueChange = [this] { repaint(); };
    // The player moved it: the sound is no longer the preset's.
    const auto byHand = [this]
    {
        bar.markManual();
        repaint();
    };
    knob.onDragStart = byHand;
    knob.onTyped = byHand;
    addAndMakeVisible(knob);
    if (tree.getParameter(id) == nullptr)
        return {};
    return std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(tree, id, knob);
}

void PedalFace::bindSelector(tolvane::widgets::SegSelector& selector, const juce::String& id)
{
    boundSelectors.emplace_back(&selector, id);
    selector.selected = juce::jlimit(0, std::max(selector.segmentCount() - 1, 0), parameterIndex(id));
    selector.onChange = [this, id](int index)
    {
        setParameterIndex(id, index);
        bar.markManual();
        repaint();
    };
    addAndMakeVisible(selector);
}

bool PedalFace::followSelectors()
{
    bool changed = false;
    for (auto& [selector, id] : boundSelectors)
    {
        const auto index = juce::jlimit(0, std::max(selector->segmentCount() - 1, 0), parameterIndex(id));
        if (index != selector->selected)
        {
            selector->selected = index;
            selector->repaint();
            changed = true;
        }
    }
    return changed;
}

void PedalFace::resized()
{
    dropStaticCache();
    if (!updateCheckStarted)
    {
        updateCheckStarted = true;
        addChildComponent(updateChip);
        startUpdateCheck();
    }
    FaceChrome::layoutPresetBar(presetBox, prevButton, nextButton, presetsButton);
    layoutControls();

    std::vector<juce::Rectangle<int>> footBounds;
    for (const auto* f : feet())
        if (f != nullptr)
            footBounds.push_back(f->getBounds());
    updateChip.setBounds(FaceChrome::updateChipBounds(footBounds, policy.width));
}

void PedalFace::startUpdateCheck()
{
    if (tolvane::isValidatorHost() || environment("TOLVANE_NO_UPDATE_CHECK").isNotEmpty())
        return;
    ++checksStarted;
    juce::Component::SafePointer<PedalFace> self(this);
    updates.startAsync(
        [self](tolvane::UpdateInfo info)
        {
            if (self != nullptr)
                self->onUpdateInfo(info);
        });
}

void PedalFace::onUpdateInfo(const tolvane::UpdateInfo& info)
{
    const auto product = policy.productId;
    updateChip.setInfo(info, [product](const juce::String& version)
                       { tolvane::TolvaneUpdates::writeSnooze(product, version); });
}

void PedalFace::snooze(const juce::String& version)
{
    tolvane::TolvaneUpdates::writeSnooze(policy.productId, version);
}

void PedalFace::paint(juce::Graphics& g)
{
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto wantWidth = std::max(1, juce::roundToInt(policy.width * s));
    if (!cache.isValid() || std::abs(s - cacheScale) > 0.001f || cache.getWidth() != wantWidth)
    {
        ++rebuilds;
        cache = juce::Image(juce::Image::ARGB, wantWidth, std::max(1, juce::roundToInt(policy.height * s)), true);
        cacheScale = s;
        juce::Graphics cg(cache);
        cg.addTransform(juce::AffineTransform::scale(s));
        FaceChrome::paintGroundAndShadow(cg, (float)policy.width, (float)policy.height);
        FaceChrome::paintPresetWell(cg, {presetBox.getBounds(), prevButton.getBounds(), nextButton.getBounds()});
        cg.setOpacity(1.0f);
        cg.setOrigin(10, 60);
        paintStatic(cg);
    }

    {
        juce::Graphics::ScopedSaveState saved(g);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        if (!g.isClipEmpty())
            g.drawImageTransformed(cache, juce::AffineTransform::scale(1.0f / s));
    }
    juce::Graphics::ScopedSaveState saved(g);
    g.setOrigin(10, 60);
    paintLive(g);
}

juce::Image PedalFace::renderSnapshot(float scale)
{
    return tolvane::snapshot::render(*this, scale);
}

void PedalFace::runPresetIndexHook()
{
    const auto text = environment("TOLVANE_PRESET_INDEX").trim();
    if (text.isEmpty() || !text.containsOnly("0123456789"))
        return;
    const auto n = text.getLargeIntValue();
    if (n >= 1 && n <= bar.policy().factoryCount)
        presetBox.setSelectedId(static_cast<int>(n), juce::sendNotificationSync);
}

void PedalFace::runSnapshotHook()
{
    // A pedal's picture is always taken at scale 2 on the third tick.
    const auto request = tolvane::snapshot::fromEnvironment(policy.productId, false);
    if (!request.asked || ++snapshotTicks != 3)
        return;
    const bool written = tolvane::snapshot::take(*this, request);
    if (quit != nullptr)
        quit(written ? 0 : 1);
}

void PedalFace::timerCallback()
{
    if (!firstTickDone)
    {
        firstTickDone = true;
        runPresetIndexHook();
    }
    runSnapshotHook();

    RepaintPlan plan;
    tickDuties(plan);

    // Parameter sweep: anything that moved since the last tick redraws the face.
    const auto& parameters = processor.getParameters();
    if (lastParamValues.size() != static_cast<size_t>(parameters.size()))
    {
        lastParamValues.assign(static_cast<size_t>(parameters.size()), 0.0f);
        plan.whole = true;
    }
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto v = parameters[i]->getValue();
        auto& stored = lastParamValues[static_cast<size_t>(i)];
        if (v != stored || std::isnan(v) || std::isnan(stored))
        {
            stored = v;
            plan.whole = true;
        }
    }

    if (!plan.whole && !bypassed())
        plan.areas.push_back(policy.liveArea.getIntersection(getLocalBounds()));
    if (plan.whole)
        plan.areas.clear();

    lastPlan = plan;
    if (plan.whole)
        repaint();
    else
        for (const auto& area : plan.areas)
            repaint(area);
}

} // namespace tolvane::pedal
