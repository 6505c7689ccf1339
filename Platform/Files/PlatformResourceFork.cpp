/*
 * Converts between the bytes of a resource fork and a list of Resource values. A fork here is a
 * 16-byte header, a data area of length-prefixed blocks, and a map holding a type list, 12-byte
 * references and names. parseResourceFork follows offsets from header to map to type to reference
 * to data and name, checking each range before reading it. buildResourceFork goes the other way,
 * laying out data and names first because the references need their offsets. findResource is a
 * parse followed by a linear search.
 */
#include "Platform/Files/PlatformResourceFork.h"

#include <algorithm>
#include <map>

namespace Platform {

namespace {

constexpr std::size_t kHeaderLength = 16;
constexpr std::size_t kDataStart = 256;
// The map's bytes before its type list as buildResourceFork lays it out; offsets 24 and 26 in it
// hold where the type list and the name list start.
constexpr std::size_t kMapHeaderLength = 28;
// The data a fork's resources may copy, in lengths of the fork.
constexpr std::size_t kMaximumCopiedForks = 4;

// These readers and writers take the high byte first, so 00 00 01 00 reads as 256. They check no
// bounds: the caller must have established that the bytes exist.
std::uint32_t read32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
std::uint16_t read16(const std::vector<std::uint8_t>& b, std::size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }
std::uint32_t read24(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t(b[at]) << 16 | std::uint32_t(b[at + 1]) << 8 | b[at + 2];
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    b[at] = std::uint8_t(v >> 24);
    b[at + 1] = std::uint8_t(v >> 16);
    b[at + 2] = std::uint8_t(v >> 8);
    b[at + 3] = std::uint8_t(v);
}
void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v)
{
    b[at] = std::uint8_t(v >> 8);
    b[at + 1] = std::uint8_t(v);
}

// Whether [at, at + length) lies within [begin, end).
bool within(std::size_t begin, std::size_t end, std::size_t at, std::size_t length)
{
    // Subtracts rather than computing at + length, which could wrap for a huge length. With end 40
    // and at 36, length 4 passes and 5 fails; a length of 0 passes even at the end.
    return at >= begin && at <= end && length <= end - at;
}

} // namespace

