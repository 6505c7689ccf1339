// What the melody-view tests share: a small melody view that records what
// reaches its hooks and edits real melodies in its editing hooks, melody and
// note representations whose rectangles follow the view's time geometry, a
// family application that records the transport calls, and a fixture that
// puts the view into a headless window of a melody-view controller whose
// document holds a real arrangement.
#pragma once

#include "KTUITestSupport.h"
#include "Views/KTViewTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "Common/UserInterface/Representations/QVMelodyDisplayRep.h"
#include "Common/UserInterface/Representations/QVNoteDisplayRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace hrmvtest {

KTNumber* type(int number);

// Records the transport calls the melody view makes; plays nothing.
class TestFamilyApplication : public QVHarmovaApplication {
    KT_DECLARE_CLASS(TestFamilyApplication)
public:
    void play() override { calls.push_back("play"); }
    void stop() override
    {
        calls.push_back("stop");
        playing = false;
        if (forwardsTransport)
            QVHarmovaApplication::stop();
    }
    void doPlay() override { calls.push_back("doPlay"); }
    void setTemporaryPlayRange(double start, double end) override
    {
        QVHarmovaApplication::setTemporaryPlayRange(start, end);
        calls.push_back("range " + std::to_string(start) + " " + std::to_string(end));
    }
    void validateWaveSegmentsAndMelodies() override { calls.push_back("validate"); }
    bool isPlaying() override { return forwardsTransport ? QVHarmovaApplication::isPlaying() : playing; }
    double getCurrentDisplaySongTime() override { return displayTime; }
    void updateAutoscrollingMenuItem() override { calls.push_back("autoscroll item"); }
    using QVHarmovaApplication::play;
    void play(KTAudioTimeSynchronisationMode mode) override
    {
        calls.push_back("play mode " + std::to_string(mode));
        if (forwardsTransport)
            QVHarmovaApplication::play(mode);
    }
    void setScrubTime(double seconds) override
    {
        QVHarmovaApplication::setScrubTime(seconds);
        calls.push_back("scrub " + std::to_string(seconds));
        if (afterScrub)
            afterScrub();
    }
    // Play, stop and the playing state go to the real transport as well.
    bool forwardsTransport = false;
    // Runs after each scrub time is set.
    std::function<void()> afterScrub;

    // Records each file handed over to be opened, then opens it as the family does.
    bool openDocumentWithContentsOfFile(KTFilePath* path) override
    {
        calls.push_back("open " + (path ? testUtf8(path->getPosixPath()) : std::string()));
        return QVHarmovaApplication::openDocumentWithContentsOfFile(path);
    }

    // The preferences panel is only recorded.
    void handleAction(KTAction* action) override
    {
        if (action && action->getName() && action->getName()->isEqualToCString("KTOpenPreferencesPanel")) {
            calls.push_back("open preferences");
            return;
        }
        QVHarmovaApplication::handleAction(action);
    }

    // The family's names the help pages may run, and these besides: an
    // edition's action sets.
    KTList* getOnlineHelpExecutableActionNames() override
    {
        KTList* names = KTList::createWithList(QVHarmovaApplication::getOnlineHelpExecutableActionNames());
        for (const std::string& name : extraHelpActionNames)
            names->addObject(KTString::createWithCString(name.c_str()));
        return names;
    }
    std::vector<std::string> extraHelpActionNames;

    // Counts the requests for the current arrangement's window, each answered as the family does.
    QVHrmvViewController* orderArrangementWindowOfCurrentArrangementToFront() override
    {
        ++arrangementWindowRequests;
        return QVHarmovaApplication::orderArrangementWindowOfCurrentArrangementToFront();
    }
    int arrangementWindowRequests = 0;

    std::vector<std::string> calls;
    bool playing = false;
    double displayTime = 0;

    // The transport stamp and tempo factor MIDI input reads while playing
    KTAudioTimeStamp* getCurrentSongTimeStamp() override { return playing ? songStamp.get() : nullptr; }
    double getCurrentTempoFactor() override { return tempoFactor; }
    KTRef<KTAudioTimeStamp> songStamp;
    double tempoFactor = 1;

