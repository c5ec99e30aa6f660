// Draws Vantrel's pictures: the brass knob, the brass fader cap and the wood.
//
//   vantrel_amp_pictures --write <folder>   writes brass_knob.png, brass_fader.png and verawood.jpg
//   vantrel_amp_pictures --check <folder>   exits 1 unless the folder's files hold exactly these bytes
#include "tools/amp-pictures/AmpPictures.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
juce::MemoryBlock png(const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream(image, stream);
    return stream.getMemoryBlock();
}

juce::MemoryBlock jpeg(const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    juce::JPEGImageFormat format;
    format.setQuality(0.85f);
    format.writeImageToStream(image, stream);
    return stream.getMemoryBlock();
}

struct Picture
{
    const char* name;
    std::function<juce::MemoryBlock()> bytes;
};

int usage()
{
    std::fprintf(stderr, "usage: vantrel_amp_pictures --write <folder> | --check <folder>\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return usage();
    const bool write = std::strcmp(argv[1], "--write") == 0;
    if (!write && std::strcmp(argv[1], "--check") != 0)
        return usage();

    const juce::File folder(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[2])));
    const std::vector<Picture> pictures{
        {"brass_knob.png", [] { return png(vantrel::ampgen::drawBrassKnob()); }},
        {"brass_fader.png", [] { return png(vantrel::ampgen::drawBrassFader()); }},
        {"verawood.jpg", [] { return jpeg(vantrel::ampgen::drawWood()); }},
    };

    int differing = 0;
    for (const auto& picture : pictures)
    {
        const auto bytes = picture.bytes();
        const auto file = folder.getChildFile(picture.name);
        if (write)
        {
            if (!folder.createDirectory() || !file.replaceWithData(bytes.getData(), bytes.getSize()))
            {
                std::fprintf(stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
                return 1;
            }
            std::printf("%s: %zu bytes\n", picture.name, bytes.getSize());
        }
        else
        {
            juce::MemoryBlock existing;
            if (!file.loadFileAsData(existing) || existing != bytes)
            {
                std::fprintf(stderr, "%s differs from what the generator draws\n", file.getFullPathName().toRawUTF8());
                ++differing;
            }
        }
    }
    return differing == 0 ? 0 : 1;
}
