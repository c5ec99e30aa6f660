// The face's living part: the 33 ms tick that follows the processor, the refresh of the plates, the ripple's
// motion, the one type-in box, the handlers of the knobs, faders, plates and second foot, and the start-up hooks.
#include "amp/engine/knobs/Knobs.h"
#include "amp/processor/Choose.h"
#include "amp/ui/Face.h"
#include "framework/platform/SafeFiles.h"
#include "framework/text/EnvironmentVariable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace vantrel_ui
{

namespace
{
constexpr const char* kSwitchIds[4] = {"ampon", "cabon", "amponb", "cabonb"};

/** The environment variable's value, or nothing when it is not set (an empty value counts as set). */
std::optional<juce::String> environment(const char* name)
{
    if (const auto v = tolvane::environmentVariable(name))
        return juce::String::fromUTF8(v->c_str());
    return std::nullopt;
}

/** A decimal integer as the hooks read it: an optional sign and digits, after leading white space; anything
    else reads as nothing. */
std::optional<int> integerOf(const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return std::nullopt;
    const auto digits = t.startsWithChar('-') || t.startsWithChar('+') ? t.substring(1) : t;
    if (digits.isEmpty() || !digits.containsOnly("0123456789"))
        return std::nullopt;
    return t.getIntValue();
}

/** The parts of `text` between "|" characters, empty ones included ("a||b" has three). */
juce::StringArray splitKeepingEmpty(const juce::String& text)
{
    juce::StringArray parts;
    int start = 0;
    for (;;)
    {
        const int bar = text.indexOfChar(start, '|');
        if (bar < 0)
        {
            parts.add(text.substring(start));
            return parts;
        }
        parts.add(text.substring(start, bar));
        start = bar + 1;
    }
}

/** The decimal number at the start of `text` after white space ("52053, +, 52054" gives 52053); 0 for none. A
    number too long for 64 bits stops growing. */
std::int64_t leadingNumber(const juce::String& text)
{
    std::int64_t value = 0;
    for (auto c : text.trimStart())
    {
        if (c < '0' || c > '9' || value > (std::int64_t)100000000000000000LL)
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

/** The modification time of a file or folder; the epoch when it cannot be read. */
std::filesystem::file_time_type modified(const std::filesystem::path& path)
{
    std::error_code error;
    const auto t = std::filesystem::last_write_time(path, error);
    return error ? std::filesystem::file_time_type{} : t;
}

/** Nearest integer, halves to even. */
int even(float v)
{
    return (int)std::nearbyint(v);
}
} // namespace

//======================================================================================================================
// Tick

void Face::timerCallback()
{
    // 1-2: the ripple.
    const auto* engagedParameter = parameter("engaged");
    const float target = engagedParameter != nullptr && engagedParameter->getValue() > 0.5f ? 1.0f : 0.25f;
    const auto busy = [&]
    {
        if (!state.ampLoaded)
            return false;
        return std::any_of(rings.begin(), rings.end(), [&](const Ring& r) { return r.age < target; });
    };
    bool animating = busy();
    stepMotion();
    if (!animating)
        animating = busy();

    // 3: the processor's state, copied only when it changed.
    if (processor.stateCounter.load() != state.counter)
        refresh();

    // 4: latency.
    const int latency = processor.getLatencySamples();
    const bool latencyChanged = latency != lastLatency;
    lastLatency = latency;

    // 5: parameters.
    const auto& parameters = processor.getParameters();
    bool changed = false;
    if (paramSnapshot.size() != (size_t)parameters.size())
    {
        paramSnapshot.assign((size_t)parameters.size(), 0.0f);
        changed = true;
    }
    for (int i = 0; i < parameters.size(); ++i)
    {
        const float v = parameters[i]->getValue();
        auto& kept = paramSnapshot[(size_t)i];
        if (v != kept || std::isnan(v) || std::isnan(kept))
        {
            kept = v;
            changed = true;
        }
    }
    if (changed)
    {
        setControlsLive(state.ampLoaded);
        syncPresetBar();
        refreshKnobs();
    }

    // 6: the start-up hook tick: the preset menu or panel opens on it (before any snapshot is taken).
    if (hooksAllowed())
    {
        const int hookTick = snapshotRequest.asked ? snapshotRequest.tick : 2;
        if (hookTicks < hookTick && ++hookTicks == hookTick)
        {
            if (timerHooks.presetMenu)
                showPresetMenu();
            if (timerHooks.presetPanel)
                openPresetPanel(timerHooks.presetPanelKind);
        }
    }

    // 7: repaint what changed.
    if (changed || latencyChanged)
    {
        ++tickRepaints;
        repaint();
    }
    else if (animating)
    {
        const auto area = rippleRepaintArea();
        if (!area.isEmpty())
        {
            ++tickRippleRepaints;
            repaint(area);
        }
    }

    if (!hooksAllowed())
        return;

    // 8: switches.
    if (snapshotTicks == 0 && timerHooks.switches)
    {
        for (const auto& [id, v] : timerHooks.switchValues)
            setFromHook(id.toRawUTF8(), v);
        refresh();
    }

    // 9: the cabinet goes off on a given tick.
    if (timerHooks.cabOff && snapshotTicks + 1 == timerHooks.cabOffAt)
        setFromHook("cabon", 0.0f);

    // 10: the snapshot, then the end of the program.
    if (snapshotRequest.asked && ++snapshotTicks == snapshotRequest.tick)
    {
        const bool written = tolvane::snapshot::take(*this, snapshotRequest);
        if (quit)
            quit(written ? 0 : 1);
    }
}

void Face::stepMotion()
{
    const float peak = std::max(processor.outputPeak.load(), 1.0e-5f);
    const float db = std::max(20.0f * std::log10(peak), -100.0f);
    const float level = std::isfinite(db) ? std::clamp((db + 42.0f) / 42.0f, 0.0f, 1.0f) : 0.0f;

    const auto take = [this]() -> Ring&
    {
        size_t best = 0;
        float bestAge = -2.0f;
        for (size_t i = 0; i < rings.size(); ++i)
        {
            const float age = std::max(rings[i].age, -1.0f);
            if (age > bestAge)
            {
                bestAge = age;
                best = i;
            }
        }
        return rings[best];
    };

    const auto* engaged = parameter("engaged");
    if (engaged != nullptr && engaged->getValue() > 0.5f && state.ampLoaded && !rippleStill)
    {
        if (level > 0.1f && level > lastLevel + 0.055f)
        {
            auto& ring = take();
            ring.age = 0.0f;
            ring.strength = std::max(0.25f, level);
            echoStrength = 0.62f * level;
            echoCountdown = 2;
        }
        else if (echoCountdown >= 1)
        {
            if (echoCountdown-- == 1)
            {
                auto& ring = take();
                ring.age = 0.0f;
                ring.strength = std::clamp(echoStrength, 0.25f, 1.0f);
                echoCountdown = -1;
            }
        }
    }
    lastLevel = level;
    for (auto& ring : rings)
        if (ring.age < 1.0f)
            ring.age = std::min(ring.age + 1.0f / 48.0f, 1.0f);
}

juce::Rectangle<int> Face::rippleRepaintArea() const
{
    const auto& L = layout();
    const float m = L.motifScale;
    const auto r = region({L.motifCentre.x - 173.0f * m, L.motifCentre.y - 39.0f * m, 346.0f * m, 78.0f * m});
    const int left = (int)std::floor(r.getX()), top = (int)std::floor(r.getY());
    const int right = (int)std::ceil(r.getRight()), bottom = (int)std::ceil(r.getBottom());
    return juce::Rectangle<int>::leftTopRightBottom(left, top, right, bottom).getIntersection(getLocalBounds());
}

//======================================================================================================================
// Refresh

namespace
{

/** What a slot's step flag depends on besides the folder: the slot's model, and for rig B's cabinet whether rig B
    has an amp of its own. */
juce::String stepKeyOf(const vantrel::VantrelProcessor& processor, vantrel::Slot slot)
{
    return processor.slotName[(size_t)slot] + "\n" + processor.slotPath[(size_t)slot] + "\n" +
           (processor.slotPath[vantrel::AmpB].isEmpty() ? "0" : "1");
}

/** Fills a slot's plate data from a listing of the library just read, as `sourceOf` and `steppableNow` would
    from the files. */
template <typename Cache>
void takeListing(Cache& cache, const vantrel::VantrelProcessor& processor, vantrel::Slot slot,
                 const juce::String& fileName, const vantrel::Library::Listing& listed)
{
    cache.source = vantrel::Library::sourceIn(listed.state, fileName.toStdString());
    cache.sourceFile = fileName;
    cache.stateTime = modified(processor.library.statePath());
    cache.sourceValid = true;

    cache.steppable = vantrel::canStep(processor, slot, listed.entries);
    cache.stepKey = stepKeyOf(processor, slot);
    cache.folderTime = modified(processor.library.root);
    cache.stepValid = true;
}

} // namespace

const vantrel::Library::Source* Face::sourceOf(vantrel::Slot slot, const juce::String& fileName)
{
    auto& cache = slotCache[(size_t)slot];
    const auto stateTime = modified(processor.library.statePath());
    if (!cache.sourceValid || cache.sourceFile != fileName || cache.stateTime != stateTime)
    {
        ++sourceReads;
        cache.source = processor.library.source(fileName.toStdString());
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
    const auto folderTime = modified(processor.library.root);
    if (!cache.stepValid || cache.stepKey != key || cache.folderTime != folderTime)
    {
        ++stepScans;
        cache.steppable = vantrel::canStep(processor, slot);
        cache.stepKey = key;
        // The scan may write sidecars into the folder: take its time afterwards.
        cache.folderTime = modified(processor.library.root);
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
        return pick(processor.preview[(size_t)slot].source);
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
        const auto& path = processor.preview[(size_t)slot].picture;
        return path.empty() ? juce::File() : juce::File(juce::String::fromUTF8(path.c_str()));
    }
    if (fileName.isEmpty())
        return {};
    const auto* source = sourceOf(slot, fileName);
    if (source == nullptr || source->service != "tone3000" || source->toneId <= 0)
        return {};
    const juce::File picture(juce::String(processor.library.picturePath(source->toneId).string()));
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
        const auto* sw = parameter(kSwitchIds[s]);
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

juce::String Face::tileValueText(const std::vector<float>& values, int index)
{
    if (index < 0 || index >= (int)values.size())
        return "-";
    double v = std::round((double)values[(size_t)index] * 10.0) / 10.0;
    if (std::abs(v) < 0.05)
        v = 0.0;
    return juce::String(v, 1);
}

bool Face::sameSpecs(const std::vector<vantrel::KnobSpec>& a, const std::vector<vantrel::KnobSpec>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || a[i].min != b[i].min || a[i].max != b[i].max)
            return false;
    return true;
}

void Face::refreshKnobs()
{
    static constexpr const char* tones[2][3] = {{"bass", "mid", "treble"}, {"bassb", "midb", "trebleb"}};
    for (int r = 0; r < 2; ++r)
    {
        const auto& specs = r == 0 ? state.ampKnobSpecs : state.ampBKnobSpecs;
        const auto& values = r == 0 ? state.ampKnobValues : state.ampBKnobValues;
        const bool shown =
            !specs.empty() && (r == 0 ? state.ampLoaded : (skin.secondRig && state.rigBOwnAmp && state.ampBLoaded));
        knobTileShown[(size_t)r] = shown;
        auto& plate = plates[r == 0 ? vantrel::AmpA : vantrel::AmpB];
        if (plate.adjustable != shown)
        {
            plate.adjustable = shown;
            plate.repaint();
        }
        for (int j = 0; j < 3; ++j)
        {
            auto& fader = toneFaders[(size_t)(3 * r + j)];
            const bool visible = !shown && toneAttachments[(size_t)(3 * r + j)] != nullptr;
            if (fader.isVisible() != visible)
                fader.setVisible(visible);
        }
        auto& tile = ampTiles[(size_t)r];
        const bool tileVisible = shown && (r == 0 || skin.secondRig);
        if (tile.isVisible() != tileVisible)
            tile.setVisible(tileVisible);
        if (!shown)
            continue;

        const auto layoutOf = vantrel::layoutKnobs(specs);
        std::vector<AmpControlsTile::Item> rows;
        for (int position = 0; position < vantrel::KnobLayout::kPanelPositions; ++position)
            if (const int index = layoutOf.panel[(size_t)position]; index >= 0)
                rows.emplace_back(juce::String(vantrel::panelWord(position)), tileValueText(values, index));
        for (size_t e = 0; e < layoutOf.extra.size(); ++e)
            rows.emplace_back(
                juce::String::fromUTF8(e < layoutOf.extraLabels.size() ? layoutOf.extraLabels[e].c_str() : ""),
                tileValueText(values, layoutOf.extra[e]));
        std::array<float, 3> toneValues{};
        for (int j = 0; j < 3; ++j)
            if (auto* p = parameter(tones[r][j]))
                toneValues[(size_t)j] = p->convertFrom0to1(p->getValue());
        if (rows != tile.rows || toneValues != tile.tones)
        {
            tile.rows = std::move(rows);
            tile.tones = toneValues;
            tile.fit();
            tile.repaint();
        }
    }

    if (ampScreen != nullptr && ampScreen->isVisible())
    {
        const int r = ampScreen->row;
        const auto& specs = r == 0 ? state.ampKnobSpecs : state.ampBKnobSpecs;
        if (knobTileShown[(size_t)(r & 1)] && sameSpecs(specs, ampScreen->specs))
            ampScreen->syncFromProcessor();
        else
        {
            ampScreen->setVisible(false);
            if (ampScreen->onClose)
                ampScreen->onClose();
        }
    }
}


//======================================================================================================================
// Type-in box

void Face::openTypeIn(juce::Slider& target,
                      juce::Rectangle<float> area,
                      const juce::String& text,
                      std::function<double(const juce::String&, bool&)> parse,
                      std::function<void()> onDone)
{
    closeTypeIn(false);
    typeInTarget = &target;
    typeInParse = std::move(parse);
    typeInDone = std::move(onDone);

    typeIn = std::make_unique<juce::TextEditor>("typein");
    auto& box = *typeIn;
    box.setJustification(juce::Justification::centred);
    box.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff050505));
    box.setColour(juce::TextEditor::textColourId, juce::Colour(0xfffff3d6));
    box.setColour(juce::TextEditor::outlineColourId, juce::Colour(0xffe3c47c));
    box.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0xffe3c47c));
    box.setColour(juce::TextEditor::highlightColourId, juce::Colour(0x55e3c47c));
    box.setFont(bk::sans(std::min(0.62f * area.getHeight(), 13.0f), false));
    box.setText(text, true);
    box.applyFontToAllText(box.getFont(), true);
    box.applyColourToAllText(juce::Colour(0xfffff3d6), true);
    addAndMakeVisible(box);
    box.toFront(false);
    box.setTransform(canvasTransform());
    const float w = std::max(56.0f, area.getWidth()), h = std::max(20.0f, area.getHeight());
    box.setBounds(even(area.getX() + (area.getWidth() - w) / 2.0f), even(area.getY() + (area.getHeight() - h) / 2.0f),
                  even(w), even(h));
    box.selectAll();
    box.onReturnKey = [this] { closeTypeIn(true); };
    box.onEscapeKey = [this] { closeTypeIn(false); };
    box.onFocusLost = [this] { closeTypeIn(true); };
    if (isShowing())
        box.grabKeyboardFocus();
}

