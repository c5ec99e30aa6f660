// Truncated and mutated copies of every fixture go through the readers: whatever a file holds, the result is a
// status with a sentence (or a model that plays), never a crash, a hang or an escaped exception.

#include "amp/engine/readers/AidaModel.h"
#include "amp/engine/loading/ModelLoading.h"
#include "amp/engine/readers/NamReader.h"
#include "amp/engine/readers/ProteusModel.h"
#include "tests/amp/engine/ReaderFixtures.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace vantrel
{
namespace
{
namespace fs = std::filesystem;
using test::json;

/** Mutated copies per fixture. */
constexpr int kCopies = 32;

enum class Kind
{
    nam,
    aida,
    proteus
};

struct Fixture
{
    std::string name;
    Kind kind;
    std::string text;
};

std::vector<Fixture> fixtures()
{
    json aida = test::aidaDocument(2, 3);
    aida["metadata"]["samplerate"] = "48000";
    aida["in_gain"] = -3;
    aida["in_skip"] = 1;
    std::vector<Fixture> list = {
        {"linear.nam", Kind::nam, test::namLinear().dump()},
        {"lstm.nam", Kind::nam, test::namLstm(1, 1, 4).dump()},
        {"wavenet.nam", Kind::nam, test::namWaveNet().dump(1)},
        {"container.nam", Kind::nam, test::namContainer({test::namLinear(), test::namLstm(1, 1, 3)}).dump()},
        {"knobs.nam", Kind::nam, test::namKnobCapture({"Gain", "Bass"}).dump(1)},
        {"aida.aidax", Kind::aida, aida.dump(1)},
        {"aida.json", Kind::aida, test::aidaDocument(1, 2).dump()},
        {"proteus.json", Kind::proteus, test::proteusDocument(2).dump()},
        {"proteus1.json", Kind::proteus, test::proteusDocument(1).dump()},
    };
    // Real files as well, when the shared data is here (the small ones: each copy is loaded and played).
    const fs::path root = tolvane::test::testdataDir();
    if (!root.empty())
        for (const char* name : {"wavenet.nam", "lstm.nam", "wavenet_condition_dsp.nam", "slimmable_container.nam"})
        {
            std::ifstream stream(root / "models" / name, std::ios::binary);
            list.push_back({std::string("real-") + name, Kind::nam,
                            std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>())});
        }
    return list;
}

/** Positions where a number starts. */
std::vector<std::size_t> numberStarts(const std::string& text)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        const bool after = i > 0 && (std::isdigit(static_cast<unsigned char>(text[i - 1])) != 0 || text[i - 1] == '.' ||
                                     text[i - 1] == '-' || text[i - 1] == 'e');
        if (digit && !after)
            starts.push_back(i);
    }
    return starts;
}

/** Copy `copy` of `text`: truncated, a number replaced by an extreme value, bytes replaced, or a span dropped or
    repeated. */
std::string mutate(const std::string& text, int copy, std::mt19937& rng)
{
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    std::string out = text;
    switch (copy % 4)
    {
    case 0:
        out.resize(pick(text.size()));
        break;
    case 1:
    {
        static const char* values[] = {"0",     "-1",    "1e300", "-1e300", "4097",  "65536", "1e9", "3",
                                       "2.5",   "\"x\"", "null",  "[]",     "{}",    "true",  "8",   "768001",
                                       "99999999999999999999", "-0"};
        const auto starts = numberStarts(out);
        for (int n = 0; n < 3 && !starts.empty(); ++n)
        {
            const std::size_t at = starts[pick(starts.size())];
            std::size_t end = at;
            while (end < out.size() && (std::isdigit(static_cast<unsigned char>(out[end])) != 0 || out[end] == '.' ||
                                        out[end] == 'e' || out[end] == 'E' || out[end] == '-' || out[end] == '+'))
                ++end;
            if (end <= out.size())
                out.replace(at, end - at, values[pick(std::size(values))]);
            break; // one replacement keeps the positions of the others valid for the next copy
        }
        break;
    }
    case 2:
    {
        static const std::string bytes = "{}[],:\"0123456789.-eE ntfalsu\\";
        for (int n = 0; n < 3 && !out.empty(); ++n)
            out[pick(out.size())] = bytes[pick(bytes.size())];
        break;
    }
    default:
    {
        if (out.empty())
            break;
        const std::size_t at = pick(out.size());
        const std::size_t length = std::min<std::size_t>(1 + pick(24), out.size() - at);
        if (rng() % 2 == 0)
            out.erase(at, length);
        else
            out.insert(at, out.substr(at, length));
        break;
    }
    }
    return out;
}

