// Damaged copies of the shipped demo sound bank for the driver's tests and the
// tests of the zephra program: the resources folder is copied (the bank, the
// demo program and the demo performance) and one recording of the bank is
// damaged in one way. Members are found by name in the bank's record table,
// never at fixed offsets, so the tests follow whatever bank ships.
#pragma once

#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

enum class BankDamage {
    missingRecording,           // the record renamed away
    emptyRecord,                // size 0, which the archive takes for a deleted entry
    waveWithoutFrames,          // a WAVE header whose data chunk holds no frame
    waveCutInItsHeader,         // the record ends inside the WAVE header
    missingAnalysis,            // the ".qvd" record renamed away
    analysisDamagedInTheMiddle, // 200 bytes overwritten in the middle of the analysis, from a chunk header on
    wave64BitFloat,             // a whole WAVE of 64-bit float samples, which the reader does not read
};

inline const char* describeBankDamage(BankDamage damage)
{
    switch (damage) {
    case BankDamage::missingRecording: return "a missing recording";
    case BankDamage::emptyRecord: return "a size-0 record";
    case BankDamage::waveWithoutFrames: return "a WAVE of 0 frames";
    case BankDamage::waveCutInItsHeader: return "a WAVE cut in its header";
    case BankDamage::missingAnalysis: return "a missing analysis";
    case BankDamage::analysisDamagedInTheMiddle: return "bytes damaged in the middle of the analysis";
    case BankDamage::wave64BitFloat: return "a WAVE of 64-bit float samples";
    }
    return "";
}

// A member of a bank file: its record's place, its data's place and size.
struct BankMember {
    std::string posixPath;
    int64_t recordOffset = 0;
    int64_t dataOffset = 0;
    int64_t size = 0;
};

inline std::vector<BankMember> readBankMembers(const std::string& bankPath)
{
    std::vector<BankMember> members;
    KTFileArchive* archive = KTFileArchive::createForReadingAtPath(KTFilePathForSystemPath(bankPath));
    if (!archive)
        return members;
    _FILE_ARCHIVE_PRIVATE* state = archive->getPrivate();
    for (size_t i = 0; i < state->entries.size(); ++i) {
        const _FILE_ARCHIVE_DESCRIPTION& entry = state->entries[i];
        if (!entry.isFile())
            continue;
        KTString* path = KTFileArchiveGetPosixPath(state, uint32_t(i + 1));
        members.push_back({path ? path->getCString() : "", entry.recordOffset, entry.dataOffset, entry.size});
    }
    archive->close();
    return members;
}

// The first recording of the bank (a ".wav" member with its ".qvd" beside it).
inline std::string firstRecordingOfBank(const std::string& bankPath)
{
    const std::vector<BankMember> members = readBankMembers(bankPath);
    for (const BankMember& member : members) {
        const std::string& name = member.posixPath;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0
            && std::any_of(members.begin(), members.end(), [&](const BankMember& other) { return other.posixPath == name + ".qvd"; }))
            return name;
    }
    return "";
}

