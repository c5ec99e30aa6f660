// Every pedal's engine behind the shell's door: fed the absurd input directly (as a stage may meet it from an
// unstable design or a state gone wrong), each sends the stage that left its range back to rest and plays on.
#include "plugins/brollen/BrollenEngine.h"
#include "plugins/clemmor/ClemmorEngine.h"
#include "plugins/crovant/CrovantEngine.h"
#include "plugins/distrow/DistrowEngine.h"
#include "plugins/fennick/FennickEngine.h"
#include "plugins/frastel/FrastelEngine.h"
#include "plugins/gaudril/GaudrilEngine.h"
#include "plugins/halvenor/HalvenorEngine.h"
#include "plugins/kestrum/KestrumEngine.h"
#include "plugins/lindrow/LindrowEngine.h"
#include "plugins/merlisk/MerliskEngine.h"
#include "plugins/morvask/MorvaskEngine.h"
#include "plugins/ombrek/OmbrekEngine.h"
#include "plugins/pellwyn/PellwynEngine.h"
#include "plugins/plenwick/PlenwickEngine.h"
#include "plugins/pondrel/PondrelEngine.h"
#include "plugins/prenth/PrenthEngine.h"
#include "plugins/quasmel/QuasmelEngine.h"
#include "plugins/sodrin/SodrinEngine.h"
#include "plugins/tervish/TervishEngine.h"
#include "plugins/tinsmor/TinsmorPedal.h"
#include "plugins/tresk/TreskEngine.h"
#include "plugins/vornish/VornishEngine.h"
#include "plugins/walbine/WalbineEngine.h"
#include "plugins/zanthe/ZantheEngine.h"
#include "tests/pedal/AbsurdBursts.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace bursts = tolvane::test::bursts;
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

/** One engine as its processor drives it: prepared at 48 kHz for blocks of 256, then block by block. */
struct Runner
{
    virtual ~Runner() = default;
    virtual void block(const float* inL, const float* inR, float* outL, float* outR, int n) = 0;
};

/** An engine whose defaults play and whose `process` is the whole block. */
template <typename E>
struct Plain final : Runner
{
    std::unique_ptr<E> engine = std::make_unique<E>();
    Plain() { engine->prepare(kRate, kBlock); }
    void block(const float* inL, const float* inR, float* outL, float* outR, int n) override
    {
        engine->process(inL, inR, outL, outR, n);
    }
};

struct Morvask final : Runner
{
    std::unique_ptr<tolvane::morvask::MorvaskEngine> engine = std::make_unique<tolvane::morvask::MorvaskEngine>();
    Morvask() { engine->prepare(kRate, kBlock); }
    void block(const float* inL, const float* inR, float* outL, float* outR, int n) override
    {
        engine->setUpBlock();
        engine->process(inL, inR, outL, outR, n);
    }
};

struct Prenth final : Runner
{
    std::unique_ptr<prenth::PrenthEngine> engine = std::make_unique<prenth::PrenthEngine>();
    Prenth() { engine->prepare(kRate, kBlock); }
    void block(const float* inL, const float* inR, float* outL, float* outR, int n) override
    {
        engine->setParams({});
        engine->process(inL, inR, outL, outR, n);
    }
};

struct Pondrel final : Runner
{
    std::unique_ptr<pondrel::Engine> engine = std::make_unique<pondrel::Engine>();
    Pondrel() { engine->prepare(kRate, 4096); }
    void block(const float* inL, const float* inR, float* outL, float* outR, int n) override
    {
        pondrel::Curve curve;
        curve.bands = {4.0f, -3.0f, 2.0f, 5.0f, -4.0f, 3.0f, 6.0f};
        engine->retarget(curve, false);
        std::copy_n(inL, n, outL);
        std::copy_n(inR, n, outR);
        engine->process(outL, outR, n);
    }
};

struct Crovant final : Runner
{
    std::unique_ptr<crovant::Pedal> pedal = std::make_unique<crovant::Pedal>();
    Crovant() { pedal->prepare(kRate, kBlock); }
    void block(const float* inL, const float* inR, float* outL, float* outR, int n) override
    {
        pedal->setParams({});
        pedal->process(inL, inR, outL, outR, n);
    }
};

struct EngineCase
{
    const char* name;
    std::function<std::unique_ptr<Runner>()> make;
};

