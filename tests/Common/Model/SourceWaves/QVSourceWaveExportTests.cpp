// The analysis an export builds from the melody it rendered, where the
// exported range cuts into notes.
#include "../Resynthesis/WaveSegmentTestSupport.h"

#include "KTFoundation/Values/KTData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class SourceWaveExportTest : public WaveSegmentTest {
protected:
    // The second half of an export of [start, end) of the melody, rendered as
    // a steady tone of the range's length.
    QVSourceWave* exportRange(QVMelody* melody, double start, double end)
    {
        const double duration = end - start;
        std::vector<float> samples(size_t(duration * 44100));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(0.5 * std::sin(2 * M_PI * 441 * double(i) / 44100.0));
        // Only its sound file is wanted: the export analyses it afresh.
        QVSourceWave* rendered = makeWaveWithSamples(samples, false, "export" + std::to_string(++exports) + ".wav");
        KTFilePath* path = rendered->getSoundFilePath();
        exported = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
        exported->initForExport(duration);
        fillTable(exported->origPeriods(), [](int) { return 100.0f; });
        fillTable(exported->origTonality(), [](int) { return 0.9f; });
        EXPECT_TRUE(exported->finalizeExport(path, melody, start, end, 1, 1, exported->getParameterDataSize()));
        return exported.get();
    }
    static QVMelodyNote* noteOf(QVSourceWave* wave, int index) { return static_cast<QVMelodyNote*>(wave->getNotes()->getObjectAtIndex(index)); }

    KTRef<QVSourceWave> exported;
    int exports = 0;
};

TEST_F(SourceWaveExportTest, ARangeStartingOrEndingInsideANoteKeepsEveryNoteAndAnchorInsideTheFile)
{
    AnalysedWave* wave = makeWave(3.0);
    addNote(wave, 0.0, 0.05, 1.0, 6900);
    addNote(wave, 1.0, 1.05, 2.0, 7100);
    addNote(wave, 2.0, 2.05, 3.0, 7200);
    QVMelody* melody = makeSegmentInMelody(wave)->getMelody();
    struct Case {
        double start, end;
    };
    // Inside the first note; inside the last; both.
    for (const Case& c : {Case{0.3, 2.5}, Case{0.0, 2.6}, Case{0.4, 2.7}}) {
        QVSourceWave* result = exportRange(melody, c.start, c.end);
        const double duration = c.end - c.start;
        ASSERT_GE(result->getNotes()->getCount(), 2) << c.start;
        for (int i = 0; i < result->getNotes()->getCount(); ++i) {
            QVMelodyNote* note = noteOf(result, i);
            EXPECT_GE(note->startInSourceWave(), 0) << c.start << " note " << i;
            EXPECT_LE(note->endInSourceWave(), duration + 1e-9) << c.start << " note " << i;
            EXPECT_GE(note->timeAnchorInSourceWave(), note->startInSourceWave()) << c.start << " note " << i;
            EXPECT_LE(note->timeAnchorInSourceWave(), note->endInSourceWave()) << c.start << " note " << i;
        }
        // Cut notes and whole ones alike follow each other without a gap.
        for (int i = 1; i < result->getNotes()->getCount(); ++i)
            EXPECT_NEAR(noteOf(result, i)->startInSourceWave(), noteOf(result, i - 1)->endInSourceWave(), 1e-9) << c.start << " note " << i;
        EXPECT_NEAR(noteOf(result, 1)->startInSourceWave(), 1.0 - c.start, 1e-9) << "whole notes keep their place";
    }
}

} // namespace
