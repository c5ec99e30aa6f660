#include "amp/engine/loading/ModelLoading.h"

#include "amp/engine/readers/AidaModel.h"
#include "amp/engine/readers/NamReader.h"
#include "amp/engine/readers/ProteusModel.h"
#include "amp/engine/runner/VantrelNam.h"
#include "neural/ir/ImpulseResponse.h"
#include "neural/nam/ImpulseResponseDsp.h"

namespace vantrel::detail
{

// One entry per kind of file; an entry left empty refuses its files with "This build of Vantrel cannot play
// that kind of file." until its reader is linked in here.
const ModelReaders& builtInReaders()
{
    static const ModelReaders readers = []
    {
        ModelReaders r;
        r.nam = &loadNam;
        r.proteus = &loadProteusFile;
        r.aida = &loadAidaFile;
        r.namRead = &loadNamRead;
        r.proteusRead = &loadProteusRead;
        r.aidaRead = &loadAidaRead;
        // The impulse response applies the cabinet gain itself, so the runner adds none.
        r.cabinet = [](std::unique_ptr<neural::ir::ImpulseResponse> response, ModelInfo info) -> std::unique_ptr<Model>
        {
            auto network = std::make_unique<neural::nam::ImpulseResponseDsp>(std::move(response));
            return std::make_unique<VantrelNam>(std::move(network), std::move(info), 1.0f);
        };
        return r;
    }();
    return readers;
}

} // namespace vantrel::detail
