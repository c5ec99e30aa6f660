// The one picture decoder: sizes read from the headers the way the decoders will read them, pictures over the
// pixel limit refused before decoding (whatever their bytes), GIF decoded, and files read only when regular and
// small enough.
#include "framework/pictures/Pictures.h"

#include "tests/framework/common/TestHelpers.h"
#include "tests/support/CraftedPictures.h"
#include "tests/support/MadeJpeg.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

namespace
{
namespace pictures = tolvane::pictures;
using namespace tolvane::test;
using Size = std::optional<std::pair<int, int>>;

std::string encoded(const juce::Image& image, bool png)
{
    juce::MemoryOutputStream out;
    if (png)
        juce::PNGImageFormat().writeImageToStream(image, out);
    else
        juce::JPEGImageFormat().writeImageToStream(image, out);
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

juce::Image gradient(int width, int height)
{
    juce::Image image(juce::Image::RGB, width, height, true);
    juce::Graphics g(image);
    g.setGradientFill(
        juce::ColourGradient(juce::Colours::orange, 0, 0, juce::Colours::navy, (float)width, (float)height, false));
    g.fillAll();
    return image;
}

/** `jpeg` with its frame header declaring another size: the header libjpeg sizes its buffers by, ahead of data
    that no longer matches it. */
std::string declaring(std::string jpeg, int width, int height)
{
    for (size_t at = 2; at + 9 < jpeg.size();)
    {
        const auto marker = (unsigned char)jpeg[at + 1];
        if (marker == 0xc0 || marker == 0xc1 || marker == 0xc2)
        {
            jpeg[at + 5] = (char)(height >> 8), jpeg[at + 6] = (char)(height & 0xff);
            jpeg[at + 7] = (char)(width >> 8), jpeg[at + 8] = (char)(width & 0xff);
            return jpeg;
        }
        at += 2 + (size_t)(((unsigned char)jpeg[at + 2] << 8) | (unsigned char)jpeg[at + 3]);
    }
    return {};
}

Size sizeOf(const std::string& bytes)
{
    return pictures::declaredSize(bytes.data(), bytes.size());
}

TEST(Pictures, HeadersDeclareTheSizeTheDecoderWouldMake)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        Size size;
    };
    const Case cases[] = {
        {"png", encoded(gradient(300, 200), true), std::pair(300, 200)},
        {"jpeg", encoded(gradient(300, 200), false), std::pair(300, 200)},
        {"gif", plainGif(40, 30), std::pair(40, 30)},
        {"png of 20000 one-bit pixels a side", zeroPng(20000, 20000, 1, 0), std::pair(20000, 20000)},
        {"png side past int", std::string(zeroPng(1, 1)).replace(16, 4, "\xff\xff\xff\xff", 4),
         std::pair(std::numeric_limits<int>::max(), 1)},
        {"jpeg frame header", jpegDeclaring(65500, 65500), std::pair(65500, 65500)},
        {"gif image behind an extension", gifDeclaring(65535, 65535), std::pair(65535, 65535)},
        {"gif cut before its image", gifDeclaring(65535, 65535).substr(0, 24), std::nullopt},
        {"gif with an LZW code size past 8 bits", std::string(plainGif(4, 4)).replace(35, 1, "\x0d", 1), std::nullopt},
        {"gif without a screen size", std::string("GIF89a\0\0\x01\0\0\0\0,", 14), std::nullopt},
        {"png cut in its header", encoded(gradient(3, 3), true).substr(0, 20), std::nullopt},
        {"jpeg scan before any frame", std::string("\xff\xd8\xff\xda\0\x02", 6), std::nullopt},
        {"text", "GIF8 or so", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sizeOf(c.bytes), c.size) << c.what;
}

TEST(Pictures, TheLimitIsInPixelsAndSides)
{
    EXPECT_TRUE(pictures::acceptable(1600, 1600));
    EXPECT_TRUE(pictures::acceptable(8192, 320));
    EXPECT_FALSE(pictures::acceptable(8193, 2));
    EXPECT_FALSE(pictures::acceptable(2048, 2048));
    EXPECT_FALSE(pictures::acceptable(8192, 8192));
    EXPECT_FALSE(pictures::acceptable(0, 10));
    // Two decodes at once, at about 12 bytes a pixel while decoding, stay under 64 MB.
    EXPECT_LT(2 * 12 * pictures::kMaxPixels, 64 * 1024 * 1024);
    // So do two JPEG decodes at libjpeg's budget with their pictures (3 bytes a pixel) beside it.
    EXPECT_LT(2 * (pictures::kMaxJpegBufferBytes + 3 * pictures::kMaxPixels), 64 * 1024 * 1024);
}

TEST(Pictures, LargeJpegsDecodeReducedToFitTheLimit)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        Size size; // what decodedSize says and decode makes
    };
    const Case cases[] = {
        {"inside the limit: whole", madeJpeg(1600, 1600, false), std::pair(1600, 1600)},
        {"a photograph of 6000 x 4000: a quarter", madeJpeg(6000, 4000, false), std::pair(1500, 1000)},
        {"just over: a half, rounded up", madeJpeg(2101, 1401, false), std::pair(1051, 701)},
        {"a side past 8192: a quarter", madeJpeg(12000, 900, false), std::pair(3000, 225)},
        {"an eighth", madeJpeg(40000, 800, false), std::pair(5000, 100)},
        {"progressive, its buffers inside the budget", madeJpeg(3000, 2000, true), std::pair(1500, 1000)},
        {"four inks: a quarter", madeJpeg(4000, 3000, false, true), std::pair(1000, 750)},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(pictures::decodedSize(c.bytes.data(), c.bytes.size()), c.size) << c.what;
        const auto image = pictures::decode(c.bytes.data(), c.bytes.size());
        ASSERT_TRUE(image.isValid()) << c.what;
        EXPECT_EQ(std::pair(image.getWidth(), image.getHeight()), c.size) << c.what;
    }

    // The reduced picture is the picture: red on the left, blue on the right.
    const auto photo = madeJpeg(6000, 4000, false);
    const auto image = pictures::decode(photo.data(), photo.size());
    ASSERT_TRUE(image.isValid());
    const auto left = image.getPixelAt(300, 500), right = image.getPixelAt(1200, 500);
    EXPECT_GT(left.getRed(), 200);
    EXPECT_LT(left.getBlue(), 50);
    EXPECT_GT(right.getBlue(), 200);
    EXPECT_LT(right.getRed(), 50);

    // PNG and GIF are never reduced: over the limit they stay refused.
    for (const auto& bytes : {zeroPng(2101, 1401), gifDeclaring(2101, 1401)})
    {
        EXPECT_EQ(pictures::decodedSize(bytes.data(), bytes.size()), std::nullopt);
        EXPECT_TRUE(pictures::decode(bytes.data(), bytes.size()).isNull());
    }
}