/** Every result is a model that plays, or a status with a finished sentence and no model. */
void expectWellFormed(LoadResult& result, const std::string& what)
{
    SCOPED_TRACE(what);
    ASSERT_GE(result.status, LoadResult::kBuilt);
    ASSERT_LE(result.status, LoadResult::kUnsupported);
    if (result.status != LoadResult::kBuilt)
    {
        EXPECT_EQ(result.model, nullptr);
        ASSERT_FALSE(result.message.empty());
        EXPECT_EQ(result.message.back(), '.');
        return;
    }
    ASSERT_NE(result.model, nullptr);
    EXPECT_TRUE(result.message.empty());
    result.model->reset(48000.0, 128);
    std::vector<float> in(256), out(256);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    result.model->setKnob(0, 3.0f, false);
    result.model->process(in.data(), out.data(), 128);
    result.model->process(in.data() + 128, out.data() + 128, 128);
}

LoadResult readDirectly(Kind kind, const fs::path& path)
{
    switch (kind)
    {
    case Kind::nam:
        return detail::loadNam(path);
    case Kind::aida:
    {
        detail::AidaMeta meta;
        meta.fileName = path.filename().string();
        meta.sampleRate = 48000.0;
        return detail::loadAidaFile(path, meta);
    }
    case Kind::proteus:
        break;
    }
    return detail::loadProteusFile(path, path.filename().string());
}

TEST(ReaderFuzz, MutatedFilesGiveAStatusWithASentence)
{
    std::mt19937 rng(0x5EED0006u);
    int built = 0, refused = 0;
    for (const Fixture& fixture : fixtures())
    {
        ASSERT_FALSE(fixture.text.empty()) << fixture.name;
        for (int copy = 0; copy < kCopies; ++copy)
        {
            const std::string text = mutate(fixture.text, copy, rng);
            const auto path = test::writeFixture(fixture.name.substr(fixture.name.find('-') + 1), text);
            const std::string what = fixture.name + " copy " + std::to_string(copy);

            LoadResult direct;
            EXPECT_NO_THROW(direct = readDirectly(fixture.kind, path)) << what;
            expectWellFormed(direct, what + " (reader)");
            LoadResult loaded = loadModelUnmeasured(path);
            expectWellFormed(loaded, what + " (loader)");
            (loaded.status == LoadResult::kBuilt ? built : refused) += 1;
        }
    }
    // The copies reach both sides: some still play, most are refused.
    EXPECT_GT(built, 0);
    EXPECT_GT(refused, built);
}

TEST(ReaderFuzz, EmptyAndBinaryFilesAreRefused)
{
    for (const std::string& text : {std::string(), std::string("\0\0\0\xff", 4), std::string(100000, '['),
                                    std::string("{\"architecture\":\"WaveNet\",\"weights\":[")})
    {
        for (const char* name : {"x.nam", "x.json", "x.aidax"})
        {
            LoadResult result = loadModelUnmeasured(test::writeFixture(name, text));
            expectWellFormed(result, name);
            EXPECT_NE(result.status, LoadResult::kBuilt);
        }
    }
}

} // namespace
} // namespace vantrel
