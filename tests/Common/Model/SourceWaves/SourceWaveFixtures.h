// Source waves as archives of every class version hold them, written here by
// hand: the layouts of the old versions and an analysed wave without running
// detection.
#pragma once

#include "SourceWaveTestSupport.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTData.h"

#include <string>
#include <vector>

// The analysis that the hand-written layouts carry.
struct Analysis {
    // The default sample count at the default rate lasts one second, and 44100 / 441 gives 100
    // samples to a frame.
    int sampleCount = 44100;
    double sampleRate = 44100;
    int frames = 441; // N
    bool detected = true;
    float period = 100;
    float tonality = 0.5f;
    std::vector<float> periods; // overrides the constant period when set
    int tableLength = -1;       // elements in each table; N + 1 when negative
    float formantUp = 12, formantDown = -7;
    // Makes element 10 of the validity table 0 while the others stay 0.5. It has no effect from
    // version 22 on, where writeLayout stores no validity table.
    bool validityNegativeAt10 = true;
};

// Builds a Float32 block with the same value in every element. The size is computed in 64 bits and
// counts 4 bytes per element, so the default 442 elements take 1768 bytes.
inline KTData* table(int count, float value)
{
    KTData* data = KTData::createWithSize(int64_t(count) * 4);
    data->setDataEncoding(KTDataEncodingFloat32);
    data->lockAddress();
    float* values = reinterpret_cast<float*>(data->getBytes());
    for (int i = 0; i < count; ++i)
        values[i] = value;
    data->unlockAddress();
    return data;
}

inline KTData* tableOf(const std::vector<float>& values)
{
    KTData* data = KTData::createWithBytes(values.data(), int64_t(values.size()) * 4);
    data->setDataEncoding(KTDataEncodingFloat32);
    return data;
}

