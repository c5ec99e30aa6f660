#include "plugins/stennor/PluginEditor.h"
#include "framework/platform/Environment.h"

#include "framework/snapshot/Snapshot.h"

#include "framework/platform/InputDevice.h"
#include "pedal/face/PedalFace.h"
#include "tuner/Needle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace stennor_ui
{
namespace
{
using tolvane::tuner::kTuningCount;
using tolvane::tuner::kTunings;

constexpr int kTimerMs = 16;
constexpr int kMicCheckTicks = 60;
constexpr int kLowestA4 = 436;
constexpr int kHighestA4 = 445;
constexpr int kGuitar = 0, kBass = 1, kChromatic = 2;
constexpr int kTuningItemBase = 100;

// The needle's spring and timing are the tracker's shared ones.
using namespace tolvane::tuner::needle;
/** The readout moves in steps of at least this many cents, at most every `kReadoutHoldSeconds`. */
constexpr double kReadoutStep = 0.6;
constexpr double kReadoutHoldSeconds = 0.12;
constexpr double kGlowSeconds = 0.9;

using tolvane::environment;

bool hasEnvironment(const char* name)
{
    return environment(name).isNotEmpty();
}

int roundAway(double v) noexcept
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::lround(std::clamp(v, -1.0e9, 1.0e9)));
}

} // namespace

bool isBuiltInMicrophone(const juce::String& deviceTypeName,
                         const juce::String& inputDeviceName,
                         const juce::File& systemRoot)
{
    if (inputDeviceName.isEmpty())
        return false;
    switch (tolvane::classifyInputDevice(deviceTypeName, inputDeviceName, systemRoot))
    {
    case tolvane::InputDeviceKind::builtIn:
        return true;
    case tolvane::InputDeviceKind::external:
        return false;
    case tolvane::InputDeviceKind::unknown:
        break;
    }
    return inputDeviceName.containsIgnoreCase("microphone");
}

//==============================================================================
StennorAudioProcessorEditor::StennorAudioProcessorEditor(stennor::StennorAudioProcessor& p)
    : juce::AudioProcessorEditor(p), processor(p),
      updateChip(tolvane::UpdateChip::Palette{col::steel2, col::steel1, col::label})
{
    clock = [] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; };
    readingSource = [this] { return processor.tracker.snapshot(); };
    quit = tolvane::snapshot::quitProgram;

    modeSeg.setItems({"GUITAR", "BASS", "CHROM"});
    modeSeg.onChange = [this](int index)
    {
        write("mode", index);
        tunedStrings.clear();
    };
    addAndMakeVisible(modeSeg);

    tuningChip.onClick = [this] { showTuningMenu(); };
    addAndMakeVisible(tuningChip);

    for (auto* key : {&a4Down, &a4Up})
    {
        addAndMakeVisible(*key);
        key->setLookAndFeel(&stepLook);
    }
    a4Down.onClick = [this]
    {
        const int a = std::clamp(rounded("a4"), kLowestA4, kHighestA4);
        write("a4", std::max(a - 1, kLowestA4));
    };
    a4Up.onClick = [this]
    {
        const int a = std::clamp(rounded("a4"), kLowestA4, kHighestA4 - 1);
        write("a4", a + 1);
    };

    addAndMakeVisible(dingLatch);
    if (processor.apvts.getParameter("ding") != nullptr)
        dingAttachment =
            std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(processor.apvts, "ding", dingLatch);

    foot.setClickingTogglesState(true);
    foot.setName("foot:mute");
    addAndMakeVisible(foot);
    if (processor.apvts.getParameter("mute") != nullptr)
        muteAttachment =
            std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(processor.apvts, "mute", foot);

    addChildComponent(updateChip);
    updates.startAsync(updateResultHandler());

    syncControls();
    startTimer(kTimerMs);
    setSize(380, 752);
}

StennorAudioProcessorEditor::~StennorAudioProcessorEditor()
{
    stopTimer();
    // An open tuning or update menu draws with the house look, which goes with the face; closing it first lets the
    // menu window let go of the look (its handler sees a dismissal and does nothing).
    juce::PopupMenu::dismissAllActiveMenus();
    a4Down.setLookAndFeel(nullptr);
    a4Up.setLookAndFeel(nullptr);
}

StennorAudioProcessorEditor::Reading StennorAudioProcessorEditor::clearedReading()
{
    Reading r;
    r.valid = false;
    r.locked = false;
    r.hz = r.note = r.centsNearest = r.centsTarget = r.clarity = 0.0f;
    r.nearest = r.target = -1;
    r.string = 0;
    r.lockCount = 0;
    r.hop = 0;
    return r;
}

float StennorAudioProcessorEditor::raw(const char* id) const
{
    const auto* value = processor.apvts.getRawParameterValue(id);
    return value != nullptr ? value->load() : 0.0f;
}

