// The instrument's note editor on the panel the stand-alone instrument opens
// (headless loop and audio, the program's resources), showing a phrase of
// 500 notes: a full redraw, one pitch-drag step and one zoom step drawn into
// an image surface, against raw cairo drawing of the same tubes and
// envelopes; and cycle-bar drag steps on the time ruler while the key plays.
#include "OVBenchSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Views/KTTabView.h"
#include "Orvo/Editor/OVAppearance.h"
#include "Orvo/Editor/OVEditorHorizRulerView.h"
#include "Orvo/Editor/OVEditorNoteRep.h"
#include "Orvo/Editor/OVEditorView.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The scene and the cycle-bar benchmark both reach the panel through this name: the phrase is put
// on key 60 of this panel's instrument, and the note-on is later queued to the same one.
ovbench::BenchPanel& editorBenchPanel() { return ovbench::benchPanel("editor"); }

constexpr int kEditorBenchNotes = 500;
constexpr double kEditorBenchNoteLength = 0.1;

// A recording analysed as a steady tone, whose detection the bench declares.
class EditorBenchWave : public QVSourceWave {
public:
    // Lets the bench supply notes and tables by hand, since the flag is an inherited member that
    // outside code sets through this method.
    void setDetected() { _hasDetectedNotes = true; }
};

// Gives every entry of an analysis table the same value. The table's length is in bytes, so
// dividing by 4 gives the number of floats; the bytes are touched only between lock and unlock.
void fillEditorBenchTable(KTData* table, float value)
{
    table->lockAddress();
    float* values = reinterpret_cast<float*>(table->getBytes());
    for (int k = 0; k < int(table->getLength() / 4); ++k)
        values[k] = value;
    table->unlockAddress();
}

// 500 notes of 0.1 s over two octaves, on key 60, shown in the editor tab.
struct EditorScene {
    OVEditorView* editor = nullptr;
    OVKeyMapping* mapping = nullptr;
    // Stays null when the editor has no enclosing scroll view or its horizontal ruler is of
    // another type, so users must check it.
    OVEditorHorizRulerView* ruler = nullptr;
};

