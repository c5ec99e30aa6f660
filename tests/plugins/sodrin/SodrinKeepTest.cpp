// What players already have must keep loading and sounding the same: a saved state, a user presets file and the
// factory programs, each made once by an earlier build of Sodrin and kept in tests/fixtures/sodrin/. Each case
// loads into today's processor, checks every parameter value and renders a fixed input, which must match the
// kept render within float rounding.
//
// The fixtures were written by this suite itself with TOLVANE_SODRIN_KEEP_WRITE=<folder> set, on the build
// before the parameter table replaced the hand-written layout; they are never rewritten by a normal run.
#include "pedal/state/PedalParams.h"
#include "pedal/face/PresetBar.h"
#include "pedal/state/UserPresetStore.h"
#include "plugins/sodrin/PluginProcessor.h"
#include "tests/plugins/sodrin/KeepInput.h"
#include "tests/support/TestData.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace
{
using sodrin::SodrinAudioProcessor;

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
constexpr int kLength = sodrin::test::kKeepLength;
/** Renders may differ by float rounding (a filter's terms summed in another order, a vector path): through the
    drive's gain that stays far below anything audible. */
constexpr double kRenderTolerance = 2.0e-4;

std::filesystem::path writeFolder()
{
    const char* folder = std::getenv("TOLVANE_SODRIN_KEEP_WRITE");
    return folder != nullptr && folder[0] != 0 ? std::filesystem::path(folder) : std::filesystem::path();
}

std::filesystem::path fixtureFolder()
{
    return tolvane::test::fixturesDir() / "sodrin";
}

std::vector<float> input()
{
    return sodrin::test::keepInput();
}

std::unique_ptr<SodrinAudioProcessor> prepared()
{
    auto p = std::make_unique<SodrinAudioProcessor>();
    p->setRateAndBufferSizeDetails(kRate, kBlock);
    p->prepareToPlay(kRate, kBlock);
    return p;
}

/** The input through the processor in blocks of 64, left then right. */
std::vector<float> render(SodrinAudioProcessor& p)
{
    const auto in = input();
    std::vector<float> out(2 * in.size());
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    for (int start = 0; start < kLength; start += kBlock)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, in.data() + start, kBlock);
        p.processBlock(buffer, midi);
        std::copy_n(buffer.getReadPointer(0), kBlock, out.begin() + start);
        std::copy_n(buffer.getReadPointer(1), kBlock, out.begin() + kLength + start);
    }
    return out;
}

/** Every parameter's value in its own units, by id. */
std::map<std::string, float> values(SodrinAudioProcessor& p)
{
    std::map<std::string, float> out;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            out[ranged->getParameterID().toStdString()] = ranged->convertFrom0to1(ranged->getValue());
    return out;
}

void setPlain(SodrinAudioProcessor& p, const char* id, float plain)
{
    auto* parameter = p.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

// --- fixture files: values as text, renders as little-endian 32-bit floats ---------------------------------

void writeValues(const std::filesystem::path& file, const std::map<std::string, float>& v)
{
    std::ofstream out(file);
    out.precision(9);
    for (const auto& [id, value] : v)
        out << id << ' ' << value << '\n';
}

std::map<std::string, float> readValues(const std::filesystem::path& file)
{
    std::map<std::string, float> v;
    std::ifstream in(file);
    std::string id;
    float value = 0.0f;
    while (in >> id >> value)
        v[id] = value;
    return v;
}

void writeFloats(const std::filesystem::path& file, const std::vector<float>& samples)
{
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(float)));
}

std::vector<float> readFloats(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const auto bytes = static_cast<std::size_t>(in.tellg());
    std::vector<float> samples(bytes / sizeof(float));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return samples;
}