int StennorAudioProcessorEditor::rounded(const char* id) const
{
    return roundAway(static_cast<double>(raw(id)));
}

void StennorAudioProcessorEditor::write(const juce::String& id, double value)
{
    auto* parameter = processor.apvts.getParameter(id);
    if (parameter == nullptr || !std::isfinite(value))
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(parameter->convertTo0to1(static_cast<float>(value)));
    parameter->endChangeGesture();
}

//==============================================================================
int StennorAudioProcessorEditor::drawnStrings(int (&notes)[8]) const
{
    const int mode = rounded("mode");
    if (mode == kChromatic)
        return 0;
    if (mode == kBass)
    {
        const int d = std::clamp(rounded("bassdown"), 0, tolvane::tuner::kMaxBassLowering);
        const int bass[] = {28, 33, 38, 43}; // E1 A1 D2 G2
        for (int i = 0; i < 4; ++i)
            notes[i] = bass[i] - d;
        return 4;
    }
    const auto& row = kTunings[static_cast<std::size_t>(std::clamp(rounded("tuning"), 0, kTuningCount - 1))];
    const int count = std::clamp(row.count, 0, 7);
    for (int i = 0; i < count; ++i)
        notes[i] = row.notes[static_cast<std::size_t>(i)];
    return count;
}

int StennorAudioProcessorEditor::spell() const
{
    const int mode = rounded("mode");
    if (mode == kBass)
        return rounded("bassdown") > 0 ? 1 : 0;
    if (mode == kGuitar)
        return kTunings[static_cast<std::size_t>(std::clamp(rounded("tuning"), 0, kTuningCount - 1))].flats ? 1 : 2;
    return 0;
}

void StennorAudioProcessorEditor::syncControls()
{
    const int m = rounded("mode");
    modeSeg.setSelected(m);
    if (m == kBass)
    {
        const int d = rounded("bassdown");
        tuningChip.setButtonText(d < 1 ? juce::String("STANDARD") : "DOWN " + juce::String(std::min(d, 6)));
        tuningChip.setEnabled(true);
        return;
    }
    const auto& row = kTunings[static_cast<std::size_t>(std::clamp(rounded("tuning"), 0, kTuningCount - 1))];
    tuningChip.setButtonText(juce::String::fromUTF8(row.name).toUpperCase());
    tuningChip.setEnabled(m == kGuitar);
}

//==============================================================================
juce::String StennorAudioProcessorEditor::menuLine(const tolvane::tuner::GuitarTuning& row)
{
    auto text = juce::String::fromUTF8(row.name);
    if (row.label != nullptr)
        text << " (" << juce::String::fromUTF8(row.label) << ")";
    text << "  ";
    for (int i = 0; i < std::clamp(row.count, 0, 7); ++i)
        text << " " << juce::String::fromUTF8(tolvane::tuner::noteName(row.notes[static_cast<std::size_t>(i)], row.flats ? 1 : 2));
    return text;
}

juce::PopupMenu StennorAudioProcessorEditor::buildTuningMenu(int current, int group) const
{
    const int currentGroup =
        current >= 0 && current < kTuningCount ? kTunings[static_cast<std::size_t>(current)].group : -1;
    const auto addRows = [current](juce::PopupMenu& menu, int rowsGroup)
    {
        for (int row = 0; row < kTuningCount; ++row)
            if (kTunings[static_cast<std::size_t>(row)].group == rowsGroup)
                menu.addItem(row + kTuningItemBase, menuLine(kTunings[static_cast<std::size_t>(row)]), true,
                             row == current);
    };

    juce::PopupMenu menu;
    if (group < 0)
    {
        const char* const names[] = {"Standard", "Drop", "Open", "7-string"};
        for (int g = 0; g < 4; ++g)
        {
            juce::PopupMenu sub;
            addRows(sub, g);
            menu.addSubMenu(names[g], sub, true, nullptr, currentGroup == g);
        }
    }
    else if (group <= 3)
    {
        addRows(menu, group);
    }
    return menu;
}

juce::PopupMenu StennorAudioProcessorEditor::buildBassMenu(int bassDown)
{
    juce::PopupMenu menu;
    menu.addItem(1, "Standard", true, bassDown <= 0);
    for (int k = 2; k <= 7; ++k)
        menu.addItem(k, "Down " + juce::String(k - 1), true, bassDown == k - 1 || (k == 7 && bassDown >= 6));
    return menu;
}

std::function<void(int)> StennorAudioProcessorEditor::tuningMenuHandler(int mode)
{
    juce::Component::SafePointer<StennorAudioProcessorEditor> self(this);
    return [self, mode](int result)
    {
        if (result == 0 || self == nullptr)
            return;
        if (mode == kBass)
            self->write("bassdown", result - 1);
        else
            self->write("tuning", result - kTuningItemBase);
        self->tunedStrings.clear();
    };
}

