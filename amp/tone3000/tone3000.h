#pragma once

/** The TONE3000 client of the amp (namespace vantrel::t3k), over the layer in `t3k/`.

    - Session.h  `Session`: the process's one connection to the service (sign-in, state, user, worker pools)
    - Plates.h   `plateFor`, `gearLabel`: which plate a tone plays on, and its gear kind as the panel prints it
    - Download.h `fetchModel`, `fileNameFor`, `FetchedFile`: model files from the service
    - Pictures.h bounded fetching and decoding of pictures
    - FixtureTransport.h `FixtureTransport`: the offline catalogue of recorded answers

    Library `vantrel_t3k`. */

#include "amp/tone3000/Download.h"
#include "amp/tone3000/FixtureTransport.h"
#include "amp/tone3000/Pictures.h"
#include "amp/tone3000/Plates.h"
#include "amp/tone3000/Session.h"
