#include "framework/pictures/Pictures.h"

#include "framework/platform/SafeFiles.h"

#include <png.h>
// libjpeg's header needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>
#include <sys/stat.h>

#include <csetjmp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace tolvane::pictures
{
namespace
{
int be16(const juce::uint8* p)
{
    return (p[0] << 8) | p[1];
}

juce::int64 be32(const juce::uint8* p)
{
    return ((juce::int64)p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

int le16(const juce::uint8* p)
{
    return p[0] | (p[1] << 8);
}

/** `value` divided by `by`, rounded up, as libjpeg sizes a reduced picture. */
int ceilDiv(int value, int by)
{
    return (int)(((juce::int64)value + by - 1) / by);
}

std::optional<std::pair<int, int>> pngSize(const juce::uint8* p, size_t size)
{
    if (size < 24 || std::memcmp(p + 12, "IHDR", 4) != 0)
        return std::nullopt;
    const auto width = be32(p + 16), height = be32(p + 20);
    constexpr auto most = (juce::int64)std::numeric_limits<int>::max();
    return std::pair<int, int>((int)std::min(width, most), (int)std::min(height, most));
}

std::optional<std::pair<int, int>> jpegSize(const juce::uint8* p, size_t size)
{
    // The segments up to the first frame header, which declares the size the decoder allocates.
    size_t at = 2;
    while (at + 1 < size)
    {
        if (p[at] != 0xff)
            return std::nullopt;
        while (at < size && p[at] == 0xff)
            ++at;
        if (at >= size)
            return std::nullopt;
        const int marker = p[at++];
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8))
            continue; // markers without a length
        if (marker == 0xd9 || marker == 0xda || at + 2 > size)
            return std::nullopt; // image data before any frame header
        const int length = be16(p + at);
        if (length < 2)
            return std::nullopt;
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame)
        {
            if (at + 7 > size)
                return std::nullopt;
            return std::pair<int, int>(be16(p + at + 5), be16(p + at + 3));
        }
        at += (size_t)length;
    }
    return std::nullopt;
}

/** Reads the way JUCE's memory stream does: at most what is left, and the position moves by what was read. */
struct Cursor
{
    const juce::uint8* p;
    size_t size;
    size_t at = 0;

    size_t read(size_t n)
    {
        const auto got = std::min(n, size - at);
        at += got;
        return got;
    }
    bool byte(int& value)
    {
        if (at >= size)
            return false;
        value = p[at++];
        return true;
    }
};

std::optional<std::pair<int, int>> gifSize(const juce::uint8* p, size_t size)
{
    // JUCE's GIF decoder allocates the first image descriptor's size, found by this walk: the screen
    // descriptor, its palette, then blocks where an extension's data blocks are skipped, a stray byte is
    // passed over and ';' ends the file.
    if (size < 13 || le16(p + 6) <= 0 || le16(p + 8) <= 0)
        return std::nullopt;
    Cursor in{p, size, 13};
    if ((p[10] & 0x80) != 0)
        for (int i = 0; i < (2 << (p[10] & 7)); ++i)
            in.read(3);

    // A data block: its length byte and that many bytes; -1 when the input ends first.
    const auto dataBlock = [&in]
    {
        int n = 0;
        if (!in.byte(n))
            return -1;
        return n == 0 || in.read((size_t)n) == (size_t)n ? n : -1;
    };

    for (;;)
    {
        int b = 0;
        if (!in.byte(b) || b == ';')
            return std::nullopt;
        if (b == '!')
        {
            int type = 0;
            if (!in.byte(type))
                return std::nullopt;
            if (type == 0xf9 && dataBlock() < 0)
                continue;
            int n = 0;
            do
                n = dataBlock();
            while (n > 0);
            if (n < 0)
                return std::nullopt;
            continue;
        }
        if (b != ',')
            continue;
        if (in.at + 9 > in.size)
            return std::nullopt;
        const auto* descriptor = p + in.at;
        in.read(9);
        if ((descriptor[8] & 0x80) != 0)
            for (int i = 0; i < (2 << (descriptor[8] & 7)); ++i)
                in.read(3);
        // JUCE's decoder shifts by the LZW code size and clears a table of that many entries unchecked: a size
        // past GIF's 8 bits would write beyond its 4096-entry table. Such a picture is refused here.
        int codeSize = 0;
        if (!in.byte(codeSize) || codeSize < 1 || codeSize > 8)
            return std::nullopt;
        return std::pair<int, int>(le16(descriptor + 4), le16(descriptor + 6));
    }
}
/** A GIF's first image decoded by our own LZW reader. JUCE 7.0.5's GIF decoder trusts the stream: crafted codes
    write past its tables. Here every code is checked against the table built so far and every pixel against the
    image, so a broken stream ends the picture, never memory. The image is the first image descriptor's (as the
    header walk above measures it), its transparent colour taken from the graphic control extension before it. */
juce::Image decodeGif(const juce::uint8* p, size_t size, int width, int height)
{
    if (size < 13)
        return {};
    Cursor in{p, size, 13};
    const juce::uint8* palette = nullptr;
    int paletteSize = 0;
    if ((p[10] & 0x80) != 0)
    {
        paletteSize = 2 << (p[10] & 7);
        if (in.at + (size_t)paletteSize * 3 > size)
            return {};
        palette = p + in.at;
        in.read((size_t)paletteSize * 3);
    }

    int transparent = -1;
    int codeSize = 0;
    bool interlaced = false;
    for (;;)
    {
        int b = 0;
        if (!in.byte(b) || b == ';')
            return {};
        if (b == '!')
        {
            int type = 0;
            if (!in.byte(type))
                return {};
            for (bool first = true;; first = false)
            {
                int n = 0;
                if (!in.byte(n) || in.at + (size_t)n > size)
                    return {};
                if (n == 0)
                    break;
                if (first && type == 0xf9 && n >= 4)
                    transparent = (p[in.at] & 1) != 0 ? p[in.at + 3] : -1;
                in.read((size_t)n);
            }
            continue;
        }
        if (b != ',')
            continue;
        if (in.at + 9 > size)
            return {};
        const auto* descriptor = p + in.at;
        in.read(9);
        if (le16(descriptor + 4) != width || le16(descriptor + 6) != height)
            return {};
        interlaced = (descriptor[8] & 0x40) != 0;
        if ((descriptor[8] & 0x80) != 0)
        {
            paletteSize = 2 << (descriptor[8] & 7);
            if (in.at + (size_t)paletteSize * 3 > size)
                return {};
            palette = p + in.at;
            in.read((size_t)paletteSize * 3);
        }
        if (!in.byte(codeSize) || codeSize < 1 || codeSize > 8 || palette == nullptr)
            return {};
        break;
    }

    // The image's data blocks joined, then read as codes of growing width, least significant bit first.
    std::vector<juce::uint8> data;
    for (;;)
    {
        int n = 0;
        if (!in.byte(n) || n == 0)
            break;
        const auto got = std::min((size_t)n, size - in.at);
        data.insert(data.end(), p + in.at, p + in.at + got);
        in.read(got);
    }

    const int clear = 1 << codeSize, end = clear + 1;
    constexpr int kTable = 4096;
    std::vector<std::int16_t> prefix((size_t)kTable, -1);
    std::vector<juce::uint8> suffix((size_t)kTable, 0), stack((size_t)kTable + 1, 0);
    for (int i = 0; i < clear; ++i)
        suffix[(size_t)i] = (juce::uint8)i;

    std::vector<juce::uint8> indices((size_t)width * (size_t)height, 0);
    size_t written = 0;
    int codeWidth = codeSize + 1, next = clear + 2, previous = -1, firstOfPrevious = 0;
    size_t bit = 0;
    const size_t bits = data.size() * 8;
    while (written < indices.size() && bit + (size_t)codeWidth <= bits)
    {
        int code = 0;
        for (int i = 0; i < codeWidth; ++i, ++bit)
            code |= ((data[bit >> 3] >> (bit & 7)) & 1) << i;
        if (code == clear)
        {
            codeWidth = codeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end)
            break;
        if (code > next || (previous < 0 && code >= clear) || (code >= clear && code < clear + 2))
            break; // a code the table cannot hold yet: the stream is broken

        size_t depth = 0;
        int c = code;
        if (code == next)
        {
            stack[depth++] = (juce::uint8)firstOfPrevious;
            c = previous;
        }
        while (c >= clear && depth < stack.size())
        {
            stack[depth++] = suffix[(size_t)c];
            c = prefix[(size_t)c];
        }
        if (c < 0 || depth >= stack.size())
            break;
        stack[depth++] = (juce::uint8)c;
        firstOfPrevious = c;
        while (depth > 0 && written < indices.size())
            indices[written++] = stack[--depth];

        if (previous >= 0 && next < kTable)
        {
            prefix[(size_t)next] = (std::int16_t)previous;
            suffix[(size_t)next] = (juce::uint8)c;
            ++next;
            if (next == (1 << codeWidth) && codeWidth < 12)
                ++codeWidth;
        }
        previous = code;
    }
    if (written == 0)
        return {};

    juce::Image picture(juce::Image::ARGB, width, height, true);
    const juce::Image::BitmapData out(picture, juce::Image::BitmapData::writeOnly);
    // Interlaced rows arrive in four passes: every 8th from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
    std::vector<int> rowOf;
    rowOf.reserve((size_t)height);
    for (const auto& [start, step] : {std::pair(0, 8), std::pair(4, 8), std::pair(2, 4), std::pair(1, 2)})
        for (int r = start; interlaced && r < height; r += step)
            rowOf.push_back(r);
    for (int line = 0; line < height; ++line)
    {
        const int y = interlaced ? rowOf[(size_t)line] : line;
        const auto* source = indices.data() + (size_t)line * (size_t)width;
        auto* dest = out.getLinePointer(y);
        for (int x = 0; x < width; ++x, dest += out.pixelStride)
        {
            const int index = source[x];
            if (index == transparent || index >= paletteSize)
                continue; // left clear
            const auto* rgb = palette + index * 3;
            reinterpret_cast<juce::PixelARGB*>(dest)->setARGB(0xff, rgb[0], rgb[1], rgb[2]);
        }
    }
    return picture;
}

/** The PNG bytes being read, for libpng's read callback. */
struct PngSource
{
    const juce::uint8* data;
    size_t size;
    size_t at = 0;
};

void readPngBytes(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->size - source->at)
        png_error(png, "the picture ends early");
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
}

