// The overview view: its settings and archive, the format caches, the
// selection with its snapping to notes, drawing and mouse tracking. The
// pictures it composites are rendered in QVSoundFileOverViewImages.cpp.
#include "Common/UserInterface/SoundFiles/QVSoundFileOverView.h"

#include "Common/Model/Arrangement/QVMidiFileReaders.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <cmath>
#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

// Keeps a horizontal time selection and a play cursor for one sound file and paints them under a
// cached picture of the file. Pixels and seconds are tied by _pixelsPerSecond; while notes are
// displayed, the offset to the beat origin is added as well, so pixel 0 then stands for that
// offset and not for the start of the file. Mouse tracking in handleEvent feeds raw pixel ranges
// to setSelectedPixelRange, which derives the time range from them and snaps to notes once the
// button is released. Duration and sample rate come through two path-keyed caches shared by all
// views, so the file is opened only on a miss. Changes to the visible state request a redisplay,
// and drawRect then paints from the stored pixel values without recomputing them.
KT_IMPLEMENT_CLASS_WITH_SETUP(QVSoundFileOverView, KTView, QVSoundFileOverView::setUpClassDescription)

namespace {

constexpr float kDefaultPixelsPerSecond = 50;
constexpr int kDefaultPixelsPerThird = 3;
constexpr double kSampleRateWithoutFile = 44100;
// A press inside the selection moved further than this starts a drag.
constexpr float kDragDistance = 4;
// Up to this selected width a vertical move drags the file out instead of selecting.
constexpr float kNarrowSelection = 5;

// The least recently used of 100 values by path; main thread only.
class FormatCache {
public:
    // A hit also counts as a use: the entry moves to the young end of the list. On a miss *value
    // is left untouched.
    bool find(const std::string& path, double* value)
    {
        auto found = _index.find(path);
        if (found == _index.end())
            return false;
        // splice relinks the existing node without copying it, so the iterator stored in _index
        // stays valid and needs no update.
        _entries.splice(_entries.end(), _entries, found->second);
        *value = found->second->second;
        return true;
    }
    // Expects a path that is not in the cache yet, as after a failed find. A second entry for the
    // same path would leave the older node in the list with no index entry pointing at it.
    void add(const std::string& path, double value)
    {
        _entries.emplace_back(path, value);
        _index[path] = std::prev(_entries.end());
        // The check runs after the insertion, so the list briefly holds 101 entries and then drops
        // the front one, which has gone unused the longest.
        if (int(_entries.size()) > QVSoundFileOverView::kFormatCacheSize) {
            // The index entry goes first because its key is read from the front node, which
            // pop_front destroys.
            _index.erase(_entries.front().first);
            _entries.pop_front();
        }
    }
    void clear()
    {
        _entries.clear();
        _index.clear();
    }

private:
    std::list<std::pair<std::string, double>> _entries; // least recently used first
    std::unordered_map<std::string, std::list<std::pair<std::string, double>>::iterator> _index;
};

// Durations and sample rates use the same path as key, so they need separate caches. The static
// local is built on first use and then shared by every view.
FormatCache& durationCache()
{
    static FormatCache cache;
    return cache;
}

FormatCache& sampleRateCache()
{
    static FormatCache cache;
    return cache;
}

std::string posixPathOf(KTFilePath* path)
{
    KTString* posix = path ? path->getPosixPath() : nullptr;
    return KTSystemTextForString(posix);
}

// The value through the cache, read from the open file when missing; files
// that cannot be read answer the fallback uncached so a repaired file is read later.
double cachedFormatValue(FormatCache& cache, QVSoundFileOverView* view, double fallback, double (*read)(KTSoundFile*))
{
    // Without a path there is no key, so the fallback is answered before the cache is consulted.
    KTFilePath* path = view->getSoundFilePath();
    if (!path)
        return fallback;
    const std::string key = posixPathOf(path);
    double value = 0;
    // A hit answers without opening the file. The value is therefore the one read earlier for this
    // path, even if the file has changed since, until it is evicted or clearFormatCaches runs.
    if (cache.find(key, &value))
        return value;
    KTSoundFile* file = view->getSoundFile();
    if (!file)
        return fallback;
    value = read(file);
    cache.add(key, value);
    return value;
}

void assignColor(KTColor*& member, KTColor* color)
{
    if (member != color)
        KTAssign(member, color);
}

// Fills a rectangle one unit wide from top down to, but not including, bottom. An empty or
// inverted span draws nothing.
void drawVerticalLine(KTGraphicsContext* context, float x, float top, float bottom)
{
    if (bottom > top)
        context->fillRect(KTMakeRect(x, top, 1, bottom - top));
}

// The raw notes of a notes-information dictionary that reports notes.
KTList* notesOf(KTDictionary* info)
{
    if (!QVMidiFileFromQvdReader::hasNotes(info))
        return nullptr;
    return KTCast<KTList>(info->getObjectForKey(KTSTR("notes")));
}

} // namespace

