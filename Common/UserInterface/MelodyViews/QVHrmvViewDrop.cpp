// Sound files dropped onto a melody view: while the drag moves, a highlight
// shows where the sound lands on the time grid; on the drop the file goes
// into a melody at that time, detected on the spot when it has no analysis.
// The views that take drops answer the hooks (which melody, where the
// highlight lies, what it shows); the base refuses everything.
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVMidiFileReaders.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/TZPosValue.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Windows/KTProgressPanel.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr double kAutoscrollInterval = 0.05;
// Shorter ranges count as the whole file: for filtering the notes, and
// (shorter still) for the drop.
constexpr double kShortestFilterRange = 0.01;
constexpr double kShortestDropRange = 0.001;


KTString* pathType() { return KTSTR("KTPosixPathPboardType"); }

// A missing pasteboard or one without a type list counts as not offering the type, so callers need
// no null check of their own.
bool offersType(KTPasteboard* pasteboard, KTString* type)
{
    KTList* types = pasteboard ? pasteboard->getTypes() : nullptr;
    return types && types->containsObject(type);
}

// The path type may carry a path object or a plain POSIX path string, and both end up as a
// KTFilePath. Null means that the drag holds no usable path, and the drag methods below treat it
// as not theirs.
KTFilePath* draggedFilePath(KTDraggingInfo* info)
{
    KTPasteboard* pasteboard = info ? info->getDraggingPasteboard() : nullptr;
    if (!offersType(pasteboard, pathType()))
        return nullptr;
    KTObject* object = pasteboard->getObjectForType(pathType());
    if (auto* path = KTCast<KTFilePath>(object))
        return path;
    if (auto* text = KTCast<KTString>(object))
        return KTFilePath::createWithPosixPath(text);
    return nullptr;
}

// A whole decimal number, nothing before or after but blanks.
bool parseNumber(const std::string& text, double* value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // make a good number look out of range.
    errno = 0;
    *value = std::strtod(begin, &end);
    // The end pointer stays at the beginning when no number was found, which also covers empty
    // text. "inf" and "nan" are valid to strtod, so they are turned away by the finite test.
    if (end == begin || errno == ERANGE || !std::isfinite(*value))
        return false;
    for (; *end; ++end)
        if (*end != ' ' && *end != '\t')
            return false;
    return true;
}

// Null when the info is no dictionary or has no list under "notes"; callers test for that.
KTList* rawNotesOf(KTObject* info)
{
    auto* dictionary = KTCast<KTDictionary>(info);
    return dictionary ? KTCast<KTList>(dictionary->getObjectForKey(KTSTR("notes"))) : nullptr;
}

// The index must lie inside the list. An entry of another class comes back as null.
QVRawNote* rawNote(KTList* notes, int index) { return KTCast<QVRawNote>(notes->getObjectAtIndex(index)); }

} // namespace

// A band 100 pixels high at the origin, as long as the dragged notes (from
// the first one's start to the last one's end) or, without notes, the file;
// a white square to composite at the highlight.
void QVHrmvView::createInitialHighlightRectAndImage(KTSoundFile* soundFile, KTList* notes, KTDraggingInfo*)
{
    double seconds = soundFile ? soundFile->getDuration() : 0;
    QVRawNote* first = notes && notes->getCount() > 0 ? rawNote(notes, 0) : nullptr;
    QVRawNote* last = first ? rawNote(notes, notes->getCount() - 1) : nullptr;
    // Notes take precedence over the file's duration. With a first note at 1.0 s, a last one at
    // 3.5 s lasting 0.5 s and 100 pixels per second, the band is 3.0 s or 300 pixels long. A
    // negative duration counts as zero.
    if (first && last)
        seconds = last->track3SecondStart + std::max(0.0, last->track3SecondDuration) - first->track3SecondStart;
    const double width = seconds * _pixPerSecond;
    // A width that is zero, negative or not finite gives the zero rectangle, which draggingUpdated
    // reads as a drag that is not set up.
    _dragHighlightRect = std::isfinite(width) && width > 0 ? KTMakeRect(0, 0, float(width), 100) : KTZeroRect;
    KTReleaseAndClear(_dragHighlightImage);
    KTImage* image = KTNewObject<KTImage>();
    image->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(16, 16), -2, false);
    _dragHighlightImage = image;
    // Drawing goes into the image only between lockFocus and unlockFocus, so the two must stay
    // paired around the fill.
    image->lockFocus();
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    if (KTAppearance* appearance = KTAppearance::getCurrentAppearance())
        gc->setColor(appearance->getWhiteColor());
    gc->fillRect(KTMakeRect(0, 0, 16, 16));
    image->unlockFocus();
}

