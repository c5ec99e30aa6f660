#include "tools/sample-banks/Encoders.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace tolvane::samplegen
{

namespace
{

/** Any fixed number serves: it only has to be the same on every run. */
constexpr int kStreamSerial = 0x546F6C76;

/** Samples handed to the encoder per call. */
constexpr int kChunk = 4096;

void appendPage(juce::MemoryBlock& out, const ogg_page& page)
{
    out.append(page.header, static_cast<size_t>(page.header_len));
    out.append(page.body, static_cast<size_t>(page.body_len));
}

/** Every libvorbis and libogg object of one encoding, released together. */
struct Encoder
{
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    ogg_stream_state stream{};
    bool analysing = false;

    Encoder(int rate, float quality)
    {
        vorbis_info_init(&info);
        if (vorbis_encode_init_vbr(&info, 1, rate, quality) != 0)
        {
            vorbis_info_clear(&info);
            throw std::runtime_error("libvorbis refuses this rate and quality");
        }
        vorbis_comment_init(&comment);
        vorbis_analysis_init(&dsp, &info);
        vorbis_block_init(&dsp, &block);
        ogg_stream_init(&stream, kStreamSerial);
        analysing = true;
    }

    ~Encoder()
    {
        ogg_stream_clear(&stream);
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }

    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    /** Encodes whatever the analysis holds and appends the finished pages. */
    void drain(juce::MemoryBlock& out)
    {
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
            {
                ogg_stream_packetin(&stream, &packet);
                ogg_page page;
                while (ogg_stream_pageout(&stream, &page) != 0)
                    appendPage(out, page);
            }
        }
    }
};

} // namespace

juce::MemoryBlock oggVorbisBytes(const Recording& recording, float quality)
{
    Encoder encoder(recording.rate, quality);
    juce::MemoryBlock out;

    ogg_packet identification, comments, codebooks;
    vorbis_analysis_headerout(&encoder.dsp, &encoder.comment, &identification, &comments, &codebooks);
    ogg_stream_packetin(&encoder.stream, &identification);
    ogg_stream_packetin(&encoder.stream, &comments);
    ogg_stream_packetin(&encoder.stream, &codebooks);
    // The headers end their own page, so the audio starts on a fresh one as decoders expect.
    ogg_page page;
    while (ogg_stream_flush(&encoder.stream, &page) != 0)
        appendPage(out, page);

    const auto total = static_cast<int>(recording.samples.size());
    for (int done = 0; done < total; done += kChunk)
    {
        const int count = std::min(kChunk, total - done);
        float** buffer = vorbis_analysis_buffer(&encoder.dsp, count);
        std::copy_n(recording.samples.data() + done, count, buffer[0]);
        vorbis_analysis_wrote(&encoder.dsp, count);
        encoder.drain(out);
    }
    // The end of the input: libvorbis gives the last packet the exact sample count as its granule position,
    // which is what a decoder reports as the length.
    vorbis_analysis_wrote(&encoder.dsp, 0);
    encoder.drain(out);
    while (ogg_stream_flush(&encoder.stream, &page) != 0)
        appendPage(out, page);
    return out;
}

juce::MemoryBlock wavBytes(const Recording& recording)
{
    juce::MemoryOutputStream out;
    const auto frames = static_cast<std::uint32_t>(recording.samples.size());
    const std::uint32_t dataBytes = frames * 2;
    out.write("RIFF", 4);
    out.writeInt(static_cast<int>(36 + dataBytes));
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    out.writeInt(16);                 // size of the format block
    out.writeShort(1);                // integer PCM
    out.writeShort(1);                // one channel
    out.writeInt(recording.rate);     // frames per second
    out.writeInt(recording.rate * 2); // bytes per second
    out.writeShort(2);                // bytes per frame
    out.writeShort(16);               // bits per sample
    out.write("data", 4);
    out.writeInt(static_cast<int>(dataBytes));
    for (const float sample : recording.samples)
    {
        const double scaled = std::round(static_cast<double>(sample) * 32767.0);
        out.writeShort(static_cast<short>(std::clamp(scaled, -32768.0, 32767.0)));
    }
    return out.getMemoryBlock();
}

} // namespace tolvane::samplegen