void ignorePngWarning(png_structp, png_const_charp) {}

/** A PNG decoded with libpng directly. JUCE 7.0.5's PNG loader, built against the system's libpng, returns from
    its error handler instead of jumping out, and libpng then jumps into a finished frame: any PNG with a data
    error (a bad filter byte, a broken stream) crashes the program. Here libpng's errors end at our own setjmp. */
juce::Image decodePng(const juce::uint8* bytes, size_t size, int width, int height)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignorePngWarning);
    if (png == nullptr)
        return {};
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return {};
    }

    PngSource source{bytes, size};
    // On the heap behind a pointer set before setjmp: a jump out of libpng finds them as they were and frees them.
    struct Buffers
    {
        std::vector<juce::uint8> pixels;
        std::vector<png_bytep> rows;
        bool alpha = false;
    };
    const auto buffers = std::make_unique<Buffers>();
    auto& pixels = buffers->pixels;
    auto& rows = buffers->rows;
    auto& alpha = buffers->alpha;

    if (setjmp(png_jmpbuf(png)) != 0)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }

    png_set_read_fn(png, &source, readPngBytes);
    png_read_info(png, info);
    if ((int)png_get_image_width(png, info) != width || (int)png_get_image_height(png, info) != height)
        png_error(png, "the size is not the one measured");

    const int colourType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8 || png_get_valid(png, info, PNG_INFO_tRNS) != 0)
        png_set_expand(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != (png_size_t)width * 4)
        png_error(png, "unexpected row layout");

    pixels.resize((size_t)width * 4 * (size_t)height);
    rows.resize((size_t)height);
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = pixels.data() + y * (size_t)width * 4;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);

    juce::Image picture(alpha ? juce::Image::ARGB : juce::Image::RGB, width, height, false);
    const juce::Image::BitmapData out(picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        const auto* src = rows[(size_t)y];
        auto* dest = out.getLinePointer(y);
        for (int x = 0; x < width; ++x, src += 4, dest += out.pixelStride)
        {
            if (alpha)
            {
                auto* pixel = reinterpret_cast<juce::PixelARGB*>(dest);
                pixel->setARGB(src[3], src[0], src[1], src[2]);
                pixel->premultiply();
            }
            else
            {
                reinterpret_cast<juce::PixelRGB*>(dest)->setARGB(0xff, src[0], src[1], src[2]);
            }
        }
    }
    return picture;
}