//==============================================================================
// Life

void QVSoundFileOverView::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, QVSoundFileOverView, _displayMode);
    KT_ATTRIBUTE_MEMBER(d, QVSoundFileOverView, _pixelsPerSecond);
    // The ranges register their two fields under dotted keys.
    const int32_t time = KT_MEMBER_OFFSET(QVSoundFileOverView, _selectedTimeRange);
    // The keys name members of the nested struct, so each offset is the range's offset in the view
    // plus the field's offset in KTFloatRange.
    const int32_t pixels = KT_MEMBER_OFFSET(QVSoundFileOverView, _selectedPixelRange);
    KTAddAttributeMember(d, time + int32_t(offsetof(KTFloatRange, location)), "_selectedTimeRange.location", 'f');
    KTAddAttributeMember(d, time + int32_t(offsetof(KTFloatRange, length)), "_selectedTimeRange.length", 'f');
    KTAddAttributeMember(d, pixels + int32_t(offsetof(KTFloatRange, location)), "_selectedPixelRange.location", 'f');
    KTAddAttributeMember(d, pixels + int32_t(offsetof(KTFloatRange, length)), "_selectedPixelRange.length", 'f');
    KT_ATTRIBUTE_MEMBER(d, QVSoundFileOverView, _playCursorLocation);
    // Relationships, not KTColor attributes: keyed decoding refuses a value of another class only for a relationship; drawRect needs colours.
    KT_RELATIONSHIP_MEMBER(d, QVSoundFileOverView, _backgroundColor, "KTColor", false);
    KT_RELATIONSHIP_MEMBER(d, QVSoundFileOverView, _foregroundColor, "KTColor", false);
    KT_RELATIONSHIP_MEMBER(d, QVSoundFileOverView, _selectionBackgroundColor, "KTColor", false);
    KT_RELATIONSHIP_MEMBER(d, QVSoundFileOverView, _selectionForegroundColor, "KTColor", false);
    KT_RELATIONSHIP_MEMBER(d, QVSoundFileOverView, _cursorColor, "KTColor", false);
    KT_RELATIONSHIP_MEMBER(d, QVSoundFileOverView, _waveformOverViewColor, "KTColor", false);
    KT_RELATIONSHIP_MEMBER(d, QVSoundFileOverView, _waveformSplitFrontColor, "KTColor", false);
    KT_RELATIONSHIP_MEMBER(d, QVSoundFileOverView, _waveformSplitBackColor, "KTColor", false);
    KT_RELATIONSHIP_MEMBER(d, QVSoundFileOverView, _staffColor, "KTColor", false);
    KT_RELATIONSHIP_MEMBER(d, QVSoundFileOverView, _barlineColor, "KTColor", false);
    KT_ATTRIBUTE_MEMBER(d, QVSoundFileOverView, _pixelsPerThird);
    KT_ATTRIBUTE_MEMBER(d, QVSoundFileOverView, _drawsBackground);
    KT_ATTRIBUTE_MEMBER(d, QVSoundFileOverView, _drawsForeground);
}

QVSoundFileOverView::QVSoundFileOverView() { registerCleanUpHandlerOnce(); }

void QVSoundFileOverView::initObject()
{
    KTView::initObject();
    // New views load pictures asynchronously, whereas decoded ones have this turned off by
    // initWithCoder and awakeAfterUsingCoder.
    _asyncLoadingEnabled = true;
    _displayMode = QVSoundFileOverViewDisplayModeScoreOnWaveform;
    _pixelsPerSecond = kDefaultPixelsPerSecond;
    _selectedTimeRange = KTMakeFloatRange(0, 0);
    _selectedPixelRange = KTMakeFloatRange(0, 0);
    // -1 is the mark for "no play cursor"; drawRect shows the selection only while this value is
    // set.
    _playCursorLocation = -1;
    _drawsBackground = false;
    _drawsForeground = true;
    _maxImageCacheWidth = kDefaultMaxCachedImageWidth;
    _pixelsPerThird = kDefaultPixelsPerThird;
    setDefaultColors();
}

