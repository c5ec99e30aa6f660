#include "amp/engine/ModelLoading.h"

#include "amp/engine/AidaModel.h"
#include "amp/engine/NamReader.h"
#include "amp/engine/ProteusModel.h"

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
        return r;
    }();
    return readers;
}

} // namespace vantrel::detail