void Face::closeTypeIn(bool commit)
{
    if (typeIn == nullptr)
        return;
    // Taken out first: its own focus loss while it goes finds no box.
    std::shared_ptr<juce::TextEditor> box(typeIn.release());
    box->onReturnKey = nullptr;
    box->onEscapeKey = nullptr;
    box->onFocusLost = nullptr;
    if (commit && typeInTarget != nullptr && typeInParse)
    {
        bool ok = false;
        const double v = typeInParse(box->getText(), ok);
        if (ok && std::isfinite(v))
            typeInTarget->setValue(v, juce::sendNotificationSync);
    }
    typeInTarget = nullptr;
    if (typeInDone)
    {
        auto done = std::move(typeInDone);
        typeInDone = nullptr;
        done();
    }
    removeChildComponent(box.get());
    // This usually runs inside the box's own key or focus handling: it goes on a later turn of the loop.
    juce::MessageManager::callAsync([box] {});
    repaint();
}

void Face::typeIntoKnob(int index)
{
    if (index < 0 || index > 2)
        return;
    auto& knob = knobs[(size_t)index];
    if (!knob.isEnabled())
        return;
    const auto& L = layout();
    const auto r = L.knobs[(size_t)index];
    const auto o = L.bodyOrigin;
    const float v = L.knobValueSize;
    const float a = L.wide ? 17.5f : 14.0f, b = L.wide ? 22.0f : 19.0f;
    const juce::Rectangle<float> area(o.x + r.getX() + r.getWidth() / 2.0f - 46.0f,
                                      o.y + r.getY() + r.getHeight() + a + b - v - 3.0f, 92.0f, v + 8.0f);
    const juce::String id = knobIds[(size_t)index];
    const bool decibels = id == "input" || id == "output";
    openTypeIn(
        knob, area, knobValueText(index),
        [decibels](const juce::String& text, bool& ok)
        {
            const double n = bk::typedNumber(text, ok);
            return std::clamp(decibels ? (n + 12.0) / 24.0 : n / 100.0, 0.0, 1.0);
        },
        nullptr);
}

