// Part of juce_shared, so that JUCE's JACK code (compiled there) finds the name whichever libraries a program or
// test links.
#include "JackClientName.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tolvane
{
namespace
{
// jack_client_name_size() is 64 with jackd2, the terminating zero included.
std::array<char, 64> clientName{"Tolvane"};
} // namespace

void setJackClientName(const char* name) noexcept
{
    if (name == nullptr || name[0] == '\0')
        return;
    std::size_t length = std::min(std::strlen(name), clientName.size() - 1);
    // Never end inside a multi-byte character: back off over continuation bytes.
    if (length < std::strlen(name))
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    std::memcpy(clientName.data(), name, length);
    clientName[length] = '\0';
}

const char* jackClientName() noexcept
{
    return clientName.data();
}

} // namespace tolvane