// The view owns a reference to its path, its open file and its ten colours. They are given up
// before the superclass releases its own objects.
void QVSoundFileOverView::releaseObjects()
{
    KTReleaseAndClear(_soundFilePath);
    KTReleaseAndClear(_soundFile);
    for (KTColor** color : {&_backgroundColor, &_foregroundColor, &_selectionBackgroundColor, &_selectionForegroundColor,
             &_cursorColor, &_waveformOverViewColor, &_waveformSplitFrontColor, &_waveformSplitBackColor, &_staffColor,
             &_barlineColor})
        KTReleaseAndClear(*color);
    KTView::releaseObjects();
}

// The values carry no keys here, so their order is the format. Any change to it, including the
// order of the ten colours, must be made in initWithCoder in the same place.
void QVSoundFileOverView::encodeWithCoder(KTCoder* coder)
{
    KTView::encodeWithCoder(coder);
    coder->encodeInt(_displayMode);
    coder->encodeFloat(_pixelsPerSecond);
    coder->encodeFloat(_selectedTimeRange.location);
    coder->encodeFloat(_selectedTimeRange.length);
    coder->encodeFloat(_selectedPixelRange.location);
    coder->encodeFloat(_selectedPixelRange.length);
    coder->encodeFloat(_playCursorLocation);
    for (KTColor* color : {_backgroundColor, _foregroundColor, _selectionBackgroundColor, _selectionForegroundColor,
             _cursorColor, _waveformOverViewColor, _waveformSplitFrontColor, _waveformSplitBackColor, _staffColor,
             _barlineColor})
        coder->encodeObject(color);
    coder->encodeInt(_pixelsPerThird);
    coder->encodeBool(_drawsBackground);
    coder->encodeBool(_drawsForeground);
}

// Reads back exactly the sequence written by encodeWithCoder. The fields are assigned directly, so
// neither the assertion in setPixelsPerSecond nor any redisplay request takes part.
void QVSoundFileOverView::initWithCoder(KTCoder* coder)
{
    KTView::initWithCoder(coder);
    _displayMode = coder->decodeInt();
    _pixelsPerSecond = coder->decodeFloat();
    _selectedTimeRange.location = coder->decodeFloat();
    _selectedTimeRange.length = coder->decodeFloat();
    _selectedPixelRange.location = coder->decodeFloat();
    _selectedPixelRange.length = coder->decodeFloat();
    _playCursorLocation = coder->decodeFloat();
    for (KTColor** color : {&_backgroundColor, &_foregroundColor, &_selectionBackgroundColor, &_selectionForegroundColor,
             &_cursorColor, &_waveformOverViewColor, &_waveformSplitFrontColor, &_waveformSplitBackColor, &_staffColor,
             &_barlineColor})
        KTAssign(*color, KTCast<KTColor>(coder->decodeObject()));
    _pixelsPerThird = coder->decodeInt();
    _drawsBackground = coder->decodeBool();
    _drawsForeground = coder->decodeBool();
    // With asynchronous loading off, drawRect renders a missing picture at once instead of leaving
    // it to the queue, so a decoded view shows its picture on the first draw.
    _asyncLoadingEnabled = false;
}

void QVSoundFileOverView::awakeAfterUsingCoder(KTCoder* coder)
{
    KTView::awakeAfterUsingCoder(coder);
    _asyncLoadingEnabled = false;
}

