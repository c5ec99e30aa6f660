#pragma once

// A library tray over a processor whose library lives in a fresh folder (model files are small descriptions).

#include "amp/ui/LibraryTray.h"
#include "tests/amp/processor/SlotFixtures.h"

#include <nlohmann/json.hpp>

namespace vantrel::test
{

class TrayTest : public SlotTest
{
protected:
    std::unique_ptr<vantrel_ui::LibraryTray> tray;
    int changes = 0, closes = 0;

    void makeTray(int width = 1172, int height = 430)
    {
        tray = std::make_unique<vantrel_ui::LibraryTray>(*processor, vantrel_ui::brassAccent());
        tray->setBounds(0, 0, width, height);
        tray->setOnChange([this] { ++changes; });
        tray->setOnClose([this] { ++closes; });
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        tray.reset();
    }

    /** Sets state members (pack, favourite, last load, source) in one write. */
    void setState(const nlohmann::json& members) const { ASSERT_TRUE(processor->modelLibrary().writeState(members)); }

    /** What the rows show, in order: "[pack n]", "[single]" or the model's name. */
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        for (const auto& item : tray->rowItems())
        {
            if (item.kind == vantrel_ui::LibraryTray::Item::packHeader)
                out.push_back("[" + item.pack.toStdString() + " " + std::to_string(item.count) + "]");
            else if (item.kind == vantrel_ui::LibraryTray::Item::singleFiles)
                out.push_back("[single]");
            else
                out.push_back(item.entry.name);
        }
        return out;
    }

    std::vector<std::string> chipKeys() const
    {
        std::vector<std::string> out;
        for (const auto& c : tray->chipList())
            out.push_back(c.key.toStdString());
        return out;
    }

    void writePicture(std::int64_t toneId, juce::Colour colour = juce::Colour(0xff8a5a2a)) const
    {
        juce::Image image(juce::Image::RGB, 48, 32, true);
        image.clear(image.getBounds(), colour);
        {
            juce::Graphics g(image);
            g.setColour(juce::Colours::white);
            g.fillEllipse(14, 6, 20, 20);
        }
        juce::MemoryOutputStream out;
        juce::JPEGImageFormat().writeImageToStream(image, out);
        ASSERT_TRUE(processor->modelLibrary().setPicture(toneId, out.getData(), out.getDataSize()));
    }
};

} // namespace vantrel::test
