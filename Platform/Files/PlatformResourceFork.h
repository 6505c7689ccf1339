// The classic resource-fork layout kept in a file's resource fork: resources
// named by a four-character type and a 16-bit id. Forks read from files are
// outside input: every offset and length is checked, and a fork that does not
// hold together is refused whole, never half read.
//
//     std::vector<std::uint8_t> fork;                       // Platform::readResourceFork
//     std::vector<std::uint8_t> bytes;
//     if (Platform::findResource(fork, makeFourCharCode("STR "), 128, bytes)) ...
//
// Threads: plain functions over the caller's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

struct Resource {
    std::uint32_t type = 0;
    std::int16_t id = 0;
    std::uint8_t attributes = 0;
    std::optional<std::vector<std::uint8_t>> name; // a Pascal string's text, none without a name
    std::vector<std::uint8_t> data;
};

// Every resource of a fork, in map order; nothing for a fork that does not hold
// together, among them a map whose type list names one type twice (the type
// list has one entry per type) and one whose references share data so often
// that copying it would take more than four times the fork's length. Then
// reason, when given, says why, as the end of a sentence ("its map names a
// type twice"). An empty fork holds no resources.
std::optional<std::vector<Resource>> parseResourceFork(const std::vector<std::uint8_t>& fork, std::string* reason = nullptr);

// The fork bytes for the resources (an empty list gives an empty fork).
std::vector<std::uint8_t> buildResourceFork(const std::vector<Resource>& resources);

// The data of the first resource of that type and id; false when there is none
// or the fork does not hold together.
bool findResource(const std::vector<std::uint8_t>& fork, std::uint32_t type, std::int16_t id, std::vector<std::uint8_t>& data);

} // namespace Platform