std::optional<std::vector<Resource>> parseResourceFork(const std::vector<std::uint8_t>& fork, std::string* reason)
{
    auto refuse = [reason](const char* why) -> std::optional<std::vector<Resource>> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    std::vector<Resource> resources;
    // No bytes is a valid fork without resources, so the answer is an empty list and not nullopt.
    if (fork.empty())
        return resources;
    if (fork.size() < kHeaderLength)
        return refuse("its header is cut short");
    const std::size_t dataOffset = read32(fork, 0);
    const std::size_t mapOffset = read32(fork, 4);
    const std::size_t dataLength = read32(fork, 8);
    const std::size_t mapLength = read32(fork, 12);
    // The minimum map length also makes the two offset reads at 24 and 26 below stay inside the
    // fork.
    if (!within(0, fork.size(), dataOffset, dataLength) || !within(0, fork.size(), mapOffset, mapLength)
        || mapLength < kMapHeaderLength + 2)
        return refuse("its data or its map lies outside it");
    const std::size_t mapEnd = mapOffset + mapLength;
    const std::size_t typeList = mapOffset + read16(fork, mapOffset + 24);
    // Not checked here, since a map whose resources have no names never uses it; each name is
    // checked where it is read.
    const std::size_t nameList = mapOffset + read16(fork, mapOffset + 26);
    if (!within(mapOffset, mapEnd, typeList, 2))
        return refuse("its type list lies outside its map");
    // The count is stored less one; 0xFFFF stands for no types at all.
    const std::uint16_t storedTypes = read16(fork, typeList);
    const std::size_t types = storedTypes == 0xFFFF ? 0 : std::size_t(storedTypes) + 1;
    if (!within(mapOffset, mapEnd, typeList + 2, 8 * types))
        return refuse("its type list lies outside its map");
    // The type list has one entry per type, which a lookup by type relies
    // on: a map that names a type twice is inconsistent.
    std::vector<std::uint32_t> sortedTypes(types);
    // A copy is sorted, so the loop below still walks the types in map order.
    for (std::size_t t = 0; t < types; ++t)
        sortedTypes[t] = read32(fork, typeList + 2 + 8 * t);
    std::sort(sortedTypes.begin(), sortedTypes.end());
    if (std::adjacent_find(sortedTypes.begin(), sortedTypes.end()) != sortedTypes.end())
        return refuse("its map names a type twice");
    // Reference lists may not overlap, so a map holds at most one reference
    // per 12 of its bytes; more would only repeat data.
    std::size_t total = 0;
    // Each resource's data is copied. Resources of a sound fork have data of
    // their own, which together fit in the fork; references that share data
    // may copy it again, but never more than kMaximumCopiedForks times the
    // fork, which any number of references to one large block would.
    std::size_t copied = 0;
    const std::size_t copiedLimit = kMaximumCopiedForks * fork.size();
    for (std::size_t t = 0; t < types; ++t) {
        const std::size_t entry = typeList + 2 + 8 * t;
        const std::uint32_t type = read32(fork, entry);
        // Stored less one like the type count, so 0 means one reference and a listed type is never
        // empty.
        const std::size_t count = std::size_t(read16(fork, entry + 4)) + 1;
        total += count;
        // Checked before the references are walked: a map of 100 bytes allows 8 in total, whatever
        // counts its types claim.
        if (total > mapLength / 12)
            return refuse("its map holds more references than fit in it");
        // Counted from the start of the type list, not of the map.
        const std::size_t references = typeList + read16(fork, entry + 6);
        for (std::size_t r = 0; r < count; ++r) {
            const std::size_t reference = references + 12 * r;
            if (!within(mapOffset, mapEnd, reference, 12))
                return refuse("a reference lies outside its map");
            Resource resource;
            resource.type = type;
            // A reference holds the id at 0, the name offset at 2, the attributes at 4 and a
            // 24-bit data offset at 5; its last four bytes are not read.
            resource.id = std::int16_t(read16(fork, reference));
            const std::uint16_t nameOffset = read16(fork, reference + 2);
            resource.attributes = fork[reference + 4];
            const std::size_t dataAt = dataOffset + read24(fork, reference + 5);
            if (!within(dataOffset, dataOffset + dataLength, dataAt, 4))
                return refuse("a resource's data lies outside its data");
            // The four length bytes were checked first, as the length itself is needed for the
            // second check. A block at 256 with length 10 has its data in bytes 260 to 269.
            const std::size_t length = read32(fork, dataAt);
            if (!within(dataOffset, dataOffset + dataLength, dataAt + 4, length))
                return refuse("a resource's data lies outside its data");
            // Added up before the copy is made. In a fork of 1000 bytes the limit is 4000, so a
            // 900-byte block may be referenced four times (3600) and the fifth (4500) refuses the
            // fork.
            copied += length;
            if (copied > copiedLimit)
                return refuse("its resources share data that would be copied far more often than the fork is long");
            resource.data.assign(fork.begin() + std::ptrdiff_t(dataAt + 4), fork.begin() + std::ptrdiff_t(dataAt + 4 + length));
            if (nameOffset != 0xFFFF) {
                const std::size_t nameAt = nameList + nameOffset;
                // The first test must come first: it covers the length byte that the second one
                // reads.
                if (!within(mapOffset, mapEnd, nameAt, 1) || !within(mapOffset, mapEnd, nameAt + 1, fork[nameAt]))
                    return refuse("a resource's name lies outside its map");
                resource.name.emplace(fork.begin() + std::ptrdiff_t(nameAt + 1), fork.begin() + std::ptrdiff_t(nameAt + 1 + fork[nameAt]));
            }
            resources.push_back(std::move(resource));
        }
    }
    return resources;
}