/** libjpeg's error manager with a way out: libjpeg expects its error handler never to return. JUCE 7.0.5's JPEG
    loader, built against the system's libjpeg, returns from it, and libjpeg then works on with a half-read header
    (a frame without its scan divides by a zero sampling factor). Here an error jumps back to our own setjmp. */
struct JpegErrors
{
    jpeg_error_mgr manager{};
    std::jmp_buf exit{};
};

[[noreturn]] void leaveJpeg(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->exit, 1);
}

void ignoreJpegMessage(j_common_ptr) {}

/** A JPEG decoded with libjpeg directly, to RGB (greyscale and CMYK pictures converted), reduced by
    `reduction` (1, 2, 4 or 8) in libjpeg's own scaled transform: a large photograph is decoded straight to the
    small size, never whole. The rows are converted into the picture one by one, so the decode holds the picture,
    one row and libjpeg's own buffers. */
juce::Image decodeJpeg(const juce::uint8* bytes, size_t size, int declaredWidth, int declaredHeight, int reduction)
{
    // On the heap behind pointers set before setjmp: a jump out of libjpeg finds them as they were. Nothing with a
    // destructor is constructed between the setjmp and a libjpeg call that could jump, so the jump skips no
    // clean-up.
    const auto errors = std::make_unique<JpegErrors>();
    const auto info = std::make_unique<jpeg_decompress_struct>();
    const auto row = std::make_unique<std::vector<juce::uint8>>();
    const auto picture = std::make_unique<juce::Image>();
    info->err = jpeg_std_error(&errors->manager);
    errors->manager.error_exit = leaveJpeg;
    errors->manager.output_message = ignoreJpegMessage;

    if (setjmp(errors->exit) != 0)
    {
        jpeg_destroy_decompress(info.get());
        return {};
    }
    jpeg_create_decompress(info.get());
    // A progressive or multi-scan JPEG keeps the whole picture's coefficients while it decodes, at its full size
    // whatever the reduction: past this budget libjpeg stops with an error instead of allocating.
    info->mem->max_memory_to_use = (long)kMaxJpegBufferBytes;
    jpeg_mem_src(info.get(), bytes, (unsigned long)size);
    if (jpeg_read_header(info.get(), TRUE) != JPEG_HEADER_OK || (int)info->image_width != declaredWidth ||
        (int)info->image_height != declaredHeight)
    {
        jpeg_destroy_decompress(info.get());
        return {};
    }
    info->scale_num = 1;
    info->scale_denom = (unsigned int)reduction;
    // CMYK and YCCK come out as four inks, everything else as RGB.
    const bool inks = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = inks ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(info.get());
    const int channels = info->output_components;
    const int width = (int)info->output_width, height = (int)info->output_height;
    if (width != ceilDiv(declaredWidth, reduction) || height != ceilDiv(declaredHeight, reduction) ||
        channels != (inks ? 4 : 3))
    {
        jpeg_destroy_decompress(info.get());
        return {};
    }
    *picture = juce::Image(juce::Image::RGB, width, height, false);
    row->resize((size_t)width * (size_t)channels);
    while (info->output_scanline < info->output_height)
    {
        const int y = (int)info->output_scanline;
        JSAMPROW rows[] = {row->data()};
        if (jpeg_read_scanlines(info.get(), rows, 1) != 1)
            break;
        // No libjpeg call while the row's pixel access lives.
        const juce::Image::BitmapData out(*picture, 0, y, width, 1, juce::Image::BitmapData::writeOnly);
        const auto* src = row->data();
        auto* dest = out.getLinePointer(0);
        for (int x = 0; x < width; ++x, src += channels, dest += out.pixelStride)
        {
            auto* pixel = reinterpret_cast<juce::PixelRGB*>(dest);
            if (inks)
            {
                // The inks come stored inverted (as Adobe's programs write them): each is the light left over.
                const int k = src[3];
                pixel->setARGB(0xff, (juce::uint8)(src[0] * k / 255), (juce::uint8)(src[1] * k / 255),
                               (juce::uint8)(src[2] * k / 255));
            }
            else
            {
                pixel->setARGB(0xff, src[0], src[1], src[2]);
            }
        }
    }
    const bool whole = info->output_scanline == info->output_height;
    if (whole)
        jpeg_finish_decompress(info.get());
    jpeg_destroy_decompress(info.get());
    if (!whole)
        return {};
    return *picture;
}

