// Folders the file system will not write to: what the player reads for an import, a zip pack, a favourite, a delete
// and a preset, each naming the folder.
#include "amp/library/Import.h"
#include "amp/library/WriteRefusal.h"
#include "amp/ui/Face.h"
#include "tests/amp/ui/TrayFixtures.h"
#include "tests/support/AsOrdinaryUser.h"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace
{
using namespace vantrel;
using namespace vantrel::test;
namespace fs = std::filesystem;

using tolvane::test::AsOrdinaryUser;

void writeZip(const fs::path& zip, const std::string& name, const std::string& bytes)
{
    juce::ZipFile::Builder builder;
    builder.addEntry(new juce::MemoryInputStream(bytes.data(), bytes.size(), true), 9, name,
                     juce::Time::getCurrentTime());
    juce::FileOutputStream out(juce::File(zip.string()));
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(builder.writeToStream(out, nullptr));
}

class ReadOnlyFolder : public TrayTest
{
protected:
    ScopedVariable noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};

    void SetUp() override
    {
        // Everything an ordinary user must reach: readable and searchable all the way from the temporary root.
        tolvane::test::reachableByAnyone(folder);
        writeLibrary("Plexi.nam", kAmp);
        setState({{"Plexi.nam", {{"favorite", false}}}});
        capture = write("Tweed.nam", kAmp);
        pack = folder / "Pack.zip";
        writeZip(pack, "Pack/Recto.nam", kAmp);
        makeTray();
        tray->open(AmpA);
    }

    void TearDown() override
    {
        ::chmod(libraryRoot.c_str(), 0755);
        ::chmod(folder.c_str(), 0755);
        TrayTest::TearDown();
    }

    fs::path capture, pack;
};

TEST_F(ReadOnlyFolder, EveryWriteSaysWhichFolderRefusedIt)
{
    // A library folder and a presets folder of mode 0555.
    ASSERT_EQ(::chmod(libraryRoot.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const auto library = cannotWriteLibrary(libraryRoot);
    const auto presets = cannotWriteFolder(folder);
    EXPECT_EQ(library, "Vantrel cannot write to the library folder " + libraryRoot.string() + ".");

    vantrel_ui::Face face(
        *processor, {vantrel_ui::col::body1, vantrel_ui::col::body2, vantrel_ui::col::body3, "", true, true, true});
    face.setSize(1280, 760);
    const auto entry = [&] { return tray->listedEntries().at(0); };
    struct Case
    {
        const char* what;
        std::function<std::string()> act;
        std::string sentence;
    };
    const std::vector<Case> cases{
        {"import",
         [&] {
             return importFiles(processor->modelLibrary(), juce::Array<juce::File>{juce::File(capture.string())})
                 .errors.at(0);
         },
         library},
        {"zip",
         [&] {
             return importFiles(processor->modelLibrary(), juce::Array<juce::File>{juce::File(pack.string())})
                 .errors.at(0);
         },
         "Pack.zip: " + library},
        {"favourite",
         [&]
         {
             tray->toggleFavourite(entry());
             return tray->statusLine().toStdString();
         },
         library},
        {"delete",
         [&]
         {
             tray->clearStatus();
             tray->removeFromLibrary(entry());
             return tray->statusLine().toStdString();
         },
         library},
        {"preset",
         [&]
         {
             face.openPresetPanel(vantrel_ui::PresetPanel::Kind::save);
             face.presetPanel.editor->setText("Lead", false);
             face.presetPanel.commit();
             return face.presetPanel.notice.toStdString();
         },
         presets},
    };
    {
        const AsOrdinaryUser ordinary;
        ASSERT_TRUE(refusesWrites(libraryRoot)) << "the folder must really refuse writes for this test";
        for (const auto& c : cases)
            EXPECT_EQ(c.act(), c.sentence) << c.what;
    }
    // The panel keeps the whole sentence, folder and all (a picture to look at).
    const auto file =
        juce::File(tolvane::test::outputFolder("amp").string()).getChildFile("face_preset_cannot_write.png");
    juce::String why;
    EXPECT_TRUE(tolvane::snapshot::write(face, file, 2.0f, &why)) << why.toStdString();

    // Nothing changed on disk: the model is still there and still no favourite; nothing came in.
    EXPECT_TRUE(fs::exists(libraryRoot / "Plexi.nam"));
    EXPECT_FALSE(processor->modelLibrary().readState()["Plexi.nam"]["favorite"].get<bool>());
    EXPECT_FALSE(fs::exists(libraryRoot / "Tweed.nam"));
    EXPECT_FALSE(fs::exists(folder / "Presets.xml"));
}

TEST_F(ReadOnlyFolder, AZipThatCannotBeUnpackedForWantOfAWritableFolderSaysSo)
{
    // The library may be written, but the folder beside it, where packs are unpacked, may not.
    ASSERT_EQ(::chmod(libraryRoot.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    std::string error;
    {
        const AsOrdinaryUser ordinary;
        ASSERT_FALSE(refusesWrites(libraryRoot));
        error = importFiles(processor->modelLibrary(), juce::Array<juce::File>{juce::File(pack.string())}).errors.at(0);
    }
    EXPECT_EQ(error, "Pack.zip: " + cannotWriteFolder(folder / "import"));
    EXPECT_EQ(error.find("unpacked"), std::string::npos) << "unpacking is not what failed";
}

TEST(WriteRefusal, APathUnderARegularFileRefusesEvenTheSuperuser)
{
    const auto folder = tolvane::test::temporaryFolder();
    std::ofstream(folder / "file") << "x";
    EXPECT_TRUE(refusesWrites(folder / "file" / "Captures"));
    EXPECT_FALSE(refusesWrites(folder)) << "a folder we may write to";
    EXPECT_FALSE(refusesWrites(folder / "not" / "made" / "yet")) << "made inside one we may write to";
    EXPECT_EQ(libraryWriteFailure(folder / "file" / "Captures", "other"),
              "Vantrel cannot write to the library folder " + (folder / "file" / "Captures").string() + ".");
    EXPECT_EQ(libraryWriteFailure(folder, "other"), "other");
    for (const auto& left : fs::directory_iterator(folder))
        EXPECT_EQ(left.path().filename(), "file") << "the probe leaves nothing behind";
}

} // namespace
