#pragma once

#include <cstddef>

/** Bounds on what a model file may ask for. A hostile or damaged file must not make the player allocate without
    end: anything beyond these is refused with a ModelError before memory is taken. They sit far above every
    network trained in practice (the largest common WaveNet has 16 channels, 20 layers and dilations to 512). */
namespace neural::nam::limits
{

constexpr int maxChannels = 1024; // channels, bottleneck, head sizes, LSTM inputs and outputs
constexpr int maxIoChannels = 64; // network input and output channels
constexpr int maxKernelSize = 256;
constexpr int maxDilation = 1 << 16;
constexpr int maxLayersPerArray = 512;
constexpr int maxLayerArrays = 64;
constexpr int maxLstmHidden = 4096;
constexpr int maxLstmLayers = 64;
constexpr int maxNestingDepth = 8; // containers and condition networks inside one another
constexpr int maxSubmodels = 64;
constexpr int maxLinearReceptiveField = 1 << 20;
constexpr std::size_t maxWeights = std::size_t (1) << 26;
/** The most samples of history all delay lines of one network may hold together (floats). */
constexpr std::size_t maxHistoryFloats = std::size_t (1) << 26;

} // namespace neural::nam::limits