void QVSoundFileOverView::setDefaultColors()
{
    // There may be no current appearance, and an appearance may have no colour for a text field;
    // either case falls back to plain black or white. The remaining colours are fixed and do not
    // follow the appearance.
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    KTColor* background = appearance ? appearance->getControlBackgroundColor(KTControlTypeTextField, true, false) : nullptr;
    KTColor* text = appearance ? appearance->getControlTextColor(KTControlTypeTextField, true, false) : nullptr;
    KTColor* selectedText = appearance ? appearance->getSelectedTextColor(KTControlTypeTextField, true) : nullptr;
    KTAssign(_backgroundColor, background ? background : KTColor::whiteColor());
    KTAssign(_foregroundColor, text ? text : KTColor::blackColor());
    KTAssign(_selectionBackgroundColor, KTColor::createWithRGBValues(0.5f, 0.5f, 1));
    KTAssign(_selectionForegroundColor, selectedText ? selectedText : KTColor::blackColor());
    KTAssign(_cursorColor, KTColor::createWithRGBValues(0, 0, 0.5f));
    KTAssign(_waveformOverViewColor, KTColor::createWithRGBValues(0.3f, 0.3f, 0.3f));
    KTAssign(_waveformSplitFrontColor, KTColor::blackColor());
    KTAssign(_waveformSplitBackColor, KTColor::whiteColor());
    KTAssign(_staffColor, KTColor::createWithRGBValues(0.6f, 0.6f, 0.6f));
    KTAssign(_barlineColor, KTColor::createWithRGBValues(0.4f, 0.4f, 0.4f));
}

//==============================================================================
// The sound file

void QVSoundFileOverView::setSoundFilePath(KTFilePath* path)
{
    // The new path is taken over before the open file is released, because the path may be kept
    // alive by that very file, as when setSoundFile is given the view's own file.
    if (path != _soundFilePath)
        KTAssign(_soundFilePath, path);
    // Also done when the path is the same, which makes the next getSoundFile open the file again.
    // Cached duration and sample rate for that path are not affected.
    KTReleaseAndClear(_soundFile);
}

// Takes over only the path of the file. The object passed in is not kept; getSoundFile opens its
// own when one is needed.
void QVSoundFileOverView::setSoundFile(KTSoundFile* file) { setSoundFilePath(file ? file->getFilePath() : nullptr); }

KTFilePath* QVSoundFileOverView::getSoundFilePath() { return _soundFilePath; }

KTSoundFile* QVSoundFileOverView::getSoundFile()
{
    // Covers two cases: a file already open is answered as it is, and without a path the answer is
    // null, since setSoundFilePath has dropped any earlier file.
    if (_soundFile || !_soundFilePath)
        return _soundFile;
    KTSoundFile* file = nullptr;
    // Opening can fail by raising or by answering null, and both end in the same branch below. The
    // failure is not remembered, so each later call tries again and logs again.
    if (KTCatchException([&] { file = KTSoundFile::createWithContentsOfFile(_soundFilePath); }))
        file = nullptr;
    if (!file) {
        KTLog("Cannot read soundfile %s", posixPathOf(_soundFilePath).c_str());
        return nullptr;
    }
    KTAssign(_soundFile, file);
    return _soundFile;
}

double QVSoundFileOverView::getSoundFileDuration()
{
    return cachedFormatValue(durationCache(), this, 0, [](KTSoundFile* file) { return file->getDuration(); });
}

double QVSoundFileOverView::getSoundFileSampleRate()
{
    // The fallback is not zero because setPlayCursorSampleIndex divides by this value, also when
    // the file cannot be read.
    return cachedFormatValue(sampleRateCache(), this, kSampleRateWithoutFile,
        [](KTSoundFile* file) { return file->getSampleRate(); });
}

void QVSoundFileOverView::clearFormatCaches()
{
    durationCache().clear();
    sampleRateCache().clear();
}

//==============================================================================
// What is drawn

KTDictionary* QVSoundFileOverView::getNotesInfo()
{
    return _soundFilePath ? QVMidiFileFromQvdReader::si()->getNotesInfoForSoundFilePath(nullptr, _soundFilePath) : nullptr;
}

void QVSoundFileOverView::setDisplayMode(QVSoundFileOverViewDisplayMode mode)
{
    clearAsyncImageFileCache();
    _displayMode = mode;
    setNeedsDisplay();
}

QVSoundFileOverViewDisplayMode QVSoundFileOverView::getDisplayMode()
{
    return QVSoundFileOverViewDisplayMode(_displayMode);
}

// Depends on the stored mode and on the analysis, which is looked up on each call. The answer for
// an unchanged view can thus change from false to true once an analysis with notes is available.
bool QVSoundFileOverView::displaysNotes()
{
    if (!_soundFilePath || _displayMode == QVSoundFileOverViewDisplayModeWaveform)
        return false;
    // An analysis that reports notes with an empty list has nothing to place
    // a staff window on: it is shown as a waveform.
    KTList* notes = notesOf(getNotesInfo());
    return notes && notes->getCount() > 0;
}