TEST(Pictures, ALargeJpegDecodesWithinItsBudget)
{
    // The heap's free pages are given back before each measure, so the peak's rise is what the decode took.
    const auto measured = [](const std::string& bytes, const char* what)
    {
        ::malloc_trim(0);
        const PeakMemory peak;
        const auto image = pictures::decode(bytes.data(), bytes.size());
        const auto grown = peak.growthBytes();
        std::printf("[ measured ] %s: %s, peak grew %.1f MB\n", what,
                    image.isValid()
                        ? (std::to_string(image.getWidth()) + " x " + std::to_string(image.getHeight())).c_str()
                        : "refused",
                    (double)grown / 1048576.0);
        return std::pair(image, grown);
    };

    // A baseline photograph of 6000 x 4000 (72 MB as whole pixels) is decoded straight to its quarter: the
    // picture (4.5 MB), a row and libjpeg's tables.
    const auto [photo, photoGrowth] = measured(madeJpeg(6000, 4000, false), "6000 x 4000 baseline JPEG");
    EXPECT_EQ(photo.getWidth(), 1500);
    EXPECT_LT(photoGrowth, (size_t)12 * 1024 * 1024);

    // A progressive one inside the budget: its full-size coefficients (3 bytes a pixel, 18 MB) and the picture.
    const auto [progressive, progressiveGrowth] = measured(madeJpeg(3000, 2000, true), "3000 x 2000 progressive JPEG");
    EXPECT_EQ(progressive.getWidth(), 1500);
    EXPECT_LT(progressiveGrowth, (size_t)(pictures::kMaxJpegBufferBytes + 3 * pictures::kMaxPixels));

    // A progressive JPEG whose full-size buffers would pass the budget is refused before they are taken: a few
    // hundred bytes can declare 12000 x 12000 (430 MB of coefficients).
    const auto small = madeJpeg(64, 64, true), smallInks = madeJpeg(64, 64, true, true);
    for (const auto& [bytes, what] :
         {std::pair(declaring(small, 12000, 12000), "progressive JPEG declaring 12000 x 12000"),
          std::pair(declaring(small, 6000, 4000), "progressive JPEG declaring 6000 x 4000"),
          std::pair(declaring(smallInks, 2000, 2000), "four-ink progressive JPEG declaring 2000 x 2000")})
    {
        ASSERT_TRUE(pictures::decodedSize(bytes.data(), bytes.size()).has_value()) << what;
        const auto [image, grown] = measured(bytes, what);
        EXPECT_TRUE(image.isNull()) << what;
        EXPECT_LT(grown, (size_t)4 * 1024 * 1024) << what;
    }
}

