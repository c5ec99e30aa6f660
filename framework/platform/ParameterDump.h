#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tolvane
{

/** Writes the processor's parameter list to the file named by the environment variable TOLVANE_DUMP_PARAMS, when
    that is set: for each parameter in host order its ID, a tab, "1" when the host may automate it else "0", and
    CR LF. Test rigs read the file to check what a program shows its host.

    The variable must name an absolute path in a folder that exists; anything else (empty, relative, a missing
    folder, no permission) writes nothing and makes no folder. The file is replaced in one rename, so a reader never
    sees half a list. Message thread (a processor's constructor). */
void dumpParameterList(const juce::AudioProcessor& processor);

} // namespace tolvane