/** By how much `decode` reduces a picture of `kind` declaring this size: 1 when it fits the limit; for a JPEG
    over it, the least of 2, 4 and 8 that makes it fit; 0 when it is refused. */
int reductionFor(Kind kind, int width, int height)
{
    if (width < 1 || height < 1)
        return 0;
    for (const int by : {1, 2, 4, 8})
    {
        if (acceptable(ceilDiv(width, by), ceilDiv(height, by)))
            return by;
        if (kind != Kind::jpeg)
            break;
    }
    return 0;
}
} // namespace

Kind kindOf(const void* data, size_t size)
{
    const auto* p = static_cast<const juce::uint8*>(data);
    if (p == nullptr)
        return Kind::unknown;
    static const juce::uint8 pngSignature[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    if (size >= 8 && std::memcmp(p, pngSignature, 8) == 0)
        return Kind::png;
    if (size >= 3 && p[0] == 0xff && p[1] == 0xd8 && p[2] == 0xff)
        return Kind::jpeg;
    if (size >= 6 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0))
        return Kind::gif;
    return Kind::unknown;
}

std::optional<std::pair<int, int>> declaredSize(const void* data, size_t size)
{
    const auto* p = static_cast<const juce::uint8*>(data);
    switch (kindOf(data, size))
    {
    case Kind::png:
        return pngSize(p, size);
    case Kind::jpeg:
        return jpegSize(p, size);
    case Kind::gif:
        return gifSize(p, size);
    case Kind::unknown:
        break;
    }
    return std::nullopt;
}