TEST(Pictures, DecodesPngJpegAndGif)
{
    const auto png = encoded(gradient(320, 200), true);
    const auto jpeg = encoded(gradient(320, 200), false);
    for (const auto& bytes : {png, jpeg})
    {
        const auto image = pictures::decode(bytes.data(), bytes.size());
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, 320, 200));
    }

    const auto gif = plainGif(64, 32);
    const auto image = pictures::decode(gif.data(), gif.size());
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, 64, 32));
    EXPECT_EQ(image.getPixelAt(0, 0).getARGB(), 0xffff0000u);
    EXPECT_EQ(image.getPixelAt(1, 0).getARGB(), 0xff00ff00u);
    EXPECT_EQ(image.getPixelAt(2, 0).getARGB(), 0xff0000ffu);
    EXPECT_EQ(image.getPixelAt(63, 31).getARGB(), 0xff0000ffu); // (63 + 31) % 4 == 2
}

TEST(Pictures, JpegsDecodeAsJucesOwnDecoderDidAndBrokenOnesAreRefused)
{
    // Our own decoder talks to libjpeg directly; a sound picture must come out as JUCE's loader made it.
    const auto jpeg = encoded(gradient(97, 61), false);
    juce::MemoryInputStream in(jpeg.data(), jpeg.size(), false);
    const auto juces = juce::JPEGImageFormat().decodeImage(in);
    const auto ours = pictures::decode(jpeg.data(), jpeg.size());
    ASSERT_TRUE(juces.isValid());
    ASSERT_TRUE(ours.isValid());
    ASSERT_EQ(ours.getBounds(), juces.getBounds());
    for (int y = 0; y < ours.getHeight(); y += 5)
        for (int x = 0; x < ours.getWidth(); x += 3)
            EXPECT_EQ(ours.getPixelAt(x, y).getARGB(), juces.getPixelAt(x, y).getARGB()) << x << "," << y;

    // A frame with no scan made libjpeg divide by zero behind JUCE's loader; a cut or scribbled scan ends early.
    std::string frameWithoutScan;
    {
        std::ifstream in(fixturesDir() / "fuzz/pictures/jpeg-frame-without-scan.jpg", std::ios::binary);
        frameWithoutScan.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_FALSE(frameWithoutScan.empty());
    auto scribbled = jpeg;
    for (size_t i = jpeg.size() / 2; i < jpeg.size() - 2; i += 7)
        scribbled[i] = (char)0xff;
    const std::string broken[] = {frameWithoutScan, jpeg.substr(0, jpeg.size() / 2), scribbled,
                                  jpeg.substr(0, jpeg.size() - 2)};
    for (const auto& bytes : broken)
    {
        const auto image = pictures::decode(bytes.data(), bytes.size());
        EXPECT_TRUE(image.isNull() || image.getBounds() == juce::Rectangle<int>(0, 0, 97, 61)) << bytes.size();
    }
    EXPECT_TRUE(pictures::decode(frameWithoutScan.data(), frameWithoutScan.size()).isNull());
}

// A GIF written by a real LZW coder (the table grows, codes widen, the "code just added" case occurs), eight
// colours, optionally interlaced and with a transparent colour.
std::string lzwGif(int width, int height, const std::vector<int>& indices, bool interlaced, int transparent)
{
    std::string gif("GIF89a", 6);
    const auto le16 = [&gif](int v) { gif += (char)(v & 0xff), gif += (char)((v >> 8) & 0xff); };
    le16(width), le16(height);
    gif += (char)0xf2, gif += '\0', gif += '\0';
    for (int i = 0; i < 8; ++i)
        gif += (char)(i * 30), gif += (char)(255 - i * 20), gif += (char)(i * i * 3);
    if (transparent >= 0)
        gif += std::string("!\xf9\x04\x01\0\0", 6), gif += (char)transparent, gif += '\0';
    gif += ',';
    le16(0), le16(0), le16(width), le16(height);
    gif += (char)(interlaced ? 0x40 : 0);

    std::vector<int> order;
    for (const auto& [start, step] : {std::pair(0, 8), std::pair(4, 8), std::pair(2, 4), std::pair(1, 2)})
        for (int r = start; r < height; r += interlaced ? step : 1)
            if (interlaced || start == 0)
                order.push_back(r);

    const int minCode = 3, clear = 8;
    std::string data;
    std::uint32_t bits = 0;
    int count = 0, codeWidth = minCode + 1, next = clear + 2;
    const auto put = [&](int code)
    {
        bits |= (std::uint32_t)code << count;
        for (count += codeWidth; count >= 8; count -= 8, bits >>= 8)
            data += (char)(bits & 0xff);
    };
    std::map<std::pair<int, int>, int> table;
    put(clear);
    int current = -1;
    for (const int y : order)
        for (int x = 0; x < width; ++x)
        {
            const int k = indices[(size_t)(y * width + x)];
            if (current < 0)
            {
                current = k;
                continue;
            }
            if (const auto found = table.find({current, k}); found != table.end())
            {
                current = found->second;
                continue;
            }
            put(current);
            table[{current, k}] = next++;
            if (next - 1 == (1 << codeWidth))
                ++codeWidth;
            current = k;
        }
    put(current);
    put(clear + 1);
    if (count > 0)
        data += (char)(bits & 0xff);

    gif += (char)minCode;
    return gif + gifDataBlocks(data);
}

TEST(Pictures, GifsDecodeByOurOwnReaderAndBrokenOnesStayInside)
{
    const int width = 41, height = 29;
    std::vector<int> indices;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            indices.push_back(((x / 3) + (y / 2) * 3 + (x * y) % 5) % 8);

    for (const bool interlaced : {false, true})
        for (const int transparent : {-1, 2})
        {
            const auto gif = lzwGif(width, height, indices, interlaced, transparent);
            const auto image = pictures::decode(gif.data(), gif.size());
            ASSERT_TRUE(image.isValid()) << interlaced << transparent;
            ASSERT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, width, height));
            int wrong = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    const int i = indices[(size_t)(y * width + x)];
                    const auto expected = i == transparent
                                              ? juce::Colour(0u)
                                              : juce::Colour((juce::uint8)(i * 30), (juce::uint8)(255 - i * 20),
                                                             (juce::uint8)(i * i * 3));
                    wrong += image.getPixelAt(x, y).getARGB() != expected.getARGB();
                }
            EXPECT_EQ(wrong, 0) << "interlaced " << interlaced << ", transparent " << transparent;

            // Cut short or scribbled over, the picture is refused or comes out at its size: never beyond it.
            auto scribbled = gif;
            for (size_t i = 40; i + 2 < scribbled.size(); i += 5)
                scribbled[i] = (char)(scribbled[i] ^ 0x5a);
            for (const auto& broken : {gif.substr(0, gif.size() / 2), scribbled})
            {
                const auto picture = pictures::decode(broken.data(), broken.size());
                EXPECT_TRUE(picture.isNull() || picture.getBounds() == image.getBounds());
            }
        }

    // The finding that wrote past JUCE's own decoder's table.
    std::ifstream in(fixturesDir() / "fuzz/pictures/gif-lzw-stack-past-its-table.gif", std::ios::binary);
    const std::string crafted(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(crafted.empty());
    const auto picture = pictures::decode(crafted.data(), crafted.size());
    EXPECT_TRUE(picture.isNull() || picture.getWidth() * picture.getHeight() <= pictures::kMaxPixels);
}

