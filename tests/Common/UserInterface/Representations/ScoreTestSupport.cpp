/*
 * Builds the musical material and the recording that the score tests share. A fixture first gives
 * the arrangement its time map and key, then registers an observer that collects drawn glyphs.
 * Notes are added afterwards, because their times are computed from that map.
 */
#include "ScoreTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"

namespace scoretest {

KT_IMPLEMENT_CLASS(ScoreTestMelodyView, hrmvtest::TestHrmvView)
KT_IMPLEMENT_CLASS(TestArrangementView, QVArrangementView)

namespace {

// The context is the fixture's own list, so the observer must be unregistered before the fixture
// goes away.
void record(void* context, const char* name, _KTPoint point)
{
    static_cast<std::vector<Drawn>*>(context)->push_back({name, point.x, point.y});
}

} // namespace

void prepareScoreArrangement(QVArrangement* arrangement)
{
    QVTimeTrack* timeTrack = arrangement->getTimeTrack();
    timeTrack->getFirstTimeDefinition()->initWith(4, 4, 120, 0);
    QVBarTimeDefinition* threeFour = KTNewObject<QVBarTimeDefinition>();
    // Two 4/4 bars at 120 last 4 seconds, so the change of metre falls exactly on a bar line.
    threeFour->initWith(3, 4, 120, 4.0);
    timeTrack->_addBarPosition(threeFour);
    threeFour->release();
    timeTrack->calcClicks();
    arrangement->getToneScale()->setKeyBaseNote(2);
}

void ScoreFixture::SetUp()
{
    HrmvViewTest::SetUp();
    prepareScoreArrangement(arrangement);
    // A drawer made earlier without the resources would have no glyphs.
    QVScoreNoteImagesCleanUpHandler(nullptr);
    QVScoreNoteImages::setDrawingObserver(&record, &drawn);
}

void ScoreFixture::TearDown()
{
    // Unregistered first, so that nothing drawn during the rest of the teardown is recorded.
    QVScoreNoteImages::setDrawingObserver(nullptr, nullptr);
    QVScoreNoteImagesCleanUpHandler(nullptr);
    KTGraphicsContext::rollbackToFocusIndex(0);
    HrmvViewTest::TearDown();
}

std::vector<NoteSpec> standardNotes()
{
    return {{66, 0}, {68, 3072}, {69, 4096}, {71, 5120}, {64, 6144}, {60, 24576}, {62, 28416}};
}

// The melody must already have a time track, and the notes must come in ascending order, since
// each ends where the next begins. The last one lasts half a second, and an empty list adds
// nothing.
void addScoreNotes(QVMelody* melody, const std::vector<NoteSpec>& notes)
{
    QVTimeTrack* timeTrack = melody->getTimeTrack();
    for (size_t i = 0; i < notes.size(); ++i) {
        const double start = timeTrack->getTimeForQuanta(notes[i].quanta);
        const double end = i + 1 < notes.size() ? timeTrack->getTimeForQuanta(notes[i + 1].quanta) : start + 0.5;
        KTRef<QVMelodyNote> made = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        // Pitch is passed in hundredths of a semitone: scale note 66 becomes 6600.
        made->initWithValues(start, start, end, float(notes[i].scaleNote * 100));
        melody->_insertNoteAtIndex(made.get(), melody->melodyNotes()->getCount());
        made->setScoreNotePositionQuanta(notes[i].quanta, timeTrack, false, false);
    }
}

std::vector<std::string> ScoreFixture::names() const
{
    std::vector<std::string> out;
    for (const Drawn& d : drawn)
        out.push_back(d.name);
    return out;
}

} // namespace scoretest
