#include "pedal/face/PedalFace.h"
#include "framework/platform/Environment.h"

#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "framework/snapshot/Snapshot.h"
#include "pedal/face/FaceChrome.h"
#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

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

PresetStoreConfig facePresetConfig(const PedalProcessor& processor, const FacePolicy& policy)
{
    auto config = presetStoreConfig(processor.params(), processor.getName());
    if (policy.presetFields != nullptr)
        policy.presetFields(config);
    return config;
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
PedalFace::PedalFace(PedalProcessor& processor, FacePolicy facePolicy, PedalBrand pedalBrand)
    : juce::AudioProcessorEditor(processor), presets(facePresetConfig(processor, facePolicy)),
      bar(*this,
          presetBox,
          prevButton,
          nextButton,
          presetsButton,
          presets,
          {processor.programTable().size(), true, true, 0.002f},
          parameterCallbacks(processor.apvts, presets.config(), processor.programTable())),
      powerDot(pedalBrand.lamp, "power"), tree(processor.apvts), pedalProcessor(processor),
      policy(std::move(facePolicy)), brand(std::move(pedalBrand)), product(brand.productId.isNotEmpty() ? brand.productId : processor.getName().toLowerCase()),
      buildVersion(processor.version()), updates(product, buildVersion),
      updateChip(brand.updatePalette)
{
    quit = tolvane::snapshot::quitProgram;
    for (auto* c : std::initializer_list<juce::Component*>{&presetBox, &prevButton, &nextButton, &presetsButton})
        addAndMakeVisible(c);
    // Read at each paint: a face may number its user presets otherwise (`PresetBarPolicy::userBase`).
    presetBarLook.indexText = [this](juce::ComboBox& box)
    {
        // User presets are numbered on after the factory ones however long the list (their ids step over the
        // manual id).
        const auto id = box.getSelectedId();
        const auto base = bar.policy().userBase;
        const auto position = bar.userPosition(id);
        return position >= 0
                   ? tolvane::materials::houseIndexFor(base + position, bar.policy().factoryCount, base - 1,
                                                       std::numeric_limits<int>::max())
                   : tolvane::materials::houseIndexFor(id, bar.policy().factoryCount, base - 1, PresetBar::kManualId);
    };
    bar.setCurrentProgram([&processor] { return processor.getCurrentProgram(); });
    applyBrandColours();

    // Whatever applied a preset, the selectors show it at once, not a tick later.
    bar.setAfterApply(
        [this]
        {
            followSelectors();
            repaint();
        });

    knobLook.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);

    // The lamp and the bypass foot both follow the bypass parameter.
    powerDot.setClickingTogglesState(true);
    bypassFoot.setClickingTogglesState(true);
    addAndMakeVisible(powerDot);
    addAndMakeVisible(bypassFoot);
    if (tree.getParameter(brand.bypass) != nullptr)
    {
        powerAttachment =
            std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(tree, brand.bypass, powerDot);
        footAttachment =
            std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(tree, brand.bypass, bypassFoot);
    }
}

PedalFace::~PedalFace()
{
    stopTimer();
    // The face's own controls are gone by now; the shell's children drop their looks before the looks go.
    for (auto* c : getChildren())
        c->setLookAndFeel(nullptr);
    setLookAndFeel(nullptr);
}

void PedalFace::applyBrandColours()
{
    // The preset bar's colours: a near-black list in the brand's ink, dark step buttons, the menu in the accent.
    presetBox.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff121012));
    presetBox.setColour(juce::ComboBox::textColourId, brand.ink);
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff333333));
    for (auto* b : {&prevButton, &nextButton})
    {
        b->setColour(juce::TextButton::buttonColourId, juce::Colour(0xff2a2426));
        b->setColour(juce::TextButton::textColourOffId, brand.label);
    }
    presetsButton.setColour(juce::TextButton::buttonColourId, brand.accent);
    presetsButton.setColour(juce::TextButton::textColourOffId, juce::Colour(0xff160a05));
    presetBarLook.palette = derivePresetBarPalette(presetBox, prevButton, brand.accent);
}

void PedalFace::finishConstruction()
{
    tolvane::materials::attachPresetBar(presetBarLook, {&presetBox, &prevButton, &nextButton, &presetsButton});
    // Without a "- Manual -" entry a hand-made sound is nothing selected, which reads "Manual" unless the face
    // chose its own text.
    if (!bar.policy().manualItem && presetBox.getTextWhenNothingSelected().isEmpty())
        presetBox.setTextWhenNothingSelected("Manual");
    bar.rebuildPresetMenu();
    bar.selectMatching();
    startTimer(policy.timerMs);
    setSize(policy.width, policy.height);
}

bool PedalFace::bypassed() const
{
    const auto* bypass = tree.getRawParameterValue(brand.bypass);
    return bypass != nullptr && bypass->load() > 0.5f;
}

