#pragma once

// A stand-in for the model readers and small file helpers for the library tests.
//
// Model files here are tiny JSON texts with the readers' key pairs ("architecture"/"weights" for a neural amp
// model, "in_shape"/"layers" for an AIDA-X model) and an optional "metadata" object giving the model's
// information; any ".wav" file is a cabinet. Everything else is refused the way the readers refuse it, first by
// extension, then by content.

#include "amp/library/Library.h"
#include "amp/library/LibraryFiles.h"
#include "tests/support/TestData.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::test
{

/** Now in whole Unix seconds, from the clock the library stamps with (time() reads a coarser clock that can
    still show the previous second, so bounds taken with it fail now and then). */
inline std::int64_t unixSeconds()
{
    return detail::unixNow();
}

class FakeModel final : public Model
{
public:
    explicit FakeModel(ModelInfo modelInfo) : record(std::move(modelInfo)) {}
    void reset(double, int) override {}
    void process(const float*, float*, int) noexcept override {}
    const ModelInfo& info() const noexcept override { return record; }

private:
    ModelInfo record;
};

inline void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/** Sets the file's modification time to `seconds` since 1970 (the link itself when `path` is one). */
inline void setModified(const std::filesystem::path& path, std::int64_t seconds)
{
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

/** Runs `work` on a thread of its own. When it has not finished after a few seconds it is waiting on a named pipe:
    every pipe of `pipes` is then opened for writing and closed again until it ends (a reader waiting on a pipe
    then reads its end), so the test fails rather than hangs; the result is false. */
inline bool finishesWithoutWaitingOnPipes(const std::function<void()>& work,
                                          const std::vector<std::filesystem::path>& pipes)
{
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
    {
        done.get();
        return true;
    }
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        for (const auto& pipe : pipes)
            if (const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0)
                ::close(fd);
    done.get();
    return false;
}

/** A text nested `depth` levels deep: "[[[...]]]" (closed) or only opened. */
inline std::string deepJson(std::size_t depth, bool closed = true)
{
    return std::string(depth, '[') + (closed ? std::string(depth, ']') : std::string());
}

/** A valid JSON object nested `depth` levels deep: {"a":{"a":...1...}}. */
inline std::string deepObject(std::size_t depth)
{
    std::string text;
    text.reserve(depth * 6 + 1);
    for (std::size_t i = 0; i < depth; ++i)
        text += "{\"a\":";
    text += '1';
    text.append(depth, '}');
    return text;
}

/** A neural amp model file text with the given metadata. */
inline std::string namText(const nlohmann::json& metadata = nlohmann::json::object())
{
    return nlohmann::json{{"architecture", "Linear"}, {"weights", {0.5}}, {"metadata", metadata}}.dump();
}

/** An AIDA-X model file text. */
inline std::string aidaText(const std::string& embeddedName = "")
{
    nlohmann::json model = {{"in_shape", {nullptr, nullptr, 1}}, {"layers", nlohmann::json::array()}};
    if (!embeddedName.empty())
        model["metadata"] = {{"name", embeddedName}};
    return model.dump();
}

/** The stand-in reader; counts its calls. */
struct FakeReader
{
    std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);

    ModelLoader loader() const
    {
        return [counter = loads](const std::filesystem::path& path)
        {
            counter->fetch_add(1);
            LoadResult result;
            ModelInfo info;
            info.name = path.filename().string();
            const auto extension = Library::lowerExt(path);
            if (extension != ".wav" && extension != ".nam" && extension != ".json" && extension != ".aidax")
            {
                result.status = LoadResult::kNotPlayable;
                result.message = "Vantrel plays NAM captures, AIDA-X models and WAV cabinets.";
                return result;
            }
            if (extension == ".wav")
            {
                info.format = "IR";
                info.trainedSampleRate = 48000.0;
                result.model = std::make_unique<FakeModel>(info);
                result.status = LoadResult::kBuilt;
                return result;
            }
            std::ifstream in(path, std::ios::binary);
            auto json = nlohmann::json::parse(in, nullptr, false);
            if (json.is_discarded() || !json.is_object())
            {
                result.status = LoadResult::kNotPlayable;
                result.message = "That file is not a capture this pedal plays.";
                return result;
            }
            if (json.contains("architecture") && json.contains("weights"))
                info.format = "NAM";
            else if (json.contains("in_shape") && json.contains("layers"))
                info.format = "AIDA-X";
            else
            {
                result.status = LoadResult::kNotPlayable;
                result.message = "That file is not a capture this pedal plays.";
                return result;
            }
            const auto meta = json.value("metadata", nlohmann::json::object());
            info.embeddedName = meta.value("name", "");
            info.gearMake = meta.value("gear_make", "");
            info.gearModel = meta.value("gear_model", "");
            info.gearType = meta.value("gear_type", "");
            info.toneType = meta.value("tone_type", "");
            info.trainedSampleRate = meta.value("sample_rate", -1.0);
            if (meta.contains("loudness"))
            {
                info.hasLoudness = true;
                info.loudnessDb = meta["loudness"].get<double>();
            }
            else if (info.format == "AIDA-X")
            {
                // What the loudness measurement would add for a model that carries none.
                info.hasLoudness = true;
                info.loudnessMeasured = true;
                info.loudnessDb = -12.25;
            }
            result.model = std::make_unique<FakeModel>(info);
            result.status = LoadResult::kBuilt;
            return result;
        };
    }

    int count() const { return loads->load(); }
};

/** A fresh library folder (created) with the stand-in reader. */
struct TestLibrary
{
    FakeReader reader;
    std::filesystem::path folder = tolvane::test::temporaryFolder() / "Captures";
    Library library{folder, reader.loader()};

    TestLibrary() { std::filesystem::create_directories(folder); }

    void add(const std::string& name, const std::string& text) const { writeText(folder / name, text); }
};

} // namespace vantrel::test