// The timer's callback. It feeds the last dragging info back into draggingUpdated, so scrolling
// and highlight advance without pointer movement. The pointer must be the QVHrmvView that was
// handed over when the timer was created, since the cast is unchecked.
void QVHrmvViewDraggingAutoscrollFunc(void* view)
{
    auto* self = static_cast<QVHrmvView*>(view);
    if (self->_autoscrollDraggingInfo)
        self->draggingUpdated(self->_autoscrollDraggingInfo);
}

//==============================================================================
// Pasteboard and notes

bool QVHrmvView::readDraggedTimeRange(KTPasteboard* pasteboard, double* start, double* length)
{
    // The range travels as "start,length", either as a string or as raw bytes. "12.5,4" gives
    // start 12.5 and length 4. The two outputs are written only when both numbers parse, so a
    // refused text leaves the caller's values alone.
    KTString* type = KTSTR("QVTimeRangePBoardType");
    if (!offersType(pasteboard, type))
        return false;
    std::string text;
    if (auto* string = KTCast<KTString>(pasteboard->getObjectForType(type))) {
        text = string->getCString();
    } else if (KTData* data = pasteboard->getDataForType(type)) {
        // Raw bytes need not end in a zero, so the text is built from the stated length, which has
        // to lie between 1 and 256.
        if (data->getLength() <= 0 || data->getLength() > 256)
            return false;
        text.assign(data->getBytes(), size_t(data->getLength()));
    }
    // Exactly one comma is required: "12.5" and "1,2,3" are both refused. Text that stayed empty
    // because neither form was readable fails here too.
    const size_t comma = text.find(',');
    if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos)
        return false;
    double first = 0, second = 0;
    if (!parseNumber(text.substr(0, comma), &first) || !parseNumber(text.substr(comma + 1), &second))
        return false;
    *start = first;
    *length = second;
    return true;
}

KTList* QVHrmvView::filterDraggedNotesToRange(KTList* notes, double start, double length)
{
    // Keeps the notes that lie mostly inside the range and returns them in a new list, in their
    // old order; the list passed in is not changed. A null list gives an empty one.
    KTList* kept = KTList::createWithObjects(nullptr);
    const double end = start + length;
    for (int i = 0; notes && i < notes->getCount(); ++i) {
        QVRawNote* note = rawNote(notes, i);
        if (!note)
            continue;
        const double a = note->track3SecondStart, b = a + std::max(0.0, note->track3SecondDuration);
        bool keep;
        // For the range 1 to 2, a note from 0.8 to 1.5 stays (0.5 inside, 0.2 outside) and one
        // from 0.3 to 1.4 goes (0.4 against 0.7). A note that covers the whole range stays if the
        // range is longer than half of it. The comparisons are strict, so an even split drops the
        // note.
        if (a >= start && b <= end)
            keep = true;
        else if (a < start && b > end)
            keep = length > (b - a) / 2;
        else if (a < start)
            keep = b - start > start - a;
        else
            keep = end - a > b - end;
        if (keep)
            kept->addObject(note);
    }
    return kept;
}

KTList* QVHrmvView::getDragNotes() { return rawNotesOf(_dragNotesInfo); }

// Walks bar by bar from beat 0 and returns the start of the bar that holds the beat. With 4/4 at 0
// and 3/4 at 8, beat 9.5 passes the bars at 0 and 4 and returns 8. Without signatures, or for a
// negative beat, the result is 0.
double QVHrmvView::getBarPositionForNoteBeat(KTList* timeSignatures, double beat)
{
    if (!timeSignatures || timeSignatures->getCount() == 0)
        return 0;
    // Length in quarter-note beats: 6/8 gives 6 * 4 / 8 = 3. An entry that is unreadable or not
    // positive counts as 4/4, which keeps the length above zero.
    auto barLength = [&](int index) {
        auto* entry = KTCast<TZPosValue2>(timeSignatures->getObjectAtIndex(index));
        const int numerator = entry ? int(entry->value) : 4, denominator = entry ? int(entry->value2) : 4;
        return numerator > 0 && denominator > 0 ? numerator * 4.0 / denominator : 4.0;
    };
    int entry = 0;
    double length = barLength(0), bar = 0;
    // A bar of no length would never reach the beat.
    for (int guard = 0; guard < 1000000; ++guard) {
        // A new signature takes effect at the first bar start at or after its position, so 3/4
        // placed at beat 5 of a 4/4 stretch applies from beat 8. Several entries can be passed at
        // one bar, and the last of them counts. The list has to be sorted by position.
        while (entry + 1 < timeSignatures->getCount()) {
            auto* next = KTCast<TZPosValue2>(timeSignatures->getObjectAtIndex(entry + 1));
            if (!next || bar < next->position)
                break;
            length = barLength(++entry);
        }
        if (beat < bar + length)
            return bar;
        bar += length;
    }
    return bar;
}

