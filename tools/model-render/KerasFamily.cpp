// The AIDA-X and Proteus family of the render tool: raw renders as the reference renders were made, the knob
// values handed to the network as they are.
#include "tools/model-render/RenderModel.h"

#include "neural/keras/Render.h"

namespace tolvane::render
{
namespace
{
class KerasRawModel final : public RenderModel
{
public:
    KerasRawModel (std::filesystem::path fileIn, RenderOptions optionsIn, double rateIn)
        : file (std::move (fileIn)), options (std::move (optionsIn)), rate (rateIn)
    {
    }

    // A file that states no rate plays at any; 48 kHz is the usual one.
    double nativeRate() const override { return rate > 0.0 ? rate : 48000.0; }

    void reset (double hostRate, int maxBlock) override
    {
        std::string ignored; // the file was opened once already, so it opens again
        renderer.open (file, hostRate, options.knobs, maxBlock, ignored, knobUnits);
    }

    void process (const float* in, float* out, int n) override { renderer.process (in, out, (std::size_t) n); }

private:
    // Raw renders take knob values in the network's units, as the NAM family does.
    static constexpr auto knobUnits = neural::keras::RawRenderer::KnobUnits::network;

    std::filesystem::path file;
    RenderOptions options;
    double rate = 0.0;
    neural::keras::RawRenderer renderer;
};
} // namespace

std::unique_ptr<RenderModel>
    loadKerasFamily (const std::filesystem::path& file, const RenderOptions& options, bool& recognised, std::string& error)
{
    recognised = neural::keras::isKerasModelFile (file);
    if (! recognised)
        return nullptr;
    neural::keras::RawRenderer probe;
    if (! probe.open (file, 0.0, options.knobs, 64, error, neural::keras::RawRenderer::KnobUnits::network))
        return nullptr;
    return std::make_unique<KerasRawModel> (file, options, probe.modelRate());
}

} // namespace tolvane::render
