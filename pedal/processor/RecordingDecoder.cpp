#include "pedal/processor/RecordingDecoder.h"

#include <limits>
#include <memory>

namespace tolvane::pedal
{

RecordingDecoder::RecordingDecoder()
{
    formats.registerBasicFormats();
    formats.registerFormat(new juce::OggVorbisAudioFormat(), false);
}

int RecordingDecoder::load(const ResourceTable& table, const char* name, juce::AudioBuffer<float>& buffer, double& rate)
{
    int size = 0;
    const char* data = table.getNamedResource(name, size);
    if (data == nullptr || size < 1)
        return 0;
    auto stream = std::make_unique<juce::MemoryInputStream>(data, static_cast<size_t>(size), false);
    std::unique_ptr<juce::AudioFormatReader> reader;
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
    {
        reader.reset(formats.getKnownFormat(i)->createReaderFor(stream.get(), false));
        if (reader != nullptr)
            stream.release(); // the reader owns it now
        else
            stream->setPosition(0);
    }
    if (reader == nullptr || reader->lengthInSamples <= 8 || reader->lengthInSamples > std::numeric_limits<int>::max())
        return 0;
    const auto length = static_cast<int>(reader->lengthInSamples);
    buffer.setSize(1, length, false, false, true);
    reader->read(&buffer, 0, length, 0, true, false);
    rate = reader->sampleRate;
    return length;
}

} // namespace tolvane::pedal
