#pragma once

// Pictures made byte by byte, for the decoder's tests and the fuzz replay: PNGs of any declared size whose
// pixels are all zero (a 20000-pixel square stays tens of kilobytes), a GIF written with the plainest LZW
// stream, and headers that declare more than their data holds.

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::test
{

inline std::uint32_t crc32Of(const std::string& bytes)
{
    static const auto table = []
    {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n)
        {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes)
        c = table[(c ^ b) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

inline void appendBe32(std::string& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += (char)((v >> shift) & 0xff);
}

inline void appendPngChunk(std::string& out, const char* type, const std::string& data)
{
    appendBe32(out, (std::uint32_t)data.size());
    const auto typed = std::string(type, 4) + data;
    out += typed;
    appendBe32(out, crc32Of(typed));
}

/** A complete, valid PNG of `width` x `height` whose pixels are all zero. `bitDepth` and `colourType` as in
    the PNG header (1 and 0: one bit of grey a pixel; 8 and 2: RGB). */
inline std::string zeroPng(std::uint32_t width, std::uint32_t height, int bitDepth = 8, int colourType = 2)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    appendBe32(header, width);
    appendBe32(header, height);
    header += (char)bitDepth, header += (char)colourType, header += std::string(3, '\0');
    appendPngChunk(png, "IHDR", header);

    const int channels = colourType == 2 ? 3 : colourType == 6 ? 4 : colourType == 4 ? 2 : 1;
    const auto rowBytes = 1 + ((std::uint64_t)width * (std::uint64_t)(channels * bitDepth) + 7) / 8;
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream zlib(compressed, 9);
        const std::vector<char> row((size_t)rowBytes, 0);
        for (std::uint32_t y = 0; y < height; ++y)
            zlib.write(row.data(), row.size());
    }
    appendPngChunk(png, "IDAT", std::string(static_cast<const char*>(compressed.getData()), compressed.getDataSize()));
    appendPngChunk(png, "IEND", {});
    return png;
}

/** LZW data cut into GIF's data blocks of at most 255 bytes, then the blocks' end and the file's trailer. */
inline std::string gifDataBlocks(const std::string& data)
{
    std::string blocks;
    for (size_t at = 0; at < data.size(); at += 255)
    {
        const auto n = std::min<size_t>(255, data.size() - at);
        blocks += (char)n;
        blocks += data.substr(at, n);
    }
    blocks += '\0';
    blocks += ';';
    return blocks;
}

/** A GIF of `width` x `height` pixels, pixel (x, y) coloured by palette entry (x + y) % 4 of a palette of red,
    green, blue and white; the LZW stream sends every pixel as a literal and clears the table in time. */
inline std::string plainGif(int width, int height)
{
    std::string gif("GIF89a", 6);
    const auto le16 = [&gif](int v) { gif += (char)(v & 0xff), gif += (char)((v >> 8) & 0xff); };
    le16(width);
    le16(height);
    gif += (char)0xf1, gif += '\0', gif += '\0'; // a global palette of 4 entries
    gif += std::string("\xff\0\0\0\xff\0\0\0\xff\xff\xff\xff", 12);
    gif += ',';
    le16(0), le16(0), le16(width), le16(height);
    gif += '\0';

    // 8-bit literals in 9-bit codes: clear (256) before every 254 literals keeps the code width at 9.
    gif += (char)8;
    std::string data;
    std::uint32_t bits = 0;
    int count = 0;
    const auto put = [&](int code)
    {
        bits |= (std::uint32_t)code << count;
        count += 9;
        while (count >= 8)
        {
            data += (char)(bits & 0xff);
            bits >>= 8;
            count -= 8;
        }
    };
    int sinceClear = 254;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            if (sinceClear == 254)
            {
                put(256);
                sinceClear = 0;
            }
            put((x + y) % 4);
            ++sinceClear;
        }
    put(257);
    if (count > 0)
        data += (char)(bits & 0xff);
    return gif + gifDataBlocks(data);
}

/** A GIF whose screen is 1 x 1 but whose first image, after a comment extension, declares `width` x `height`. */
inline std::string gifDeclaring(int width, int height)
{
    std::string gif("GIF89a\x01\0\x01\0\0\0\0", 13);
    gif += std::string("!\xfe\x03"
                       "abc\0",
                       7);
    gif += ',';
    gif += std::string(4, '\0');
    gif += (char)(width & 0xff), gif += (char)(width >> 8), gif += (char)(height & 0xff), gif += (char)(height >> 8);
    gif += std::string("\0\x08\x02\x44\x01\0;", 7);
    return gif;
}

/** A JPEG start whose frame header declares `width` by `height`, with nothing decodable after it. */
inline std::string jpegDeclaring(int width, int height)
{
    std::string bytes("\xff\xd8\xff\xe0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20);
    bytes += std::string("\xff\xc0\0\x11\x08", 5);
    bytes += (char)(height >> 8), bytes += (char)(height & 0xff), bytes += (char)(width >> 8),
        bytes += (char)(width & 0xff);
    bytes += std::string("\x03\x01\x22\0\x02\x11\x01\x03\x11\x01", 10);
    bytes += std::string("\xff\xd9", 2);
    return bytes;
}

} // namespace tolvane::test
