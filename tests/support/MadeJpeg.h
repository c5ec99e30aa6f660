#pragma once

// JPEGs made in a test by libjpeg's own encoder, row by row, so that a large one never needs its whole picture in
// memory.

// libjpeg's header needs size_t and FILE declared first.
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <string>
#include <vector>

namespace tolvane::test
{

/** A JPEG made by libjpeg row by row (the picture is never whole in memory): the left half red, the right half
    blue, in three colours or four inks, progressive when asked. */
inline std::string madeJpeg(int width, int height, bool progressive, bool inks = false)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = (JDIMENSION)width;
    info.image_height = (JDIMENSION)height;
    info.input_components = inks ? 4 : 3;
    info.in_color_space = inks ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 40, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row((size_t)width * (size_t)info.input_components);
    for (int x = 0; x < width; ++x)
    {
        auto* p = row.data() + (size_t)x * (size_t)info.input_components;
        const bool left = x < width / 2;
        if (inks)
            p[0] = 0, p[1] = 255, p[2] = 255, p[3] = 255;
        else
            p[0] = left ? 230 : 20, p[1] = 20, p[2] = left ? 20 : 230;
    }
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(out), outSize);
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

} // namespace tolvane::test
