#pragma once

// Models for the dual rig benchmarks: a stand-in with the arithmetic of a "standard" WaveNet capture (two
// layer arrays of ten dilated layers, 16 and 8 channels, kernel 3, dilations 1..512, tanh), and cabinets played
// by our impulse-response engine.

#include "amp/engine/core/Model.h"
#include "amp/engine/runner/VantrelNam.h"
#include "bench/BenchSupport.h"
#include "neural/ir/ImpulseResponse.h"
#include "neural/nam/Activation.h"
#include "neural/nam/ModelBuilder.h"

#include <Eigen/Dense>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vantrel::bench
{

/** The work of a WaveNet "standard" network on random weights: per layer a dilated convolution of kernel 3,
    the input mix-in, tanh, a 1x1 mix back into the residual stream and the head sum. Plays at any rate. */
class StandardWaveNetStandIn final : public Model
{
public:
    StandardWaveNetStandIn()
    {
        record.name = "standard-stand-in.nam";
        record.format = "NAM";
        record.hasLoudness = true;
        record.loudnessDb = -8.64; // the figure of the real capture
        std::mt19937 random(20260925u);
        arrays.push_back(makeArray(1, 16, 8, random));
        arrays.push_back(makeArray(16, 8, 1, random));
    }

    void reset(double sampleRate, int maxBlockSize) override
    {
        record.sampleRate = sampleRate;
        block = std::max(1, maxBlockSize);
        for (Array& a : arrays)
        {
            for (Layer& l : a.layers)
            {
                l.history.setZero(a.channels, 2 * l.dilation + kRewindBlocks * block);
                l.write = 2 * l.dilation;
            }
            a.residual.setZero(a.channels, block);
            a.head.setZero(a.channels, block);
            a.activation.setZero(a.channels, block);
        }
        condition.setZero(1, block);
        output.setZero(1, block);
    }

    void process(const float* in, float* out, int numSamples) noexcept override
    {
        for (int o = 0; o < numSamples; o += block)
        {
            const int n = std::min(block, numSamples - o);
            condition.leftCols(n) = Eigen::Map<const Eigen::RowVectorXf>(in + o, n);
            Array& first = arrays[0];
            Array& second = arrays[1];
            first.residual.leftCols(n).noalias() = first.rechannel * condition.leftCols(n);
            run(first, n);
            second.residual.leftCols(n).noalias() = second.rechannel * first.residual.leftCols(n);
            second.head.leftCols(n).noalias() = first.headOut * first.head.leftCols(n);
            run(second, n);
            output.leftCols(n).noalias() = second.headOut * second.head.leftCols(n);
            for (int i = 0; i < n; ++i)
                out[o + i] = 0.02f * output(0, i);
        }
    }

    const ModelInfo& info() const noexcept override { return record; }

private:
    static constexpr int kRewindBlocks = 16;

    struct Layer
    {
        int dilation = 1;
        Eigen::MatrixXf taps[3];
        Eigen::VectorXf mixin, bias;
        Eigen::MatrixXf oneByOne;
        Eigen::MatrixXf history; // residual inputs, 2 x dilation behind the write position
        int write = 0;
    };

    struct Array
    {
        int channels = 16;
        Eigen::MatrixXf rechannel, headOut;
        std::vector<Layer> layers;
        Eigen::MatrixXf residual, head, activation;
    };

    static Eigen::MatrixXf randomMatrix(int rows, int cols, float scale, std::mt19937& random)
    {
        std::normal_distribution<float> normal(0.0f, scale);
        Eigen::MatrixXf m(rows, cols);
        for (int c = 0; c < cols; ++c)
            for (int r = 0; r < rows; ++r)
                m(r, c) = normal(random);
        return m;
    }

    static Array makeArray(int inputs, int channels, int headSize, std::mt19937& random)
    {
        Array a;
        a.channels = channels;
        a.rechannel = randomMatrix(channels, inputs, 0.5f, random);
        a.headOut = randomMatrix(headSize, channels, 0.3f, random);
        const float scale = 0.5f / std::sqrt(3.0f * static_cast<float>(channels));
        for (int d = 1; d <= 512; d *= 2)
        {
            Layer l;
            l.dilation = d;
            for (Eigen::MatrixXf& t : l.taps)
                t = randomMatrix(channels, channels, scale, random);
            l.mixin = randomMatrix(channels, 1, 0.3f, random);
            l.bias = randomMatrix(channels, 1, 0.05f, random);
            l.oneByOne = randomMatrix(channels, channels, scale, random);
            a.layers.push_back(std::move(l));
        }
        return a;
    }

    void run(Array& a, int n) noexcept
    {
        for (Layer& l : a.layers)
        {
            if (l.write + n > l.history.cols())
            {
                // Rewind: keep the last 2 x dilation inputs at the front.
                const int keep = 2 * l.dilation;
                l.history.leftCols(keep) = l.history.middleCols(l.write - keep, keep).eval();
                l.write = keep;
            }
            l.history.middleCols(l.write, n) = a.residual.leftCols(n);
            auto z = a.activation.leftCols(n);
            z.noalias() = l.taps[2] * l.history.middleCols(l.write, n);
            z.noalias() += l.taps[1] * l.history.middleCols(l.write - l.dilation, n);
            z.noalias() += l.taps[0] * l.history.middleCols(l.write - 2 * l.dilation, n);
            z.noalias() += l.mixin * condition.leftCols(n);
            z.colwise() += l.bias;
            z = z.array().tanh().matrix();
            a.head.leftCols(n) += z;
            a.residual.leftCols(n).noalias() += l.oneByOne * z;
            l.write += n;
        }
    }

    ModelInfo record;
    int block = 1;
    std::vector<Array> arrays;
    Eigen::RowVectorXf condition, output;
};

/** A cabinet impulse response played by our convolution engine. */
class Cabinet final : public Model
{
public:
    explicit Cabinet(std::unique_ptr<neural::ir::ImpulseResponse> response) : ir(std::move(response))
    {
        record.name = "cabinet.wav";
        record.format = "IR";
        record.trainedSampleRate = ir->sampleRate();
    }

    void reset(double sampleRate, int maxBlockSize) override
    {
        record.sampleRate = sampleRate;
        ir->reset(sampleRate, maxBlockSize);
    }

    void process(const float* in, float* out, int numSamples) noexcept override { ir->process(in, out, numSamples); }

    const ModelInfo& info() const noexcept override { return record; }

private:
    std::unique_ptr<neural::ir::ImpulseResponse> ir;
    ModelInfo record;
};

/** The shared synthetic 48 kHz cabinet, or (without the shared data) 200 ms of decaying noise. */
inline std::unique_ptr<Model> makeCabinet()
{
    std::string error;
    std::unique_ptr<neural::ir::ImpulseResponse> ir;
    const auto dir = tolvane::bench::testdataDir();
    if (!dir.empty())
        ir = neural::ir::ImpulseResponse::fromFile(dir / "models" / "synthetic_cab_48k_pcm24.wav", error);
    if (ir == nullptr)
    {
        std::mt19937 random(48);
        std::normal_distribution<float> normal(0.0f, 0.3f);
        std::vector<float> taps(9600);
        for (std::size_t k = 0; k < taps.size(); ++k)
            taps[k] = normal(random) * std::exp(-static_cast<float>(k) / 1500.0f);
        ir = neural::ir::ImpulseResponse::fromSamples(std::move(taps), 48000.0, error);
    }
    return std::make_unique<Cabinet>(std::move(ir));
}

/** The real "standard" WaveNet capture of the shared data, played by our engine with fast tanh as the amp
    plays it, or (without the shared data) the stand-in of the same arithmetic. */
inline std::unique_ptr<Model> makeAmp()
{
    const auto dir = tolvane::bench::testdataDir();
    if (!dir.empty())
    {
        neural::nam::enableFastTanh();
        std::unique_ptr<neural::nam::Dsp> network;
        try
        {
            network = neural::nam::loadModel(dir / "models" / "BossWN-standard.nam");
        }
        catch (const std::exception&)
        {
        }
        if (network != nullptr)
        {
            ModelInfo info;
            info.name = "BossWN-standard.nam";
            info.format = "NAM";
            info.trainedSampleRate = network->expectedSampleRate();
            info.hasLoudness = network->hasLoudness();
            info.loudnessDb = network->loudness();
            return std::make_unique<VantrelNam>(std::move(network), std::move(info));
        }
    }
    return std::make_unique<StandardWaveNetStandIn>();
}

} // namespace vantrel::bench