bool acceptable(int width, int height)
{
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
           (juce::int64)width * height <= kMaxPixels;
}

std::optional<std::pair<int, int>> decodedSize(const void* data, size_t size)
{
    const auto declared = declaredSize(data, size);
    if (!declared)
        return std::nullopt;
    const int by = reductionFor(kindOf(data, size), declared->first, declared->second);
    if (by == 0)
        return std::nullopt;
    return std::pair<int, int>(ceilDiv(declared->first, by), ceilDiv(declared->second, by));
}

juce::Image decode(const void* data, size_t size)
{
    if (data == nullptr || size == 0 || (juce::int64)size > kMaxBytes)
        return {};

    const auto declared = declaredSize(data, size);
    if (!declared)
        return {};
    const auto kind = kindOf(data, size);
    const int by = reductionFor(kind, declared->first, declared->second);
    if (by == 0)
        return {};

    const auto* bytes = static_cast<const juce::uint8*>(data);
    juce::Image picture;
    switch (kind)
    {
    case Kind::png:
        picture = decodePng(bytes, size, declared->first, declared->second);
        break;
    case Kind::jpeg:
        picture = decodeJpeg(bytes, size, declared->first, declared->second, by);
        break;
    case Kind::gif:
        picture = decodeGif(bytes, size, declared->first, declared->second);
        break;
    case Kind::unknown:
        break;
    }
    // The decoder must have made what the header said (reduced as asked); anything else is not the picture we
    // measured.
    if (!picture.isValid() || picture.getWidth() != ceilDiv(declared->first, by) ||
        picture.getHeight() != ceilDiv(declared->second, by))
        return {};
    return picture;
}

juce::Image shrink(const juce::Image& picture, int size)
{
    if (!picture.isValid())
        return {};
    size = std::max(1, size);
    const int width = picture.getWidth(), height = picture.getHeight();
    const int larger = std::max(width, height);
    if (larger <= size)
        return picture;

    const float factor = (float)size / (float)larger;
    const int w = std::max(1, juce::roundToInt((float)width * factor));
    const int h = std::max(1, juce::roundToInt((float)height * factor));
    return picture.rescaled(w, h, juce::Graphics::highResamplingQuality);
}

juce::Image decodeFile(const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat status
    {
    };
    // The size is known before a byte is read: a huge or sparse file is refused without being read.
    if (path.isEmpty() || ::stat(path.toRawUTF8(), &status) != 0 || !S_ISREG(status.st_mode) ||
        (juce::int64)status.st_size > kMaxBytes)
        return {};
    const auto bytes = readRegularFile(path.toStdString());
    if (!bytes || (juce::int64)bytes->size() > kMaxBytes)
        return {};
    return decode(bytes->data(), bytes->size());
}

juce::Image cachedFile(const juce::File& file)
{
    const auto key = file.hashCode64();
    if (auto cached = juce::ImageCache::getFromHashCode(key); cached.isValid())
        return cached;
    auto picture = decodeFile(file);
    if (picture.isValid())
        juce::ImageCache::addImageToCache(picture, key);
    return picture;
}

} // namespace tolvane::pictures