QVSoundFileOverViewDisplayMode QVSoundFileOverView::getEffectiveDisplayMode()
{
    return displaysNotes() ? getDisplayMode() : QVSoundFileOverViewDisplayModeWaveform;
}

int QVSoundFileOverView::getSelectionType() { return displaysNotes() ? 1 : 0; }

// Stores the scale only. The selected pixel range and the play cursor location keep the values
// computed with the old scale until they are set again.
void QVSoundFileOverView::setPixelsPerSecond(float pixelsPerSecond)
{
    // Rendering divides the sample rate and every column by the scale.
    KTAssert(std::isfinite(pixelsPerSecond) && pixelsPerSecond > 0);
    if (pixelsPerSecond != _pixelsPerSecond)
        setNeedsDisplay();
    _pixelsPerSecond = pixelsPerSecond;
}

void QVSoundFileOverView::setDrawsBackground(bool flag)
{
    _drawsBackground = flag;
    setNeedsDisplay();
}

void QVSoundFileOverView::setDrawsForeground(bool flag)
{
    _drawsForeground = flag;
    setNeedsDisplay();
}

//==============================================================================
// Colours

void QVSoundFileOverView::setBackgroundColor(KTColor* color)
{
    // These five colours are required, and the assertion comes before the assignment, so a refused
    // call leaves the old colour in place.
    KTAssert(color);
    assignColor(_backgroundColor, color);
}

void QVSoundFileOverView::setForegroundColor(KTColor* color)
{
    KTAssert(color);
    assignColor(_foregroundColor, color);
}

void QVSoundFileOverView::setSelectionBackgroundColor(KTColor* color)
{
    KTAssert(color);
    assignColor(_selectionBackgroundColor, color);
}

void QVSoundFileOverView::setSelectionForegroundColor(KTColor* color)
{
    KTAssert(color);
    assignColor(_selectionForegroundColor, color);
}

void QVSoundFileOverView::setCursorColor(KTColor* color)
{
    KTAssert(color);
    assignColor(_cursorColor, color);
}

KTColor* QVSoundFileOverView::getBackgroundColor() { return _backgroundColor; }
KTColor* QVSoundFileOverView::getForegroundColor() { return _foregroundColor; }
KTColor* QVSoundFileOverView::getSelectionBackgroundColor() { return _selectionBackgroundColor; }
KTColor* QVSoundFileOverView::getSelectionForegroundColor() { return _selectionForegroundColor; }
KTColor* QVSoundFileOverView::getCursorColor() { return _cursorColor; }
void QVSoundFileOverView::setWaveformOverViewColor(KTColor* color) { assignColor(_waveformOverViewColor, color); }
void QVSoundFileOverView::setWaveformSplitFrontColor(KTColor* color) { assignColor(_waveformSplitFrontColor, color); }
void QVSoundFileOverView::setWaveformSplitBackColor(KTColor* color) { assignColor(_waveformSplitBackColor, color); }
void QVSoundFileOverView::setStaffColor(KTColor* color) { assignColor(_staffColor, color); }
void QVSoundFileOverView::setBarlineColor(KTColor* color) { assignColor(_barlineColor, color); }

//==============================================================================
// Selection and play cursor

void QVSoundFileOverView::setSelectedTimeRangeAndPixelRange(KTFloatRange timeRange, KTFloatRange pixelRange)
{
    _selectedTimeRange = timeRange;
    if (!KTEqualFloatRanges(pixelRange, _selectedPixelRange))
        setNeedsDisplay();
    _selectedPixelRange = pixelRange;
}