    // A family member whose locators keep their bars whatever the note adaption
    bool locatorsShouldAlwaysAdaptBarRelated() override { return keepsLocatorsBarRelated; }
    bool keepsLocatorsBarRelated = false;
};

// A melody view that records its hooks and edits the current melody in its
// editing hooks as a note editor would.
class TestHrmvView : public QVHrmvView {
    KT_DECLARE_CLASS(TestHrmvView)
public:
    void mouseDown(_KTPoint point, int keyFlags, int clickCount) override;
    void mouseMoved(_KTPoint point, _KTPoint lastPoint, int keyFlags) override;
    void mouseUp(_KTPoint point, int keyFlags) override;
    void _doZoom(float horizontalFactor, float verticalFactor, int flags) override;
    bool _adaptSizeToContent() override
    {
        ++adaptCount;
        return false;
    }
    void _setupToolBox() override;
    void _updateSubrepTypes() override;
    bool shouldChangeToolModeDependingOnRepresentationHitPosition() override { return true; }
    KTList* getInvalidActionsNames() override { return invalidNames ? invalidNames : QVHrmvView::getInvalidActionsNames(); }
    void _delete() override;
    void _cut() override;
    void _copy() override;
    void _paste(bool replacing) override;
    void _selectAll() override;
    bool copySelectedNotesToNeighbourTrack(bool cut, bool a, bool b, bool c, bool d) override;
    void releaseObjects() override;
    void handleAction(KTAction* action) override;
    void windowWillClose() override { log.push_back("windowWillClose"); }
    // The tests' melodies have no analysed recordings: asked to, the view
    // treats their notes as detected, as a note editor over real phrases would.
    bool validateActionName(KTString* name) override;

    void setPixPerSecond(float value) { _pixPerSecond = value; }
    void setTimeDisplayModeValue(int mode) { _timeDisplayMode = mode; }
    void setNoteSnapModeValue(int mode) { _noteSnapMode = mode; }
    void setBeatSnapValue(bool flag) { _beatSnapActive = flag; }
    // Whether the view lets the time ruler show and drag the sound range.
    bool arrangementSoundRangeCanBeEditedInHorizontalView() override { return editsSoundRange; }
    bool editsSoundRange = false;
    // Logged as "zoomToRect x y width height".
    void _zoomToRect(_KTRect rect, bool flag) override
    {
        log.push_back("zoomToRect " + std::to_string(int(rect.x)) + " " + std::to_string(int(rect.y)) + " " + std::to_string(int(rect.width))
            + " " + std::to_string(int(rect.height)));
        QVHrmvView::_zoomToRect(rect, flag);
    }

    // Sound-file drops: with acceptsDrops the view takes any sound file into
    // its current melody and lays the highlight at the pointer, keeping the
    // base class's starting highlight.
    bool acceptsDraggedSoundfiles() override { return acceptsDrops; }
    bool acceptsDraggedUndetectedSoundfiles() override { return acceptsDrops; }
    _KTRect getDraggingHighlighRect(_KTRect rect, _KTPoint point) override
    {
        return acceptsDrops ? KTMakeRect(point.x, rect.y, rect.width, rect.height) : QVHrmvView::getDraggingHighlighRect(rect, point);
    }
    QVMelody* getMelodyForDragPoint(_KTPoint point) override { return acceptsDrops ? getCurrentMelody() : QVHrmvView::getMelodyForDragPoint(point); }
    bool acceptsDrops = false;

    std::vector<std::string> log;
    std::vector<std::string> actions;
    int adaptCount = 0;
    bool offersToolBox = false;
    bool treatsNotesAsDetected = false;
    KTList* invalidNames = nullptr;
    // Where the note representations lie vertically.
    float noteTop = 0;
    float noteHeight = 40;