void Face::typeIntoFader(int index)
{
    if (index < 0 || index > 5)
        return;
    typeIntoFader(toneFaders[(size_t)index], [](const juce::String& text, bool& ok)
                  { return std::clamp(bk::typedNumber(text, ok), -12.0, 12.0); });
}

void Face::typeIntoFader(bk::ToneFader& fader, std::function<double(const juce::String&, bool&)> parse)
{
    fader.typing = true;
    fader.repaint();
    const auto bounds = fader.getBounds().toFloat();
    // The fader may go while the box is open (the amp screen re-opened): only a live one is touched.
    juce::Component::SafePointer<bk::ToneFader> safe(&fader);
    openTypeIn(fader, {bounds.getX(), bounds.getY(), bounds.getWidth(), fader.geometry.readoutHeight},
               juce::String(fader.getValue(), 1), std::move(parse),
               [safe]
               {
                   if (safe != nullptr)
                   {
                       safe->typing = false;
                       safe->repaint();
                   }
               });
}

void Face::openSecondMenu()
{
    if (secondMenu == nullptr)
        return;
    secondMenu->refreshLive();
    secondMenu->setVisible(true);
    secondMenu->toFront(true);
}

void Face::openAmpScreen(int which)
{
    const int r = which & 1;
    if (ampScreen == nullptr || !knobTileShown[(size_t)r])
        return;
    closeTypeIn(true);
    const auto name = r == 0 ? state.ampName : state.ampBName;
    auto meta = (r == 0 ? state.ampSub : state.ampBSub)
                    .replace("  ", juce::String::fromUTF8(" \xc2\xb7 "))
                    .replace("CAPTURE ", "");
    const auto file = r == 0 ? state.ampFile : state.ampBFile;
    if (file.isNotEmpty())
    {
        const auto source = processor.library.source(file.toStdString());
        if (source.service == "tone3000")
            meta << juce::String::fromUTF8(" \xc2\xb7 by ")
                 << juce::String::fromUTF8(source.creatorName.empty() ? source.creator.c_str()
                                                                      : source.creatorName.c_str());
    }
    const auto& L = layout();
    AmpScreen::Where where;
    where.stacked = !L.wide;
    const auto body = L.ampPlateGeometry.body;
    where.leftA = L.bodyOrigin.x + L.ampPlateA.getX() + body.getX();
    where.rightA = where.leftA + body.getWidth();
    where.leftB = L.bodyOrigin.x + L.ampPlateB.getX() + body.getX();
    where.rightB = where.leftB + body.getWidth();
    where.bodyLeft = L.bodyOrigin.x;
    where.bodyRight = L.bodyOrigin.x + L.bodySize.x;
    ampScreen->open(r, where, name, meta);
}

