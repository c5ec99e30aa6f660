// Draws the framework's five sprite pictures.
//
//   tolvane_sprites --write <folder>   writes knob_ring.png, knob_cap.png, footswitch.png, screw.png and
//                                      plate_grain.png into the folder
//   tolvane_sprites --check <folder>   exits 1 unless the folder's files hold exactly these bytes
#include "tools/sprites/Pictures.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace
{
juce::MemoryBlock encode (const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return stream.getMemoryBlock();
}

int usage()
{
    std::fprintf (stderr, "usage: tolvane_sprites --write <folder> | --check <folder>\n");
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
        return usage();
    const bool write = std::strcmp (argv[1], "--write") == 0;
    if (! write && std::strcmp (argv[1], "--check") != 0)
        return usage();

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2])));
    const std::vector<std::pair<const char*, std::function<juce::Image()>>> pictures {
        { "knob_ring.png", tolvane::spritegen::drawKnobRing },
        { "knob_cap.png", tolvane::spritegen::drawKnobCap },
        { "footswitch.png", tolvane::spritegen::drawFootswitch },
        { "screw.png", tolvane::spritegen::drawScrew },
        { "plate_grain.png", tolvane::spritegen::drawPlateGrain },
    };

    int differing = 0;
    for (const auto& [name, draw] : pictures)
    {
        const auto bytes = encode (draw());
        const auto file = folder.getChildFile (name);
        if (write)
        {
            if (! folder.createDirectory() || ! file.replaceWithData (bytes.getData(), bytes.getSize()))
            {
                std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
                return 1;
            }
            std::printf ("%s: %zu bytes\n", name, bytes.getSize());
        }
        else
        {
            juce::MemoryBlock existing;
            if (! file.loadFileAsData (existing) || existing != bytes)
            {
                std::fprintf (stderr, "%s differs from what the generator draws\n", file.getFullPathName().toRawUTF8());
                ++differing;
            }
        }
    }
    return differing == 0 ? 0 : 1;
}