void StennorAudioProcessorEditor::showTuningMenu()
{
    const int m = rounded("mode");
    auto menu = m == kBass ? buildBassMenu(rounded("bassdown")) : buildTuningMenu(rounded("tuning"), -1);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&tuningChip), tuningMenuHandler(m));
}

std::function<void(tolvane::UpdateInfo)> StennorAudioProcessorEditor::updateResultHandler()
{
    juce::Component::SafePointer<StennorAudioProcessorEditor> self(this);
    return [self](tolvane::UpdateInfo info)
    {
        if (self == nullptr)
            return;
        juce::Component::SafePointer<StennorAudioProcessorEditor> owner(self.getComponent());
        self->updateChip.setInfo(info,
                                 [owner](const juce::String& version)
                                 {
                                     if (owner != nullptr)
                                         tolvane::TolvaneUpdates::writeSnooze(owner->updates.productId, version);
                                 });
    };
}

//==============================================================================
bool StennorAudioProcessorEditor::inputIsBuiltInMicrophone() const
{
    auto* devices = tolvane::standaloneDevices();
    if (devices == nullptr)
        return false;
    const auto setup = devices->getAudioDeviceSetup();
    return isBuiltInMicrophone(devices->getCurrentAudioDeviceType(), setup.inputDeviceName, systemRoot);
}

StennorAudioProcessorEditor::Reading StennorAudioProcessorEditor::currentReading() const
{
    return fakeReadingActive ? fakeReading : readingSource();
}

bool StennorAudioProcessorEditor::sweepParameters()
{
    bool changed = false;
    const auto& parameters = processor.getParameters();
    if (lastParamValues.size() != static_cast<std::size_t>(parameters.size()))
    {
        lastParamValues.resize(static_cast<std::size_t>(parameters.size()), 0.0f);
        changed = true;
    }
    for (int i = 0; i < parameters.size(); ++i)
    {
        const float v = parameters[i]->getValue();
        auto& seen = lastParamValues[static_cast<std::size_t>(i)];
        if (v != seen || std::isnan(v))
        {
            seen = v;
            changed = true;
        }
    }
    if (changed)
        syncControls();
    return changed;
}

void StennorAudioProcessorEditor::timerCallback()
{
    const double now = clock();
    const double dt = lastTick > 0.0 ? now - lastTick : kNominalTick;
    lastTick = now;

    const bool parametersChanged = sweepParameters();
    runStartHooks();

    if (micCountdown-- <= 1)
    {
        micCountdown = kMicCheckTicks;
        processor.builtInMicInput.store(inputIsBuiltInMicrophone(), std::memory_order_relaxed);
    }

    if (fakeReadingActive)
    {
        lastRepaint = parametersChanged ? Repainted::whole : Repainted::nothing;
        if (parametersChanged)
            repaint();
        return;
    }
    followReading(now, dt, parametersChanged);
}

void StennorAudioProcessorEditor::followReading(double now, double dt, bool parametersChanged)
{
    const Reading r = readingSource();
    const double previousNeedle = needle;
    const int previousShown = shownCents;
    const bool previousLock = lockShown;

    const int mode = rounded("mode");
    const double h0 = dt <= 0.0 || dt > kLongestStep ? kNominalTick : dt;

    if (r.valid)
    {
        if (!pitchPresent)
            pitchSince = now;
        pitchPresent = true;
        lockShown = r.locked;
    }
    else
    {
        pitchPresent = false;
        lockShown = false;
    }

    if (r.valid && now - pitchSince >= kSettleSeconds)
    {
        double target = 0.0, omega = kOmegaLocked, damping = kDampingLocked;
        if (!r.locked)
        {
            const double cents = mode == kChromatic ? r.centsNearest : r.centsTarget;
            target = std::isfinite(cents) ? std::clamp(cents, -50.0, 50.0) : 0.0;
            omega = kOmegaFree;
            damping = kDampingFree;
        }
        spring(needle, needleRate, target, omega, damping, h0);
        if (!shownValid || (std::abs(needle - shownCents) >= kReadoutStep && now - shownAt > kReadoutHoldSeconds))
        {
            shownCents = roundAway(needle);
            shownValid = true;
            shownAt = now;
        }
    }
    else if (!r.valid)
    {
        needleRate *= kRateDecay;
    }

    bool lockEvent = false;
    if (r.lockCount != lastLockCount)
    {
        lastLockCount = r.lockCount;
        if (r.valid)
            markLockedString(r.target);
        flashUntil = now + kGlowSeconds;
        lockEvent = true;
    }

    const bool glowNow = flashUntil > now;
    const bool displayChanged = std::abs(needle - previousNeedle) > 0.01 || shownCents != previousShown ||
                                lockShown != previousLock || r.valid != lastValid || r.target != lastTarget ||
                                r.nearest != lastNearest || r.string != lastString || glowNow || flashWasOn;
    flashWasOn = glowNow;
    lastValid = r.valid;
    lastTarget = r.target;
    lastNearest = r.nearest;
    lastString = r.string;

    if (parametersChanged || lockEvent)
    {
        lastRepaint = Repainted::whole;
        repaint();
    }
    else if (displayChanged)
    {
        lastRepaint = Repainted::display;
        const auto area = juce::Rectangle<int>(10, 158, 360, 339).getIntersection(getLocalBounds());
        if (!area.isEmpty())
            repaint(area);
    }
    else
    {
        lastRepaint = Repainted::nothing;
    }
}