//======================================================================================================================
// Plates and the second foot

void Face::stepSlot(vantrel::Slot slot, int direction)
{
    const auto names = vantrel::stepOrder(processor.library.filtered(vantrel::isAmpSlot(slot)));
    const auto current = processor.slotName[(size_t)slot].toStdString();
    if (direction != 0 && !names.empty())
    {
        const int step = direction < 1 ? -1 : 1;
        const int n = (int)names.size();
        const auto at = std::find(names.begin(), names.end(), current);
        int index = 0, tries = n;
        if (!current.empty() && at != names.end())
        {
            index = (int)(at - names.begin()) + step;
            tries = n - 1;
        }
        else
            index = step < 0 ? n - 1 : 0;
        for (int t = 0; t < tries; ++t, index += step)
        {
            const auto& name = names[(size_t)(((index % n) + n) % n)];
            if (processor.placeNamed(slot, juce::String::fromUTF8(name.c_str())))
                break;
        }
    }
    refresh();
}

void Face::cycleSecond()
{
    if (auto* p = parameter("second"))
    {
        const int mode = (int)std::nearbyint(p->convertFrom0to1(p->getValue()));
        p->beginChangeGesture();
        p->setValueNotifyingHost(p->convertTo0to1((float)((mode + 1) % 3)));
        p->endChangeGesture();
    }
}