// Builds the scene on the first call and hands out the same one afterwards; it is never deleted.
// The benchmarks therefore share its state: a note left moved or a zoom left changed by one is
// what the next one draws.
EditorScene& editorScene()
{
    static EditorScene* made = [] {
        ovbench::BenchPanel& p = editorBenchPanel();
        auto* scene = new EditorScene;
        // 500 notes of 0.1 s at 44100 Hz make 2,205,000 frames, or 50 s of sound.
        const int frames = int(kEditorBenchNotes * kEditorBenchNoteLength * 44100);
        std::vector<float> samples(static_cast<size_t>(frames));
        // The tone is 441 Hz, so one period is exactly 100 samples. The slow second sine moves the
        // peak level between 0.1 and 0.5, so the recording is not uniformly loud.
        for (int i = 0; i < frames; ++i)
            samples[size_t(i)] = float(0.5 * std::sin(2 * M_PI * 441 * i / 44100.0) * (0.6 + 0.4 * std::sin(i / 900.0)));
        float* channels[] = {samples.data()};
        KTFilePath* file = KTFilePathForSystemPath((p.folder() + "/phrase.wav").c_str());
        KTSoundFile* out = KTNewObject<KTSoundFile>();
        out->initForWritingAtPathWithFormat(file, KTSoundFileFormatWAVE, 1, 44100, KTAudioSampleFormatFloatLE, 0, nullptr);
        out->appendSamples(channels, frames);
        // The file is finished here because the wave opens the same path just below.
        out->close();
        auto* wave = new EditorBenchWave;
        wave->_initNewObject();
        wave->openSoundFileAndPool(nullptr, file);
        // The tables must exist before they can be filled with the values that stand for an
        // analysis result.
        wave->makeDataTables();
        // 44100 / 441 = 100 samples per period, matching the generated tone.
        fillEditorBenchTable(wave->origPeriods(), 100);
        fillEditorBenchTable(wave->origEnvelope(), 0.5f);
        fillEditorBenchTable(wave->origTonality(), 0.9f);
        // The pitch is in cents with 440 Hz at 6900: 1200 * log2(441 / 440) + 6900 is about
        // 6903.9.
        fillEditorBenchTable(wave->origCent(), 6903.9f);
        wave->setDetected();
        for (int i = 0; i < kEditorBenchNotes; ++i) {
            QVMelodyNote* note = KTNewObject<QVMelodyNote>();
            const double start = i * kEditorBenchNoteLength;
            // Each note ends where the next begins. Because 7 and 24 share no factor, i * 7 % 24
            // visits all 24 semitones before repeating: 6000, 6700, 7400, 8100, 6400 and so on,
            // within 6000 to 8300. Neighbouring notes thus lie at different heights in the editor.
            note->initWithValues(start, start + 0.005, start + kEditorBenchNoteLength, float(6000 + (i * 7 % 24) * 100));
            note->setContainingSourceWave(wave);
            wave->getNotes()->addObject(note);
            note->release();
        }
        QVArrangement* phrase = KTNewObject<QVArrangement>();
        QVTrack* track = phrase->addTrack();
        QVWaveSegment* segment = KTNewObject<QVWaveSegment>();
        segment->initFromSourceWave(wave, nullptr, nullptr);
        segment->insertInMelodyAtTimeAfterNote(track->getMelody(), segment->firstNote()->timeAnchorInMelody(), nullptr);
        QVPlayAlgorithmParams* params = QVPlayAlgorithmParams::getDefaultAlgorithmParamsForUndetectedSound();
        params->setTimeModeForPlainPlayback(1);
        segment->setPlayAlgorithm(params);
        segment->validate();
        // Only the first 4 of the phrase's 50 seconds are in the play range; the cycle-bar
        // benchmark moves this range later.
        phrase->setArrangementPlayRange(0.0, 4.0, false);
        p.instrument->getCurrentProgram()->setArrangementForKey(phrase, 60);
        // The mapping is looked up after the phrase has been set on key 60, the key the cycle-bar
        // benchmark plays.
        scene->mapping = p.instrument->getCurrentProgram()->getMappingForKey(60);
        if (auto* tabs = KTCast<KTTabView>(p.controller->getValueForKey(KTSTR("tabView"))))
            tabs->selectItemAtIndex(1);
        scene->editor = p.controller->getEditorView();
        scene->editor->setKeyMapping(scene->mapping);
        if (auto* scrollView = KTCast<KTScrollView>(scene->editor->getEnclosingScrollView()))
            scene->ruler = KTCast<OVEditorHorizRulerView>(scrollView->getHorizontalRulerView());
        return scene;
    }();
    return *made;
}

// The part of the editor showing through its clip view. It depends on scroll position and zoom, so
// a caller that changes either has to ask again.
_KTRect visibleEditorArea(OVEditorView* editor)
{
    const _KTRect clip = editor->getEnclosingClipView()->getBounds();
    return KTMakeRect(clip.x, clip.y, clip.width, clip.height);
}

// Draws one area of the editor with its top left corner at the image's origin: with area.x at 300,
// a tube at x 320 lands at 20. Saving and restoring the state keeps the shifts of repeated calls
// from adding up.
void drawEditorArea(OVEditorView* editor, _KTRect area, KTGraphicsContext* context)
{
    context->saveState();
    context->translateByPoint(KTMakePoint(-area.x, -area.y));
    editor->drawRect(area);
    context->restoreState();
}

void BM_EditorFullRedraw(benchmark::State& state)
{
    EditorScene& scene = editorScene();
    const _KTRect area = visibleEditorArea(scene.editor);
    ovbench::BenchImageContext target(KTMakeSize(area.width, area.height));
    for (auto _ : state) {
        KTScopedAutoreleasePool pool;
        // Invalidating the melody and everything below it before each draw keeps an iteration from
        // profiting from what the previous one left up to date.
        scene.editor->getCurrentMelodyRep()->invalidate(TZInvalidRedraw, TZInvalidateRecurse);
        drawEditorArea(scene.editor, area, target.context);
    }
}
BENCHMARK(BM_EditorFullRedraw)->Unit(benchmark::kMicrosecond);