const EngineCase kEngines[] = {
    {"brollen", [] { return std::make_unique<Plain<brollen::BrollenEngine>>(); }},
    {"clemmor", [] { return std::make_unique<Plain<tolvane::clemmor::ClemmorEngine>>(); }},
    {"crovant", [] { return std::make_unique<Crovant>(); }},
    {"distrow", [] { return std::make_unique<Plain<distrow::DistrowEngine>>(); }},
    {"fennick", [] { return std::make_unique<Plain<fennick::FennickEngine>>(); }},
    {"frastel", [] { return std::make_unique<Plain<frastel::FrastelEngine>>(); }},
    {"gaudril", [] { return std::make_unique<Plain<gaudril::GaudrilEngine>>(); }},
    {"halvenor", [] { return std::make_unique<Plain<tolvane::halvenor::HalvenorEngine>>(); }},
    {"kestrum", [] { return std::make_unique<Plain<kestrum::KestrumEngine>>(); }},
    {"lindrow", [] { return std::make_unique<Plain<lindrow::LindrowEngine>>(); }},
    {"merlisk", [] { return std::make_unique<Plain<merlisk::MerliskEngine>>(); }},
    {"morvask", [] { return std::make_unique<Morvask>(); }},
    {"ombrek", [] { return std::make_unique<Plain<ombrek::OmbrekEngine>>(); }},
    {"pellwyn", [] { return std::make_unique<Plain<pellwyn::PellwynEngine>>(); }},
    {"plenwick", [] { return std::make_unique<Plain<tolvane::plenwick::PlenwickEngine>>(); }},
    {"pondrel", [] { return std::make_unique<Pondrel>(); }},
    {"prenth", [] { return std::make_unique<Prenth>(); }},
    {"quasmel", [] { return std::make_unique<Plain<quasmel::QuasmelEngine>>(); }},
    {"sodrin", [] { return std::make_unique<Plain<sodrin::SodrinEngine>>(); }},
    {"tervish", [] { return std::make_unique<Plain<tervish::TervishEngine>>(); }},
    {"tinsmor", [] { return std::make_unique<Plain<tinsmor::TinsmorPedal>>(); }},
    {"tresk", [] { return std::make_unique<Plain<tolvane::tresk::TreskEngine>>(); }},
    {"vornish", [] { return std::make_unique<Plain<vornish::VornishEngine>>(); }},
    {"walbine", [] { return std::make_unique<Plain<walbine::WalbineEngine>>(); }},
    {"zanthe", [] { return std::make_unique<Plain<zanthe::ZantheEngine>>(); }},
};
static_assert(std::size(kEngines) == 25, "one row for every pedal's engine");

/** What a fresh `engine` plays over the played signal with a burst of `peak`; `allocations` counts what the
    blocks (with every reset they set off) allocated. */
bursts::Level after(const EngineCase& engine, float peak, std::size_t& allocations)
{
    const auto runner = engine.make();
    const std::vector<float> in = bursts::playedWithBurst(kRate, peak);
    std::vector<std::vector<float>> out(2, std::vector<float>(in.size()));
    const tolvane::test::AllocationGuard guard;
    for (std::size_t at = 0; at < in.size(); at += kBlock)
    {
        const int n = int(std::min<std::size_t>(kBlock, in.size() - at));
        runner->block(in.data() + at, in.data() + at, out[0].data() + at, out[1].data() + at, n);
    }
    allocations = guard.allocations();
    return bursts::levelAfter(out, kRate);
}

TEST(EngineRecovery, AStageDrivenOutOfRangeIsResetAndTheEnginePlaysOn)
{
    for (const EngineCase& engine : kEngines)
    {
        std::size_t allocations = 0;
        const bursts::Level clean = after(engine, bursts::kFullScale, allocations);
        for (const float peak : bursts::kAbsurdPeaks)
        {
            const bursts::Level hit = after(engine, peak, allocations);
            SCOPED_TRACE(std::string(engine.name) + " after a burst of " + std::to_string(peak) + ": rms " +
                         std::to_string(hit.rms) + " against " + std::to_string(clean.rms));
            bursts::expectNormal(hit, clean);
            EXPECT_EQ(allocations, 0u) << "the resets run on the audio thread";
        }
    }
}

} // namespace