//==============================================================================
// Drop time

double QVHrmvView::getDropSongTimeForXCoord(float x)
{
    // Turns a view coordinate into the song time where the sound would start, on the grid if one
    // is active. Highlight and drop agree only as long as both go through this method.
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    // The scale is a divisor below, so a view without a positive one answers 0, as does one
    // without a time track.
    if (!timeTrack || !(_pixPerSecond > 0))
        return 0;
    int grid = getCurrentQuantizeQuanta();
    double time = (x - getContentAnchor().x) / _pixPerSecond;
    if (!isBeatSnapActive() && !isNoteAdaptionToTempoActive()) {
        // With neither beat snap nor tempo adaption active, the chosen grid is ignored.
        grid = 0;
    } else if (grid == -1) {
        // A grid of -1 means whole bars. The time moves to the closest bar start first, and grid 0
        // then keeps the step below from rounding it again on the -1.
        time = timeTrack->getClosestBarStartForExternalTime(time);
        grid = 0;
    }
    const int quanta = timeTrack->getQuantaForTime(time, grid);
    // The offset from alignDraggedNotesToGrid is added after the snap, so a first note that lay
    // beside the grid in its file keeps that distance instead of being pulled onto the line.
    double result = timeTrack->getTimeForQuanta(quanta + _dragQuantaOffset);
    // The time offset is nonzero only for a detected source, so in effect it counts when beat snap
    // is on and the notes are not adapted to the tempo.
    if (isBeatSnapActive() && (!isNoteAdaptionToTempoActive() || !_dragSourceIsDetected))
        result += _dragTimeOffset;
    return result;
}

float QVHrmvView::getDropXCoordForXCoord(float x)
{
    // There and back again: pixel to snapped time to pixel, which gives the place on screen where
    // the sound will really start.
    return float(getContentAnchor().x + getDropSongTimeForXCoord(x) * _pixPerSecond);
}

//==============================================================================
// The dragging protocol

void QVHrmvView::stopDragAutoscrollTimer()
{
    // May be called at any point of a drag, with or without a running timer. The timer is
    // invalidated before the reference goes, so that it does not fire into the view afterwards.
    if (!_dragAutoscrollTimer)
        return;
    _dragAutoscrollTimer->invalidate();
    KTReleaseAndClear(_dragAutoscrollTimer);
}

// Zeroing the rectangle is what makes the next draggingUpdated set the drag up afresh. The range
// and the two offsets stay, and that setup resets them.
void QVHrmvView::releaseDragState()
{
    _dragHighlightRect = KTZeroRect;
    KTReleaseAndClear(_dragNotesInfo);
    KTReleaseAndClear(_dragHighlightImage);
}

int QVHrmvView::draggingEntered(KTDraggingInfo* info)
{
    // Looks at the offered types only and reads no file; whether this very file is welcome is
    // decided in draggingUpdated.
    if (_acceptsSoundFileDrops && info && offersType(info->getDraggingPasteboard(), pathType()))
        return info->getDraggingSourceOperationMask();
    return TZRepresentationView::draggingEntered(info);
}