juce::String PedalFace::idOf(std::size_t position) const
{
    const auto params = pedalProcessor.params();
    return position < params.size() ? text(params[position].id) : juce::String();
}

float PedalFace::valueOf(const juce::String& id) const
{
    const auto* value = tree.getRawParameterValue(id);
    return value != nullptr ? value->load() : 0.0f;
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
    {
        // A host recording automation sees the pick as one change of its own.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->convertTo0to1(static_cast<float>(index)));
        parameter->endChangeGesture();
    }
}

std::function<void()> PedalFace::chipClicked(bool marksManual)
{
    return [this, marksManual]
    {
        if (marksManual)
            bar.markManual();
        repaint();
    };
}

void PedalFace::setSwitchParameter(const juce::String& id, bool on)
{
    if (auto* parameter = tree.getParameter(id))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(on ? 1.0f : 0.0f);
        parameter->endChangeGesture();
    }
}

PresetMenuExtra PedalFace::menuSwitch(const juce::String& text, const juce::String& id)
{
    const bool on = valueOf(id) > 0.5f;
    PresetMenuExtra item;
    item.text = text;
    item.ticked = on;
    item.action = [this, id, on]
    {
        setSwitchParameter(id, !on);
        repaint();
    };
    return item;
}

std::function<juce::String(juce::ComboBox&)> PedalFace::tagWhileOn(const juce::String& id, const juce::String& tag)
{
    return [this, id, tag](juce::ComboBox&) { return valueOf(id) > 0.5f ? tag : juce::String(); };
}

bool PedalFace::followTag(const juce::String& id, bool& shown)
{
    const bool on = valueOf(id) > 0.5f;
    if (on == shown)
        return false;
    shown = on;
    presetBox.resized();
    presetBox.repaint();
    return true;
}

std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
PedalFace::bindKnobTo(tolvane::widgets::TypeableSlider& knob, const juce::String& id, tolvane::widgets::KnobSetup setup)
{
    tolvane::widgets::configureKnob(knob, setup);
    knob.setLookAndFeel(&knobLook);
    knob.onValueChange = [this] { repaint(); };
    // The player moved it: the sound is no longer the preset's.
    const auto byHand = [this]
    {
        bar.markManual();
        repaint();
    };
    // Asked when the drag starts: the face may set its bar's policy after binding its knobs.
    knob.onDragStart = [this, byHand]
    {
        if (!bar.policy().dragKeepsSelection)
            byHand();
    };
    knob.onTyped = byHand;
    addAndMakeVisible(knob);
    if (tree.getParameter(id) == nullptr)
        return {};
    return std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(tree, id, knob);
}

void PedalFace::bindSelectorTo(tolvane::widgets::SegSelector& selector, const juce::String& id)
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
    if (policy.bar == BarGeometry::h820)
    {
        FaceChrome::layoutPresetBar820(presetBox, prevButton, nextButton, presetsButton);
        presetBarLook.barArea = FaceChrome::kPresetPlate;
    }
    else
    {
        FaceChrome::layoutPresetBar(presetBox, prevButton, nextButton, presetsButton, policy.width);
        if (!policy.barArea.isEmpty())
            presetBarLook.barArea = policy.barArea;
    }
    powerDot.setBounds(FaceChrome::kPowerDotBounds);
    layoutControls();

    std::vector<juce::Rectangle<int>> footBounds{bypassFoot.getBounds()};
    for (const auto* f : otherFeet())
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
    updateChip.setInfo(info, [product = product](const juce::String& version)
                       { tolvane::TolvaneUpdates::writeSnooze(product, version); });
}

void PedalFace::snooze(const juce::String& version)
{
    tolvane::TolvaneUpdates::writeSnooze(product, version);
}

void PedalFace::paint(juce::Graphics& g)
{
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto wantWidth = std::max(1, juce::roundToInt(policy.width * s));
    const auto pedal = policy.enclosureBounds();
    const auto origin = pedal.getPosition().roundToInt();
    if (!cache.isValid() || std::abs(s - cacheScale) > 0.001f || cache.getWidth() != wantWidth)
    {
        ++rebuilds;
        cache = juce::Image(juce::Image::ARGB, wantWidth, std::max(1, juce::roundToInt(policy.height * s)), true);
        cacheScale = s;
        juce::Graphics cg(cache);
        cg.addTransform(juce::AffineTransform::scale(s));
        if (!policy.enclosureShadow)
            FaceChrome::paintGround(cg, (float)policy.width, (float)policy.height);
        else
            FaceChrome::paintGroundAndShadow(cg, (float)policy.width, (float)policy.height, pedal,
                                             policy.enclosureRadius);
        FaceChrome::paintPresetWell(cg, {presetBox.getBounds(), prevButton.getBounds(), nextButton.getBounds()});
        cg.setOpacity(1.0f);
        cg.setOrigin(origin);
        paintStatic(cg);
        paintBrand(cg);
    }

    {
        juce::Graphics::ScopedSaveState saved(g);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        if (!g.isClipEmpty())
            g.drawImageTransformed(cache, juce::AffineTransform::scale(1.0f / s));
    }
    juce::Graphics::ScopedSaveState saved(g);
    g.setOrigin(origin);
    paintLive(g);
    if (bypassed())
    {
        g.setColour(brand.veil);
        g.fillPath(FaceChrome::bypassVeilPath(enclosure()));
    }
}

