// What the note-editor tests share: a note editor that lets the tests set its
// scales, a melody representation whose rectangle spans given pitches at the
// editor's scale, and a fixture that puts the editor into the 800 × 300 clip
// view of a melody-view controller's headless window whose document holds a
// real arrangement.
#pragma once

#include "HrmvViewTestSupport.h"

#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "Common/UserInterface/Representations/QVEditorMelodyRep.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTUserInterface/Views/KTClipView.h"

namespace hrmvtest {

class TestEditorView : public QVEditorView {
    KT_DECLARE_CLASS(TestEditorView)
public:
    void setPixPerSecond(float value) { _pixPerSecond = value; }
    void setPixPerCent(float value)
    {
        _pixPerCent = value;
        _calcScalesAndSizes();
    }
    void setFitsOnNextAdd(bool flag) { _fitsOnNextAdd = flag; }
    void setTimeDisplayModeValue(int mode) { _timeDisplayMode = mode; }
    void setShowsPositionMarker(bool flag) { _showsPositionMarker = flag; }
    void adaptScalesToSize() { _adaptScalesToSize(); }
    bool adaptSizeToContentIncludingRect(_KTRect extra) { return _adaptSizeToContentIncludingRect(extra); }
    // Without the inspectors and rulers that setCurrentNoteSnapMode updates.
    void setNoteSnapModeValue(int mode) { _noteSnapMode = mode; }

    // Play cursor, drops and commands
    void setFrontView(bool flag) { _isFrontView = flag; }
    void setFollowFactorValue(float factor) { _followFactor = factor; }
    void setBeatSnapValue(bool flag) { _beatSnapActive = flag; }
    void setToolModeValue(int mode) { _toolMode = mode; }
    void setDragSourceDetected(bool flag) { _dragSourceIsDetected = flag; }
    void setDragNotesInfo(KTObject* info) { KTAssign(_dragNotesInfo, info); }
    void setToneScaleValue(TZToneScale* scale) { KTAssign(_toneScale, scale); }
    // The score strip's steps, recorded instead of made when asked to
    void offsetScoreNotePositionBy(QVMelodyNote* note, int quanta) override
    {
        if (!recordsScoreSteps)
            return QVEditorView::offsetScoreNotePositionBy(note, quanta);
        scoreSteps.push_back(quanta);
    }
    bool recordsScoreSteps = false;
    std::vector<int> scoreSteps;
};

// A melody root spanning [lowCents, highCents] and [start, end] seconds at
// the editor's scales.
class SpanMelodyRep : public QVEditorMelodyRep {
    KT_DECLARE_CLASS(SpanMelodyRep)
public:
    void calcRects() override;
    float lowCents = 6000, highCents = 7200;
    double start = 0, end = 2;
};

// The note-editor window's inspector area: a strip along the window's top.
class TestEditorController : public QVHrmvViewController {
    KT_DECLARE_CLASS(TestEditorController)
public:
    _KTRect getInspectorFrame() override { return KTMakeRect(0, 0, 800, 20); }
    void updateControls(bool full) override { ++controlUpdates; }
    int controlUpdates = 0;
};

class EditorViewTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Consecutive notes of the given pitches on the track's melody,
    // `length` seconds each, with the given peak energies (0.5 when none).
    void addNotes(QVMelody* target, std::vector<float> pitches, double length = 1, std::vector<float> energies = {});
    QVMelody* melodyOfTrack(int index) { return arrangement->getTrackAtIndex(index)->getMelody(); }
    // Tracks 1 and 2 with notes beside the first track's.
    void makeThreeMelodies();
    std::vector<int> typeNumbers(KTList* types);
    bool muted(int track) { return arrangement->getTrackAtIndex(track)->getMixerTrack()->isApplicationMuted(); }

    ScopedPool pool;
    HeadlessLoopScope loop;
    TestFamilyApplication* application = nullptr;
    QVArrangementDocument* document = nullptr;
    TestEditorController* controller = nullptr;
    QVArrangement* arrangement = nullptr;
    QVMelody* melody = nullptr;
    TestEditorView* view = nullptr;
    KTClipView* clip = nullptr;
};

} // namespace hrmvtest