int QVHrmvView::draggingUpdated(KTDraggingInfo* info)
{
    if (!info)
        return TZRepresentationView::draggingUpdated(info);
    // The autoscroll timer passes in the object held by _autoscrollDraggingInfo, so a reference of
    // its own keeps it alive for the whole call, even if that field changes.
    KTRef<KTDraggingInfo> keep = KTRef<KTDraggingInfo>::retain(info);
    const _KTPoint location = transformPointFromWindow(info->getDraggingLocation());
    if (auto* clip = dynamic_cast<KTClipView*>(getEnclosingClipView())) {
        const _KTRect before = getVisibleRect();
        clip->performAutoscrollingWithDraggingInfo(info);
        // An unchanged visible rectangle means that nothing scrolled, because the pointer is away
        // from the edge or the end is reached, so the repeating timer can stop.
        if (KTEqualRects(before, getVisibleRect())) {
            stopDragAutoscrollTimer();
        } else {
            // Scrolling goes on while the pointer rests at the edge.
            if (!_dragAutoscrollTimer)
                KTAssign(_dragAutoscrollTimer,
                    KTTimer::createWithFunction(&QVHrmvViewDraggingAutoscrollFunc, this, kAutoscrollInterval, true));
            KTAssign(_autoscrollDraggingInfo, info);
        }
    }
    KTFilePath* path = draggedFilePath(info);
    if (!_acceptsSoundFileDrops || !path)
        return TZRepresentationView::draggingUpdated(info);

    _KTRect start = _dragHighlightRect;
    // A zero width marks a drag that is not set up yet. The costly part, looking up the analysis
    // and opening the file, thus runs on the first accepted move and not on later ones. Each
    // refusal below returns 0 with the width still zero, so the next move tries again.
    if (_dragHighlightRect.width == 0) {
        QVArrangement* arrangement = getArrangement();
        if (!arrangement || !acceptsDraggedSoundfiles())
            return 0;
        KTAssign(_dragNotesInfo, QVMidiFileFromQvdReader::si()->getNotesInfoForSoundFilePath(nullptr, path));
        auto* notesInfo = KTCast<KTDictionary>(_dragNotesInfo);
        _dragQuantaOffset = 0;
        _dragTimeOffset = 0;
        // A length of 0 lies below both shortest-range limits and so stands for the whole file.
        _dragTimeRangeStart = -1;
        _dragTimeRangeLength = 0;
        double rangeStart = 0, rangeLength = 0;
        if (readDraggedTimeRange(info->getDraggingPasteboard(), &rangeStart, &rangeLength)) {
            _dragTimeRangeStart = rangeStart;
            _dragTimeRangeLength = rangeLength;
        }
        _dragSourceIsDetected = notesInfo && QVMidiFileFromQvdReader::hasNotes(notesInfo);
        if (!_dragSourceIsDetected && !acceptsDraggedUndetectedSoundfiles()) {
            KTReleaseAndClear(_dragNotesInfo);
            return 0;
        }
        KTList* notes = nullptr;
        if (_dragSourceIsDetected) {
            notes = rawNotesOf(notesInfo);
            // The start is shifted by the file's offset to its beat origin before it is compared
            // with the notes: start 2.0 with offset 0.5 filters from 1.5.
            if (notes && _dragTimeRangeLength >= kShortestFilterRange)
                notes = filterDraggedNotesToRange(notes, _dragTimeRangeStart - QVMidiFileFromQvdReader::getSoundFileTimeOffsetToBeatOrigin(notesInfo),
                    _dragTimeRangeLength);
            if (!notes || notes->getCount() == 0) {
                KTReleaseAndClear(_dragNotesInfo);
                return 0;
            }
            // Uses the first note left after filtering, so the part that was dragged is what gets
            // aligned, not the beginning of the file.
            alignDraggedNotesToGrid(rawNote(notes, 0), notesInfo);
        }
        KTSoundFile* soundFile = nullptr;
        if (KTCatchException([&] { soundFile = KTSoundFile::createWithContentsOfFile(path); }) || !soundFile) {
            KTReleaseAndClear(_dragNotesInfo);
            return 0;
        }
        createInitialHighlightRectAndImage(soundFile, notes, info);
        start = _dragHighlightRect;
    }
    // On the first move the start rectangle is the fresh band at the origin, later it is the
    // highlight shown last. The view's own hook places it; an empty answer refuses the spot and
    // drops the setup.
    const _KTRect highlight = getDraggingHighlighRect(start, location);
    if (!(highlight.width > 0) || !(highlight.height > 0)) {
        releaseDragState();
        return 0;
    }
    // Redraws only when the highlight moved, and then both the place it leaves and the place it
    // takes.
    if (!KTEqualRects(highlight, _dragHighlightRect)) {
        if (!KTIsZeroRect(_dragHighlightRect))
            setNeedsDisplayRect(_dragHighlightRect);
        _dragHighlightRect = highlight;
        setNeedsDisplayRect(highlight);
    }
    return info->getDraggingSourceOperationMask();
}