TEST(Pictures, PicturesOverTheLimitAreRefusedBeforeDecoding)
{
    // Each of these would make the decoder allocate gigabytes (or fail inside it); all are small.
    const std::string crafted[] = {
        zeroPng(20000, 20000, 1, 0), // 48 KB of PNG for 1.6 GB of pixels
        zeroPng(8192, 8192),         // the largest side allowed, but 64 M pixels
        zeroPng(2048, 2048, 1, 0),   jpegDeclaring(65500, 65500),
        gifDeclaring(65535, 65535),  std::string(9 * 1024 * 1024, 'x').replace(0, 8, "\x89PNG\r\n\x1a\n", 8),
    };
    for (const auto& bytes : crafted)
        EXPECT_TRUE(pictures::decode(bytes.data(), bytes.size()).isNull()) << bytes.size();

    // A picture just inside the limit decodes.
    const auto inside = zeroPng(1600, 1600, 1, 0);
    EXPECT_TRUE(pictures::decode(inside.data(), inside.size()).isValid());
}

TEST(Pictures, FilesAreReadOnlyWhenRegularAndSmallEnough)
{
    const auto folder = temporaryFolder();
    const auto write = [&](const char* name, const std::string& bytes)
    {
        const auto file = juce::File((folder / name).string());
        file.replaceWithData(bytes.data(), bytes.size());
        return file;
    };

    const auto fine = write("fine.jpg", encoded(gradient(120, 80), false));
    const auto gif = write("tone.jpg", plainGif(12, 10)); // the library names every picture .jpg
    const auto bomb = write("bomb.jpg", zeroPng(20000, 20000, 1, 0));
    EXPECT_EQ(pictures::decodeFile(fine).getWidth(), 120);
    EXPECT_EQ(pictures::decodeFile(gif).getWidth(), 12);
    EXPECT_TRUE(pictures::decodeFile(bomb).isNull());

    // A sparse file far over the byte limit is refused by its size, without being read.
    const auto sparse = folder / "sparse.jpg";
    {
        juce::File(sparse.string()).create();
        std::filesystem::resize_file(sparse, (std::uintmax_t)100 * 1024 * 1024 * 1024);
    }
    EXPECT_TRUE(pictures::decodeFile(juce::File(sparse.string())).isNull());

    const auto fifo = folder / "pipe.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(pictures::decodeFile(juce::File(fifo.string())).isNull()); // returns at once: never opened
    EXPECT_TRUE(pictures::decodeFile(juce::File((folder / "missing.jpg").string())).isNull());

    // The cached reader gives the same pictures and keeps refusing the refused one.
    EXPECT_EQ(pictures::cachedFile(fine).getWidth(), 120);
    EXPECT_TRUE(pictures::cachedFile(bomb).isNull());
}

TEST(Pictures, ShrinkKeepsTheShapeAndNeverGrows)
{
    EXPECT_EQ(pictures::shrink(gradient(2000, 1000), 160).getBounds(), juce::Rectangle<int>(0, 0, 160, 80));
    EXPECT_EQ(pictures::shrink(gradient(100, 50), 160).getBounds(), juce::Rectangle<int>(0, 0, 100, 50));
    EXPECT_EQ(pictures::shrink(gradient(1000, 2), 100).getBounds(), juce::Rectangle<int>(0, 0, 100, 1));
    EXPECT_TRUE(pictures::shrink({}, 100).isNull());
}
} // namespace
