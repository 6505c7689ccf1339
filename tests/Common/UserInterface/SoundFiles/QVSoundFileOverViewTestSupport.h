// What the overview tests share: sound files written by libsndfile (so the
// view meets files another program wrote), notes-information dictionaries
// entered into the analysis reader's cache in place of analysis files, and
// pixel reading of offscreen pictures.
#pragma once

#include "Common/Model/Arrangement/QVMidiFileReaders.h"
#include "Common/Model/Melody/TZPosValue.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <sndfile.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A mono 32-bit float WAVE of the rate and frame count whose sample i is
// sampleAt(i); float keeps every value exact. False when libsndfile fails.
inline bool writeOverviewFixture(const std::string& path, int rate, int64_t frames, const std::function<float(int64_t)>& sampleAt,
    int channels = 1)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> block;
    const int64_t blockFrames = 65536;
    for (int64_t first = 0; first < frames; first += blockFrames) {
        const int64_t count = std::min(blockFrames, frames - first);
        block.assign(size_t(count * channels), 0.0f);
        for (int64_t i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
                block[size_t(i * channels + c)] = sampleAt(first + i);
        sf_writef_float(file, block.data(), count);
    }
    return sf_close(file) == 0;
}

// A folder of its own under the system's temporary folder, removed with it.
class OverviewFixtureFolder {
public:
    OverviewFixtureFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zephra-overview-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            _path = pattern;
    }
    ~OverviewFixtureFolder()
    {
        std::error_code ignored;
        if (!_path.empty())
            std::filesystem::remove_all(_path, ignored);
    }
    std::string file(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

inline KTFilePath* overviewPathOf(const std::string& path)
{
    return KTFilePathForSystemPath(path.c_str());
}

// One note as the reader builds it: beats (quarter notes) and seconds from
// the beat origin; the source span is the note's stretch of the recording.
struct OverviewNote {
    int noteNumber;
    double beatStart, beatLength;
    double scoreStart, scoreLength;
    double sourceStart, sourceLength;
};

// A notes-information dictionary at the tempo, with the time signatures
// (position, numerator, denominator) and the time offset, entered into the
// reader's cache for the path; answers it.
inline KTDictionary* cacheOverviewNotes(KTFilePath* path, const std::vector<OverviewNote>& notes, double timeOffset = 0,
    double tempo = 60, std::vector<std::array<double, 3>> signatures = {{0, 4, 4}}, int keySignature = 0)
{
    KTList* list = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
    for (const OverviewNote& n : notes) {
        QVRawNote* raw = QVRawNote::createWith(n.beatStart, n.scoreStart, n.noteNumber, 0);
        raw->beatDuration = n.beatLength;
        raw->secondDuration = n.scoreLength;
        raw->track2SecondStart = raw->track3SecondStart = n.sourceStart;
        raw->track2SecondDuration = raw->track3SecondDuration = n.sourceLength;
        list->addObject(raw);
    }
    KTList* tempos = KTList::createWithObjects(TZPosValue::createWith(0, tempo), nullptr);
    KTList* signatureList = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
    for (const auto& s : signatures)
        signatureList->addObject(TZPosValue2::createWith(s[0], s[1] + 0.1, s[2] + 0.1));
    KTDictionary* info = KTDictionary::createWithObjectsAndKeys(KTNumber::createWithBoolValue(true), KTSTR("hasNotes"),
        KTNumber::createWithDoubleValue(timeOffset), KTSTR("timeOffset"), KTNumber::createWithIntValue(keySignature),
        KTSTR("keySignature"), list, KTSTR("notes"), tempos, KTSTR("tempoChanges"), signatureList, KTSTR("timeSignatures"),
        nullptr);
    QVMidiFileFromQvdReader::_cacheNotesInfoForSoundFilePath(info, path);
    return info;
}

struct OverviewPixel {
    int red, green, blue, alpha;
};

inline OverviewPixel pixelOf(KTImage* image, int x, int y)
{
    uint8_t r = 0, g = 0, b = 0, a = 0;
    image->getRGBABytesAtPoint(x, y, &r, &g, &b, &a);
    return OverviewPixel{r, g, b, a};
}
