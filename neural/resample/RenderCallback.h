#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace neural::resample
{

/** A non-owning reference to something callable as `void (const float* in, float* out, int count)`.

    It stores two pointers and never allocates, so it can be made on the audio thread from any lambda.
    The callable must outlive the reference; pass it straight to the call that uses it. */
class RenderCallback
{
public:
    template <typename Callable, typename = std::enable_if_t<!std::is_same_v<std::decay_t<Callable>, RenderCallback>>>
    RenderCallback(Callable&& callable) noexcept // NOLINT: converting on purpose
        : object((void*)std::addressof(callable)),
          call([](void* o, const float* in, float* out, int count)
               { (*static_cast<std::remove_reference_t<Callable>*>(o))(in, out, count); })
    {
    }

    void operator()(const float* in, float* out, int count) const { call(object, in, out, count); }

private:
    void* object;
    void (*call)(void*, const float*, float*, int);
};

} // namespace neural::resample
