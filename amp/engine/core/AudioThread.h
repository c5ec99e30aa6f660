#pragma once

namespace vantrel
{

/** Marks the calling thread as the audio thread while it lives.

    The audio callback opens one at the top of each block; work that must never run there (loading and
    measuring models, which read files and allocate) asks `active()` and refuses. Costs one thread-local
    write on entry and exit. */
class AudioThreadScope
{
public:
    AudioThreadScope() noexcept : previous(marked) { marked = true; }
    ~AudioThreadScope() { marked = previous; }

    AudioThreadScope(const AudioThreadScope&) = delete;
    AudioThreadScope& operator=(const AudioThreadScope&) = delete;

    /** True on a thread inside a scope. */
    static bool active() noexcept { return marked; }

private:
    static inline thread_local bool marked = false;
    bool previous;
};

} // namespace vantrel
