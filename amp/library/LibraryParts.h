#pragma once

/** The model library: what the folder offers.

    - LibraryEntry.h   `vantrel::LibraryEntry` and `LibraryEntry::Source`: one model of the library
    - Library.h        `vantrel::Library` (scan, sidecars, `resolve`, state file, sources, pictures, import),
                       `vantrelLibraryRoot` and the `ModelLoader` it reads models with
    - ImportResult.h   `vantrel::ImportResult` and `ImportBatch`
    - Import.h         `vantrel::importFiles`: the player's files and zip packs
    - Query.h          `vantrel::query`: titles, search words, chips, pack and gear orders
    - PreviewStore.h   `vantrel::PreviewStore` and `PreviewInfo`: the TONE3000 preview folders
    - WriteRefusal.h   `vantrel::refusesWrites` and the player's sentences for a folder that refuses writes

    Library `vantrel_library` (JUCE for paths, UUIDs and zip reading; nlohmann-json for the files). */

#include "amp/library/Import.h"
#include "amp/library/ImportResult.h"
#include "amp/library/Library.h"
#include "amp/library/LibraryEntry.h"
#include "amp/library/PreviewStore.h"
#include "amp/library/Query.h"
#include "amp/library/WriteRefusal.h"