void BM_EditorPitchDragStep(benchmark::State& state)
{
    EditorScene& scene = editorScene();
    OVEditorView* editor = scene.editor;
    const _KTRect area = visibleEditorArea(editor);
    ovbench::BenchImageContext target(KTMakeSize(area.width, area.height));
    // The first visible note, dragged a semitone up and down in turn.
    OVEditorNoteRep* hit = nullptr;
    KTList* reps = editor->getCurrentMelodyRep()->getSubRepresentations();
    for (int i = 0; i < reps->getCount() && !hit; ++i) {
        // The cast is unchecked: it relies on every child of the melody's representation being a
        // note.
        auto* rep = static_cast<OVEditorNoteRep*>(reps->getObjectAtIndex(i));
        // The result is dropped; the call is made for its effect on the representation before its
        // rectangle is read.
        rep->getNewBackgroundRect();
        // The tube must lie wholly inside the area, so that its centre, where the mouse goes down,
        // is in view too.
        if (KTContainsRect(area, rep->getAppearanceRect()))
            hit = rep;
    }
    if (!hit) {
        state.SkipWithError("no note in view");
        return;
    }
    const _KTRect tube = hit->getAppearanceRect();
    const _KTPoint start = KTMakePoint(tube.x + tube.width * 0.5f, tube.y + tube.height * 0.5f);
    // A semitone is 100 cents, and the editor gives the height of one cent.
    const float semitone = 100 * editor->getCentHeight();
    // One press and one release enclose the whole loop, so only the moves and their redraws are
    // timed.
    editor->mouseDown(start, 0, 1);
    _KTPoint previous = start;
    float direction = -1;
    for (auto _ : state) {
        KTScopedAutoreleasePool pool;
        // The direction flips after each move, so the pointer swings between two heights: from y
        // 200 with a semitone of 10 it goes to 190, 200, 190. The note never drifts out of view,
        // however many iterations run.
        const _KTPoint next = KTMakePoint(start.x, previous.y + direction * semitone);
        editor->mouseMoved(next, previous, 0);
        previous = next;
        direction = -direction;
        drawEditorArea(editor, area, target.context);
    }
    editor->mouseUp(previous, 0);
}
BENCHMARK(BM_EditorPitchDragStep)->Unit(benchmark::kMicrosecond);

void BM_EditorZoomStep(benchmark::State& state)
{
    EditorScene& scene = editorScene();
    const _KTRect area = visibleEditorArea(scene.editor);
    ovbench::BenchImageContext target(KTMakeSize(area.width, area.height));
    float factor = 1.25f;
    for (auto _ : state) {
        KTScopedAutoreleasePool pool;
        scene.editor->_doZoom(factor, 1, 2);
        // The factor alternates between 1.25 and 0.8, whose product is 1, so the scale swings
        // between two values instead of growing without end.
        factor = 1 / factor;
        // The visible area is read again because the zoom can change it; the image keeps the size
        // it had before the loop.
        drawEditorArea(scene.editor, visibleEditorArea(scene.editor), target.context);
    }
}
BENCHMARK(BM_EditorZoomStep)->Unit(benchmark::kMicrosecond);

