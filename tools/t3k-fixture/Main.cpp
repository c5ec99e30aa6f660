// Draws the pictures of the offline TONE3000 fixture: a picture per tone (a coloured body between flat side
// bands, so the library's band trimming has something to cut) and an avatar per creator. Pixels are computed
// one by one from integers, so every build writes the same bytes.
//
//   vantrel_t3k_fixture_pictures --write <folder>   writes tone_<id>.jpg and avatar_<name>.jpg
//   vantrel_t3k_fixture_pictures --check <folder>   exits 1 unless the folder's files hold exactly these bytes
#include <juce_graphics/juce_graphics.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
juce::MemoryBlock jpeg(const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    juce::JPEGImageFormat format;
    format.setQuality(0.85f);
    format.writeImageToStream(image, stream);
    return stream.getMemoryBlock();
}

/** A tone picture: `band` columns of flat `edge` colour at both sides, between them diagonal stripes of the
    two colours over a vertical shade. */
juce::Image tonePicture(int width, int height, int band, juce::uint32 edge, juce::uint32 a, juce::uint32 b)
{
    juce::Image image(juce::Image::RGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            juce::uint32 argb = edge;
            if (x >= band && x < width - band)
            {
                const auto base = ((x + y) / 24) % 2 == 0 ? a : b;
                const int shade = 160 + (95 * y) / std::max(1, height - 1);
                const auto channel = [&](int shift) { return (int)((base >> shift) & 0xff) * shade / 255; };
                argb = 0xff000000u | (juce::uint32)(channel(16) << 16) | (juce::uint32)(channel(8) << 8) |
                       (juce::uint32)channel(0);
            }
            image.setPixelAt(x, y, juce::Colour(argb));
        }
    return image;
}

/** An avatar: a disc of `colour` on a light ground with a ring of `ring`. */
juce::Image avatar(int size, juce::uint32 colour, juce::uint32 ring)
{
    juce::Image image(juce::Image::RGB, size, size, false);
    const int c = size / 2;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const int d2 = (x - c) * (x - c) + (y - c) * (y - c);
            const int r = size * 2 / 5;
            juce::uint32 argb = 0xffe6e2d8u;
            if (d2 < (r - 6) * (r - 6))
                argb = colour;
            else if (d2 < r * r)
                argb = ring;
            image.setPixelAt(x, y, juce::Colour(argb));
        }
    return image;
}

struct Picture
{
    const char* name;
    std::function<juce::MemoryBlock()> bytes;
};

int usage()
{
    std::fprintf(stderr, "usage: vantrel_t3k_fixture_pictures --write <folder> | --check <folder>\n");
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
        {"tone_52053.jpg", [] { return jpeg(tonePicture(640, 480, 80, 0xff1d1b19, 0xffc7a24a, 0xff8a2f1f)); }},
        {"tone_52054.jpg", [] { return jpeg(tonePicture(640, 480, 0, 0xff000000, 0xff3f9e77, 0xff14493a)); }},
        {"tone_52060.jpg", [] { return jpeg(tonePicture(480, 360, 60, 0xfff2efe8, 0xff4a6fc7, 0xff1f2f8a)); }},
        {"tone_52061.jpg", [] { return jpeg(tonePicture(400, 400, 0, 0xff000000, 0xffb04ac7, 0xff451f8a)); }},
        {"avatar_brassworks.jpg", [] { return jpeg(avatar(128, 0xffc7a24a, 0xff6b5220)); }},
        {"avatar_walnut_audio.jpg", [] { return jpeg(avatar(128, 0xff3f9e77, 0xff14493a)); }},
        {"avatar_glasshouse.jpg", [] { return jpeg(avatar(128, 0xff4a6fc7, 0xff1f2f8a)); }},
    };

    if (write && !folder.createDirectory())
        return 1;

    int differing = 0;
    for (const auto& picture : pictures)
    {
        const auto bytes = picture.bytes();
        const auto file = folder.getChildFile(picture.name);
        if (write)
        {
            if (!file.replaceWithData(bytes.getData(), bytes.getSize()))
                return 1;
            continue;
        }
        juce::MemoryBlock stored;
        if (!file.loadFileAsData(stored) || stored != bytes)
        {
            std::fprintf(stderr, "%s differs from what the program draws\n", picture.name);
            ++differing;
        }
    }
    return differing == 0 ? 0 : 1;
}
