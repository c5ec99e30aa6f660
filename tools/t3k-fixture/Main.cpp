// Draws the pictures of the offline TONE3000 fixture: a picture per tone (a coloured body between flat side
// bands, so the library's band trimming has something to cut) and an avatar per creator. Pixels are computed
// one by one from integers, so every build writes the same bytes.
//
//   vantrel_t3k_fixture_pictures --write <folder>   writes tone_<id>.jpg and avatar_<name>.jpg
//   vantrel_t3k_fixture_pictures --check <folder>   exits 1 unless the folder's files hold exactly these bytes
#include "tools/sprites/GeneratedFiles.h"

namespace
{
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

} // namespace

int main(int argc, char** argv)
{
    using tolvane::spritegen::jpegBytes;
    return tolvane::spritegen::writeOrCheck(argc, argv, "vantrel_t3k_fixture_pictures", {
        {"tone_52053.jpg", [] { return jpegBytes(tonePicture(640, 480, 80, 0xff1d1b19, 0xffc7a24a, 0xff8a2f1f)); }},
        {"tone_52054.jpg", [] { return jpegBytes(tonePicture(640, 480, 0, 0xff000000, 0xff3f9e77, 0xff14493a)); }},
        {"tone_52060.jpg", [] { return jpegBytes(tonePicture(480, 360, 60, 0xfff2efe8, 0xff4a6fc7, 0xff1f2f8a)); }},
        {"tone_52061.jpg", [] { return jpegBytes(tonePicture(400, 400, 0, 0xff000000, 0xffb04ac7, 0xff451f8a)); }},
        {"avatar_brassworks.jpg", [] { return jpegBytes(avatar(128, 0xffc7a24a, 0xff6b5220)); }},
        {"avatar_walnut_audio.jpg", [] { return jpegBytes(avatar(128, 0xff3f9e77, 0xff14493a)); }},
        {"avatar_glasshouse.jpg", [] { return jpegBytes(avatar(128, 0xff4a6fc7, 0xff1f2f8a)); }},
    });
}
