// Construction, destruction, the small plug-in overrides and the message-thread callbacks.
#include "amp/processor/VantrelPlugin.h"

#include "framework/fonts/Fonts.h"

#include <chrono>

namespace vantrel
{
namespace
{
/** Processors constructed in this process; each seeds its second player differently. */
std::atomic<int> instances{0};

/** The parameters whose change needs a new latency (and, for all but "engaged" and "second", a new alignment). */
constexpr const char* kWatchedParameters[] = {"cabon", "ampon", "amponb", "cabonb", "engaged", "second"};

/** Linux names a thread with at most 15 characters. */
constexpr const char* kAlignerThreadName = "Vantrel aligner";

/** The pool's only job until alignments are queued: gives its thread the name it shows in a debugger. */
class NameThreadJob final : public juce::ThreadPoolJob
{
public:
    NameThreadJob() : juce::ThreadPoolJob("name the aligner thread") {}

    JobStatus runJob() override
    {
        juce::Thread::setCurrentThreadName(kAlignerThreadName);
        return jobHasFinished;
    }
};
} // namespace

VantrelProcessor::VantrelProcessor(Edition editionToBuild)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      edition(editionToBuild), parameters(*this, nullptr, "PARAMS", layout()), library(vantrelLibraryRoot()),
      presets(PresetStore::defaultFile()), alignerAlive(std::make_shared<std::atomic<bool>>(true)), alignerPool(1)
{
    presets.reload();
    alignerPool.addJob(new NameThreadJob(), true);

    for (const char* id : kWatchedParameters)
    {
        if (parameters.getParameter(id) != nullptr)
            parameters.addParameterListener(id, this);
    }

    raw.input = parameters.getRawParameterValue("input");
    raw.output = parameters.getRawParameterValue("output");
    raw.mix = parameters.getRawParameterValue("mix");
    raw.engaged = parameters.getRawParameterValue("engaged");
    raw.gate = parameters.getRawParameterValue("gate");
    raw.normalise = parameters.getRawParameterValue("normalise");
    raw.cabOn = parameters.getRawParameterValue("cabon");
    raw.ampOn = parameters.getRawParameterValue("ampon");
    raw.bass = parameters.getRawParameterValue("bass");
    raw.mid = parameters.getRawParameterValue("mid");
    raw.treble = parameters.getRawParameterValue("treble");
    raw.second = parameters.getRawParameterValue("second");
    raw.spread = parameters.getRawParameterValue("spread");
    raw.time = parameters.getRawParameterValue("time");
    raw.feel = parameters.getRawParameterValue("feel");
    raw.tune = parameters.getRawParameterValue("tune");
    raw.attack = parameters.getRawParameterValue("attack");
    raw.hand = parameters.getRawParameterValue("hand");
    raw.pickup = parameters.getRawParameterValue("pickup");
    raw.levelB = parameters.getRawParameterValue("levelb");
    raw.autoAmount = parameters.getRawParameterValue("auto");
    raw.ampOnB = parameters.getRawParameterValue("amponb");
    raw.cabOnB = parameters.getRawParameterValue("cabonb");
    raw.bassB = parameters.getRawParameterValue("bassb");
    raw.midB = parameters.getRawParameterValue("midb");
    raw.trebleB = parameters.getRawParameterValue("trebleb");
    raw.split = parameters.getRawParameterValue("split");

    const auto before = static_cast<std::uint32_t>(instances.fetch_add(1));
    rig.player.seed = tolvane::effects::SecondPlayer::seedForInstance(before);

    previewStore.sweep();
    if (edition == Edition::amp) // a board's hidden amp writes no list meant for the amp program
        dumpParameters();

    // Everything the program draws, the stand-alone window included, uses the embedded fonts.
    tolvane::fonts::install();
}

VantrelProcessor::~VantrelProcessor()
{
    for (const char* id : kWatchedParameters)
        parameters.removeParameterListener(id, this);
    alignerAlive->store(false);
    cancelPendingUpdate();
    stopTimer();
    alignerPool.removeAllJobs(true, 10000);
    previewStore.close();
}

const juce::String VantrelProcessor::getName() const
{
    return "Vantrel";
}

void VantrelProcessor::releaseResources() {}

double VantrelProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool VantrelProcessor::acceptsMidi() const
{
    return false;
}

bool VantrelProcessor::producesMidi() const
{
    return false;
}

bool VantrelProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* VantrelProcessor::createEditor()
{
    // The processor cannot reach its face (the face builds on it): `vantrel_ui::VantrelWithFace` gives the drawn
    // face; the processor alone, headless, keeps the generic editor.
    return new juce::GenericAudioProcessorEditor(*this);
}

bool VantrelProcessor::hasEditor() const
{
    return true;
}

int VantrelProcessor::getNumPrograms()
{
    return 1;
}

int VantrelProcessor::getCurrentProgram()
{
    return 0;
}

void VantrelProcessor::setCurrentProgram(int) {}

const juce::String VantrelProcessor::getProgramName(int)
{
    return "Default";
}

void VantrelProcessor::changeProgramName(int, const juce::String&) {}

bool VantrelProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    if (out == stereo)
        return in == stereo || in == mono;
    return out == mono && in == mono;
}

void VantrelProcessor::requestRemeasure()
{
    remeasurePending.store(true);
    triggerAsyncUpdate();
}

bool VantrelProcessor::slotHasModel(Slot slot) const noexcept
{
    const int index = static_cast<int>(slot);
    if (index < 0 || index > 3)
        return false;
    if (rigOf(slot) == 1 && !rig.rigBOwnAmp.load())
        return false;
    const VantrelEngine& engine = rigOf(slot) == 0 ? rig.engineA : rig.engineB;
    const VantrelEngine::Stage& stage = isAmpSlot(slot) ? engine.amp : engine.cabinet;
    return stage.requested.load() != nullptr;
}

bool VantrelProcessor::isMonoOutput() const noexcept
{
    return rig.monoOutput.load();
}

juce::String VantrelProcessor::skinCaption() const
{
    return edition == Edition::board ? "QUORREL" : "";
}

void VantrelProcessor::setPreview(Slot slot, PreviewInfo info)
{
    preview[(size_t)slot] = std::move(info);
    ++stateCounter;
}

void VantrelProcessor::setCurrentPreset(const juce::String& name)
{
    currentPreset = name;
    ++stateCounter;
}

void VantrelProcessor::parameterChanged(const juce::String& parameterID, float)
{
    if (parameterID != "engaged" && parameterID != "second")
        remeasurePending.store(true);
    triggerAsyncUpdate();
}

void VantrelProcessor::handleAsyncUpdate()
{
    if (remeasurePending.exchange(false))
        remeasure();
    refreshLatency();
}

void VantrelProcessor::timerCallback()
{
    // The audio thread writes the recording, so it is read between blocks.
    if (copyRecentPlaying().empty())
        return;
    stopTimer();
    remeasure();
}

std::int64_t VantrelProcessor::clockNanos() const noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace vantrel