void StennorAudioProcessorEditor::markLockedString(int target)
{
    int notes[8] = {};
    const int n = drawnStrings(notes);
    for (int i = 0; i < n; ++i)
        if (notes[i] == target)
        {
            tunedStrings.insert(n - i);
            return;
        }
}

//==============================================================================
void StennorAudioProcessorEditor::runStartHooks()
{
    if (hookTick == 0)
    {
        applyParameterHook();
        if (hookTick == 0)
            applyReadingHook();
    }
    const bool menu = hasEnvironment("TOLVANE_STENNOR_MENU");
    const bool snapshot = hasEnvironment("TOLVANE_SNAPSHOT_DIR");
    if (hookTick == 1 && menu)
        openMenuHook();
    if (menu && !snapshot && hookTick <= 1)
        ++hookTick;
    // On the third tick, or the one TOLVANE_SNAPSHOT_TICKS names (a live reading needs its signal first).
    if (snapshot && ++hookTick == tolvane::snapshot::fromEnvironment("stennor").tick)
        takeSnapshot();
}

void StennorAudioProcessorEditor::applyParameterHook()
{
    const auto text = environment("TOLVANE_STENNOR_PARAMS");
    if (text.isEmpty())
        return;
    for (const auto& entry : juce::StringArray::fromTokens(text, ",", ""))
    {
        const auto id = entry.upToFirstOccurrenceOf("=", false, false).trim();
        const double value = entry.fromFirstOccurrenceOf("=", false, false).trim().getDoubleValue();
        if (id.isNotEmpty())
            write(id, value);
    }
}

void StennorAudioProcessorEditor::applyReadingHook()
{
    const auto text = environment("TOLVANE_STENNOR_READING");
    const auto fields = juce::StringArray::fromTokens(text, ",", "");
    if (text.isEmpty() || fields.size() < 4)
        return;
    const int note = fields[0].trim().getIntValue();
    const int string = fields[1].trim().getIntValue();
    const double cents = fields[2].trim().getDoubleValue();
    const bool locked = fields[3].trim().getIntValue() != 0;
    const int mask = fields.size() > 4 ? fields[4].trim().getIntValue() : 0;

    fakeReading = clearedReading();
    fakeReading.valid = true;
    fakeReading.hz = static_cast<float>(raw("a4") * std::exp2((note - 69 + cents / 100.0) / 12.0));
    fakeReading.note = 0.0f;
    fakeReading.nearest = note;
    fakeReading.target = note;
    fakeReading.string = string;
    fakeReading.centsNearest = fakeReading.centsTarget = static_cast<float>(cents);
    fakeReading.locked = locked;
    fakeReadingActive = true;

    tunedStrings.clear();
    for (int i = 1; i <= 8; ++i)
        if ((mask >> i) & 1)
            tunedStrings.insert(i);

    needleRate = 0.0;
    shownAt = 0.0;
    pitchSince = -10.0;
    pitchPresent = true;
    lockShown = locked;
    needle = locked || !std::isfinite(cents) ? 0.0 : std::clamp(cents, -50.0, 50.0);
    shownCents = roundAway(needle);
    shownValid = true;
    syncControls();
}

void StennorAudioProcessorEditor::openMenuHook()
{
    const int group = std::atoi(environment("TOLVANE_STENNOR_MENU").toRawUTF8());
    buildTuningMenu(rounded("tuning"), group)
        .showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&tuningChip), nullptr);
}

juce::Image StennorAudioProcessorEditor::renderSnapshot(float scale)
{
    return tolvane::snapshot::render(*this, scale);
}

void StennorAudioProcessorEditor::takeSnapshot()
{
    // The framework's writer refuses a name with a path separator or "..", and a folder that is not absolute,
    // and reports a file it could not write.
    const bool written = tolvane::snapshot::take(*this, tolvane::snapshot::fromEnvironment("stennor"));
    if (quit != nullptr)
        quit(written ? 0 : 1);
}

} // namespace stennor_ui