// Works out how far the first note lies from its grid line and how far its played time differs
// from its beat. Both offsets must be zero on entry, because the early return and a grid of 0
// leave values untouched.
void QVHrmvView::alignDraggedNotesToGrid(QVRawNote* first, KTDictionary* notesInfo)
{
    if (!first || !(isBeatSnapActive() || isNoteAdaptionToTempoActive()))
        return;
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    int grid = getCurrentQuantizeQuanta();
    const double beat = first->beatStart;
    // A beat has 3072 quanta; adding 0.5 rounds to the nearest one.
    const int u = int(beat * 3072 + 0.5);
    int v = u;
    if (grid == -1) {
        KTList* signatures = KTCast<KTList>(notesInfo->getObjectForKey(KTSTR("timeSignatures")));
        v = int(getBarPositionForNoteBeat(signatures, beat) * 3072 + 0.5);
        grid = timeTrack ? timeTrack->getBarQuantaAtTime(beat) : 0;
    } else if (grid > 0) {
        // Integer division finds the grid line at or before the note.
        v = grid * (u / grid);
    }
    if (grid > 0) {
        _dragQuantaOffset = u - v;
        if (_dragQuantaOffset > grid / 2)
            _dragQuantaOffset -= grid;
    }
    const double tempo = QVMidiFileFromQvdReader::getTempoAtBeat(beat, notesInfo);
    // Played start minus the start that the beat would have at a steady tempo. Beat 2 at tempo 120
    // is due at 1.0 s, so a note played at 1.03 s gives 0.03. Without a positive tempo there is no
    // offset.
    _dragTimeOffset = tempo > 0 ? -60 * beat / tempo + first->secondStart : 0;
}

void QVHrmvView::draggingExited(KTDraggingInfo* info)
{
    // The timer must go first: a tick after the state is released would find a zero width and set
    // the drag up again.
    stopDragAutoscrollTimer();
    releaseDragState();
    setNeedsDisplay();
    TZRepresentationView::draggingExited(info);
}

bool QVHrmvView::prepareForDragOperation(KTDraggingInfo* info)
{
    // Ends the scrolling but keeps the highlight, range and offsets, since performDragOperation
    // still reads them.
    stopDragAutoscrollTimer();
    return info && offersType(info->getDraggingPasteboard(), pathType());
}

void QVHrmvView::concludeDragOperation(KTDraggingInfo*)
{
    releaseDragState();
    _dragQuantaOffset = 0;
    _dragTimeOffset = 0;
    setNeedsDisplay();
}

bool QVHrmvView::performDragOperation(KTDraggingInfo* info)
{
    KTFilePath* path = draggedFilePath(info);
    // A zero width means that draggingUpdated has refused the file or never set it up, so the drop
    // is refused as well.
    if (!path || _dragHighlightRect.width == 0)
        return false;
    // The path is needed until after the insertion, for the recent files and the melody's name, so
    // it is held here independently of the pasteboard.
    KTRef<KTFilePath> keepPath = KTRef<KTFilePath>::retain(path);
    const _KTPoint location = transformPointFromWindow(info->getDraggingLocation());
    const double dropTime = getDropSongTimeForXCoord(location.x);
    QVMelody* melody = getMelodyForDragPoint(location);
    if (!melody)
        return false;
    double start = 0, length = 0;
    if (_dragTimeRangeLength >= kShortestDropRange) {
        // The start is the one value clamped; a negative start does not shorten the length.
        start = std::max(0.0, _dragTimeRangeStart);
        length = _dragTimeRangeLength;
    } else {
        KTSoundFile* soundFile = nullptr;
        if (KTCatchException([&] { soundFile = KTSoundFile::createWithContentsOfFile(path); }) || !soundFile)
            return false;
        length = soundFile->getDuration();
    }
    const int tempoQuanta = isNoteAdaptionToTempoActive() ? getCurrentQuantizeQuanta() : 0;
    const int assignQuanta = getPreferredAssignQuantaSize();
    const bool detected = _dragSourceIsDetected;
    // Only an undetected file needs the panel, because its detection runs inside the insertion.
    KTProgressPanel* panel = detected ? nullptr : KTProgressPanel::getProgressPanel();
    if (panel) {
        panel->setProgress(0);
        panel->setCancelEnabled(false);
        panel->setTitle(KTLocale::getUserLocalizedCString("Detecting", "Melody"));
        panel->setText(KTLocale::getUserLocalizedCString("Detecting Audio File", "Melody"));
        panel->open();
    }
    KTList* notes = nullptr;
    // Catching the exception here lets the panel be closed on every outcome before the result is
    // judged.
    KTException* failure = KTCatchException(
        [&] { notes = melody->insertSoundAtPathAtPosition(path, dropTime, length, start, tempoQuanta, detected, assignQuanta); });
    if (panel)
        panel->close();
    if (failure || !notes || notes->getCount() == 0)
        return false;
    if (KTApplication* application = KTApplication::getApplication())
        application->addRecentlyOpenedPath(path);
    processInsertedNotes(notes, melody);
    // A name already given to the melody is kept; otherwise a file "Verse.wav" names it "Verse".
    if (melody->melodyNameIsInitial())
        melody->setMelodyName(path->getLastPathComponentWithoutExtension());
    return true;
}
