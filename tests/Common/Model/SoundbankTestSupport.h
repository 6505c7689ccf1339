// Helpers for tests of sound banks: a temporary folder per test and bank
// files written member by member (an "/Info.plist" from a dictionary, any
// other member as bytes), in the open or the packed archive form.
#pragma once

#include "../../Platform/Files/TemporaryFolder.h"

#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

inline KTString* text(const std::string& value) { return KTStringForSystemText(value); }
inline std::string textOf(KTString* value) { return value ? KTSystemTextForString(value) : "(nil)"; }
// Paths are the system's UTF-8, as a user's folders name them.
inline KTFilePath* posixFilePath(const std::string& path) { return KTFilePathForSystemPath(path); }

// The XML property list of string values, as bank makers write "/Info.plist".
inline std::string infoPropertyList(const std::vector<std::pair<std::string, std::string>>& entries)
{
    KTDictionary* info = KTDictionary::create();
    for (const auto& [key, value] : entries)
        info->setObjectForKey(text(value), text(key));
    KTData* data = info->getXMLData();
    return std::string(static_cast<const char*>(data->getBytes()), size_t(data->getLength()));
}

// Writes a bank archive whose members are given by POSIX path; folders on
// the way are made. Packed, the archive is deployed read-only as shipped
// banks are. False when a step fails.
inline bool writeBankFile(const std::string& path, const std::map<std::string, std::string>& members, bool packed = false)
{
    const std::string openPath = packed ? path + ".open" : path;
    KTFileArchive* archive = KTNewObject<KTFileArchive>();
    archive->initForWritingAtPath(posixFilePath(openPath));
    bool written = true;
    for (const auto& [member, contents] : members) {
        for (size_t slash = member.find('/', 1); slash != std::string::npos; slash = member.find('/', slash + 1)) {
            KTFilePath* folder = archive->getFilePathWithPosixPath(text(member.substr(0, slash)));
            if (!folder->isDirectory())
                written = written && folder->createDirectory();
        }
        KTFile* file = archive->getFilePathWithPosixPath(text(member))->getFileForWriting();
        if (!file) {
            written = false;
            continue;
        }
        written = written && (contents.empty() || file->writeBytes(contents.data(), int(contents.size())));
        written = file->close() && written;
    }
    if (packed)
        written = written && archive->deployToFilePath(posixFilePath(path));
    archive->close();
    archive->release();
    if (packed)
        std::remove(openPath.c_str());
    return written;
}

// A mono WAV file of a steady harmonic tone (44.1 kHz, floats), with short
// fades and a little silence on either side, which the analysis finds as
// one note of that pitch.
inline bool writeTone(const std::string& path, double seconds, double frequency)
{
    constexpr double rate = 44100.0;
    const int count = int(seconds * rate);
    std::vector<float> samples(size_t(count), 0.0f);
    const double start = 0.05, end = seconds - 0.05;
    for (int i = int(start * rate); i < int(end * rate); ++i) {
        const double t = i / rate - start;
        const double fade = std::min(1.0, std::min(t, end - start - t) / 0.02);
        double value = 0;
        for (int h = 1; h <= 4; ++h)
            value += std::sin(2 * M_PI * frequency * h * t) / h;
        samples[size_t(i)] = float(0.3 * fade * value);
    }
    float* channels[] = {samples.data()};
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
    file->initForWritingAtPathWithFormat(posixFilePath(path), KTSoundFileFormatWAVE, 1, rate, KTAudioSampleFormatFloatLE, 0, nullptr);
    file->appendSamples(channels, count);
    file->close();
    return true;
}

inline std::string fileContents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SoundbankFolderTest : public PlatformTesting::TemporaryFolder {
protected:
    void SetUp() override
    {
        PlatformTesting::TemporaryFolder::SetUp();
        pool = KTNewObject<KTAutoreleasePool>();
    }
    void TearDown() override
    {
        pool->release();
        PlatformTesting::TemporaryFolder::TearDown();
    }
    KTAutoreleasePool* pool = nullptr;
};
