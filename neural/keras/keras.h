#pragma once

// Keras-layout (AIDA-X) and PyTorch-layout (Proteus) networks, run one sample at a time.
#include "neural/keras/Kernels.h"    // shared inner loops and accurate vectorisable activations
#include "neural/keras/Layers.h"     // run-time layers: dense, LSTM, GRU, activation, PReLU
#include "neural/keras/LayersT.h"    // compile-time twins: LstmLayerT, DenseLayerT
#include "neural/keras/ModelError.h" // ModelError, UnsupportedLayerError, Limits
#include "neural/keras/Network.h"    // Network, LayerNetwork, LstmDenseNetworkT, the JSON builders
#include "neural/keras/Render.h"     // file detection and raw renders for the model tool
#include "neural/keras/Weights.h"    // tensors in Keras layout
