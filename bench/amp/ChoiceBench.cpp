// The message thread's time for one choice in the library tray: from the click on a row until the face's nameplate
// shows the new model. The largest capture we hold (A2.nam, 650 kB of WaveNet weights) is chosen for rig A's amp
// while a cabinet plays and rig B follows rig A, so the choice also fills rig B and its twin and asks for an
// alignment. Each iteration first goes back to a small capture, and both choices' alignment work is let finish, all
// untimed: every timed click is a real change, and nothing of the previous one is still running. The time is the wall
// clock of the click; the counter "busy" is the message thread's own processor time over the same span (what the
// thread spent working), in milliseconds per choice.
#include "amp/processor/VantrelPlugin.h"
#include "amp/ui/Face.h"
#include "bench/BenchSupport.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <memory>

namespace
{
namespace fs = std::filesystem;

constexpr const char* kLargest = "A2.nam";
constexpr const char* kSmall = "lstm.nam";
constexpr const char* kCabinet = "synthetic_cab_48k_pcm24.wav";

/** A library folder of the bench's own with the three models, removed at the end. */
struct BenchLibrary
{
    BenchLibrary()
    {
        fs::create_directories(root);
        for (const char* name : {kLargest, kSmall, kCabinet})
            fs::copy_file(tolvane::bench::testdataDir() / "models" / name, root / name,
                          fs::copy_options::overwrite_existing);
        ::setenv("TOLVANE_VANTREL_LIBRARY", root.c_str(), 1);
        ::setenv("TOLVANE_VANTREL_PRESETS", (folder / "Presets.xml").c_str(), 1);
        ::setenv("TOLVANE_NO_UPDATE_CHECK", "1", 1);
    }
    ~BenchLibrary()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    fs::path folder = fs::temp_directory_path() / ("vantrel-choice-bench-" + std::to_string(::getpid()));
    fs::path root = folder / "Captures";
};

/** The calling thread's processor time in seconds. */
double threadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/** Clicks the row of `name` in the tray opened on `slot`. */
bool click(vantrel_ui::Face& face, vantrel::Slot slot, const std::string& name)
{
    auto& tray = face.libraryTray;
    face.plates[(size_t)slot].onClick();
    tray.rebuild();
    for (int i = 0; i < (int)tray.rowItems().size(); ++i)
        if (tray.rowItems()[(size_t)i].entry.name == name)
            if (auto* row = dynamic_cast<vantrel_ui::LibraryTray::Row*>(tray.listBox().getComponentForRowNumber(i)))
            {
                const auto centre = row->getLocalBounds().getCentre().toFloat();
                const juce::MouseEvent up(juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 0.0f, 0.0f,
                                          0.0f, 0.0f, 0.0f, row, row, juce::Time::getCurrentTime(), centre,
                                          juce::Time::getCurrentTime(), 1, false);
                row->mouseUp(up);
                return true;
            }
    return false;
}

/** The span measured: the click on the largest capture until the nameplate shows it. */
void timedChoice(vantrel_ui::Face& face)
{
    click(face, vantrel::AmpA, kLargest);
    face.refresh();
}

/** Runs the message loop until the alignment serial moves past `before` (at most 20 s). */
void settle(vantrel::VantrelProcessor& processor, std::uint64_t before)
{
    const auto end = juce::Time::getMillisecondCounter() + 20000;
    while (vantrel::VantrelProcessorProbe::rig(processor).storedAlignment.alignmentSerial == before && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
}

void BM_ChooseLargestCaptureInTheTray(benchmark::State& state)
{
    if (tolvane::bench::testdataDir().empty())
    {
        state.SkipWithError("shared test data is not on this machine");
        return;
    }
    BenchLibrary library;
    vantrel::VantrelProcessor processor;
    vantrel_ui::Face face(processor, vantrel_ui::Skin{vantrel_ui::col::body1, vantrel_ui::col::body2,
                                                      vantrel_ui::col::body3, "", true, true, true});
    face.setSize(1280, 760);
    face.refresh();
    const auto choose = [&](vantrel::Slot slot, const char* name)
    {
        const auto before = vantrel::VantrelProcessorProbe::rig(processor).storedAlignment.alignmentSerial;
        if (!click(face, slot, name))
            state.SkipWithError("the tray shows no such row");
        settle(processor, before);
    };
    choose(vantrel::CabinetA, kCabinet);
    choose(vantrel::AmpA, kLargest); // the first load of a file also measures its loudness: not timed
    const juce::String wanted = face.plates[vantrel::AmpA].title;
    double busy = 0.0;

    for (auto _ : state)
    {
        choose(vantrel::AmpA, kSmall);
        const auto before = vantrel::VantrelProcessorProbe::rig(processor).storedAlignment.alignmentSerial;
        const double startBusy = threadSeconds();
        const auto start = std::chrono::steady_clock::now();
        timedChoice(face);
        const auto end = std::chrono::steady_clock::now();
        busy += threadSeconds() - startBusy;
        if (face.plates[vantrel::AmpA].title != wanted)
            state.SkipWithError("the nameplate does not show the chosen capture");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        settle(processor, before);
    }
    const auto choices = static_cast<double>(state.iterations());
    state.counters["busy"] = benchmark::Counter(busy * 1000.0 / choices);
}
BENCHMARK(BM_ChooseLargestCaptureInTheTray)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
