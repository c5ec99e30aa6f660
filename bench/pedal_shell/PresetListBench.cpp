// How long a pedal takes to show its face when its user-presets file holds a long list: Sodrin's face built on
// its processor (reading the file and filling the list) and drawn once. The run has a home of its own, so the
// player's presets are never read or written.
#include "plugins/sodrin/PluginEditor.h"
#include "plugins/sodrin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
/** A temporary home (and configuration folder) for the run, removed afterwards. */
class TemporaryHome
{
public:
    TemporaryHome()
    {
        char name[] = "/tmp/tolvane-bench-XXXXXX";
        if (::mkdtemp(name) != nullptr)
            folder = juce::File(name);
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME"})
        {
            if (const char* was = std::getenv(variable))
                saved.set(variable, juce::String(was));
            ::setenv(variable, folder.getFullPathName().toRawUTF8(), 1);
        }
        ::setenv("TOLVANE_NO_UPDATE_CHECK", "1", 1);
    }
    ~TemporaryHome()
    {
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME"})
            if (saved.contains(variable))
                ::setenv(variable, saved[variable].toString().toRawUTF8(), 1);
            else
                ::unsetenv(variable);
        if (folder.getFullPathName().startsWith("/tmp/tolvane-bench-"))
            folder.deleteRecursively();
    }
    bool made() const { return folder != juce::File(); }

private:
    juce::File folder;
    juce::NamedValueSet saved;
};

float driveOf(int position)
{
    return static_cast<float>(position % 1000) / 1000.0f;
}

/** range(0): how many user presets the file holds. */
void faceWithPresets(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    TemporaryHome home;
    if (!home.made())
    {
        state.SkipWithError("no temporary home");
        return;
    }
    // A name and one knob each, about the size of the players' files.
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SodrinUserPresets>\r\n";
    for (int i = 0; i < count; ++i)
        body += "  <preset name=\"Preset " + std::to_string(i + 1) + "\" drive=\"" +
                juce::String(driveOf(i)).toStdString() + "\"/>\r\n";
    body += "</SodrinUserPresets>\r\n";
    const auto file = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                          .getChildFile("Sodrin")
                          .getChildFile("UserPresets.xml");
    if (!file.getParentDirectory().createDirectory() ||
        !file.replaceWithText(juce::String::fromUTF8(body.data(), static_cast<int>(body.size()))))
    {
        state.SkipWithError("the presets file could not be written");
        return;
    }

    sodrin::SodrinAudioProcessor processor;
    processor.setRateAndBufferSizeDetails(48000.0, 64);
    processor.prepareToPlay(48000.0, 64);
    for (auto _ : state)
    {
        auto face = std::make_unique<sodrin_ui::SodrinAudioProcessorEditor>(processor);
        const auto picture = face->createComponentSnapshot(face->getLocalBounds());
        benchmark::DoNotOptimize(picture.getPixelData());

        state.PauseTiming();
        // Every preset is listed and loads, the 9,500th among them.
        if (face->presets.size() != count)
            state.SkipWithError("the presets were not all read");
        else if (count > 0)
        {
            const int probe = std::min(count, 9500) - 1;
            face->presetBox.setSelectedId(face->bar.userId(probe), juce::sendNotificationSync);
            const auto drive = processor.apvts.getRawParameterValue("drive")->load();
            if (face->presetBox.getText() != "Preset " + juce::String(probe + 1) ||
                std::abs(drive - driveOf(probe)) > 1e-6f)
                state.SkipWithError("a preset did not load");
        }
        face.reset();
        state.ResumeTiming();
    }
    state.counters["presets"] = count;
}

} // namespace

BENCHMARK(faceWithPresets)
    ->Name("pedal_shell/face shown/100000 user presets")
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(faceWithPresets)
    ->Name("pedal_shell/face shown/no user presets")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
