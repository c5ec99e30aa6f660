#include "amp/engine/loading/ModelLoading.h"

#include "neural/audio/WavFile.h"
#include "neural/ir/ImpulseResponse.h"
#include "tests/amp/engine/TestModels.h"
#include "tests/support/FileTraps.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/TestData.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel
{
namespace
{
namespace fs = std::filesystem;
using detail::AidaMeta;
using detail::ModelReaders;
using detail::Reader;

constexpr const char* kNamJson = R"({"version":"0.5.4","architecture":"Linear","config":{},"weights":[1.0]})";

/** A cabinet as the runner will play it: the impulse response at its own rate, adding no gain. */
class ResponseModel : public Model
{
public:
    ResponseModel(std::unique_ptr<neural::ir::ImpulseResponse> ir, ModelInfo information)
        : response(std::move(ir)), record(std::move(information))
    {
    }

    void reset(double sampleRate, int maxBlockSize) override { response->reset(sampleRate, maxBlockSize); }
    void process(const float* in, float* out, int numSamples) noexcept override
    {
        response->process(in, out, numSamples);
    }
    const ModelInfo& info() const noexcept override { return record; }

    std::unique_ptr<neural::ir::ImpulseResponse> response;
    ModelInfo record;
};

/** Readers that record which one was asked and hand back a small model of the reader's format. */
class RecordingReaders
{
public:
    RecordingReaders()
    {
        const auto built = [](const char* format)
        {
            LoadResult result;
            result.model = std::make_unique<test::GainModel>(1.0f);
            static_cast<test::GainModel&>(*result.model).record.format = format;
            result.status = LoadResult::kBuilt;
            return result;
        };
        readers.nam = [this, built](const fs::path& file)
        {
            note(Reader::Nam, file);
            return built("NAM");
        };
        readers.proteus = [this, built](const fs::path& file, const std::string& fileName)
        {
            note(Reader::Proteus, file);
            proteusName = fileName;
            return built("Proteus");
        };
        readers.aida = [this, built](const fs::path& file, const AidaMeta& meta)
        {
            note(Reader::Aida, file);
            aida = meta;
            return built("AIDA-X");
        };
        readers.cabinet = [this](std::unique_ptr<neural::ir::ImpulseResponse> response, ModelInfo info)
        {
            ++calls;
            asked = Reader::Cabinet;
            return std::make_unique<ResponseModel>(std::move(response), std::move(info));
        };
    }

    LoadResult load(const fs::path& file)
    {
        calls = 0;
        asked = Reader::Refuse;
        return loadModelUnmeasured(file, readers);
    }

    ModelReaders readers;
    int calls = 0;
    Reader asked = Reader::Refuse;
    fs::path file;
    std::string proteusName;
    AidaMeta aida;

private:
    void note(Reader reader, const fs::path& path)
    {
        ++calls;
        asked = reader;
        file = path;
    }
};

class ModelLoading : public ::testing::Test
{
protected:
    fs::path write(const std::string& name, const std::string& text)
    {
        const fs::path file = folder / name;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    /** A WAV of `frames` frames; the first sample of each channel is 1 (an impulse), the rest 0. */
    fs::path writeWav(const std::string& name, std::size_t frames, int channels, double rate)
    {
        std::vector<float> samples(frames * static_cast<std::size_t>(channels), 0.0f);
        for (int c = 0; c < channels && !samples.empty(); ++c)
            samples[static_cast<std::size_t>(c)] = 1.0f;
        return writeSamples(name, samples, channels, rate);
    }

    fs::path writeSamples(const std::string& name, const std::vector<float>& samples, int channels, double rate)
    {
        const fs::path file = folder / name;
        std::string error;
        EXPECT_TRUE(neural::writeWavFloat32(file, samples.data(), samples.size() / static_cast<std::size_t>(channels),
                                            channels, rate, error))
            << error;
        return file;
    }

    fs::path folder = tolvane::test::temporaryFolder();
    RecordingReaders recorder;
};

constexpr const char* kWhatWePlay = "Vantrel plays NAM captures, AIDA-X models and WAV cabinets.";
constexpr const char* kNotACapture = "That file is not a capture this pedal plays.";
constexpr const char* kNotReadable = "That file is not readable as a model.";

TEST_F(ModelLoading, TheExtensionInAnyCaseChoosesTheReader)
{
    struct Case
    {
        const char* name;
        std::string content;
        Reader reader;
        std::int32_t status;
        const char* message;
    };
    const std::string aidaJson = R"({"in_shape":[null,null,1],"layers":[]})";
    const Case cases[] = {
        {"Amp.NAM", kNamJson, Reader::Nam, LoadResult::kBuilt, ""},
        {"amp.Nam", kNamJson, Reader::Nam, LoadResult::kBuilt, ""},
        {".nam", kNamJson, Reader::Nam, LoadResult::kBuilt, ""},
        // A .nam file is never sniffed: whatever it holds, the neural amp model reader judges it.
        {"proteus-inside.nam", R"({"model_data":{},"state_dict":{}})", Reader::Nam, LoadResult::kBuilt, ""},
        {"capture.JSON", kNamJson, Reader::Nam, LoadResult::kBuilt, ""},
        {"model.AidaX", aidaJson, Reader::Aida, LoadResult::kBuilt, ""},
        {"cab.aif", "FORM", Reader::Refuse, LoadResult::kNotPlayable,
         "Cabinets load as WAV. Export this one as a WAV and try again."},
        {"cab.AIFF", "FORM", Reader::Refuse, LoadResult::kNotPlayable,
         "Cabinets load as WAV. Export this one as a WAV and try again."},
        // Refused by name alone, even though the content would load.
        {"capture.txt", kNamJson, Reader::Refuse, LoadResult::kNotPlayable, kWhatWePlay},
        {"capture.nam.txt", kNamJson, Reader::Refuse, LoadResult::kNotPlayable, kWhatWePlay},
        {"capture", kNamJson, Reader::Refuse, LoadResult::kNotPlayable, kWhatWePlay},
        {"capture.", kNamJson, Reader::Refuse, LoadResult::kNotPlayable, kWhatWePlay},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path file = write(c.name, c.content);
        const LoadResult result = recorder.load(file);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(recorder.asked, c.reader);
        EXPECT_EQ(result.model != nullptr, c.status == LoadResult::kBuilt);
        if (c.reader != Reader::Refuse)
        {
            EXPECT_EQ(recorder.calls, 1);
            EXPECT_EQ(recorder.file, file);
        }
    }

    const fs::path cabinet = writeWav("cab.WAV", 480, 1, 48000.0);
    const LoadResult result = recorder.load(cabinet);
    EXPECT_EQ(result.status, LoadResult::kBuilt);
    EXPECT_EQ(recorder.asked, Reader::Cabinet);
}

TEST_F(ModelLoading, AFileThatIsNotThereIsNoLongerWhereItWas)
{
    fs::create_symlink(folder / "gone.nam", folder / "dangling.nam");
    for (const fs::path& file : {folder / "missing.nam", folder / "missing.txt", folder / "dangling.nam"})
    {
        SCOPED_TRACE(file.string());
        const LoadResult result = recorder.load(file);
        EXPECT_EQ(result.status, LoadResult::kCannotOpen);
        EXPECT_EQ(result.message, "That file is no longer where it was.");
        EXPECT_EQ(recorder.calls, 0);
    }
}

TEST_F(ModelLoading, TheRootObjectsKeysChooseTheReaderFirstMatchWinning)
{
    struct Case
    {
        const char* content;
        Reader reader;
        std::int32_t status;
        const char* message;
    };
    const Case cases[] = {
        {R"({"architecture":"WaveNet","weights":[]})", Reader::Nam, LoadResult::kBuilt, ""},
        {R"({"in_shape":[1],"layers":[],"architecture":"x","weights":[]})", Reader::Nam, LoadResult::kBuilt, ""},
        {R"({"model_data":{},"state_dict":{}})", Reader::Proteus, LoadResult::kBuilt, ""},
        {R"({"in_shape":[1],"layers":[],"model_data":{},"state_dict":{}})", Reader::Proteus, LoadResult::kBuilt, ""},
        {R"({"in_shape":[null,1],"layers":[]})", Reader::Aida, LoadResult::kBuilt, ""},
        // Only presence counts: the values are the reader's business.
        {R"({"architecture":null,"weights":null})", Reader::Nam, LoadResult::kBuilt, ""},
        // Whatever follows the first value is not looked at.
        {R"({"architecture":1,"weights":2} and then some text)", Reader::Nam, LoadResult::kBuilt, ""},
        {R"({"architecture":"WaveNet"})", Reader::Refuse, LoadResult::kNotPlayable, kNotACapture},
        {R"({"layers":[]})", Reader::Refuse, LoadResult::kNotPlayable, kNotACapture},
        {R"([{"architecture":"WaveNet","weights":[]}])", Reader::Refuse, LoadResult::kNotPlayable, kNotACapture},
        {R"("a text")", Reader::Refuse, LoadResult::kNotPlayable, kNotACapture},
        {R"({"architecture":"WaveNet","weights":[)", Reader::Refuse, LoadResult::kDamaged, kNotReadable},
        {"// a comment\n{\"architecture\":1,\"weights\":2}", Reader::Refuse, LoadResult::kDamaged, kNotReadable},
        {"", Reader::Refuse, LoadResult::kDamaged, kNotReadable},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.content);
        const fs::path file = write("model" + std::to_string(++index) + ".json", c.content);
        const LoadResult result = recorder.load(file);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(recorder.asked, c.reader);
        EXPECT_EQ(result.detail.empty(), c.status != LoadResult::kDamaged); // the parser's message
    }
    EXPECT_EQ(recorder.proteusName, "model4.json");
}

TEST_F(ModelLoading, AidaMetadataGivesTheNameAndTheTrainedRate)
{
    struct Case
    {
        const char* metadata;
        const char* name;
        double rate;
    };
    const Case cases[] = {
        {R"({"name":"My Amp","samplerate":48000})", "My Amp", 48000.0},
        {R"({"samplerate":44100.5})", "", 44100.5},
        {R"({"samplerate":"48000"})", "", 48000.0},
        {R"({"samplerate":"44100 Hz"})", "", 44100.0},
        {R"({"samplerate":" 96000"})", "", 96000.0},
        {R"({"samplerate":"n/a"})", "", -1.0},
        {R"({"samplerate":""})", "", -1.0},
        {R"({"samplerate":"1e999"})", "", -1.0},
        {R"({"samplerate":"inf"})", "", -1.0},
        {R"({"samplerate":true})", "", -1.0},
        {R"({"samplerate":[48000]})", "", -1.0},
        {R"({"name":5})", "", -1.0},
        {R"("not an object")", "", -1.0},
        {"null", "", -1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.metadata);
        const auto root = nlohmann::json::parse(std::string(R"({"in_shape":[null,null,1],"layers":[],"metadata":)") +
                                                c.metadata + "}");
        const detail::Route route = detail::routeJson(root, fs::path("models") / "Clean.aidax");
        ASSERT_EQ(route.reader, Reader::Aida);
        EXPECT_EQ(route.aida.fileName, "Clean.aidax");
        EXPECT_EQ(route.aida.embeddedName, c.name);
        EXPECT_EQ(route.aida.sampleRate, c.rate);
    }

    // The same reaches the reader from a file.
    const fs::path file = write("Lead.aidax", R"({"in_shape":[null,null,1],"layers":[],
        "metadata":{"name":"Lead","samplerate":"48000"}})");
    ASSERT_EQ(recorder.load(file).status, LoadResult::kBuilt);
    EXPECT_EQ(recorder.aida.fileName, "Lead.aidax");
    EXPECT_EQ(recorder.aida.embeddedName, "Lead");
    EXPECT_EQ(recorder.aida.sampleRate, 48000.0);
}

TEST_F(ModelLoading, AWavCabinetLastsAtMostTwoSeconds)
{
    struct Case
    {
        const char* name;
        std::size_t frames;
        int channels;
        double rate;
        const char* tooLong; // nullptr: accepted
    };
    const Case cases[] = {
        {"exactly2s.wav", 96000, 1, 48000.0, nullptr},
        {"stereo1.5s.wav", 72000, 2, 48000.0, nullptr}, // the length counts frames, not samples
        {"short96k.wav", 192000, 1, 96000.0, nullptr},
        {"2.4s.wav", 115200, 1, 48000.0,
         "That WAV is 2 seconds long. A cabinet is a short impulse response, not a recording."},
        {"2.5s.wav", 110250, 1, 44100.0,
         "That WAV is 3 seconds long. A cabinet is a short impulse response, not a recording."},
        {"2.6s.wav", 124800, 2, 48000.0,
         "That WAV is 3 seconds long. A cabinet is a short impulse response, not a recording."},
        {"2s-and-a-frame.wav", 96001, 1, 48000.0,
         "That WAV is 2 seconds long. A cabinet is a short impulse response, not a recording."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const LoadResult result = recorder.load(writeWav(c.name, c.frames, c.channels, c.rate));
        if (c.tooLong == nullptr)
        {
            EXPECT_EQ(result.status, LoadResult::kBuilt);
            EXPECT_EQ(recorder.asked, Reader::Cabinet);
        }
        else
        {
            EXPECT_EQ(result.status, LoadResult::kUnsupported);
            EXPECT_EQ(result.message, c.tooLong);
            EXPECT_EQ(recorder.calls, 0);
        }
    }

    EXPECT_EQ(detail::cabinetSeconds(1000, 0, 1000.0), 1.0); // no channel count: samples are frames
    EXPECT_EQ(detail::cabinetSeconds(480000, 1, 0.0), 0.0);  // no rate: counts as 0 seconds
    EXPECT_EQ(detail::cabinetTooLongSentence(179.49).substr(0, 15), "That WAV is 179");
}

TEST_F(ModelLoading, ACabinetRecordedBelowWhatVantrelPlaysIsRefused)
{
    for (const double rate : {4000.0, 7999.0, 1000.0})
    {
        SCOPED_TRACE(rate);
        recorder.calls = 0;
        const LoadResult result = recorder.load(writeWav("low.wav", 64, 1, rate));
        EXPECT_EQ(result.status, LoadResult::kUnsupported);
        EXPECT_EQ(result.message, "That cabinet was recorded at " + std::to_string(static_cast<int>(rate)) +
                                      " Hz, below what Vantrel can play.");
        EXPECT_EQ(result.model, nullptr);
        EXPECT_EQ(recorder.calls, 0);
    }
    const LoadResult lowest = recorder.load(writeWav("8k.wav", 64, 1, 8000.0));
    EXPECT_EQ(lowest.status, LoadResult::kBuilt);
    EXPECT_EQ(recorder.asked, Reader::Cabinet);
}

// A WAV header stating more than a cabinet may hold, or a rate that would let two seconds hold gigabytes, is
// refused from the header: the samples (real or claimed) are never read, so memory stays that of a header.
TEST_F(ModelLoading, ACabinetIsJudgedFromItsHeaderBeforeASampleIsRead)
{
    constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;
    struct Case
    {
        const char* name;
        std::uint16_t format;
        int channels;
        std::uint32_t rate;
        int bits;
        std::uint32_t dataBytes;
        std::uint64_t fileBytes; // sparse beyond the header: costs no disk
        std::int32_t status;
        std::string sentence;
    };
    const std::string tooLong = " seconds long. A cabinet is a short impulse response, not a recording.";
    const Case cases[] = {
        {"300 s stereo float", 3, 2, 48000, 32, 300u * 48000u * 8u, 44 + 300ull * 48000 * 8, LoadResult::kUnsupported,
         "That WAV is 300" + tooLong},
        {"2 GiB sparse", 3, 2, 48000, 32, 0xFFFFFFF0u, 2 * kGiB, LoadResult::kUnsupported,
         "That WAV is 5592" + tooLong},
        {"1 G frames at 400 MHz", 1, 1, 400000000, 16, 0x7FFFFFFEu, 108, LoadResult::kDamaged,
         "That cabinet file could not be read. Cabinets load as WAV impulse responses."},
        {"just above 768 kHz", 3, 1, 768001, 32, 4u * 768001u, 44 + 4ull * 768001, LoadResult::kUnsupported,
         "That cabinet was recorded at 768001 Hz, above what Vantrel can play."},
        {"8-bit at 2 GHz", 1, 1, 2000000000, 8, 0x80000000u, 108, LoadResult::kDamaged,
         "That cabinet file could not be read. Cabinets load as WAV impulse responses."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / "lying.wav";
        fs::remove(file);
        write("lying.wav", tolvane::test::wavHeader(c.format, c.channels, c.rate, c.bits, c.dataBytes));
        fs::resize_file(file, c.fileBytes);

        const tolvane::test::PeakMemory peak;
        const LoadResult result = recorder.load(file);
        EXPECT_LT(peak.growthBytes(), std::size_t(16) << 20);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.message, c.sentence);
        EXPECT_EQ(recorder.calls, 0);
    }
    fs::remove(folder / "lying.wav");

    // At the top of the range a cabinet still plays.
    const LoadResult highest = recorder.load(writeWav("768k.wav", 1536000, 1, 768000.0));
    EXPECT_EQ(highest.status, LoadResult::kBuilt);
}

// A named pipe never keeps the loader waiting for a writer, whatever its name: it is refused at once. A writer
// that comes along later (after ten seconds) hands the pipe a playable cabinet, so a loader that waited would
// load it and fail the test rather than hang it.
TEST_F(ModelLoading, ANamedPipeIsRefusedWithoutWaiting)
{
    for (const char* name : {"x.wav", "x.nam", "x.json"})
    {
        SCOPED_TRACE(name);
        const fs::path pipe = folder / name;
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        const std::string cabinet = tolvane::test::wavHeader(3, 1, 48000, 32, 4) + std::string("\0\0\x80\x3f", 4);
        tolvane::test::LateWriter writer(pipe, cabinet, std::chrono::seconds(10));
        const LoadResult result = recorder.load(pipe);
        EXPECT_EQ(result.status, LoadResult::kCannotOpen);
        EXPECT_EQ(result.message, "That file could not be opened.");
        EXPECT_EQ(recorder.calls, 0);

        // The WAV reader refuses it on its own too.
        neural::WavData wav;
        std::string error;
        EXPECT_FALSE(neural::readWav(pipe, wav, error));
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    }
}

// The JSON sniffing keeps the readers' bounds: a file above their size cap is refused before a byte of it is
// parsed, and one nested deeper than they allow before the parser sees it. Both would route to the neural amp
// model reader by their first keys.
TEST_F(ModelLoading, TheSniffingKeepsTheReadersSizeAndNestingBounds)
{
    const std::string start = R"({"architecture":"Linear","weights":[]})";
    const fs::path large = write("large.json", start);
    fs::resize_file(large, std::uintmax_t(64) * 1024 * 1024 + 1); // sparse: costs no disk
    const LoadResult tooLarge = recorder.load(large);
    EXPECT_EQ(tooLarge.status, LoadResult::kUnsupported);
    EXPECT_EQ(tooLarge.message, kNotReadable);
    EXPECT_NE(tooLarge.detail.find("64 MiB"), std::string::npos) << tooLarge.detail;
    EXPECT_EQ(recorder.calls, 0);

    const fs::path atTheCap = write("cap.json", start);
    fs::resize_file(atTheCap, std::uintmax_t(64) * 1024 * 1024);
    recorder.load(atTheCap);
    EXPECT_EQ(recorder.calls, 1); // the sniffing reads one value and leaves what follows it
    EXPECT_EQ(recorder.asked, Reader::Nam);

    recorder.calls = 0;
    const std::string deep = R"({"architecture":"Linear","weights":)" + std::string(200, '[') +
                             std::string(200, ']') + "}";
    const LoadResult tooDeep = recorder.load(write("deep.json", deep));
    EXPECT_EQ(tooDeep.status, LoadResult::kUnsupported);
    EXPECT_EQ(tooDeep.message, kNotReadable);
    EXPECT_EQ(recorder.calls, 0);
}

TEST_F(ModelLoading, ACabinetPlaysAtMinus18dBScaledByItsRate)
{
    for (const double rate : {48000.0, 96000.0, 44100.0})
    {
        SCOPED_TRACE(rate);
        const LoadResult result = recorder.load(writeWav("cab.wav", 256, 2, rate));
        ASSERT_EQ(result.status, LoadResult::kBuilt);
        auto& model = static_cast<ResponseModel&>(*result.model);
        const ModelInfo& info = model.info();
        EXPECT_EQ(info.name, "cab.wav");
        EXPECT_EQ(info.format, "IR");
        EXPECT_TRUE(isCabinet(info));
        EXPECT_EQ(info.trainedSampleRate, rate);
        EXPECT_EQ(info.outputChannels, 1);
        EXPECT_TRUE(info.embeddedName.empty());
        EXPECT_FALSE(info.hasLoudness);
        EXPECT_TRUE(info.knobs.empty());

        // 10^(-18/20) * 48000 / rate, applied once: the played impulse has exactly that height.
        const auto expected = static_cast<float>(6042.841976612003 / rate);
        EXPECT_EQ(model.response->gain(), expected);
        model.reset(rate, 64);
        std::vector<float> in(64, 0.0f), out(64, 1.0f);
        in[0] = 1.0f;
        model.process(in.data(), out.data(), 64);
        EXPECT_NEAR(out[0], expected, 1e-6f);
        EXPECT_NEAR(out[1], 0.0f, 1e-6f);
    }
    EXPECT_NEAR(static_cast<float>(6042.841976612003 / 96000.0), 0.0629f, 5e-5f);
}

TEST_F(ModelLoading, ACabinetThatCannotBeReadOrBuiltIsRefused)
{
    constexpr const char* unreadable = "That cabinet file could not be read. Cabinets load as WAV impulse responses.";
    constexpr const char* unbuilt = "That cabinet file could not be read.";

    const LoadResult garbage = recorder.load(write("garbage.wav", "RIFF, but not really"));
    EXPECT_EQ(garbage.status, LoadResult::kDamaged);
    EXPECT_EQ(garbage.message, unreadable);
    EXPECT_FALSE(garbage.detail.empty());

    const LoadResult notFinite =
        recorder.load(writeSamples("nan.wav", {1.0f, std::numeric_limits<float>::quiet_NaN()}, 1, 48000.0));
    EXPECT_EQ(notFinite.status, LoadResult::kDamaged);
    EXPECT_EQ(notFinite.message, unbuilt);

    const fs::path good = writeWav("good.wav", 64, 1, 48000.0);
    recorder.readers.cabinet = [](auto, ModelInfo) { return std::unique_ptr<Model>(); };
    const LoadResult none = recorder.load(good);
    EXPECT_EQ(none.status, LoadResult::kDamaged);
    EXPECT_EQ(none.message, unbuilt);
    EXPECT_EQ(none.model, nullptr);

    recorder.readers.cabinet = [](auto, ModelInfo) -> std::unique_ptr<Model> { throw std::bad_alloc(); };
    const LoadResult thrown = recorder.load(good);
    EXPECT_EQ(thrown.status, LoadResult::kDamaged);
    EXPECT_EQ(thrown.message, unreadable);
    EXPECT_FALSE(thrown.detail.empty());
}

TEST_F(ModelLoading, AMissingOrFailingReaderBecomesASentence)
{
    const fs::path nam = write("amp.nam", kNamJson);
    const fs::path cabinet = writeWav("cab.wav", 64, 1, 48000.0);
    for (const fs::path& file : {nam, cabinet})
    {
        SCOPED_TRACE(file.string());
        const LoadResult result = loadModelUnmeasured(file, ModelReaders{});
        EXPECT_EQ(result.status, LoadResult::kUnsupported);
        EXPECT_EQ(result.message, "This build of Vantrel cannot play that kind of file.");
        EXPECT_EQ(result.model, nullptr);
    }

    recorder.readers.nam = [](const fs::path&) -> LoadResult { throw std::runtime_error("reader fault"); };
    const LoadResult thrown = recorder.load(nam);
    EXPECT_EQ(thrown.status, LoadResult::kDamaged);
    EXPECT_EQ(thrown.message, kNotReadable);
    EXPECT_EQ(thrown.detail, "reader fault");

    // A reader's own refusal is handed back as it is.
    recorder.readers.nam = [](const fs::path&)
    {
        LoadResult refused;
        refused.status = LoadResult::kUnsupported;
        refused.message = "Vantrel does not play this kind of knob capture yet.";
        refused.detail = "HyperA2";
        return refused;
    };
    const LoadResult refused = recorder.load(nam);
    EXPECT_EQ(refused.status, LoadResult::kUnsupported);
    EXPECT_EQ(refused.message, "Vantrel does not play this kind of knob capture yet.");
    EXPECT_EQ(refused.detail, "HyperA2");
}

} // namespace
} // namespace vantrel

TEST(ModelLoadingBuiltIn, AShippedCabinetPlaysThroughTheAmpsOwnReadersWithItsGainAppliedOnce)
{
    TOLVANE_REQUIRE_TESTDATA();
    const auto file = tolvane::test::testdataDir() / "models" / "synthetic_cab_48k_pcm24.wav";
    vantrel::LoadResult result = vantrel::loadModelUnmeasured(file);
    ASSERT_EQ(result.status, 0) << result.message << " " << result.detail;
    EXPECT_EQ(result.model->info().format, "IR");

    std::string error;
    auto direct = neural::ir::ImpulseResponse::fromFile(file, error);
    ASSERT_NE(direct, nullptr) << error;
    result.model->reset(48000.0, 64);
    direct->reset(48000.0, 64);

    std::vector<float> in(64, 0.0f), played(64), expected(64);
    in[0] = 1.0f;
    result.model->process(in.data(), played.data(), 64);
    direct->process(in.data(), expected.data(), 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(played[(std::size_t) i], expected[(std::size_t) i], 1e-7f) << "sample " << i;
}
