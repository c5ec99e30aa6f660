#include "tools/sprites/GeneratedFiles.h"

#include <cstdio>
#include <cstring>

namespace tolvane::spritegen
{

juce::MemoryBlock pngBytes(const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream(image, stream);
    return stream.getMemoryBlock();
}

juce::MemoryBlock jpegBytes(const juce::Image& image, float quality)
{
    juce::MemoryOutputStream stream;
    juce::JPEGImageFormat format;
    format.setQuality(quality);
    format.writeImageToStream(image, stream);
    return stream.getMemoryBlock();
}

int writeOrCheck(int argc, char** argv, const char* program, const std::vector<GeneratedFile>& files)
{
    const bool write = argc == 3 && std::strcmp(argv[1], "--write") == 0;
    if (argc != 3 || (!write && std::strcmp(argv[1], "--check") != 0))
    {
        std::fprintf(stderr, "usage: %s --write <folder> | --check <folder>\n", program);
        return 2;
    }

    const juce::File folder(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[2])));
    int differing = 0;
    for (const auto& generated : files)
    {
        const auto bytes = generated.bytes();
        const auto file = folder.getChildFile(generated.name);
        if (write)
        {
            if (!file.getParentDirectory().createDirectory() || !file.replaceWithData(bytes.getData(), bytes.getSize()))
            {
                std::fprintf(stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
                return 1;
            }
            std::printf("%s: %zu bytes\n", generated.name, bytes.getSize());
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

} // namespace tolvane::spritegen