//======================================================================================================================
// Start-up hooks

void Face::setFromHook(const char* id, float normalised)
{
    if (auto* p = parameter(id))
        p->setValueNotifyingHost(std::clamp(normalised, 0.0f, 1.0f));
}

bool Face::loadByName(vantrel::Slot slot, const juce::String& name)
{
    return processor.placeNamed(slot, name);
}

bool Face::loadFromPath(vantrel::Slot slot, const juce::String& text)
{
    // "~" is the home folder and a relative path starts at the working folder, as everywhere in the program.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(text);
    const auto name = file.getFileName();
    if (processor.library.resolve(name.toStdString()).isNotEmpty())
        return processor.placeNamed(slot, name);
    return processor.placeFile(slot, file);
}

void Face::setKnobsFromText(int rig, const juce::String& text)
{
    const auto specs = processor.knobSpecs(rig);
    if (specs.empty())
        return;
    for (const auto& [key, number] : vantrel::parseKnobState(text.toStdString()))
    {
        // Keys stay exact where they are saved; a hook may spell them in any case and with spaces around.
        const auto wanted = vantrel::lowerTrim(key);
        for (int j = 0; j < (int)specs.size(); ++j)
            if (vantrel::lowerTrim(vantrel::knobKey(specs, j)) == wanted)
                processor.setKnob(rig, j, number);
    }
}

