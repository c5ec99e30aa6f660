#pragma once

// Slots without real model files: a processor that reads small text files describing a model ("kind=amp",
// "knobs=Gain:0:10:5,:0:1:0.5", ...) into test models that remember their knob turns, their preparation and the
// thread that destroyed them.

#include "tests/amp/processor/ProcessorHarness.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestData.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::test
{

/** What happens to test models across threads: where they were destroyed, and how many live. */
struct ModelLog
{
    std::mutex mutex;
    std::vector<std::thread::id> destroyedOn;
    std::atomic<int> alive{0};
    /** Called (when set) in every test model's `reset` and destructor: the thread test checks there that the
        audio thread still gets its blocks. */
    std::function<void()> onHeavyWork;

    static ModelLog& get()
    {
        static ModelLog log;
        return log;
    }
};

/** A model described by a text file; plays its input scaled by `gain`. */
class TestModel final : public Model
{
public:
    explicit TestModel(ModelInfo description, std::string fromFile)
        : modelInfo(std::move(description)), file(std::move(fromFile)),
          knobValues(modelInfo.knobs.size(), std::numeric_limits<float>::quiet_NaN()),
          snapped(modelInfo.knobs.size(), false)
    {
        ++ModelLog::get().alive;
    }

    ~TestModel() override
    {
        auto& log = ModelLog::get();
        if (log.onHeavyWork)
            log.onHeavyWork();
        const std::lock_guard<std::mutex> lock(log.mutex);
        log.destroyedOn.push_back(std::this_thread::get_id());
        --log.alive;
    }

    void reset(double sampleRate, int maxBlockSize) override
    {
        if (ModelLog::get().onHeavyWork)
            ModelLog::get().onHeavyWork();
        modelInfo.sampleRate = sampleRate;
        preparedBlock = maxBlockSize;
        ++resets;
    }

    void process(const float* in, float* out, int numSamples) noexcept override
    {
        for (int i = 0; i < numSamples; ++i)
            out[i] = gain * in[i];
    }

    const ModelInfo& info() const noexcept override { return modelInfo; }

    void setKnob(int index, float value, bool snap) noexcept override
    {
        if (index < 0 || static_cast<std::size_t>(index) >= knobValues.size())
            return;
        knobValues[static_cast<std::size_t>(index)] = value;
        snapped[static_cast<std::size_t>(index)] = snap;
    }

    ModelInfo modelInfo;
    std::string file;
    std::vector<float> knobValues;
    std::vector<bool> snapped;
    int preparedBlock = 0;
    int resets = 0;
    float gain = 1.0f;
};

/** Reads a model description: "kind=amp|cab|broken", "knobs=key:min:max:default,...", "gear=", "embedded=",
    "rate=". A missing file gives the loader's sentence for a file that is gone. */
inline LoadResult readDescription(const std::filesystem::path& file)
{
    LoadResult result;
    std::ifstream in(file);
    if (!in.is_open())
    {
        result.status = LoadResult::kCannotOpen;
        result.message = "That file is no longer where it was.";
        return result;
    }
    ModelInfo info;
    info.name = file.filename().string();
    info.format = "NAM";
    info.hasLoudness = true;
    info.loudnessDb = -18.0;
    std::string line;
    while (std::getline(in, line))
    {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "kind" && value == "cab")
            info.format = "IR";
        else if (key == "kind" && value == "broken")
        {
            result.status = LoadResult::kDamaged;
            result.message = "That file is not readable as a model.";
            return result;
        }
        else if (key == "gear")
            info.gearType = value;
        else if (key == "embedded")
            info.embeddedName = value;
        else if (key == "rate")
            info.trainedSampleRate = std::stod(value);
        else if (key == "knobs")
        {
            std::stringstream knobs(value);
            std::string item;
            while (std::getline(knobs, item, ','))
            {
                std::stringstream parts(item);
                KnobSpec spec;
                std::string field;
                std::getline(parts, spec.key, ':');
                std::getline(parts, field, ':');
                spec.min = std::stof(field);
                std::getline(parts, field, ':');
                spec.max = std::stof(field);
                std::getline(parts, field, ':');
                spec.defaultValue = std::stof(field);
                info.knobs.push_back(spec);
            }
        }
    }
    result.status = LoadResult::kBuilt;
    result.model = std::make_unique<TestModel>(std::move(info), file.string());
    return result;
}

/** A processor whose slots read model descriptions, counting the reads per file. */
class SlotProcessor : public ClockedProcessor
{
public:
    using ClockedProcessor::ClockedProcessor;

    mutable std::map<std::string, int> reads;

protected:
    LoadResult readModel(const std::filesystem::path& file) const override
    {
        ++reads[file.string()];
        return readDescription(file);
    }
};

using ScopedVariable = tolvane::test::ScopedEnvironment;

/** A processor over a library of its own in a fresh folder. */
class SlotTest : public ::testing::Test
{
protected:
    std::filesystem::path folder = tolvane::test::temporaryFolder();
    std::filesystem::path libraryRoot = folder / "Captures";
    ScopedVariable libraryVariable{"TOLVANE_VANTREL_LIBRARY", libraryRoot.string()};
    ScopedVariable presetsVariable{"TOLVANE_VANTREL_PRESETS", (folder / "Presets.xml").string()};
    std::unique_ptr<SlotProcessor> processor = makeProcessor();

    std::unique_ptr<SlotProcessor> makeProcessor() const
    {
        auto made = std::make_unique<SlotProcessor>();
        vantrel::VantrelProcessorProbe::library(*made) = Library(made->modelLibrary().root, &readDescription);
        return made;
    }

    /** Writes a description file; relative names go to the test's folder (outside the library). */
    std::filesystem::path write(const std::filesystem::path& name, const std::string& text) const
    {
        const auto path = name.is_absolute() ? name : folder / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path;
    }

    /** Writes a description into the library folder. */
    std::filesystem::path writeLibrary(const std::string& name, const std::string& text) const
    {
        return write(libraryRoot / name, text);
    }

    static juce::File fileOf(const std::filesystem::path& path) { return juce::File(path.string()); }

    static TestModel* modelIn(const VantrelEngine::Stage& stage)
    {
        return dynamic_cast<TestModel*>(stage.requested.load());
    }

    TestModel* amp(const VantrelEngine& engine) const { return modelIn(engine.amp); }
    TestModel* cab(const VantrelEngine& engine) const { return modelIn(engine.cabinet); }
};

inline constexpr const char* kAmp = "kind=amp\n";
inline constexpr const char* kCab = "kind=cab\n";
inline constexpr const char* kKnobAmp = "kind=amp\nknobs=Gain:0:10:5,:0:1:0.5,Tone:-1:1:0\n";

} // namespace vantrel::test