std::vector<char> readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/** Either keeps (write mode) or checks the values and render of one case. */
void keepOrCheck(const std::string& name, SodrinAudioProcessor& p)
{
    const auto have = values(p);
    const auto rendered = render(p);
    if (const auto folder = writeFolder(); !folder.empty())
    {
        writeValues(folder / (name + ".values"), have);
        writeFloats(folder / (name + ".f32"), rendered);
        return;
    }

    SCOPED_TRACE(name);
    const auto want = readValues(fixtureFolder() / (name + ".values"));
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(have, want);

    const auto kept = readFloats(fixtureFolder() / (name + ".f32"));
    ASSERT_EQ(kept.size(), rendered.size());
    double worst = 0.0, peak = 0.0;
    for (std::size_t i = 0; i < kept.size(); ++i)
    {
        worst = std::max(worst, std::abs(double(kept[i]) - double(rendered[i])));
        peak = std::max(peak, std::abs(double(kept[i])));
    }
    EXPECT_GT(peak, 0.01); // the case makes sound
    EXPECT_LE(worst, kRenderTolerance);
}

TEST(SodrinKeep, FactoryProgramsSoundAsBefore)
{
    for (const int program : {0, 2, 6, 9, 10, 12, 13})
    {
        auto p = prepared();
        p->setCurrentProgram(program);
        keepOrCheck("program-" + std::to_string(program), *p);
    }
}

TEST(SodrinKeep, SavedStateLoadsAndSoundsAsBefore)
{
    if (const auto folder = writeFolder(); !folder.empty())
    {
        // Every kind of parameter away from its default, the doubler mode too (it carries the marker).
        auto source = prepared();
        source->setCurrentProgram(6);
        setPlain(*source, "drive", 0.733f);
        setPlain(*source, "mix", 0.81f);
        setPlain(*source, "dblmode", 2.0f);
        setPlain(*source, "gate", 0.0f);
        juce::MemoryBlock state;
        source->getStateInformation(state);
        std::ofstream(folder / "state.bin", std::ios::binary)
            .write(static_cast<const char*>(state.getData()), static_cast<std::streamsize>(state.getSize()));
    }

    const auto folder = writeFolder().empty() ? fixtureFolder() : writeFolder();
    const auto bytes = readBytes(folder / "state.bin");
    ASSERT_GT(bytes.size(), 9u);
    auto p = prepared();
    p->setStateInformation(bytes.data(), static_cast<int>(bytes.size()));
    keepOrCheck("state", *p);
}

TEST(SodrinKeep, UserPresetsFileLoadsAndSoundsAsBefore)
{
    const auto folder = writeFolder().empty() ? fixtureFolder() : writeFolder();
    const juce::File file(juce::String((folder / "UserPresets.xml").string()));
    if (!writeFolder().empty())
    {
        file.deleteFile();
        tolvane::pedal::UserPresetStore store(tolvane::pedal::presetStoreConfig(sodrin::kParams, "Sodrin"), file);
        auto p = prepared();
        auto callbacks = tolvane::pedal::parameterCallbacks(p->apvts, store.config(), p->programTable());
        p->setCurrentProgram(4);
        setPlain(*p, "low", 0.377f);
        auto first = callbacks.capture();
        first.name = "Rhythm A";
        store.store(first);
        p->setCurrentProgram(11);
        setPlain(*p, "cab", 3.0f); // "IR" with no response: plays the 4x12
        setPlain(*p, "presence", 0.9f);
        auto second = callbacks.capture();
        second.name = "Solo IR";
        store.store(second);
    }

    tolvane::pedal::UserPresetStore store(tolvane::pedal::presetStoreConfig(sodrin::kParams, "Sodrin"), file);
    ASSERT_EQ(store.size(), 2);
    for (int i = 0; i < store.size(); ++i)
    {
        auto p = prepared();
        auto callbacks = tolvane::pedal::parameterCallbacks(p->apvts, store.config(), p->programTable());
        callbacks.applyUser(store.presets()[static_cast<std::size_t>(i)]);
        keepOrCheck("user-" + std::to_string(i), *p);
    }
}

} // namespace