void Face::runPresetHooks()
{
    if (const auto v = environment("TOLVANE_VANTREL_PRESET_SAVE"); v.has_value() && v->isNotEmpty())
        for (const auto& name : splitKeepingEmpty(*v))
        {
            processor.keepPreviews();
            const auto stored = processor.presets.save(name, processor.sessionTree());
            if (stored.isNotEmpty())
            {
                processor.currentPreset = stored;
                ++processor.stateCounter;
            }
        }
    if (const auto v = environment("TOLVANE_VANTREL_PRESET"))
        processor.applyPreset(*v);
}

void Face::runTrayHooks()
{
    const auto which = environment("TOLVANE_VANTREL_TRAY");
    if (!which.has_value())
        return;
    const auto slot = *which == "cab"    ? vantrel::CabinetA
                      : *which == "ampb" ? vantrel::AmpB
                      : *which == "cabb" ? vantrel::CabinetB
                                         : vantrel::AmpA;
    libraryTray.open(slot);

    if (const auto v = environment("TOLVANE_VANTREL_TRAY_SEARCH"))
    {
        libraryTray.searchField.setText(*v, false);
        libraryTray.search = v->toStdString();
    }
    if (const auto v = environment("TOLVANE_VANTREL_TRAY_CHIP"))
        libraryTray.chip = *v;

    if (const auto view = environment("TOLVANE_VANTREL_T3K_VIEW"))
    {
        libraryTray.setSource(true);
        if (auto* panel = libraryTray.t3kPanel())
        {
            if (const auto v = environment("TOLVANE_VANTREL_T3K_CHIP"))
                panel->gearChip = v->toStdString();
            if (panel->gearChip == "adjustable")
            {
                panel->gearChip = "all";
                panel->adjustable = true;
            }
            if (environment("TOLVANE_VANTREL_T3K_ADJUSTABLE"))
                panel->adjustable = true;
            panel->addWhenLoaded = environment("TOLVANE_VANTREL_T3K_ADD").has_value();
            if (const auto v = environment("TOLVANE_VANTREL_T3K_PREVIEW"))
                panel->hookMode = *v == "keep" ? 2 : 1;

            if (*view == "splash")
                panel->show(T3KPanel::splash);
            else if (*view == "mine")
                panel->show(T3KPanel::mine);
            else if (*view == "browse")
                panel->show(T3KPanel::browse);
            else if (*view == "delete")
                panel->show(T3KPanel::deleteAccount);
            else if (view->startsWith("details:"))
                panel->openTone((int)leadingNumber(view->fromFirstOccurrenceOf(":", false, false)),
                                panel->ampMode && panel->adjustable ? T3KPanel::browse : T3KPanel::mine);

            if (const auto v = environment("TOLVANE_VANTREL_T3K_MODEL"))
                panel->selectedModelId = leadingNumber(*v);
            panel->list.updateContent();
            panel->repaint();
        }
    }

    if (const auto v = environment("TOLVANE_VANTREL_TRAY_OPEN_PACK"); v.has_value() && v->isNotEmpty())
        for (const auto& name : splitKeepingEmpty(*v))
            libraryTray.openPacks.insert(name);
    libraryTray.rebuild();

    if (environment("TOLVANE_VANTREL_TRAY_CLOSE"))
        libraryTray.close();
}