// The same tubes and envelopes straight into cairo: a filled rounded
// rectangle per tube and a filled and stroked outline per envelope.
void BM_RawCairoTubesAndEnvelopes(benchmark::State& state)
{
    EditorScene& scene = editorScene();
    const _KTRect area = visibleEditorArea(scene.editor);
    // Plain copies of what a note draws, so the timed loop reads nothing from the editor. The
    // values are half heights of the envelope, one per unit of x.
    struct Shape {
        _KTRect tube, envelope;
        std::vector<float> values;
    };
    std::vector<Shape> shapes;
    {
        // An untimed draw brings the representations up to date before their rectangles and
        // envelope values are copied.
        ovbench::BenchImageContext warm(KTMakeSize(area.width, area.height));
        drawEditorArea(scene.editor, area, warm.context);
    }
    KTList* reps = scene.editor->getCurrentMelodyRep()->getSubRepresentations();
    for (int i = 0; i < reps->getCount(); ++i) {
        auto* rep = static_cast<OVEditorNoteRep*>(reps->getObjectAtIndex(i));
        // Notes cut by the edge count as well, unlike in the drag benchmark, because they are
        // drawn too.
        if (KTIntersectsRect(area, rep->getAppearanceRect()))
            shapes.push_back({rep->getAppearanceRect(), rep->getEnvelopeRect(), rep->getEnvelopeValues()});
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(area.width), int(area.height));
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        cairo_translate(cr, -area.x, -area.y);
        for (const Shape& s : shapes) {
            // The corner radius is at most half the height, so a tube 4 high gets a radius of 2
            // and its corners do not overlap.
            const double r = std::min(3.0, s.tube.height / 2.0);
            // Without a new sub-path, cairo would join the current point to the start of the first
            // arc. The four arcs then run from the top right corner round to the top left, and
            // cairo adds the straight sides between them.
            cairo_new_sub_path(cr);
            cairo_arc(cr, s.tube.x + s.tube.width - r, s.tube.y + r, r, -M_PI / 2, 0);
            cairo_arc(cr, s.tube.x + s.tube.width - r, s.tube.y + s.tube.height - r, r, 0, M_PI / 2);
            cairo_arc(cr, s.tube.x + r, s.tube.y + s.tube.height - r, r, M_PI / 2, M_PI);
            cairo_arc(cr, s.tube.x + r, s.tube.y + r, r, M_PI, 3 * M_PI / 2);
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, 0.1, 0.3, 0.15, 0.9);
            cairo_fill(cr);
            const int n = int(s.values.size());
            if (n < 2)
                continue;
            const double m = s.envelope.y + s.envelope.height / 2;
            cairo_move_to(cr, s.envelope.x, m);
            // The outline goes out along one side of the middle line and back along the other.
            // With n = 4 it visits offsets 0, 1, 2 at m + value, then 2, 1, 0 at m - value.
            for (int i = 0; i < n - 1; ++i)
                cairo_line_to(cr, s.envelope.x + i, m + s.values[size_t(i)]);
            for (int i = n - 2; i >= 0; --i)
                cairo_line_to(cr, s.envelope.x + i, m - s.values[size_t(i)]);
            cairo_close_path(cr);
            cairo_set_source_rgb(cr, 0.35, 0.7, 0.4);
            // Preserving the path lets the stroke below reuse the same outline.
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0.1, 0.3, 0.15);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        // Undoes the translation made at the top of the iteration, which would otherwise
        // accumulate and push the shapes out of the image.
        cairo_identity_matrix(cr);
        cairo_surface_flush(surface);
    }
    state.counters["shapes"] = double(shapes.size());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_RawCairoTubesAndEnvelopes)->Unit(benchmark::kMicrosecond);

// One step of dragging the cycle bar by a beat and back, with the key held:
// each step rebuilds the key mapping's play tables.
void BM_CycleBarDragStepWhileTheKeyPlays(benchmark::State& state)
{
    EditorScene& scene = editorScene();
    ovbench::BenchPanel& p = editorBenchPanel();
    if (!scene.ruler) {
        state.SkipWithError("no time ruler");
        return;
    }
    p.instrument->enqueueEvent(KTAudioProcessorEvent::createWithMidiEvent(KTMidiEvent::createNoteOnEvent(0, 60, 127), 0));
    // No buffer is rendered in this function, so the playing state is set on the time manager
    // directly and cleared again after the loop.
    scene.mapping->getTimeManager()->_setPlayingDirectly(true);
    QVTimeTrack* timeTrack = scene.editor->getArrangement()->getTimeTrack();
    const double beat = timeTrack->getSongTimeForBeat(1) - timeTrack->getSongTimeForBeat(0);
    const double length = 4 * beat;
    double start = 0;
    for (auto _ : state) {
        KTScopedAutoreleasePool pool;
        // The start is only ever 0 or one beat, so the exact comparison is reliable. With a beat
        // of 0.5 s the range alternates between 0.5 to 2.5 s and 0 to 2 s.
        start = start == 0 ? beat : 0;
        // Start and end are set one after the other, so one step makes two changes to the range.
        // As the bar is four beats long and moves by one, the new start stays before the end left
        // by the previous step.
        scene.ruler->setArrangementPlayRangeStartPos(start);
        scene.ruler->setArrangementPlayRangeEndPos(start + length);
    }
    scene.mapping->getTimeManager()->_setPlayingDirectly(false);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_CycleBarDragStepWhileTheKeyPlays)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