void PedalFace::paintBrand(juce::Graphics& g) const
{
    const float centre = policy.enclosureBounds().getWidth() / 2.0f;
    tolvane::light::drawSpaced(g, brand.lettering, tolvane::fonts::serif(brand.letteringHeight), brand.ink, centre,
                               brand.letteringBaseline, brand.letteringSpacing);
    tolvane::drawFaceVersion(g, buildVersion.toRawUTF8(), brand.ink, centre, brand.versionBaseline, 8.0f);
}

juce::Image PedalFace::renderSnapshot(float scale)
{
    return tolvane::snapshot::render(*this, scale);
}

namespace
{
/** The integer `text` starts with, read as JUCE's String::getIntValue reads one: leading white space, then an
    optional '-' and the digits up to the first other character ("5x" is 5; "+3", "x" and "" are 0). Unlike
    getIntValue a long run of digits holds at a bound instead of wrapping round into a small number. */
long long leadingInteger(const juce::String& text)
{
    constexpr long long bound = 1'000'000'000'000LL;
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    long long value = 0;
    for (auto c = p.getAndAdvance(); c >= '0' && c <= '9'; c = p.getAndAdvance())
        value = std::min(bound, value * 10 + (c - '0'));
    return negative ? -value : value;
}
} // namespace

void PedalFace::runPresetIndexHook()
{
    const auto n = leadingInteger(environment("TOLVANE_PRESET_INDEX"));
    if (n >= 1 && n <= bar.policy().factoryCount)
        presetBox.setSelectedId(static_cast<int>(n), juce::sendNotificationSync);
}

void PedalFace::runSnapshotHook()
{
    // A pedal's picture is always taken at scale 2 on the third tick.
    const auto request = tolvane::snapshot::fromEnvironment(product, false);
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
    bool paramsMoved = false;
    if (lastParamValues.size() != static_cast<size_t>(parameters.size()))
    {
        lastParamValues.assign(static_cast<size_t>(parameters.size()), 0.0f);
        paramsMoved = true;
    }
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto v = parameters[i]->getValue();
        auto& stored = lastParamValues[static_cast<size_t>(i)];
        if (v != stored || std::isnan(v) || std::isnan(stored))
        {
            stored = v;
            paramsMoved = true;
        }
    }
    plan.whole = plan.whole || paramsMoved;

    if (plan.whole && paramsMoved && bar.policy().rematchOnChange && !bar.selectionMatches())
        bar.selectMatching();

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

tolvane::materials::FaceKnob PedalFace::knobWell(const tolvane::widgets::TypeableSlider& knob) const
{
    auto& slider = const_cast<tolvane::widgets::TypeableSlider&>(knob);
    const auto area = knob.getLookAndFeel().getSliderLayout(slider).sliderBounds;
    const auto bounds = area.toFloat() + knob.getPosition().toFloat() - juce::Point<float>(10.0f, 60.0f);
    const auto rotary = knob.getRotaryParameters();
    return {bounds, rotary.startAngleRadians, rotary.endAngleRadians, true, knob.getAlpha()};
}

void PedalFace::colourPresetBar(juce::Colour listBackground, juce::Colour stepButtons, juce::Colour menuInk)
{
    presetBox.setColour(juce::ComboBox::backgroundColourId, listBackground);
    for (auto* b : {&prevButton, &nextButton})
        b->setColour(juce::TextButton::buttonColourId, stepButtons);
    presetsButton.setColour(juce::TextButton::textColourOffId, menuInk);
    presetBarLook.palette = derivePresetBarPalette(presetBox, prevButton, brand.accent);
}

void PedalFace::paintMakerMark(juce::Graphics& g, juce::Colour ink)
{
    const auto mark = tolvane::fonts::serif(10.0f);
    const float top = 662.0f - 0.69f * mark.getHeight() - 3.0f - 17.0f;
    tolvane::light::drawHouseMark(g, {171.5f, top, 17.0f, 17.0f});
    tolvane::light::drawSpaced(g, "TOLVANE", mark, ink, 180.0f, 662.0f, 3.2f);
}

} // namespace tolvane::pedal
