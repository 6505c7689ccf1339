// Resource forks from arbitrary bytes: the parser answers the resources or
// refuses the fork, never reads outside it, and what it answers builds a fork
// that parses back to the same resources.
#include "FuzzSupport.h"

#include "Platform/Files/PlatformResourceFork.h"

ZEPHRA_FUZZ_TARGET(fuzz_resource_fork)(const uint8_t* data, size_t size)
{
    const std::vector<std::uint8_t> fork(data, data + size);
    const auto resources = Platform::parseResourceFork(fork);
    if (!resources)
        return 0;
    const auto again = Platform::parseResourceFork(Platform::buildResourceFork(*resources));
    if (!again || again->size() != resources->size())
        __builtin_trap();
    for (size_t i = 0; i < resources->size(); ++i)
        if ((*again)[i].data != (*resources)[i].data || (*again)[i].id != (*resources)[i].id)
            __builtin_trap();
    return 0;
}
