// The notes of an exported Standard MIDI File as its reader gives them back,
// and what makes them real notes for a synthesiser that plays the file.
#pragma once

#include "KTAudio/MidiFiles/KTMidiFile.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// The note-ons and note-offs of a file: per track, per pitch, the ticks at
// which each note starts and ends.
class MidiNoteSpanReader : public KTMidiFileReaderDelegate {
public:
    void midiFileReaderDidReadMidiEvent(KTMidiFileReader* reader, uint8_t status, uint8_t key, uint8_t velocity) override
    {
        const auto at = std::make_pair(reader->getCurrentTrackIndex(), int(key));
        if ((status & 0xF0) == 0x90 && velocity > 0) {
            spans.push_back({at.first, at.second, reader->getCurrentPPQN(), -1});
            open[at].push_back(spans.size() - 1);
        } else if ((status & 0xF0) == 0x80 || (status & 0xF0) == 0x90) {
            if (!open[at].empty()) {
                std::get<3>(spans[open[at].front()]) = reader->getCurrentPPQN();
                open[at].erase(open[at].begin());
            }
        }
    }
    // Track, pitch, on tick, off tick (-1: never ended).
    std::vector<std::tuple<int, int, int64_t, int64_t>> spans;
    std::map<std::pair<int, int>, std::vector<size_t>> open;
};

// The file read through the project's MIDI reader, each event told to the delegate.
inline void readMidiFile(const std::string& file, KTMidiFileReaderDelegate* delegate)
{
    KTData* bytes = nullptr;
    KTCatchException([&] { bytes = KTData::createWithContentsOfFile(KTFilePathForSystemPath(file)); });
    ASSERT_NE(bytes, nullptr) << file;
    KTRef<KTMidiFileReader> reader = KTRef<KTMidiFileReader>::adopt(KTNewObject<KTMidiFileReader>());
    reader->initWithDataAndDelegate(bytes, delegate);
    ASSERT_EQ(KTCatchException([&] { reader->parse(); }), nullptr) << file << " reads back";
}

// Every note ends after it starts, and no two notes of one pitch on one
// track start together: a note of length 0, or one hidden under another,
// is heard by no synthesiser.
inline void expectRealNotes(const MidiNoteSpanReader& notes)
{
    for (size_t i = 0; i < notes.spans.size(); ++i) {
        const auto& [track, pitch, on, off] = notes.spans[i];
        EXPECT_GT(off, on) << "note " << i << " (" << pitch << ") lasts";
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(std::get<0>(notes.spans[j]) == track && std::get<1>(notes.spans[j]) == pitch && std::get<2>(notes.spans[j]) == on)
                << "notes " << j << " and " << i << " of pitch " << pitch << " start together";
    }
}