// Works in seconds relative to pixel 0, then adds the beat offset o and clamps to the file. At 50
// pixels per second and o = -0.5, the range 10 to 50 gives s = 0.2, d = 0.8, then s = -0.3, which
// is clipped to 0 with d = 0.5. Recomputing without snapping turns that into pixels 25 to 50, the
// part that lies inside the file.
void QVSoundFileOverView::setSelectedPixelRange(KTFloatRange pixelRange, bool snapToNotes, bool recomputePixelRange)
{
    const float p = _pixelsPerSecond;
    double s = pixelRange.location / p;
    double d = pixelRange.length / p;
    KTDictionary* info = getNotesInfo();
    const bool notes = displaysNotes();
    const double o = notes ? QVMidiFileFromQvdReader::getSoundFileTimeOffsetToBeatOrigin(info) : 0;
    KTFloatRange stored = pixelRange;

    // Snapping needs a real width. A caret (d of 0) keeps its exact position.
    if (snapToNotes && notes && d > 0) {
        // The split waveform places a note by its track3 times. The other modes place it by
        // secondStart, and there the test uses a box from 3 to 10 pixels after that point,
        // whatever the note's duration.
        const bool sourceSpans = _displayMode == QVSoundFileOverViewDisplayModeSplitWaveform;
        const double e = s + d;
        QVRawNote* first = nullptr;
        QVRawNote* last = nullptr;
        KTList* list = notesOf(info);
        for (int i = 0; i < list->getCount(); ++i) {
            auto* note = KTCast<QVRawNote>(list->getObjectAtIndex(i));
            if (!note)
                continue;
            const double a = sourceSpans ? note->track3SecondStart : note->secondStart + 3 / p;
            const double b = sourceSpans ? note->track3SecondStart + note->track3SecondDuration : a + 7 / p;
            const double inside = std::max(0.0, std::min(b, e) - std::max(a, s));
            const double outside = (b - a) - inside;
            // A note counts when it lies wholly in the range or when more than half of it does. At
            // 50 pixels per second a note with secondStart 1 has the box 1.06 to 1.20, pixels 53
            // to 60. A selection starting at pixel 56 covers 0.08 s of it and misses 0.06 s, so
            // the note is taken.
            if ((a >= s && b <= e) || inside > outside) {
                if (!first)
                    first = note;
                last = note;
            }
        }
        // The range touched no note sufficiently, so it collapses to a caret at its left edge
        // instead of keeping a stretch without notes.
        if (!first) {
            d = 0;
            stored = KTMakeFloatRange(float(s * p), 0);
        } else {
            // The time range is built from the track3 times in every mode, while the pixel range
            // below follows what the mode draws. Both are still relative to pixel 0 here; o is
            // added afterwards.
            s = first->track3SecondStart;
            d = last->track3SecondStart + last->track3SecondDuration - s;
            if (sourceSpans)
                stored = KTMakeFloatRange(float(s * p), float(d * p));
            else {
                // Both ends carry the same 3 pixel shift as the test above. With secondStart 1 for
                // the first note and 2 plus a duration of 0.5 for the last, at 50 pixels per
                // second the range runs from 53 to 128.
                const double from = (first->secondStart + 3 / p) * p;
                const double to = (last->secondStart + last->secondDuration + 3 / p) * p;
                stored = KTMakeFloatRange(float(from), float(to - from));
            }
        }
    }
    // From here on s counts from the start of the file, which the clamping below requires.
    if (notes)
        s += o;
    if (s < 0) {
        // The end is held fixed while the start moves up to 0. d must be computed before s is
        // overwritten, and a range lying wholly before the file gets length 0.
        d = std::max(s + d, 0.0);
        s = 0;
    }
    const double duration = getSoundFileDuration();
    // A start beyond the end resets the selection to the start of the file. With an unreadable
    // file the duration is 0, so every selection ends up as time 0 with length 0.
    if (s > duration)
        s = d = 0;
    if (s + d > duration)
        d = duration - s;
    _selectedTimeRange = KTMakeFloatRange(float(s), float(d));

    // After snapping, the pixel range from the note positions is kept, because converting the time
    // range back would lose the note layout. The exception is an empty selection at time 0, whose
    // caret goes to the start of the file, at -o seconds from pixel 0.
    if (recomputePixelRange && !snapToNotes)
        stored = KTMakeFloatRange(float((s - o) * p), float(d * p));
    else if (recomputePixelRange && s == 0 && d == 0)
        stored = KTMakeFloatRange(float(-o * p), 0);
    if (!KTEqualFloatRanges(stored, _selectedPixelRange))
        setNeedsDisplay();
    _selectedPixelRange = stored;
}