// Writes the fields of class version v in the order that version stored them.
inline void writeLayout(ScriptedCoder* coder, int v, const Analysis& a, KTFilePath* soundPath)
{
    // The version must match the fields that follow, because the reader picks its layout by it.
    // Order matters as much as presence: version 1 makes 15 encode calls and version 27 makes 38,
    // and one value too many or too few shifts everything behind it.
    coder->setVersionForClassname(KTSTR("QVSourceWave"), v);
    // A negative tableLength means one element more than there are frames, 442 for the default
    // 441. Any other value, 0 included, is taken literally, which lets a test write tables that
    // don't fit the frame count.
    const int length = a.tableLength < 0 ? a.frames + 1 : a.tableLength;
    if (v <= 7)
        coder->encodeObject(soundPath);
    coder->encodeInt(a.sampleCount);
    if (v <= 4)
        coder->encodeInt(0);
    if (v >= 2) {
        coder->encodeDouble(a.sampleRate);
        // The duration in seconds is derived, 44100 / 44100 = 1.0. The 441 after it is a constant
        // and doesn't follow a.frames.
        coder->encodeDouble(a.sampleCount / a.sampleRate);
        coder->encodeDouble(441);
    } else {
        coder->encodeFloat(0);
    }
    coder->encodeInt(a.frames);
    coder->encodeBool(a.detected);
    if (v == 10 || v == 11)
        coder->encodeBool(false);
    // The given periods are written at their own size. The other tables keep the common length, so
    // a test that wants matching tables must supply that many periods.
    coder->encodeObject(a.periods.empty() ? table(length, a.period) : tableOf(a.periods));
    coder->encodeObject(table(length, 0.25f));
    coder->encodeObject(table(length, a.tonality));
    if (v <= 21) {
        KTData* validity = table(length, 0.5f);
        // The length check keeps the write to element 10 inside the block when a test asks for
        // short tables.
        if (a.validityNegativeAt10 && length > 10) {
            validity->lockAddress();
            reinterpret_cast<float*>(validity->getBytes())[10] = 0;
            validity->unlockAddress();
        }
        coder->encodeObject(validity);
    }
    if (v <= 18) {
        // One byte per element here, not a four-byte float, so the block is exactly length bytes
        // long. Element 20 is the single 0.
        KTData* voiced = KTData::createWithSize(length);
        voiced->lockAddress();
        for (int i = 0; i < length; ++i)
            voiced->getBytes()[i] = i == 20 ? 0 : 1;
        voiced->unlockAddress();
        coder->encodeObject(voiced);
        coder->encodeObject(nullptr);
        coder->encodeObject(nullptr);
    }
    KTList* notes = KTList::createWithObjects(nullptr);
    QVMelodyNote* note = KTNewObject<QVMelodyNote>();
    note->initWithValues(0, 0.05, 0.5, 6000);
    notes->addObject(note);
    // The list holds the note from here on, so the reference from KTNewObject is given up.
    note->release();
    coder->encodeObject(notes);
    TZToneScale* scale = KTNewObject<TZToneScale>();
    scale->initForNoteCount(12);
    coder->encodeObject(scale);
    scale->release();
    if (v >= 4)
        coder->encodeObject(KTNewObject<QVTimeTrack>()->autorelease());
    if (v >= 3 && v <= 11)
        coder->encodeBool(false);
    if (v >= 3 && v <= 23) {
        // Empty slots are still written as null objects, since the reader counts positions.
        coder->encodeObject(nullptr);
        coder->encodeObject(nullptr);
    }
    if (v >= 9 && v <= 22)
        coder->encodeObject(nullptr);
    if (v >= 7 && v <= 13)
        coder->encodeBool(true);
    if (v >= 12) {
        QVDetectSoundfileParameters* parameters = KTNewObject<QVDetectSoundfileParameters>();
        parameters->initWithDefaultValuesForPercussiveSounds();
        parameters->setTitle(KTSTR("archived"));
        coder->encodeObject(parameters);
        parameters->release();
    }
    if (v >= 13 && v <= 21)
        coder->encodeObject(nullptr);
    if (v >= 16)
        coder->encodeObject(QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedUnpitchedSound());
    if (v >= 18) {
        coder->encodeBool(true);
        coder->encodeBool(true);
    }
    if (v >= 20)
        coder->encodeFloat(a.formantUp);
    if (v >= 21)
        coder->encodeFloat(a.formantDown);
    // Fields don't stand in order of their version: this flag from 25 comes before the list from
    // 22.
    if (v >= 25)
        coder->encodeBool(true);
    if (v >= 22)
        coder->encodeObject(KTList::createWithObjects(nullptr));
    if (v >= 24) {
        coder->encodeObject(KTList::createWithObjects(nullptr));
        coder->encodeBool(true);
        for (float f : {220.0f, 0.3f, 0.4f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
            coder->encodeFloat(f);
        coder->encodeFloat(0.8f);
        coder->encodeFloat(0.2f);
    }
    if (v >= 26) {
        coder->encodeObject(table(length, 0.1f));
        coder->encodeBool(true);
        coder->encodeFloat(0.9f);
        coder->encodeBool(false);
    }
    if (v >= 27)
        coder->encodeInt(4);
}

// An analysed wave of the layout's analysis, woken as the pool wakes one
// (the sound file named as the file being read); the cancel reason, if any,
// goes to cancelled.
inline KTRef<QVSourceWave> decodeLayout(int v, const Analysis& a, KTFilePath* sound, std::string* cancelled = nullptr)
{
    KTRef<ScriptedCoder> coder = KTRef<ScriptedCoder>::adopt(ScriptedCoder::make());
    writeLayout(coder.get(), v, a, sound);
    // The same coder wrote the values and now reads them, so it goes back to the first one.
    coder->position = 0;
    // Holds the previous path while another one is current, so that it can be put back after the
    // wave is awake.
    KTRef<KTFilePath> saved = KTRef<KTFilePath>::retain(QVSourceWave::getCurrentMainFilePath());
    // Must be set before decoding: from version 8 on the layout itself carries no sound path.
    QVSourceWave::setCurrentMainFilePath(sound);
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    wave->initWithCoder(coder.get());
    // Checked before waking, so the count covers initWithCoder alone. A reader that skips a field
    // of this version stops short of the end.
    EXPECT_EQ(coder->position, coder->values.size()) << "version " << v << " left values unread";
    wave->awakeAfterUsingCoder(coder.get());
    QVSourceWave::setCurrentMainFilePath(saved.get());
    // A caller that passes no string expects a clean read, so a cancel reason then fails the test.
    // The check isn't fatal and the wave is returned either way.
    if (cancelled)
        *cancelled = coder->cancelReason;
    else
        EXPECT_EQ(coder->cancelReason, "") << "version " << v;
    return wave;
}
