#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

namespace tolvane::pedal
{

/** How a pedal's slot record meets its parameters: the parameters a slot mirrors (not "ab" or "bypass"), how
    a parameter's value (in its own units) enters a record, how a record gives each parameter's value back, and
    the pedal's own message-thread step that runs first in every update (an analysis, a learned level). */
template <typename Setting>
struct SlotBinding
{
    std::vector<juce::String> ids;
    std::function<void(Setting&, int idIndex, float value)> enter;
    std::function<float(const Setting&, int idIndex)> value;
    std::function<void()> step;
};

/** Two slots of settings, A and B, of which one is the sound: the active slot mirrors the parameters of the
    binding (every change of them is written into it), and switching the "ab" parameter pushes the newly active
    slot back into them. `activeSlot` and `bypassed` mirror "ab" and "bypass" and may also be switched from the
    audio thread (a MIDI switch), which then asks for an update; the update brings "ab" and "bypass" in line and
    pushes the active slot.

    The update runs on the message thread as an asynchronous update. The audio thread never posts a message
    (the message queue takes a lock and may allocate): it raises a flag with `requestUpdateFromAudio`, which a
    timer of the pair looks at every 10 ms.

    Threads: `parameterChanged` runs on whichever thread changed a parameter and writes only atomics; the
    names, `pushSlotToParams`, `copySlot` and the update run on the message thread. */
template <typename Setting>
class SlotPair final : private juce::AudioProcessorValueTreeState::Listener,
                       private juce::AsyncUpdater,
                       private juce::Timer
{
public:
    SlotPair(juce::AudioProcessorValueTreeState& tree, SlotBinding<Setting> binding)
        : apvts(tree), bind(std::move(binding))
    {
        for (const juce::String& id : listenedIds())
            apvts.addParameterListener(id, this);
        startTimer(10);
    }

    ~SlotPair() override
    {
        stopTimer();
        cancelPendingUpdate();
        for (const juce::String& id : listenedIds())
            apvts.removeParameterListener(id, this);
    }

    std::array<Setting, 2> slots;
    /** Message thread only. */
    std::array<juce::String, 2> names;
    std::atomic<int> activeSlot{0};
    std::atomic<bool> bypassed{false};
    /** The active slot waits to be pushed into the parameters. */
    std::atomic<bool> pushPending{false};

    /** Writes slot `slot` (1 for any index above 0, else 0) into the bound parameters, notifying the host and
        the listeners, without a gesture; its own writes do not reach the slots. A parameter the tree lacks is
        skipped. Message thread. */
    void pushSlotToParams(int slot)
    {
        const Setting& setting = slots[slot > 0 ? 1 : 0];
        const bool saved = pushing.exchange(true);
        for (int i = 0; i < static_cast<int>(bind.ids.size()); ++i)
            if (auto* parameter = apvts.getParameter(bind.ids[static_cast<std::size_t>(i)]))
                parameter->setValueNotifyingHost(parameter->convertTo0to1(bind.value(setting, i)));
        pushing.store(saved);
    }

    /** Copies slot `from` and its name into slot `to`, and pushes it when `to` is active. Message thread. */
    void copySlot(int from, int to)
    {
        const int source = from > 0 ? 1 : 0;
        const int destination = to > 0 ? 1 : 0;
        if (source == destination)
            return;
        for (int i = 0; i < static_cast<int>(bind.ids.size()); ++i)
            bind.enter(slots[static_cast<std::size_t>(destination)], i,
                       bind.value(slots[static_cast<std::size_t>(source)], i));
        names[static_cast<std::size_t>(destination)] = names[static_cast<std::size_t>(source)];
        if (activeSlot.load() == destination)
            pushSlotToParams(destination);
    }

    /** Takes "ab" and "bypass" from the parameters as they stand now (after a restore). Message thread. */
    void takeSwitchesFromParams()
    {
        activeSlot.store(paramOn("ab") ? 1 : 0);
        bypassed.store(paramOn("bypass"));
    }

    /** The audio thread switched something or finished work: the update runs on the message thread within
        about 10 ms. No lock, no allocation. */
    void requestUpdateFromAudio() noexcept { wake.store(true, std::memory_order_release); }

    /** Runs the pending update now, if one is pending (tests, and anything that cannot wait). Message thread. */
    void flushUpdate()
    {
        if (wake.exchange(false))
            triggerAsyncUpdate();
        handleUpdateNowIfNeeded();
    }

private:
    std::vector<juce::String> listenedIds() const
    {
        std::vector<juce::String> ids = bind.ids;
        ids.push_back("ab");
        ids.push_back("bypass");
        return ids;
    }

    bool paramOn(const juce::String& id) const
    {
        const auto* value = apvts.getRawParameterValue(id);
        return value != nullptr && value->load() > 0.5f;
    }

    void parameterChanged(const juce::String& id, float value) override
    {
        if (id == "ab")
        {
            const int slot = value > 0.5f ? 1 : 0;
            if (activeSlot.exchange(slot) != slot)
            {
                pushPending.store(true);
                requestUpdate();
            }
            return;
        }
        if (id == "bypass")
        {
            bypassed.store(value > 0.5f);
            return;
        }
        if (pushing.load())
            return;
        for (int i = 0; i < static_cast<int>(bind.ids.size()); ++i)
            if (bind.ids[static_cast<std::size_t>(i)] == id)
                bind.enter(slots[static_cast<std::size_t>(activeSlot.load() > 0 ? 1 : 0)], i, value);
    }

    /** From any thread but the audio thread. */
    void requestUpdate()
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            triggerAsyncUpdate();
        else
            requestUpdateFromAudio();
    }

    void align(const juce::String& id, bool on)
    {
        if (auto* parameter = apvts.getParameter(id); parameter != nullptr && (parameter->getValue() > 0.5f) != on)
            parameter->setValueNotifyingHost(on ? 1.0f : 0.0f);
    }

    void handleAsyncUpdate() override
    {
        if (bind.step)
            bind.step();
        align("ab", activeSlot.load() == 1);
        align("bypass", bypassed.load());
        if (pushPending.exchange(false))
            pushSlotToParams(activeSlot.load());
    }

    void timerCallback() override
    {
        if (wake.exchange(false, std::memory_order_acq_rel))
            handleAsyncUpdate();
    }

    juce::AudioProcessorValueTreeState& apvts;
    SlotBinding<Setting> bind;
    std::atomic<bool> pushing{false};
    std::atomic<bool> wake{false};
};

} // namespace tolvane::pedal