// Converts a sample index to a pixel position. Sample 88200 at 44100 per second is 2 s; with an
// offset of 0.5 s and 50 pixels per second the cursor stands at 75. The position is not limited to
// the bounds.
void QVSoundFileOverView::setPlayCursorSampleIndex(int sampleIndex)
{
    if (sampleIndex == -1 || !_soundFilePath) {
        _playCursorLocation = -1;
        return;
    }
    const double o = displaysNotes() ? QVMidiFileFromQvdReader::getSoundFileTimeOffsetToBeatOrigin(getNotesInfo()) : 0;
    _playCursorLocation = float((sampleIndex / getSoundFileSampleRate() - o) * _pixelsPerSecond);
    setNeedsDisplay();
}

//==============================================================================
// View behaviour

void QVSoundFileOverView::sizeToFit()
{
    if (!_soundFilePath)
        return;
    // The qualified call goes straight to KTView's version, past any override. A file of 6 s at 50
    // pixels per second becomes 300 wide, and an unreadable one becomes 0 wide.
    KTView::setFrameSize(KTMakeSize(float(_pixelsPerSecond * getSoundFileDuration()), getFrame().height));
}

// Paints from back to front: background, then cursor or selection, then the picture on top. The
// rectangle passed in is ignored and the whole bounds are drawn.
void QVSoundFileOverView::drawRect(_KTRect)
{
    KTGraphicsContext* context = getGraphicsContext();
    if (!context)
        return;
    const _KTRect bounds = getBounds();
    context->setColor(_backgroundColor);
    context->setLineWidth(1);
    if (_drawsBackground)
        context->fillRect(bounds);
    if (!_drawsForeground)
        return;

    const float bottom = bounds.y + bounds.height - 1;
    // Play cursor, selected range and selection caret exclude each other, in that order of
    // precedence. While a play cursor is set, the selection is kept but not shown.
    if (_playCursorLocation != -1) {
        context->setColor(_cursorColor);
        drawVerticalLine(context, _playCursorLocation, bounds.y, bottom);
    } else if (_selectedPixelRange.length != 0) {
        // The stored range can reach outside the view, for example left of pixel 0 when the beat
        // offset is positive, so it is cut to the bounds first.
        const _KTRect selection = KTIntersectionRect(bounds,
            KTMakeRect(_selectedPixelRange.location, bounds.y, _selectedPixelRange.length, bounds.height));
        if (selection.width > 0 && selection.height > 0) {
            context->setColor(_selectionBackgroundColor);
            context->fillRect(selection);
        }
    } else if (_selectedPixelRange.location >= bounds.x && _selectedPixelRange.location <= bounds.x + bounds.width - 1) {
        context->setColor(_cursorColor);
        drawVerticalLine(context, _selectedPixelRange.location, bounds.y, bottom);
    }

    if (!_soundFilePath)
        return;
    // A missing picture is requested and the method ends, leaving the background and selection
    // already painted. The picture appears with a later redraw, once the queue has rendered it.
    if (_asyncLoadingEnabled && !hasCachedSoundFileImage(bounds.height, _pixelsPerSecond)) {
        cacheImageFileAsync(bounds.height, _pixelsPerSecond);
        return;
    }
    KTImage* image = getCachedSoundFileImage(bounds.height, _pixelsPerSecond);
    if (!image) {
        KTLog("QVSoundFileOverView::drawRect(): No image to draw");
        return;
    }
    image->compositeRectAtPoint(bounds, KTMakePoint(bounds.x, bounds.y), 2);
}

void QVSoundFileOverView::postNotification(const char* name, KTDictionary* userInfo)
{
    KTNotificationCenter::getDefaultCenter()->postNotification(KTString::createWithCString(name), this, userInfo, KTPostNow, 0);
}

// Turns an anchor and a signed distance into a range with non-negative length: anchor 120 and
// delta -30 give 90 to 120. It neither snaps nor recomputes, so the range follows the pointer, but
// the time range is updated and a changed pixel range still requests a redisplay.
void QVSoundFileOverView::setSelectionWithoutUpdate(float anchor, float delta)
{
    setSelectedPixelRange(delta < 0 ? KTMakeFloatRange(anchor + delta, -delta) : KTMakeFloatRange(anchor, delta), false, false);
}

// Limits the moving end to the view, not the anchor. In a view 300 wide with the anchor at 250, a
// pointer at 340 gives 50 instead of 90, and one at -20 gives -250.
float QVSoundFileOverView::clampedDelta(float anchor, float x)
{
    const float width = getBounds().width;
    float delta = x - anchor;
    if (anchor + delta > width)
        delta = width - anchor;
    if (anchor + delta < 0)
        delta = -anchor;
    return delta;
}

