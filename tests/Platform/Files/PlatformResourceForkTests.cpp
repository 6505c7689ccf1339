#include "Platform/Files/PlatformResourceFork.h"

#include <gtest/gtest.h>

#include <algorithm>

using Platform::Resource;

namespace {
Resource resource(std::uint32_t type, std::int16_t id, std::vector<std::uint8_t> data, const char* name = nullptr)
{
    Resource r;
    r.type = type;
    r.id = id;
    r.data = std::move(data);
    if (name)
        r.name.emplace(name, name + std::char_traits<char>::length(name));
    return r;
}
} // namespace

TEST(PlatformResourceFork, BuildsAndParsesForks)
{
    const std::vector<Resource> resources = {
        resource(0x53545220, 128, {'h', 'i'}, "greeting"), resource(0x696E7374, -1, {}),
        resource(0x53545220, 129, {1, 2, 3}),
    };
    const std::vector<std::uint8_t> fork = Platform::buildResourceFork(resources);
    const auto parsed = Platform::parseResourceFork(fork);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 3u);
    // Grouped by type, types in the order first seen.
    EXPECT_EQ((*parsed)[0].id, 128);
    EXPECT_EQ((*parsed)[1].id, 129);
    EXPECT_EQ((*parsed)[2].id, -1);
    ASSERT_TRUE((*parsed)[0].name);
    EXPECT_EQ(std::string((*parsed)[0].name->begin(), (*parsed)[0].name->end()), "greeting");
    EXPECT_FALSE((*parsed)[1].name);

    std::vector<std::uint8_t> data;
    EXPECT_TRUE(Platform::findResource(fork, 0x53545220, 129, data));
    EXPECT_EQ(data, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(Platform::findResource(fork, 0x53545220, 130, data));
    EXPECT_TRUE(Platform::parseResourceFork({})->empty());
    EXPECT_TRUE(Platform::buildResourceFork({}).empty());
}

TEST(PlatformResourceFork, DamagedForksAreRefusedWhole)
{
    const std::vector<std::uint8_t> fork = Platform::buildResourceFork({resource(0x53545220, 128, {'h', 'i'})});
    struct Damage {
        const char* what;
        size_t at;
        std::uint8_t value;
    };
    const size_t mapOffset = size_t(fork[4]) << 24 | size_t(fork[5]) << 16 | size_t(fork[6]) << 8 | fork[7];
    const Damage damages[] = {
        {"map beyond the end", 4, 0x7F},
        {"data length beyond the end", 8, 0x7F},
        {"type list outside the map", mapOffset + 24, 0x7F},
        {"reference count beyond the map", mapOffset + 28 + 2 + 4, 0x7F},
        {"data offset beyond the data", mapOffset + 28 + 10 + 5, 0x7F},
        {"resource length beyond the data", 256, 0x7F},
    };
    for (const Damage& d : damages) {
        std::vector<std::uint8_t> broken = fork;
        broken[d.at] = d.value;
        EXPECT_FALSE(Platform::parseResourceFork(broken)) << d.what;
    }
    EXPECT_FALSE(Platform::parseResourceFork(std::vector<std::uint8_t>(fork.begin(), fork.begin() + 10))) << "a cut header";

    // Two types made the same: one type listed twice, which a lookup by type
    // could never reach and a rebuilt fork would regroup.
    std::vector<std::uint8_t> twoTypes = Platform::buildResourceFork({resource(0x53545220, 128, {'h'}), resource(0x696E7374, 1, {'i'})});
    const size_t twoTypesMap = size_t(twoTypes[4]) << 24 | size_t(twoTypes[5]) << 16 | size_t(twoTypes[6]) << 8 | twoTypes[7];
    ASSERT_TRUE(Platform::parseResourceFork(twoTypes));
    std::copy(twoTypes.begin() + std::ptrdiff_t(twoTypesMap + 30), twoTypes.begin() + std::ptrdiff_t(twoTypesMap + 34),
        twoTypes.begin() + std::ptrdiff_t(twoTypesMap + 38));
    EXPECT_FALSE(Platform::parseResourceFork(twoTypes)) << "a type listed twice";
    EXPECT_FALSE(Platform::parseResourceFork(std::vector<std::uint8_t>(fork.begin(), fork.end() - 1))) << "a cut map";
}
