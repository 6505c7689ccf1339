/*
 * Checks building resource forks from a list of resources and parsing them back, and that damaged
 * or wasteful forks are refused as a whole. Sound forks come from buildResourceFork() and are then
 * broken at known offsets, or are assembled by hand in forkSharingOneBlock(). Offsets into the map
 * count from its position, which the fork's bytes 4 to 7 hold, highest byte first.
 */
#include "Platform/Files/PlatformResourceFork.h"

#include <gtest/gtest.h>

#include <algorithm>

using Platform::Resource;

namespace {
// A null name leaves r.name unset, which is not the same as an empty name; a given name is stored
// without its terminating zero.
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
    // The two resources of type 0x53545220 are kept apart by one of another type, to show the
    // regrouping; id -1 checks that the sign survives.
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
    // An empty fork is valid and holds no resources, and an empty list builds to zero bytes, so
    // the two directions agree.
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
    // Each entry sets the highest byte of one field to 0x7F, which makes its value far too large.
    // In the map, 24 holds the offset of the type list, 28 the type count, 30 the first type, 34
    // its reference count, and 38 the first reference, whose data offset starts at its byte 5. At
    // 256 the data begins with the length of the first resource.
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
    // Type entries are 8 bytes long from map offset 30, so this copies the first type's four bytes
    // over the second's at 38 and leaves the second's count and offset valid.
    std::copy(twoTypes.begin() + std::ptrdiff_t(twoTypesMap + 30), twoTypes.begin() + std::ptrdiff_t(twoTypesMap + 34),
        twoTypes.begin() + std::ptrdiff_t(twoTypesMap + 38));
    EXPECT_FALSE(Platform::parseResourceFork(twoTypes)) << "a type listed twice";
    EXPECT_FALSE(Platform::parseResourceFork(std::vector<std::uint8_t>(fork.begin(), fork.end() - 1))) << "a cut map";
}

namespace platform_resource_fork_tests {

// A fork with one data block of blockLength bytes and references "STR "
// 128, 129, ... that all point at it.
std::vector<std::uint8_t> forkSharingOneBlock(std::size_t blockLength, std::size_t references)
{
    // Appends value in width bytes, highest first: 256 in 4 bytes gives 0, 0, 1, 0.
    auto put = [](std::vector<std::uint8_t>& bytes, std::uint64_t value, int width) {
        for (int i = width - 1; i >= 0; --i)
            bytes.push_back(std::uint8_t(value >> (8 * i)));
    };
    std::vector<std::uint8_t> data;
    put(data, blockLength, 4);
    for (std::size_t i = 0; i < blockLength; ++i)
        data.push_back(std::uint8_t(i * 7));
    // 28 bytes of map head, 2 for the type count, 8 for one type entry and 12 for each reference:
    // 62 bytes for two references.
    const std::size_t mapLength = 28 + 10 + 12 * references;
    const std::size_t mapOffset = 256 + data.size();
    std::vector<std::uint8_t> header;
    put(header, 256, 4);
    put(header, mapOffset, 4);
    put(header, data.size(), 4);
    put(header, mapLength, 4);
    // The header is padded with zeros to 256 bytes, where the data starts; the map then opens with
    // a second copy of the 16 header bytes.
    std::vector<std::uint8_t> fork = header;
    fork.resize(256);
    fork.insert(fork.end(), data.begin(), data.end());
    fork.insert(fork.end(), header.begin(), header.end());
    put(fork, 0, 8);               // next map, file reference, attributes
    put(fork, 28, 2);              // the type list
    put(fork, mapLength, 2);       // the name list, empty
    put(fork, 0, 2);               // one type
    put(fork, 0x53545220, 4);
    // Counts are stored less one: the single type above is written as 0, and 2000 references as
    // 1999. So references must be at least 1.
    put(fork, references - 1, 2);
    put(fork, 10, 2);              // its references follow the type list
    for (std::size_t r = 0; r < references; ++r) {
        put(fork, 128 + r, 2);
        put(fork, 0xFFFF, 2);      // no name
        put(fork, 0, 4);           // attributes, data at the block
        put(fork, 0, 4);
    }
    return fork;
}

TEST(PlatformResourceFork, SharedDataIsCopiedAtMostAFewTimesTheForksLength)
{
    // Two references to one block: allowed, each resource has the block.
    const std::vector<std::uint8_t> twice = forkSharingOneBlock(16, 2);
    const auto shared = Platform::parseResourceFork(twice);
    ASSERT_TRUE(shared);
    ASSERT_EQ(shared->size(), 2u);
    EXPECT_EQ((*shared)[0].data, (*shared)[1].data);
    EXPECT_EQ((*shared)[1].data.size(), 16u);

    // Thousands of references to a block of half the fork: 64 MB from 57 kB.
    const std::vector<std::uint8_t> crafted = forkSharingOneBlock(32768, 2000);
    std::string reason;
    EXPECT_FALSE(Platform::parseResourceFork(crafted, &reason));
    EXPECT_EQ(reason, "its resources share data that would be copied far more often than the fork is long");
    std::vector<std::uint8_t> data;
    // Looking up one resource is refused as well, though it would copy the block just once.
    EXPECT_FALSE(Platform::findResource(crafted, 0x53545220, 128, data));
}

TEST(PlatformResourceFork, ATypeNamedTwiceIsFoundAmongManyAndSaysSo)
{
    std::vector<Resource> many;
    for (std::uint32_t type = 0; type < 3000; ++type)
        many.push_back(resource(0x41000000 + type, 1, {std::uint8_t(type)}));
    std::vector<std::uint8_t> fork = Platform::buildResourceFork(many);
    ASSERT_TRUE(Platform::parseResourceFork(fork));
    const size_t mapOffset = size_t(fork[4]) << 24 | size_t(fork[5]) << 16 | size_t(fork[6]) << 8 | fork[7];
    const size_t firstType = mapOffset + 28 + 2;
    const size_t lastType = firstType + 8 * (many.size() - 1);
    // Overwrites the last of 3000 type entries, 8 x 2999 = 23,992 bytes after the first, so a
    // check that compared only neighbours would miss the repeat.
    std::copy(fork.begin() + std::ptrdiff_t(firstType), fork.begin() + std::ptrdiff_t(firstType + 4),
        fork.begin() + std::ptrdiff_t(lastType));
    std::string reason;
    EXPECT_FALSE(Platform::parseResourceFork(fork, &reason));
    EXPECT_EQ(reason, "its map names a type twice");
}

} // namespace platform_resource_fork_tests
