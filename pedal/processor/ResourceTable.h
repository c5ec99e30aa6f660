#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace tolvane::pedal
{

/** One embedded file: its resource name ("cheer_ogg"), its bytes and their count. */
struct Resource
{
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

/** A pedal's embedded files, found by name, in the form the sample banks ask for: `getNamedResource` returns the
    bytes of a file and sets its size, or returns null and sets 0 for a null, empty or unknown name. Names are
    found by their hash (h = 31 h + c over the characters, 32 bits, wrapping, from 0); a hash match is confirmed
    by comparing the name, so two names with one hash never answer for each other. The table keeps a view of
    `entries`, which must outlive it (the pedals keep theirs in a function-local static). Lookups allocate
    nothing and any thread may make them. */
class ResourceTable
{
public:
    explicit constexpr ResourceTable(std::span<const Resource> entries) noexcept : entries(entries) {}

    /** The resource's bytes (and `size` set to their count), or null (and 0) when there is no such name. */
    const char* getNamedResource(const char* name, int& size) const noexcept
    {
        size = 0;
        if (name == nullptr || *name == '\0')
            return nullptr;
        const std::uint32_t wanted = hashName(name);
        for (const auto& entry : entries)
        {
            if (hashName(entry.name) == wanted && std::strcmp(entry.name, name) == 0)
            {
                size = static_cast<int>(entry.size);
                return reinterpret_cast<const char*>(entry.data);
            }
        }
        return nullptr;
    }

    /** Every resource, in the order the table was made with. */
    std::span<const Resource> all() const noexcept { return entries; }

    /** The names' hash: h = 31 h + c over the characters (as unsigned bytes), 32 bits, from 0. */
    static constexpr std::uint32_t hashName(const char* name) noexcept
    {
        std::uint32_t h = 0;
        for (; *name != '\0'; ++name)
            h = 31u * h + static_cast<unsigned char>(*name);
        return h;
    }

private:
    std::span<const Resource> entries;
};

} // namespace tolvane::pedal
