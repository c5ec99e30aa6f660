#include "framework/platform/StandaloneInput.h"

#include <gtest/gtest.h>

namespace
{
using tolvane::StandaloneInputMute;

/** The wrapper as the rule sees it: its mute value (on until settings say otherwise), its settings, its device
    manager's change messages and its window content with the banner somewhere inside. */
struct Wrapper
{
    juce::Value mute{true};
    juce::PropertySet settings;
    juce::ChangeBroadcaster devices;
    bool builtIn = false;
    juce::Component content, bannerArea;
    juce::Label banner{"notification", "Audio input is muted to avoid feedback loop"};

    Wrapper()
    {
        content.addAndMakeVisible(bannerArea);
        bannerArea.addAndMakeVisible(banner);
    }

    std::unique_ptr<StandaloneInputMute> rule()
    {
        return std::make_unique<StandaloneInputMute>(
            mute, settings, [this] { return builtIn; }, devices, [this] { return &content; });
    }

    void deviceChanged(bool nowBuiltIn)
    {
        builtIn = nowBuiltIn;
        devices.sendSynchronousChangeMessage();
    }

    /** The player ticks or unticks the wrapper's box; its listeners hear of it on the message loop. */
    void playerSets(bool muted)
    {
        mute.setValue(muted);
        settle();
    }

    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); }

    bool muted() const { return static_cast<bool>(mute.getValue()); }
};

TEST(StandaloneInputMute, TheInputIsLiveUnlessItIsTheBuiltInMicrophone)
{
    Wrapper wrapper;
    const auto rule = wrapper.rule();
    Wrapper::settle();
    EXPECT_FALSE(wrapper.muted()) << "an interface is heard from the first start";
    EXPECT_FALSE(rule->mutedForBuiltInMicrophone());
    EXPECT_FALSE(wrapper.settings.containsKey(StandaloneInputMute::kChosenKey));

    // The player picks the laptop's microphone in the settings: muted, and the banner says why.
    wrapper.deviceChanged(true);
    Wrapper::settle();
    EXPECT_TRUE(wrapper.muted());
    EXPECT_TRUE(rule->mutedForBuiltInMicrophone());
    EXPECT_EQ(wrapper.banner.getText(), StandaloneInputMute::kBuiltInBanner);

    // And back to the interface: heard again, the wrapper's own words back in the banner for next time.
    wrapper.deviceChanged(false);
    Wrapper::settle();
    EXPECT_FALSE(wrapper.muted());
    EXPECT_EQ(wrapper.banner.getText(), "Audio input is muted to avoid feedback loop");
    EXPECT_FALSE(wrapper.settings.containsKey(StandaloneInputMute::kChosenKey)) << "none of this was the player's";
}

TEST(StandaloneInputMute, StartsMutedOnTheBuiltInMicrophoneWhateverAnEarlierRunSaved)
{
    Wrapper wrapper;
    wrapper.builtIn = true;
    wrapper.settings.setValue(StandaloneInputMute::kMuteKey, false); // saved by a run on an interface
    wrapper.mute = false;
    const auto rule = wrapper.rule();
    Wrapper::settle();
    EXPECT_TRUE(wrapper.muted());
    EXPECT_EQ(wrapper.banner.getText(), StandaloneInputMute::kBuiltInBanner);
}

TEST(StandaloneInputMute, ThePlayersOwnChoiceIsKept)
{
    struct Case
    {
        const char* what;
        bool builtIn, choice;
    };
    const Case cases[] = {
        {"muted on an interface", false, true},
        {"unmuted on the built-in microphone", true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Wrapper wrapper;
        wrapper.builtIn = c.builtIn;
        {
            const auto rule = wrapper.rule();
            Wrapper::settle();
            wrapper.playerSets(c.choice);
            EXPECT_EQ(wrapper.muted(), c.choice);
            EXPECT_TRUE(wrapper.settings.getBoolValue(StandaloneInputMute::kChosenKey, false));
            EXPECT_FALSE(rule->mutedForBuiltInMicrophone());

            // A device change no longer overrides it.
            wrapper.deviceChanged(!c.builtIn);
            wrapper.deviceChanged(c.builtIn);
            Wrapper::settle();
            EXPECT_EQ(wrapper.muted(), c.choice);
            EXPECT_EQ(wrapper.banner.getText(), "Audio input is muted to avoid feedback loop");
        }

        // The next start: the wrapper restores its value from the settings, and it stands.
        wrapper.mute = c.choice;
        const auto next = wrapper.rule();
        Wrapper::settle();
        EXPECT_EQ(wrapper.muted(), c.choice);
    }
}

} // namespace