// The bytes of a bank file, changed in place.
class BankBytes {
public:
    explicit BankBytes(const std::string& path) : _path(path)
    {
        std::ifstream in(path, std::ios::binary);
        _bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool save() const
    {
        std::ofstream out(_path, std::ios::binary | std::ios::trunc);
        out.write(_bytes.data(), std::streamsize(_bytes.size()));
        return bool(out);
    }
    // The record's size field (64-bit big-endian, 8 bytes into the record).
    void setRecordSize(const BankMember& member, int64_t size)
    {
        for (int i = 0; i < 8; ++i)
            _bytes[size_t(member.recordOffset + 8 + i)] = char(uint64_t(size) >> (56 - 8 * i));
    }
    // The first UTF-16 character of the record's name (36 bytes into it).
    void renameRecord(const BankMember& member)
    {
        _bytes[size_t(member.recordOffset + 36)] = 0;
        _bytes[size_t(member.recordOffset + 37)] = 'X';
    }
    // Where text first occurs in the member's data, or -1.
    int64_t find(const BankMember& member, const std::string& text, int64_t from = 0) const
    {
        const auto begin = _bytes.begin() + std::ptrdiff_t(member.dataOffset);
        const auto end = begin + std::ptrdiff_t(member.size);
        const auto found = std::search(begin + std::ptrdiff_t(from), end, text.begin(), text.end());
        return found == end ? -1 : int64_t(found - begin);
    }
    void putLittleEndian32(int64_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            _bytes[size_t(at + i)] = char(value >> (8 * i));
    }
    void putLittleEndian16(int64_t at, uint16_t value)
    {
        _bytes[size_t(at)] = char(value);
        _bytes[size_t(at + 1)] = char(value >> 8);
    }
    void fill(int64_t at, size_t count, char value) { std::fill_n(_bytes.begin() + std::ptrdiff_t(at), count, value); }

private:
    std::string _path;
    std::vector<char> _bytes;
};

// The member of the bank at the path; size 0 when there is none.
inline BankMember findBankMember(const std::string& bankPath, const std::string& posixPath)
{
    const std::vector<BankMember> members = readBankMembers(bankPath);
    const auto found = std::find_if(members.begin(), members.end(), [&](const BankMember& m) { return m.posixPath == posixPath; });
    return found == members.end() ? BankMember{} : *found;
}

// Copies the resources' banks, demo program and performance into the folder.
inline void copyDemoResources(const std::string& resources, const std::string& folder)
{
    namespace fs = std::filesystem;
    for (const char* sub : {"Soundbanks", "Programs", "Performances"}) {
        fs::create_directories(fs::path(folder) / sub);
        fs::copy(fs::path(resources) / sub, fs::path(folder) / sub, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    }
}

// Copies the resources into the folder and damages the recording (a member
// path of the demo bank) there. False when the bank does not have what the
// damage needs.
inline bool makeDamagedResources(const std::string& resources, const std::string& folder, const std::string& recording, BankDamage damage)
{
    copyDemoResources(resources, folder);
    const std::string bank = folder + "/Soundbanks/ZephraDemo.zephra";
    const BankMember wave = findBankMember(bank, recording);
    const BankMember analysis = findBankMember(bank, recording + ".qvd");
    if (wave.size <= 0 || analysis.size <= 0)
        return false;
    BankBytes bytes(bank);
    switch (damage) {
    case BankDamage::missingRecording:
        bytes.renameRecord(wave);
        break;
    case BankDamage::emptyRecord:
        bytes.setRecordSize(wave, 0);
        break;
    case BankDamage::waveWithoutFrames: {
        const int64_t data = bytes.find(wave, "data");
        if (data < 0)
            return false;
        bytes.putLittleEndian32(wave.dataOffset + 4, uint32_t(data));
        bytes.putLittleEndian32(wave.dataOffset + data + 4, 0);
        bytes.setRecordSize(wave, data + 8);
        break;
    }
    case BankDamage::waveCutInItsHeader:
        bytes.setRecordSize(wave, 20);
        break;
    case BankDamage::wave64BitFloat: {
        // The format chunk says 64-bit float; the data chunk stays as it is.
        const int64_t format = bytes.find(wave, "fmt ");
        if (format < 0)
            return false;
        const int64_t at = wave.dataOffset + format + 8;
        bytes.putLittleEndian16(at, 3);
        bytes.putLittleEndian32(at + 8, 44100 * 8);
        bytes.putLittleEndian16(at + 12, 8);
        bytes.putLittleEndian16(at + 14, 64);
        break;
    }
    case BankDamage::missingAnalysis:
        bytes.renameRecord(analysis);
        break;
    case BankDamage::analysisDamagedInTheMiddle: {
        // The analysis is a file of tagged chunks: the damage starts at the
        // header of the chunk that holds its middle.
        int64_t chunk = -1;
        for (int64_t at = bytes.find(analysis, "DATA"); at >= 0 && at <= analysis.size / 2; at = bytes.find(analysis, "DATA", at + 4))
            chunk = at;
        if (chunk < 0)
            chunk = analysis.size / 2;
        bytes.fill(analysis.dataOffset + chunk, size_t(std::min<int64_t>(200, analysis.size - chunk)), char(0xA5));
        break;
    }
    }
    return bytes.save();
}