void Face::runStartup()
{
    if (hooksAllowed())
    {
        const auto plain = [this](const char* id, double value)
        {
            if (auto* p = parameter(id))
                setFromHook(id, p->convertTo0to1((float)value));
        };
        const std::pair<const char*, vantrel::Slot> paths[] = {{"TOLVANE_VANTREL_AMP", vantrel::AmpA},
                                                               {"TOLVANE_VANTREL_CAB", vantrel::CabinetA},
                                                               {"TOLVANE_VANTREL_AMP_B", vantrel::AmpB},
                                                               {"TOLVANE_VANTREL_CAB_B", vantrel::CabinetB}};
        for (const auto& [variable, slot] : paths)
            if (const auto v = environment(variable))
                loadFromPath(slot, *v);
        if (const auto v = environment("TOLVANE_VANTREL_SECOND"))
            plain("second", *v == "amps" ? 1.0 : 2.0);
        if (const auto v = environment("TOLVANE_VANTREL_SPLIT"))
            setFromHook("split", *v == "1" ? 1.0f : 0.0f);
        if (const auto v = environment("TOLVANE_VANTREL_HAND"))
            plain("hand", v->getDoubleValue());
        if (const auto v = environment("TOLVANE_VANTREL_PICKUP"))
            plain("pickup", v->getDoubleValue() / 100.0);
        if (const auto v = environment("TOLVANE_VANTREL_AUTO"))
            setFromHook("auto", (float)std::clamp(v->getDoubleValue() / 100.0, 0.0, 1.0));
        const std::pair<const char*, vantrel::Slot> names[] = {{"TOLVANE_VANTREL_AMP_NAME", vantrel::AmpA},
                                                               {"TOLVANE_VANTREL_CAB_NAME", vantrel::CabinetA},
                                                               {"TOLVANE_VANTREL_AMP_B_NAME", vantrel::AmpB},
                                                               {"TOLVANE_VANTREL_CAB_B_NAME", vantrel::CabinetB}};
        for (const auto& [variable, slot] : names)
            if (const auto v = environment(variable))
                loadByName(slot, *v);
        runPresetHooks();
        runTrayHooks();
        const std::pair<const char*, vantrel::Slot> lasts[] = {{"TOLVANE_VANTREL_AMP_LAST", vantrel::AmpA},
                                                               {"TOLVANE_VANTREL_AMP_B_LAST", vantrel::AmpB}};
        for (const auto& [variable, slot] : lasts)
            if (const auto v = environment(variable))
                processor.placeFile(slot, juce::File::getCurrentWorkingDirectory().getChildFile(*v));
        if (const auto v = environment("TOLVANE_VANTREL_KNOBS"))
            setKnobsFromText(0, *v);
        if (const auto v = environment("TOLVANE_VANTREL_KNOBS_B"))
            setKnobsFromText(1, *v);
    }

    refresh();

    if (hooksAllowed())
        if (const auto v = environment("TOLVANE_VANTREL_AMPSCREEN"))
            openAmpScreen(*v == "second" ? 1 : 0);
    if (hooksAllowed() && skin.secondRig && environment("TOLVANE_VANTREL_MENU"))
        openSecondMenu();

    if (auto settings = openFaceSettings())
        rippleStill = settings->getBoolValue("rippleStill", false);
    if (hooksAllowed())
    {
        if (const auto v = environment("TOLVANE_VANTREL_RIPPLE_STILL"))
            rippleStill = *v == "1";

        if (const auto v = environment("TOLVANE_VANTREL_SWITCHES"))
        {
            timerHooks.switches = true;
            for (const auto& token : juce::StringArray::fromTokens(*v, ",", ""))
            {
                if (token.isEmpty())
                    continue;
                const int eq = token.indexOfChar('=');
                const auto id = (eq < 0 ? token : token.substring(0, eq)).trim();
                const auto number = eq < 0 ? std::optional<int>() : integerOf(token.substring(eq + 1));
                timerHooks.switchValues.emplace_back(id, number.has_value() && *number != 0 ? 1.0f : 0.0f);
            }
        }
        if (const auto v = environment("TOLVANE_VANTREL_PRESET_MENU"))
            timerHooks.presetMenu = true;
        if (const auto v = environment("TOLVANE_VANTREL_PRESET_PANEL"))
        {
            timerHooks.presetPanel = true;
            timerHooks.presetPanelKind = *v == "rename"   ? PresetPanel::Kind::rename
                                         : *v == "delete" ? PresetPanel::Kind::remove
                                                          : PresetPanel::Kind::save;
        }
        if (const auto v = environment("TOLVANE_VANTREL_CABOFF_AT"))
            if (const auto at = integerOf(*v))
            {
                timerHooks.cabOff = true;
                timerHooks.cabOffAt = *at;
            }
    }
}

} // namespace vantrel_ui
