#include "amp/engine/loading/Loudness.h"

#include "amp/engine/core/AudioThread.h"
#include "amp/engine/loading/ModelLoading.h"
#include "tests/amp/engine/TestModels.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace vantrel
{
namespace
{
namespace fs = std::filesystem;
using detail::ensureLoudness;
using detail::kLoudnessInput24;
using detail::kLoudnessInputLength;

double measureLoudnessDb(Model& model)
{
    return detail::measureLoudness(model).db;
}

/** RMS of the reference signal as the models are fed it. */
double referenceRms()
{
    double sum = 0.0;
    for (const std::int32_t v : kLoudnessInput24)
    {
        const double x = static_cast<float>(v) * (1.0f / 8388608.0f);
        sum += x * x;
    }
    return std::sqrt(sum / kLoudnessInputLength);
}

/** A gain model that can render at its own rate; counts its renders in `renders` when given. */
class RenderingModel : public test::GainModel
{
public:
    RenderingModel(float gain, std::atomic<int>* counter = nullptr) : GainModel(gain), renders(counter) {}

    bool renderNative(const float* in, float* out, int numSamples) override
    {
        if (renders != nullptr)
            renders->fetch_add(1);
        renderedSamples = numSamples;
        inputRms = test::rms(std::vector<float>(in, in + numSamples), 0, numSamples);
        for (int i = 0; i < numSamples; ++i)
            out[i] = in[i] * gain;
        return true;
    }

    void setMeasuredLoudness(double db) override
    {
        record.hasLoudness = true;
        record.loudnessDb = db;
        record.loudnessMeasured = true;
    }

    std::atomic<int>* renders;
    int renderedSamples = 0;
    double inputRms = 0.0;
};

TEST(LoudnessReference, IsOneSecondOfPinkNoiseAtItsStatedLevelsAndNeverChanges)
{
    double sum = 0.0, peak = 0.0;
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a over the values' four bytes, low byte first
    for (const std::int32_t v : kLoudnessInput24)
    {
        ASSERT_GE(v, -8388608);
        ASSERT_LE(v, 8388607);
        const double x = v / 8388608.0;
        sum += x * x;
        peak = std::max(peak, std::abs(x));
        const auto bits = static_cast<std::uint32_t>(v);
        for (int byte = 0; byte < 4; ++byte)
            hash = (hash ^ ((bits >> (8 * byte)) & 0xffu)) * 1099511628211ull;
    }
    const double rms = std::sqrt(sum / kLoudnessInputLength);
    EXPECT_EQ(kLoudnessInputLength, 48000);
    EXPECT_NEAR(rms, 0.1785, 0.00005);
    EXPECT_NEAR(peak, 0.712, 0.0005);
    EXPECT_NEAR(20.0 * std::log10(rms), -14.97, 0.005);
    EXPECT_NEAR(20.0 * std::log10(peak), -2.95, 0.005);
    // Every measured loudness depends on these exact values.
    EXPECT_EQ(hash, 8832473691533628878ull);
}

TEST(MeasureLoudness, IsThePlainRmsLevelOfTheAnswerToOneSecondOfTheReference)
{
    const double reference = referenceRms();
    for (const float gain : {1.0f, 0.5f, 2.0f})
    {
        SCOPED_TRACE(gain);
        RenderingModel model(gain);
        EXPECT_NEAR(measureLoudnessDb(model), 20.0 * std::log10(gain * reference), 1e-5);
        EXPECT_EQ(model.renderedSamples, kLoudnessInputLength); // in one call
        EXPECT_NEAR(model.inputRms, reference, 1e-9);
    }

    RenderingModel silent(0.0f);
    EXPECT_EQ(measureLoudnessDb(silent), -240.0);

    RenderingModel broken(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(measureLoudnessDb(broken)));

    test::GainModel cannotRender(1.0f);
    EXPECT_TRUE(std::isnan(measureLoudnessDb(cannotRender)));
}

/** Files whose text is the gain of the model they load as ("stored:<gain>" also states a loudness of -20 dB); a
    file starting with "fixed" loads as a model that cannot render. Counts loads and renders across threads. */
class Loudness : public ::testing::Test
{
protected:
    Loudness()
    {
        readers.nam = [this](const fs::path& file)
        {
            loads.fetch_add(1);
            LoadResult result;
            std::string text;
            std::ifstream(file) >> text;
            if (text.rfind("fixed", 0) == 0)
                result.model = std::make_unique<test::GainModel>(1.0f);
            else if (text.rfind("stored:", 0) == 0)
            {
                // A file that states a loudness of -20 dB.
                auto model = std::make_unique<RenderingModel>(std::stof(text.substr(7)), &renders);
                model->record.hasLoudness = true;
                model->record.loudnessDb = -20.0;
                result.model = std::move(model);
            }
            else
                result.model = std::make_unique<RenderingModel>(std::stof(text), &renders);
            result.status = LoadResult::kBuilt;
            return result;
        };
    }

    fs::path write(const std::string& name, const std::string& text)
    {
        const fs::path file = folder / name;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        return file;
    }

    LoadResult loadAndMeasure(const fs::path& file)
    {
        LoadResult result = loadModelUnmeasured(file, readers);
        ensureLoudness(result, file, readers);
        return result;
    }

    static double expectedDb(float gain) { return 20.0 * std::log10(gain * referenceRms()); }

    fs::path folder = tolvane::test::temporaryFolder();
    detail::ModelReaders readers;
    std::atomic<int> loads{0};
    std::atomic<int> renders{0};
};

TEST_F(Loudness, AFileIsMeasuredOncePerVersionOfItsContents)
{
    const fs::path file = write("amp.nam", "0.5");
    const LoadResult first = loadAndMeasure(file);
    const LoadResult second = loadAndMeasure(file);
    for (const LoadResult* result : {&first, &second})
    {
        const ModelInfo& info = result->model->info();
        EXPECT_TRUE(info.hasLoudness);
        EXPECT_TRUE(info.loudnessMeasured);
        EXPECT_NEAR(info.loudnessDb, expectedDb(0.5f), 1e-5);
    }
    EXPECT_EQ(renders.load(), 1);
    EXPECT_EQ(loads.load(), 3); // two loads to play, one to measure
    // The model that plays is never rendered through: only the second instance is.
    EXPECT_EQ(static_cast<const RenderingModel&>(*first.model).renderedSamples, 0);

    // A new size is a new version.
    write("amp.nam", "0.25");
    EXPECT_NEAR(loadAndMeasure(file).model->info().loudnessDb, expectedDb(0.25f), 1e-5);
    EXPECT_EQ(renders.load(), 2);

    // So is a new last write time at the same size.
    write("amp.nam", "0.75");
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(10));
    EXPECT_NEAR(loadAndMeasure(file).model->info().loudnessDb, expectedDb(0.75f), 1e-5);
    EXPECT_EQ(renders.load(), 3);
    loadAndMeasure(file);
    EXPECT_EQ(renders.load(), 3);

    const std::lock_guard lock(detail::loudnessMemory().mutex);
    EXPECT_NEAR(detail::loudnessMemory().figures.at(detail::loudnessKeyFor(file)), expectedDb(0.75f), 1e-5);
}

TEST_F(Loudness, ThePathIsNormalisedButLinksAreNot)
{
    fs::create_directory(folder / "sub");
    const fs::path file = write("amp.nam", "0.5");
    loadAndMeasure(file);
    ASSERT_EQ(renders.load(), 1);

    const fs::path winding = folder / "." / "sub" / ".." / "amp.nam";
    EXPECT_EQ(detail::loudnessKeyFor(winding), detail::loudnessKeyFor(file));
    EXPECT_TRUE(loadAndMeasure(winding).model->info().loudnessMeasured);
    EXPECT_EQ(renders.load(), 1);

    const fs::path link = folder / "link.nam";
    fs::create_symlink(file, link);
    EXPECT_NE(detail::loudnessKeyFor(link), detail::loudnessKeyFor(file));
    EXPECT_TRUE(loadAndMeasure(link).model->info().loudnessMeasured);
    EXPECT_EQ(renders.load(), 2);

    const auto unreadable = detail::loudnessKeyFor(folder / "absent.nam");
    EXPECT_EQ(unreadable.size, static_cast<std::uintmax_t>(-1));
    EXPECT_EQ(unreadable.modified, 0);
}

TEST_F(Loudness, ResultsThatNeedNoMeasurementAreLeftAsTheyAre)
{
    const fs::path file = write("amp.nam", "0.5");

    LoadResult cabinet;
    cabinet.status = LoadResult::kBuilt;
    cabinet.model = std::make_unique<test::DelayModel>(0); // format "IR"
    ensureLoudness(cabinet, file, readers);
    EXPECT_FALSE(cabinet.model->info().hasLoudness);

    LoadResult refused;
    refused.status = LoadResult::kDamaged;
    refused.model = std::make_unique<RenderingModel>(0.5f);
    ensureLoudness(refused, file, readers);
    EXPECT_FALSE(refused.model->info().hasLoudness);
    EXPECT_EQ(refused.status, LoadResult::kDamaged);

    LoadResult empty;
    empty.status = LoadResult::kBuilt;
    ensureLoudness(empty, file, readers);
    EXPECT_EQ(empty.model, nullptr);

    EXPECT_EQ(loads.load(), 0);
    EXPECT_EQ(renders.load(), 0);
}

TEST_F(Loudness, AStoredFigureIsKeptButTheModelIsStillProbedOncePerVersion)
{
    const fs::path file = write("stored.nam", "stored:0.5");
    for (int load = 0; load < 2; ++load)
    {
        const LoadResult result = loadAndMeasure(file);
        ASSERT_EQ(result.status, LoadResult::kBuilt);
        EXPECT_EQ(result.model->info().loudnessDb, -20.0);
        EXPECT_FALSE(result.model->info().loudnessMeasured);
    }
    EXPECT_EQ(renders.load(), 1);

    // What the file says of its loudness does not let an overflowing network through.
    for (const char* text : {"stored:nan", "stored:inf"})
    {
        SCOPED_TRACE(text);
        const fs::path overflowing = write(std::string(text).substr(7) + "-stored.nam", text);
        const LoadResult result = loadAndMeasure(overflowing);
        EXPECT_EQ(result.status, LoadResult::kDamaged);
        EXPECT_EQ(result.model, nullptr);
        EXPECT_EQ(result.message, detail::kNoUsableSound);
    }
}

TEST_F(Loudness, AModelThatCannotBeMeasuredStaysWithoutLoudness)
{
    // Cannot render at its own rate.
    const fs::path fixed = write("fixed.nam", "fixed");
    EXPECT_FALSE(loadAndMeasure(fixed).model->info().hasLoudness);

    // Gone before the second instance could be loaded.
    const fs::path vanishing = write("vanishing.nam", "0.5");
    LoadResult result = loadModelUnmeasured(vanishing, readers);
    fs::remove(vanishing);
    ensureLoudness(result, vanishing, readers);
    EXPECT_FALSE(result.model->info().hasLoudness);

    const std::lock_guard lock(detail::loudnessMemory().mutex);
    EXPECT_EQ(detail::loudnessMemory().figures.count(detail::loudnessKeyFor(fixed)), 0u);
}

TEST_F(Loudness, AModelAnsweringWithSamplesThatAreNotFiniteIsRefused)
{
    for (const char* gain : {"nan", "inf"})
    {
        SCOPED_TRACE(gain);
        const fs::path file = write(std::string(gain) + ".nam", gain);
        const LoadResult result = loadAndMeasure(file);
        EXPECT_EQ(result.status, LoadResult::kDamaged);
        EXPECT_EQ(result.model, nullptr);
        EXPECT_EQ(result.message, "That model's output is not a usable sound. Download it again, or try another.");
        EXPECT_FALSE(result.detail.empty());
        const std::lock_guard lock(detail::loudnessMemory().mutex);
        EXPECT_EQ(detail::loudnessMemory().figures.count(detail::loudnessKeyFor(file)), 0u);
    }
    EXPECT_EQ(renders.load(), 2);

    RenderingModel overflowing(std::numeric_limits<float>::infinity());
    EXPECT_FALSE(detail::measureLoudness(overflowing).outputFinite);
    RenderingModel plain(0.5f);
    EXPECT_TRUE(detail::measureLoudness(plain).outputFinite);
    test::GainModel cannotRender(1.0f);
    EXPECT_TRUE(detail::measureLoudness(cannotRender).outputFinite); // nothing rendered, nothing to judge
}

TEST_F(Loudness, NothingIsLoadedOrMeasuredOnTheAudioThread)
{
    const fs::path file = write("amp.nam", "0.5");
    LoadResult result = loadModelUnmeasured(file, readers);
    RenderingModel model(0.5f, &renders);
    {
        const AudioThreadScope audio;
        // Debug builds stop at the assertion; release builds refuse quietly.
        EXPECT_DEBUG_DEATH(ensureLoudness(result, file, readers), "audio thread");
        EXPECT_DEBUG_DEATH(measureLoudnessDb(model), "audio thread");
    }
    EXPECT_FALSE(AudioThreadScope::active());
    EXPECT_FALSE(result.model->info().hasLoudness);
    EXPECT_EQ(loads.load(), 1);
    EXPECT_EQ(renders.load(), 0);
}

TEST_F(Loudness, ThreadsMeetingOnANewFileAllGetItsFigure)
{
    constexpr int threadCount = 4;
    const fs::path file = write("shared.nam", "0.5");
    std::vector<LoadResult> results(threadCount);
    std::atomic<int> waiting{threadCount};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back(
            [&, t]
            {
                waiting.fetch_sub(1);
                while (waiting.load() > 0)
                    std::this_thread::yield();
                results[t] = loadAndMeasure(file);
            });
    for (auto& thread : threads)
        thread.join();

    for (const LoadResult& result : results)
    {
        EXPECT_TRUE(result.model->info().loudnessMeasured);
        EXPECT_NEAR(result.model->info().loudnessDb, expectedDb(0.5f), 1e-5);
    }
    EXPECT_GE(renders.load(), 1);
    EXPECT_LE(renders.load(), threadCount);
    const std::lock_guard lock(detail::loudnessMemory().mutex);
    EXPECT_NEAR(detail::loudnessMemory().figures.at(detail::loudnessKeyFor(file)), expectedDb(0.5f), 1e-5);
}

} // namespace
} // namespace vantrel