std::vector<std::uint8_t> buildResourceFork(const std::vector<Resource>& resources)
{
    if (resources.empty())
        return {};
    // Types in the order of their first resource.
    std::vector<std::uint32_t> typeOrder;
    std::map<std::uint32_t, std::vector<const Resource*>> byType;
    for (const Resource& r : resources) {
        // Tested before byType[r.type] creates the entry, or no type would ever count as new.
        // Types A, B, A give the order A, B with both A resources together, so a parse may return
        // another order than was put in.
        if (!byType.count(r.type))
            typeOrder.push_back(r.type);
        // Pointers into the caller's list, which also serve as keys of placed; nothing is copied
        // until the data is laid out.
        byType[r.type].push_back(&r);
    }
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> names;
    std::map<const Resource*, std::pair<std::uint32_t, std::uint16_t>> placed; // data offset, name offset
    for (std::uint32_t type : typeOrder)
        for (const Resource* r : byType[type]) {
            // Offsets count from the start of the data area and point at the length prefix: after
            // a first resource of 10 bytes, the second starts at 14.
            const std::uint32_t at = std::uint32_t(data.size());
            data.resize(data.size() + 4);
            put32(data, at, std::uint32_t(r->data.size()));
            data.insert(data.end(), r->data.begin(), r->data.end());
            std::uint16_t nameOffset = 0xFFFF;
            if (r->name) {
                nameOffset = std::uint16_t(names.size());
                // The length is stored in one byte, so a longer name is cut to 255. An empty name
                // is still written, with length 0, and stays distinct from no name, which is
                // 0xFFFF.
                const std::size_t length = std::min<std::size_t>(r->name->size(), 255);
                names.push_back(std::uint8_t(length));
                names.insert(names.end(), r->name->begin(), r->name->begin() + std::ptrdiff_t(length));
            }
            placed[r] = {at, nameOffset};
        }
    const std::size_t typeListLength = 2 + 8 * typeOrder.size();
    std::vector<std::uint8_t> map(kMapHeaderLength + typeListLength + 12 * resources.size());
    put16(map, 24, std::uint16_t(kMapHeaderLength));
    // Taken before the names are appended, when the map's size is exactly where they will start.
    // One type with two resources gives 28 + 10 + 24 = 62.
    put16(map, 26, std::uint16_t(map.size()));
    put16(map, kMapHeaderLength, std::uint16_t(typeOrder.size() - 1));
    std::size_t referenceAt = kMapHeaderLength + typeListLength;
    for (std::size_t t = 0; t < typeOrder.size(); ++t) {
        const auto& list = byType[typeOrder[t]];
        const std::size_t entry = kMapHeaderLength + 2 + 8 * t;
        put32(map, entry, typeOrder[t]);
        put16(map, entry + 4, std::uint16_t(list.size() - 1));
        // The first type's references follow the type list directly, so with one type this offset
        // is 10.
        put16(map, entry + 6, std::uint16_t(referenceAt - kMapHeaderLength));
        for (const Resource* r : list) {
            put16(map, referenceAt, std::uint16_t(r->id));
            put16(map, referenceAt + 2, placed[r].second);
            map[referenceAt + 4] = r->attributes;
            const std::uint32_t dataAt = placed[r].first;
            map[referenceAt + 5] = std::uint8_t(dataAt >> 16);
            map[referenceAt + 6] = std::uint8_t(dataAt >> 8);
            map[referenceAt + 7] = std::uint8_t(dataAt);
            referenceAt += 12;
        }
    }
    map.insert(map.end(), names.begin(), names.end());

    std::vector<std::uint8_t> fork(kDataStart);
    fork.insert(fork.end(), data.begin(), data.end());
    const std::size_t mapOffset = fork.size();
    fork.insert(fork.end(), map.begin(), map.end());
    // The header waits until both parts are in place and must be complete before it is copied into
    // the map. One unnamed resource of 10 bytes gives data length 14 and a map at 270.
    put32(fork, 0, std::uint32_t(kDataStart));
    put32(fork, 4, std::uint32_t(mapOffset));
    put32(fork, 8, std::uint32_t(data.size()));
    put32(fork, 12, std::uint32_t(map.size()));
    // The map starts with a copy of the header.
    std::copy(fork.begin(), fork.begin() + kHeaderLength, fork.begin() + std::ptrdiff_t(mapOffset));
    return fork;
}

// Each call parses the whole fork and copies every resource, so for many lookups parse once
// instead. Damage anywhere in the fork gives false even if the wanted resource is intact, and data
// is left untouched whenever the answer is false.
bool findResource(const std::vector<std::uint8_t>& fork, std::uint32_t type, std::int16_t id, std::vector<std::uint8_t>& data)
{
    const auto resources = parseResourceFork(fork);
    if (!resources)
        return false;
    for (const Resource& r : *resources)
        if (r.type == type && r.id == id) {
            data = r.data;
            return true;
        }
    return false;
}

} // namespace Platform
