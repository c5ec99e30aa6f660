#pragma once

/** The TONE3000 client of the amp (namespace vantrel::t3k), over the layer in `t3k/`.

    - Session.h  `Session`: the process's one connection to the service (sign-in, state, user, worker pools)
    - Plates.h   `plateFor`, `gearLabel`: which plate a tone plays on, and its gear kind as the panel prints it

    Library `vantrel_t3k`. */

#include "amp/tone3000/Plates.h"
#include "amp/tone3000/Session.h"