// Runs its own loop from press to release, fetching events itself, and handles only a primary
// press on a view with a path. It ends in one of three ways: a play request, a drag, or a finished
// selection.
bool QVSoundFileOverView::handleEvent(KTEvent* event)
{
    if (!_soundFilePath || !event || event->getEventType() != KTMouseDownEvent || event->getMouseButton() != KTPrimaryMouseButton)
        return KTView::handleEvent(event);
    // Observers of the notifications below may let go of the view.
    KTRef<QVSoundFileOverView> keep = KTRef<QVSoundFileOverView>::retain(this);
    postNotification("KTSoundFileOverviewDidClickNotification", nullptr);
    const _KTPoint press = transformPointFromScreen(event->getMouseLocation());
    float x0 = press.x;
    const float y0 = press.y;
    const float start = _selectedPixelRange.location;
    const float end = start + _selectedPixelRange.length;
    // The edges do not count as inside, and neither does a caret, whose range is empty. A press
    // inside is a possible drag, so the selection is left alone until the pointer moves.
    bool inside = x0 > start && x0 < end;
    float anchor = x0;
    float delta = 0;
    if (event->getKeyFlags() & KTShiftKeyFlag) {
        // The farther edge becomes the anchor, so the nearer one moves to the pointer. With a
        // selection from 100 to 200, a shift press at 120 anchors at 200 and leaves 120 to 200
        // selected.
        if (inside)
            anchor = end - x0 > x0 - start ? end : start;
        else
            anchor = x0 <= start ? end : start;
        delta = clampedDelta(anchor, x0);
        setSelectionWithoutUpdate(anchor, delta);
        // A shift press extends the selection and never starts a drag of it, even when it falls
        // inside. The reference point moves to the anchor, so horizontal distances below are
        // measured from there.
        inside = false;
        x0 = anchor;
    } else if (!inside) {
        setSelectionWithoutUpdate(x0, 0);
    }

    KTEvent* current = event;
    while (current->getEventType() != KTMouseUpEvent) {
        // Tested before the next event is fetched, so a double click asks for play at once and
        // returns without the selection notification.
        if (current->getClickCount() == 2) {
            postNotification("KTSoundFileBrowserRequestsPlayNotification",
                KTDictionary::createWithObjectsAndKeys(_soundFilePath, KTSTR("path"), nullptr));
            return true;
        }
        postNotification("QVSoundFileOverViewIsSelectingNotification", nullptr);
        KTEvent* next = getNextEvent();
        if (!next)
            break;
        current = next;
        if (current->getEventType() != KTMouseMovedEvent)
            continue;
        const _KTPoint point = transformPointFromScreen(current->getMouseLocation());
        if (inside) {
            if (std::fabs(point.x - x0) > kDragDistance || std::fabs(point.y - y0) > kDragDistance) {
                performDragWithEvent(current);
                return true;
            }
        } else if (_selectedPixelRange.length <= kNarrowSelection) {
            const float dy = std::fabs(point.y - y0);
            if (dy > std::fabs(point.x - x0) && dy > kDragDistance) {
                setSelectionWithoutUpdate(anchor, 0);
                performDragWithEvent(current);
                return true;
            }
        }
        delta = clampedDelta(anchor, point.x);
        if (!inside)
            setSelectionWithoutUpdate(anchor, delta);
    }
    // Only the final range is snapped, so the selection jumps to the notes on release and not
    // during the movement. A click inside an existing selection leaves it as it was, yet the
    // notification below is still posted.
    if (!inside)
        setSelectedPixelRange(delta < 0 ? KTMakeFloatRange(anchor + delta, -delta) : KTMakeFloatRange(anchor, delta),
            displaysNotes(), true);
    postNotification("QVSoundFileOverViewDidSelectNotification", nullptr);
    // The loop took the release from the event stream, so it is passed on to the superclass here.
    // If the loop ended for lack of events, there is no release to pass on.
    if (current != event && current->getEventType() == KTMouseUpEvent)
        KTView::handleEvent(current);
    return true;
}

// Does nothing here; a subclass overrides it to carry out the drag. handleEvent returns right
// after this call without posting the selection notification, and the release has not been fetched
// at that point.
void QVSoundFileOverView::performDragWithEvent(KTEvent*) {}
