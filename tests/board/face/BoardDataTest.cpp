// The board's embedded resources: the two look-ups, the table's order and names, misses, and what each
// picture decodes to.
#include "board/BoardData.h"
#include "board/BoardPedals.h"

#include <JuceModules.h>
#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<juce::String> expectedFiles()
{
    std::vector<juce::String> files;
    for (const auto& pedal : board::kPedals)
        files.push_back(juce::String(pedal.id) + ".png");
    for (const char* name :
         {"cork-dark-landscape.png", "knob.png", "foot.png", "nail_0.png", "nail_1.png", "nail_2.png", "nail_3.png"})
        files.emplace_back(name);
    for (const auto& pedal : board::kPedals)
        files.push_back("plate_" + juce::String(pedal.id) + ".png");
    files.emplace_back("ACKNOWLEDGEMENTS.txt");
    return files;
}

TEST(BoardData, BothLookUpsGiveTheSameBytesInTheTablesOrder)
{
    const auto files = expectedFiles();
    ASSERT_EQ(static_cast<int>(files.size()), BoardData::namedResourceListSize);
    for (int i = 0; i < BoardData::namedResourceListSize; ++i)
    {
        const juce::String file = BoardData::originalFilenames[i];
        EXPECT_EQ(file, files[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(juce::String(BoardData::namedResourceList[i]), file.removeCharacters("-").replaceCharacter('.', '_'));

        int byName = -1, byFile = -1;
        const char* named = BoardData::getNamedResource(BoardData::namedResourceList[i], byName);
        const char* filed = board::assetData(file, byFile);
        ASSERT_NE(named, nullptr) << file;
        EXPECT_EQ(named, filed) << file;
        EXPECT_EQ(byName, byFile) << file;
        EXPECT_GT(byName, 0) << file;
    }
    int size = 0;
    EXPECT_EQ(BoardData::getNamedResource("corkdarklandscape_png", size), BoardData::corkdarklandscape_png);
    EXPECT_EQ(size, BoardData::corkdarklandscape_pngSize);
    EXPECT_EQ(board::assetData("cork-dark-landscape.png", size), BoardData::corkdarklandscape_png);
    EXPECT_EQ(BoardData::getNamedResource("ACKNOWLEDGEMENTS_txt", size), BoardData::ACKNOWLEDGEMENTS_txt);
}

TEST(BoardData, MissesGiveNullAndZero)
{
    struct Case
    {
        const char* name;
        bool byFile;
    };
    for (const Case& c :
         {Case{"nothing.png", true}, Case{"corkdarklandscape_png", true}, Case{"", true}, Case{"Knob.png", true},
          Case{"cork-dark-landscape.png", false}, Case{"knob", false}, Case{"", false}})
    {
        int size = 77;
        const char* found = c.byFile ? board::assetData(c.name, size) : BoardData::getNamedResource(c.name, size);
        EXPECT_EQ(found, nullptr) << c.name << (c.byFile ? " by file" : " by resource");
        EXPECT_EQ(size, 0) << c.name;
    }
    int size = 5;
    EXPECT_EQ(BoardData::getNamedResource(nullptr, size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(BoardData, EveryPictureDecodesToItsSizeAndKind)
{
    struct Case
    {
        juce::String file;
        int width, height;
        bool alpha;
    };
    std::vector<Case> cases;
    for (const auto& pedal : board::kPedals)
    {
        cases.push_back({juce::String(pedal.id) + ".png", 576, 1024, false});
        cases.push_back({"plate_" + juce::String(pedal.id) + ".png", 779, 499, true});
    }
    cases.push_back({"cork-dark-landscape.png", 1216, 832, false});
    cases.push_back({"knob.png", 348, 348, true});
    cases.push_back({"foot.png", 330, 330, true});
    for (int n = 0; n < 4; ++n)
        cases.push_back({"nail_" + juce::String(n) + ".png", 132, 132, true});

    for (const auto& c : cases)
    {
        int size = 0;
        const char* data = board::assetData(c.file, size);
        ASSERT_NE(data, nullptr) << c.file;
        const juce::Image image = juce::ImageFileFormat::loadFrom(data, static_cast<std::size_t>(size));
        ASSERT_TRUE(image.isValid()) << c.file;
        EXPECT_EQ(image.getWidth(), c.width) << c.file;
        EXPECT_EQ(image.getHeight(), c.height) << c.file;
        EXPECT_EQ(image.hasAlphaChannel(), c.alpha) << c.file;
        if (c.alpha)
        {
            // Transparent corners, an opaque middle (the nameplate's middle is lettered enamel).
            EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << c.file;
            EXPECT_EQ(image.getPixelAt(c.width / 2, c.height / 2).getAlpha(), 255) << c.file;
        }
    }
}

TEST(BoardData, TheAcknowledgementsAreTextNamingJuceTheFontsAndTheReverbTunings)
{
    int size = 0;
    const char* data = board::assetData("ACKNOWLEDGEMENTS.txt", size);
    ASSERT_NE(data, nullptr);
    const auto text = juce::String::fromUTF8(data, size);
    EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(data, size));
    for (const char* needle :
         {"JUCE (Debian package juce-modules-source)", "Debian package libeigen3-dev",
          "Debian package nlohmann-json3-dev", "Font: Gelasio", "Font: Liberation", "Font: DejaVu", "Freeverb"})
        EXPECT_TRUE(text.contains(needle)) << needle;
}

} // namespace