    // Background, rubber band and play cursor
    void setBackgroundTileSize(_KTSize size) { _backgroundTileSize = size; }
    void setBackImages(KTList* images)
    {
        KTAssign(_backImages, images);
        _backImageIsValid = images != nullptr;
    }
    void makeBackImage() override { _backImageIsValid = _backImages != nullptr; }
    void setSelectionCheckIntervalValue(double seconds) { _selectionCheckInterval = seconds; }
    bool hasSelectionCheckTimer() const { return _selectionCheckTimer != nullptr; }
    void setFrontView(bool flag) { _isFrontView = flag; }
    void setFollowFactorValue(float factor) { _followFactor = factor; }
    using QVHrmvView::setNeedsDisplayRect;
    // Recorded while recordsInvalidRects is set.
    void setNeedsDisplayRect(_KTRect rect) override
    {
        if (recordsInvalidRects)
            invalidRects.push_back(rect);
        QVHrmvView::setNeedsDisplayRect(rect);
    }
    bool recordsInvalidRects = false;
    std::vector<_KTRect> invalidRects;
    // What the notifications reach and clear
    using QVHrmvView::takeToneScaleFromArrangement;
    bool takeToneScaleFromArrangement(TZToneScale* scale) override
    {
        log.push_back("takeToneScale");
        return QVHrmvView::takeToneScaleFromArrangement(scale);
    }
    void takeTimeScaleFromArrangement(bool flag) override { log.push_back(flag ? "takeTimeScale final" : "takeTimeScale temporary"); }
    bool backImageIsValid() const { return _backImageIsValid; }
    bool displayIsCurrent() const { return _displayIsCurrent; }
    bool needsFullDisplay() const { return _needsFullDisplay; }
    void setDisplayFlags(bool valid)
    {
        _backImageIsValid = _displayIsCurrent = valid;
        _needsFullDisplay = !valid;
    }
};

// Shows the melody's notes as type 8 sub-representations.
class TestMelodyRep : public QVMelodyDisplayRep {
    KT_DECLARE_CLASS(TestMelodyRep)
public:
    KTList* _displayedSubItemsForType(KTNumber* type) override;
    TZDisplayRep* _newSubrepForType(KTNumber* type) override;
    bool subrepsAreSelectable() override { return true; }
    void calcRects() override;
};

// A note from its start to its end across, at the view's note band.
class TestNoteRep : public QVNoteDisplayRep {
    KT_DECLARE_CLASS(TestNoteRep)
public:
    bool shouldKnowHitPosition() override { return true; }
    void calcRects() override;
    void setType(int number) { setRepresentationType(type(number)); }
};

std::string describe(_KTPoint point);

// The view's next responder in the tests: records what climbs past the view.
class RecordingResponder : public KTResponder {
    KT_DECLARE_CLASS(RecordingResponder)
public:
    void handleAction(KTAction* action) override;
    std::vector<std::string> actions;
};

// A melody view in a window of a melody-view controller whose document's
// first track holds the melody the tests edit.
class HrmvViewTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Consecutive notes of the given pitches, `length` seconds each, from
    // `start`, not recorded for undo.
    void addNotes(std::vector<float> pitches, double length = 1, double start = 0);
    QVMelodyNote* note(int index) { return melody->noteAt(index); }
    // Shows the melody in the view as its current melody.
    void showMelody();
    // The view, 8000 x 600, as the document of a 400 x 200 clip view with both scrollers.
    KTClipView* putIntoClipView();
    void select(std::vector<int> indexes);
    std::vector<int> selectedIndexes();
    TZDisplayRep* noteRep(int index);
    void perform(const char* name);
    KTUndoManager* undo() { return arrangement->getUndoManager(); }
    // The names of the recorded undo steps, oldest first, after closing the current one.
    std::vector<std::string> undoSteps();
    // The view point as a screen point for the input records.
    _KTPoint screen(float x, float y) { return view->transformPointToScreen(KTMakePoint(x, y)); }
    void postMouse(Platform::InputEvent::Kind kind, float x, float y, unsigned modifiers = 0, int button = Platform::PrimaryButton);
    bool deliverMouse(Platform::InputEvent::Kind kind, float x, float y, unsigned modifiers = 0, int button = Platform::PrimaryButton);
    Platform::HeadlessEventLoop* headless() const { return loop.headless(); }

    ScopedPool pool;
    HeadlessLoopScope loop;
    TestFamilyApplication* application = nullptr;
    QVArrangementDocument* document = nullptr;
    QVHrmvViewController* controller = nullptr;
    QVArrangement* arrangement = nullptr;
    QVMelody* melody = nullptr;
    TestHrmvView* view = nullptr;
    KTRef<TestMelodyRep> melodyRep;
};

} // namespace hrmvtest
