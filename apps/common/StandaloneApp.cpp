// The application object of every stand-alone program, in place of the one JUCE's wrapper brings
// (JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP, set by tolvane_add_standalone). It keeps JUCE's window and plug-in holder
// and adds what a player on Linux needs of them:
// - the program's own name in JACK's patchbay;
// - the wrapper's settings file ("~/.config/<Name>.settings", where JUCE keeps it) read through the framework's
//   door and written atomically, and set aside when it cannot be read;
// - the window inside the display's usable area, its face shown smaller as a whole when the screen is too small,
//   and a line over the face while no audio device is open, with the device's reason and the way to another one
//   (WindowExtras);
// - the input heard from the first start, unless it is the computer's built-in microphone;
// - SIGTERM and SIGINT ending the program as closing its window does: state and settings saved, device closed;
// - the device opened and closed under the lock our programs share on a running JACK server (AudioDeviceLock);
// - a plain message and exit status 1 when there is no display to show the window on (JUCE's window would crash).
#include "apps/common/StandaloneDevices.h"
#include "framework/platform/AudioDeviceLock.h"
#include "framework/platform/DeviceProblem.h"
#include "framework/platform/SettingsFile.h"
#include "framework/platform/StandaloneInput.h"
#include "framework/platform/WindowFit.h"

#include <JackClientName.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace
{
int quitPipe[2] = {-1, -1};

/** Signal handler: only an async-signal-safe write; the message loop reads the byte and quits. */
extern "C" void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(quitPipe[1], &byte, 1);
}

/** What the window shows beyond JUCE's: the window fitted to its display, and the device line over the face. JUCE
    centres the window on the display whatever its size (on a small screen its title bar, with "Options" and the
    close button, opened above the top edge), and says nothing when no device opens (the face looked as if all
    were well and played nothing). Both are done again whenever the window's size changes: a notice above the face
    that comes or goes, or a new face after "Reset to default state". */
class WindowExtras final : private juce::ComponentListener
{
public:
    explicit WindowExtras(juce::StandaloneFilterWindow& w)
        : window(w), deviceLine(w.getDeviceManager())
    {
        follow();
        window.addComponentListener(this);
    }

    ~WindowExtras() override { window.removeComponentListener(this); }

private:
    void componentMovedOrResized(juce::Component&, bool, bool wasResized) override
    {
        // Fitting resizes the window itself; a window the player moves stays where it is put.
        if (wasResized && !following)
            follow();
    }

    void follow()
    {
        const juce::ScopedValueSetter<bool> inside(following, true);
        auto* processor = window.getAudioProcessor();
        auto* face = processor != nullptr ? processor->getActiveEditor() : nullptr;
        if (face != nullptr)
            tolvane::fitWindowOnDisplay(window, *face);
        if (auto* content = window.getContentComponent(); content != nullptr && deviceLine.getParentComponent() != content)
            content->addChildComponent(deviceLine);
        deviceLine.showOver(face);
    }

    juce::StandaloneFilterWindow& window;
    tolvane::DeviceProblemLine deviceLine;
    bool following = false;
};

class StandaloneApp final : public juce::JUCEApplication
{
public:
    StandaloneApp() { tolvane::setJackClientName(JucePlugin_Name); }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8(JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        // JUCE's window centres itself on the main display without asking whether there is one.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::fprintf(stderr, "%s: no display to show the window on (is DISPLAY set, and the X server running?)\n",
                         getApplicationName().toRawUTF8());
            setApplicationReturnValue(1);
            quit();
            return;
        }
        watchQuitSignals();
        tolvane::installStandaloneDeviceLookup();

        settings =
            tolvane::SettingsFile::open(juce::File("~/.config").getChildFile(getApplicationName() + ".settings"));
        {
            const tolvane::AudioDeviceLock deviceLock; // the window's holder scans and opens the device
            window = std::make_unique<juce::StandaloneFilterWindow>(
                getApplicationName(),
                juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
                settings.get(), false);
        }

        auto& holder = *window->pluginHolder;
        if (holder.getProcessorHasPotentialFeedbackLoop())
            inputMute = std::make_unique<tolvane::StandaloneInputMute>(
                holder.getMuteInputValue(), *settings,
                [&holder] { return tolvane::StandaloneInputMute::builtInInput(holder.deviceManager); },
                holder.deviceManager,
                [safe = juce::Component::SafePointer<juce::StandaloneFilterWindow>(window.get())]() -> juce::Component*
                { return safe != nullptr ? safe->getContentComponent() : nullptr; });

        extras = std::make_unique<WindowExtras>(*window);

        window->setVisible(true);
    }

    void shutdown() override
    {
        inputMute = nullptr;
        extras = nullptr;
        if (window != nullptr) // none when there was no display
        {
            const tolvane::AudioDeviceLock deviceLock;
            window = nullptr; // saves the audio set-up and closes the device
        }
        if (settings != nullptr)
            settings->saveIfNeeded();
        settings = nullptr;
        stopWatchingQuitSignals();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // A dialog or menu still open is closed first; the request comes back once it has gone.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay(100,
                                        []
                                        {
                                            if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                app->systemRequestedQuit();
                                        });
            return;
        }
        quit();
    }

private:
    void watchQuitSignals()
    {
        if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        juce::LinuxEventLoop::registerFdCallback(quitPipe[0],
                                                 [this](int fd)
                                                 {
                                                     char bytes[16];
                                                     while (::read(fd, bytes, sizeof(bytes)) > 0)
                                                     {
                                                     }
                                                     systemRequestedQuit();
                                                 });
        struct sigaction action
        {
        };
        action.sa_handler = onQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        // SIGINT too: JUCE's own handler would end the loop without saving the plug-in's state.
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    }

    void stopWatchingQuitSignals()
    {
        if (quitPipe[0] < 0)
            return;
        juce::LinuxEventLoop::unregisterFdCallback(quitPipe[0]);
        // A second signal while the program winds down ends it at once, as it would have without us.
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
    }

    std::unique_ptr<tolvane::SettingsFile> settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    std::unique_ptr<tolvane::StandaloneInputMute> inputMute;
    std::unique_ptr<WindowExtras> extras;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
