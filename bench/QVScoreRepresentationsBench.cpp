// Score and arrangement representations drawn headless into an offscreen
// image: the score strip over a melody of 2,000 notes (eighths, a triplet in
// every bar, ties across bar lines, in D major), and an arrangement of 16
// tracks of 500 notes shown as score notes on their staves. Each iteration
// lays every note out again and draws it.
#include "QVCommonUserInterfaceBenchSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/MelodyViews/QVArrangementView.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "Common/UserInterface/MelodyViews/QVScoreNoteView.h"
#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"
#include "Common/UserInterface/Representations/QVArrangementMelodyRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Times the layout and drawing of score notes in two settings, a single score strip and a view
// with many tracks. Both benchmarks build a Scene, which holds the event loop, application,
// document and target image, and fill its track melodies with fillMelody. They then collect root
// representations and pass them to drawAll in each pass. The views and strips must be released
// before the Scene goes, since they show melodies that belong to its document.
constexpr int kScoreNotes = 2000;
constexpr int kTracks = 16;
constexpr int kTrackNotes = 500;

// Answers the scale the strip borrows.
class BenchMelodyView : public QVHrmvView {
public:
    // Sets the scale directly in the inherited field. At 20 pixels a second an eighth of 0.25 s is
    // 5 pixels wide.
    void setPixPerSecond(float value) { _pixPerSecond = value; }
};

class BenchArrangementView : public QVArrangementView {
public:
    void setPixPerSecond(float value) { _pixPerSecond = value; }
};

// Eighths at 120 a minute, every fourth bar's first beat a triplet, some
// notes tied over the bar line; pitches over two octaves.
void fillMelody(QVMelody* melody, int count)
{
    QVTimeTrack* timeTrack = melody->getTimeTrack();
    // Positions are summed as whole quanta and only then turned into times, so no rounding error
    // builds up over 2000 notes.
    int quanta = 0;
    for (int i = 0; i < count; ++i) {
        // Notes are taken in groups of 8, and the first three of every fourth group form the
        // triplet: notes 0 to 2, 32 to 34 and so on.
        const bool triplet = (i / 8) % 4 == 0 && i % 8 < 3;
        // An eighth is 1536 quanta, so three triplet notes of 1024 fill the 3072 of two eighths,
        // and 4608 is three eighths. The triplet test comes first: note 32 has 32 % 11 == 10 but
        // still gets 1024. Note 21 starts at 33792 and ends at 38400, so it crosses the bar line
        // at 36864 when a bar is 12288 quanta.
        const int length = triplet ? 1024 : (i % 11 == 10 ? 4608 : 1536);
        const double start = timeTrack->getTimeForQuanta(quanta);
        const double end = timeTrack->getTimeForQuanta(quanta + length);
        auto* note = KTNewObject<QVMelodyNote>();
        // Since 7 and 24 share no factor, the steps 0, 7, 14, 21, 4 and so on reach all 24
        // semitones before repeating, from 6000 to 8300 cents.
        note->initWithValues(start, start, end, float(6000 + (i * 7 % 24) * 100));
        // Inserting at the current count appends the note. Start times only grow, so the list
        // stays in time order.
        melody->_insertNoteAtIndex(note, melody->melodyNotes()->getCount());
        note->setScoreNotePositionQuanta(quanta, timeTrack, false, false);
        // Drops the creation reference; from here on the melody keeps the note alive.
        note->release();
        quanta += length;
    }
}

// Lays out and draws every sub-representation of the roots into the image.
void drawAll(KTImage* image, const std::vector<TZDisplayRep*>& roots)
{
    // Drawing goes to the image between this call and unlockFocus, so the two must stay paired.
    image->lockFocus();
    for (TZDisplayRep* root : roots) {
        // Discards the layout of the root and everything below it. Without this, later passes
        // would measure drawing alone.
        root->invalidate(TZInvalidAll, TZInvalidateRecurse);
        KTList* reps = root->getSubRepresentations();
        for (int i = 0; i < reps->getCount(); ++i) {
            // The list is untyped, so this cast relies on the roots holding nothing but display
            // representations. Each is asked to draw its full rectangle.
            auto* rep = static_cast<TZDisplayRep*>(reps->getObjectAtIndex(i));
            rep->draw(rep->getAppearanceRect());
        }
    }
    image->unlockFocus();
}

