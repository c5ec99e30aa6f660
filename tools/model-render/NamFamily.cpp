#include "RenderModel.h"

#include "framework/text/JsonText.h"
#include "framework/text/RegularFile.h"
#include "neural/nam/Activation.h"
#include "neural/nam/ImpulseResponseDsp.h"
#include "neural/nam/ModelBuilder.h"
#include "neural/nam/ModelError.h"
#include "neural/nam/Slimmable.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>

namespace tolvane::render
{
namespace
{
std::string lowerExtension (const std::filesystem::path& file)
{
    std::string ext = file.extension().string();
    std::transform (ext.begin(), ext.end(), ext.begin(), [] (unsigned char c) { return (char)std::tolower (c); });
    return ext;
}

/** A JSON file whose root holds "architecture" and "weights" is a NAM model whatever its extension. */
bool looksLikeNamJson (const std::filesystem::path& file)
{
    // Through the door: a regular file of model size at most, one value with its nesting bounded by the parser.
    const auto text = tolvane::readRegularFile(file, nullptr, std::size_t{64} << 20);
    if (!text)
        return false;
    const auto read = tolvane::parseJsonText(*text, tolvane::kModelFileNesting, tolvane::JsonExtent::firstValue);
    return read.ok() && read.value.is_object() && read.value.contains("architecture") && read.value.contains("weights");
}

class NamModel final : public RenderModel
{
public:
    NamModel (std::unique_ptr<neural::nam::Dsp> network, const RenderOptions& options) : dsp (std::move (network))
    {
        for (const auto& [index, value] : options.knobs)
            if (index >= 0 && index + 1 < dsp->numInputChannels())
                knobValues[(std::size_t)index] = value;
    }

    double nativeRate() const override
    {
        const double r = dsp->expectedSampleRate();
        return r > 0.0 ? r : 48000.0;
    }

    void reset (double rate, int maxBlock) override
    {
        const int inputs = dsp->numInputChannels(), outputs = dsp->numOutputChannels();
        knobBuffers.assign ((std::size_t)std::max (0, inputs - 1), std::vector<float> ((std::size_t)maxBlock, 0.0f));
        for (std::size_t k = 0; k < knobBuffers.size(); ++k)
            std::fill (knobBuffers[k].begin(), knobBuffers[k].end(), knobValues[k]);
        outputBuffers.assign ((std::size_t)outputs, std::vector<float> ((std::size_t)maxBlock, 0.0f));
        inputPointers.assign ((std::size_t)inputs, nullptr);
        for (std::size_t k = 0; k < knobBuffers.size(); ++k)
            inputPointers[k + 1] = knobBuffers[k].data();
        outputPointers.clear();
        for (auto& b : outputBuffers)
            outputPointers.push_back (b.data());
        dsp->reset (rate, maxBlock);
        // The knob inputs are constant from the start: settle the network with them in place.
        if (inputs > 1)
        {
            std::vector<float> silence ((std::size_t)maxBlock, 0.0f);
            inputPointers[0] = silence.data();
            for (int done = 0; done < std::max (1, dsp->prewarmSamples()); done += maxBlock)
                dsp->process (inputPointers.data(), outputPointers.data(), maxBlock);
        }
    }

    void process (const float* in, float* out, int n) override
    {
        inputPointers[0] = in;
        dsp->process (inputPointers.data(), outputPointers.data(), n);
        std::copy (outputPointers[0], outputPointers[0] + n, out);
    }

private:
    std::unique_ptr<neural::nam::Dsp> dsp;
    float knobValues[64] = {};
    std::vector<std::vector<float>> knobBuffers, outputBuffers;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
};
} // namespace

std::unique_ptr<RenderModel>
loadNamFamily (const std::filesystem::path& file, const RenderOptions& options, bool& recognised, std::string& error)
{
    const std::string ext = lowerExtension (file);
    recognised = ext == ".nam" || ext == ".wav" || (ext == ".json" && looksLikeNamJson (file));
    if (!recognised)
        return nullptr;

    try
    {
        if (options.fastTanh)
            neural::nam::enableFastTanh();
        std::unique_ptr<neural::nam::Dsp> dsp;
        if (ext == ".wav")
        {
            dsp = neural::nam::ImpulseResponseDsp::fromFile (file, error);
            if (dsp == nullptr)
                return nullptr;
        }
        else
            dsp = neural::nam::loadModel (file);

        if (options.hasSlim)
        {
            if (auto* slimmable = dynamic_cast<neural::nam::SlimmableModel*> (dsp.get()))
                slimmable->setSlimmableSize (options.slim);
            else
                std::cerr << "model-render: the model is not slimmable; --slim ignored\n";
        }
        for (const auto& [index, value] : options.knobs)
            if (index < 0 || index + 1 >= dsp->numInputChannels())
            {
                error = "the model has no knob input " + std::to_string (index);
                return nullptr;
            }
        return std::make_unique<NamModel> (std::move (dsp), options);
    }
    catch (const std::exception& e)
    {
        error = e.what();
        return nullptr;
    }
}

} // namespace tolvane::render