struct Scene {
    // The loop is installed before the application and document are made. The arrangement is
    // borrowed from the document and is therefore not released by the destructor.
    Scene()
    {
        startCommonUserInterfaceBench();
        loop = KTEventLoop::createHeadless();
        loop->install();
        application = KTNewObject<QVHarmovaApplication>();
        application->registerResourceDirectory(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
        document = KTNewObject<QVArrangementDocument>();
        arrangement = document->getArrangement();
        arrangement->getToneScale()->setKeyBaseNote(2);
        image = KTNewObject<KTImage>();
        image->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(2000, 1400), 32, true);
    }
    // Representations are removed while the melodies still exist, because the document that holds
    // them is released afterwards. The loop goes last.
    ~Scene()
    {
        for (QVMelody* melody : melodies)
            melody->disposeRepresentations();
        image->release();
        document->release();
        application->release();
        loop.reset();
    }
    // Adds tracks until the index exists, so index 0 on an empty arrangement adds one. The melody
    // is also noted for the destructor; the pointer is borrowed from the track.
    QVMelody* melodyOfTrack(int index)
    {
        while (arrangement->getTracks()->getCount() <= index)
            arrangement->addTrack();
        QVMelody* melody = arrangement->getTrackAtIndex(index)->getMelody();
        melodies.push_back(melody);
        return melody;
    }

    std::unique_ptr<KTEventLoop> loop;
    QVHarmovaApplication* application = nullptr;
    QVArrangementDocument* document = nullptr;
    QVArrangement* arrangement = nullptr;
    KTImage* image = nullptr;
    std::vector<QVMelody*> melodies;
};

void BM_DrawAScoreOf2000Notes(benchmark::State& state)
{
    // Declared before the scene, so this pool is emptied only after the scene's destructor has
    // run.
    KTScopedAutoreleasePool pool;
    Scene scene;
    QVMelody* melody = scene.melodyOfTrack(0);
    fillMelody(melody, kScoreNotes);
    auto* melodyView = static_cast<BenchMelodyView*>((new BenchMelodyView)->_initNewObject());
    melodyView->setPixPerSecond(20);
    auto* strip = KTNewObject<QVScoreNoteView>();
    strip->setFrame(KTMakeRect(0, 0, 2000, 80));
    strip->setAutosizeToRepresentations(false);
    strip->setHrmvView(melodyView);
    strip->setMelody(melody);
    // The root is fetched after setMelody, which gives the strip its representation.
    const std::vector<TZDisplayRep*> roots{strip->getSelectedRepresentation()};
    for (auto _ : state) {
        // Frees the temporary objects of one pass at its end, so that they do not pile up over the
        // run.
        KTScopedAutoreleasePool iterationPool;
        drawAll(scene.image, roots);
    }
    state.SetItemsProcessed(state.iterations() * kScoreNotes);
    // The strip lets go of the melody before it is released, while the scene still holds the
    // document.
    strip->setMelody(nullptr);
    strip->release();
    melodyView->release();
}
BENCHMARK(BM_DrawAScoreOf2000Notes)->Unit(benchmark::kMillisecond);

void BM_DrawAnArrangementOf16TracksOf500ScoreNotes(benchmark::State& state)
{
    KTScopedAutoreleasePool pool;
    Scene scene;
    auto* view = static_cast<BenchArrangementView*>((new BenchArrangementView)->_initNewObject());
    view->setFrame(KTMakeRect(0, 0, 2000, 1400));
    view->setAutosizeToRepresentations(false);
    view->setPixPerSecond(20);
    std::vector<TZDisplayRep*> roots;
    for (int t = 0; t < kTracks; ++t) {
        QVMelody* melody = scene.melodyOfTrack(t);
        fillMelody(melody, kTrackNotes);
        auto* rep = KTNewObject<QVArrangementMelodyRep>();
        // The representation is entered in the melody, the view and the track order. These keep it
        // alive after the release below, so the plain pointers in roots stay usable until the
        // cleanup.
        melody->addRepresentation(rep);
        view->addRepresentation(rep);
        view->getTrackOrderList()->addObject(rep);
        rep->setWantsToShowScoreNotes(true);
        rep->addSubRepresentationsOfType(TZRepresentationTypes::si()->representationTypeFor(QVArrangementScoreNoteRepType));
        roots.push_back(rep);
        rep->release();
    }
    for (auto _ : state) {
        KTScopedAutoreleasePool iterationPool;
        drawAll(scene.image, roots);
    }
    // One pass draws 16 * 500 = 8000 notes, so the item rate can be compared with that of the
    // single strip.
    state.SetItemsProcessed(state.iterations() * kTracks * kTrackNotes);
    // The representations go before the view does. The scene's destructor makes the same call
    // again, so it must also work on melodies that have none left.
    for (QVMelody* melody : scene.melodies)
        melody->disposeRepresentations();
    view->release();
}
BENCHMARK(BM_DrawAnArrangementOf16TracksOf500ScoreNotes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
