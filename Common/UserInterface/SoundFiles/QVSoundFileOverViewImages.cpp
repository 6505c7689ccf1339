// The overview's pictures: rendering a sound file (waveform, staff, bar lines,
// score notes) into an offscreen bitmap, the picture cache shared by every
// overview, and the queue that renders requested pictures one per timer tick.
#include "Common/UserInterface/SoundFiles/QVSoundFileOverView.h"

#include "Common/Model/Arrangement/QVMidiFileReaders.h"
#include "Common/Model/Melody/TZPosValue.h"
#include "Common/UserInterface/Representations/QVScoreNoteImages.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTScopeExit.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Notes need room for the glyph of the last one.
constexpr float kScoreExtraWidth = 20;
// At this many samples per column or fewer the waveform says nothing.
constexpr int kFewestSamplesPerColumn = 9;
// Shifts each note to the right, together with the next-bar position passed along with it. Staff
// rows and bar lines are drawn without this inset.
constexpr float kScoreNoteInset = 5;
constexpr double kQuanta = QVScoreNoteImages::kQuantaPerQuarter;

// The class-wide picture cache; created on first use, main thread only.
KTDictionary* gImages = nullptr;      // image key -> KTImage
KTList* gImageUse = nullptr;          // every cached picture, least recently used first
KTList* gWidthLimitedImages = nullptr; // pictures cut to the maximum width
bool gOverviewImagesCleanUpRegistered = false;

// The queue of requests and its one pending timer. The timer's view is
// retained while it waits, so a view released by its owner meanwhile stays
// valid until the timer has fired or been cancelled.
KTList* gRequests = nullptr;
KTTimer* gTimer = nullptr;
QVSoundFileOverView* gTimerView = nullptr;

// The three containers are created together and later only emptied, so a set gImages means both
// lists exist too. Functions that can run before the first picture test one pointer and return
// early.
void makeImageCache()
{
    if (gImages)
        return;
    gImages = KTNewObject<KTDictionary>();
    gImageUse = KTNewObject<KTList>();
    gWidthLimitedImages = KTNewObject<KTList>();
}

// Takes one picture out of the dictionary and both lists, matching by identity. The local
// reference is needed because the lists and the dictionary may hold the last ones, and the pointer
// is still compared and passed on after the first removal.
void forgetImage(KTImage* image)
{
    KTRef<KTImage> keep = KTRef<KTImage>::retain(image);
    if (gImageUse->containsObjectIdenticalTo(image))
        gImageUse->removeObjectIdenticalTo(image);
    if (gWidthLimitedImages->containsObjectIdenticalTo(image))
        gWidthLimitedImages->removeObjectIdenticalTo(image);
    gImages->removeKeysForObject(image);
}

// Arms the timer for one tick. The timer gets the view as a plain context pointer, so gTimerView
// holds the reference that keeps it valid until cancelTimer.
void armTimer(QVSoundFileOverView* view)
{
    KTAssign(gTimer, KTTimer::createWithFunction(&QVSoundFileOverViewCacheImageFileAsyncFunction, view,
        QVSoundFileOverView::kAsyncLoadInterval, false));
    KTAssign(gTimerView, view);
}

void cancelTimer()
{
    // The timer is invalidated before the view is released, so it cannot fire with a pointer to a
    // view that is gone.
    if (gTimer)
        gTimer->invalidate();
    KTReleaseAndClear(gTimer);
    KTReleaseAndClear(gTimerView);
}

KTString* posixOrNone(KTFilePath* path) { return path ? path->getPosixPath() : nullptr; }

KTList* drawnNotesOf(KTDictionary* info)
{
    // Asked first because info is null when a picture is loaded without a path, and the next step
    // dereferences it. An empty list also comes back as null, so callers need only one test before
    // they index the notes.
    if (!QVMidiFileFromQvdReader::hasNotes(info))
        return nullptr;
    auto* notes = KTCast<KTList>(info->getObjectForKey(KTSTR("notes")));
    return notes && notes->getCount() > 0 ? notes : nullptr;
}

// Gives null for an entry that is not a QVRawNote; the loops below check for that.
QVRawNote* noteAt(KTList* notes, int index) { return KTCast<QVRawNote>(notes->getObjectAtIndex(index)); }

// A time signature's bar in quarter beats. A numerator or denominator below 1
// (a damaged analysis) counts as 4/4: the bar-line walk needs a positive bar.
double barLengthOf(TZPosValue2* signature)
{
    // A missing signature counts as 4/4, like a damaged one.
    const double numerator = signature ? std::trunc(signature->value) : 4;
    const double denominator = signature ? std::trunc(signature->value2) : 4;
    if (numerator < 1 || denominator < 1)
        return 4;
    // For 6/8 this gives 6 * 4 / 8 = 3 quarter beats, for 4/4 it gives 4.
    return numerator * 4 / denominator;
}

// The time signatures in force as a walk moves right through the beats.
class SignatureWalk {
public:
    // The first signature applies from beat 0 whatever its own position says, which is why _next
    // starts at 1. A null or empty list leaves the walk at 4/4 for good.
    explicit SignatureWalk(KTList* signatures) : _signatures(signatures)
    {
        _length = barLengthOf(signatureAt(0));
    }
    // Takes every change at or before the beat.
    void advanceTo(double beat)
    {
        // Moves forward only, so callers must pass beats that do not decrease, and the list must
        // be ordered by position. Several changes may be taken in one call; the last one taken
        // decides the bar length.
        while (TZPosValue2* next = signatureAt(_next)) {
            if (beat < next->position)
                break;
            _position = next->position;
            _length = barLengthOf(next);
            ++_next;
        }
    }
    // The beat of the latest change taken. Bars are counted from here, not from beat 0.
    double position() const { return _position; }
    double length() const { return _length; }

private:
    TZPosValue2* signatureAt(int index) const
    {
        // Null past the end is what stops the loop in advanceTo.
        if (!_signatures || index < 0 || index >= _signatures->getCount())
            return nullptr;
        return KTCast<TZPosValue2>(_signatures->getObjectAtIndex(index));
    }
    KTList* _signatures;
    double _position = 0;
    double _length = 4;
    int _next = 1;
};

// One-pixel lines covering whole pixels: a column from the top edge to the
// bottom edge (nothing when they meet), a row across the rectangle.
void drawColumn(KTGraphicsContext* context, float x, float top, float bottom)
{
    // A column of zero height is skipped here, so callers can pass a silent column without testing
    // for it.
    if (bottom > top)
        context->fillRect(KTMakeRect(x, top, 1, bottom - top));
}

void drawRow(KTGraphicsContext* context, _KTRect rect, float y) { context->fillRect(KTMakeRect(rect.x, y, rect.width, 1)); }

KTColor* colorOr(KTColor* color, float red, float green, float blue)
{
    return color ? color : KTColor::createWithRGBValues(red, green, blue);
}

} // namespace

//==============================================================================
// Keys and the cache

void QVSoundFileOverView::registerCleanUpHandlerOnce()
{
    // The flag keeps the handler from being registered twice. The handler resets it when it runs,
    // so a later call can register again.
    if (gOverviewImagesCleanUpRegistered)
        return;
    gOverviewImagesCleanUpRegistered = true;
    KTTask::getCurrentTask()->registerCleanUpHandler(&QVSoundFileCleanUpHandler, nullptr);
}

void QVSoundFileCleanUpHandler(void*)
{
    QVSoundFileOverView::clearImageCache();
    // The waiting view is retained by the queue; the task's end lets go of it.
    QVSoundFileOverView::clearAsyncImageFileCache();
    gOverviewImagesCleanUpRegistered = false;
}

// Builds the cache key from everything listed here. A missing waveform colour is written as 1, 1,
// 1, the same white the waveform is drawn in by default, so both cases share one picture. The
// maximum width is not part of the key, which is why setMaxImageCacheWidth has to drop the cut
// pictures itself.
KTString* QVSoundFileOverView::getKeyForSoundFileImage(KTFilePath* path, float height, float pixelsPerSecond,
    QVSoundFileOverViewDisplayMode mode, KTColor* waveformColor)
{
    KTString* posix = posixOrNone(path);
    return KTString::createWithFormat("%@-%f-%f-%d-%f-%f-%f", posix ? posix : KTSTR("NOFILE"), double(height),
        double(pixelsPerSecond), int(mode), waveformColor ? double(waveformColor->getRedValue()) : 1.0,
        waveformColor ? double(waveformColor->getGreenValue()) : 1.0,
        waveformColor ? double(waveformColor->getBlueValue()) : 1.0);
}

// Only asks: it neither creates the cache, nor renders, nor counts as a use that would keep the
// picture from being evicted.
bool QVSoundFileOverView::hasCachedSoundFileImage(float height, float pixelsPerSecond)
{
    if (!gImages || !_soundFilePath)
        return false;
    KTString* key = getKeyForSoundFileImage(_soundFilePath, height, pixelsPerSecond, getEffectiveDisplayMode(),
        _waveformOverViewColor);
    return gImages->getObjectForKey(key) != nullptr;
}

KTImage* QVSoundFileOverView::getCachedSoundFileImage(float height, float pixelsPerSecond)
{
    if (!_soundFilePath)
        return nullptr;
    makeImageCache();
    const QVSoundFileOverViewDisplayMode mode = getEffectiveDisplayMode();
    KTString* key = getKeyForSoundFileImage(_soundFilePath, height, pixelsPerSecond, mode, _waveformOverViewColor);
    if (auto* image = KTCast<KTImage>(gImages->getObjectForKey(key))) {
        // A hit moves the picture to the end of the use list, so it is the last to be evicted. A
        // miss renders at once, on the caller's time.
        gImageUse->moveObjectToIndex(image, gImageUse->getCount() - 1);
        return image;
    }
    return loadCachedSoundFileImage(_soundFilePath, height, pixelsPerSecond, mode);
}

// Always renders, without looking in the cache first, and replaces what is stored under the key.
// Returns null when the file cannot be read; nothing is cached then, so a later draw tries again.
KTImage* QVSoundFileOverView::loadCachedSoundFileImage(KTFilePath* path, float height, float pixelsPerSecond,
    QVSoundFileOverViewDisplayMode mode)
{
    makeImageCache();
    KTDictionary* info = path ? QVMidiFileFromQvdReader::si()->getNotesInfoForSoundFilePath(nullptr, path) : nullptr;
    // Notes are drawn only where there is at least one.
    if (!drawnNotesOf(info))
        mode = QVSoundFileOverViewDisplayModeWaveform;
    // Built after the fallback above, so a file without notes is stored under the waveform mode
    // even if a score mode was asked for.
    KTString* key = getKeyForSoundFileImage(path, height, pixelsPerSecond, mode, _waveformOverViewColor);

    KTSoundFile* file = nullptr;
    // An exception while opening counts as an unreadable file and ends in the log lines below.
    if (path && KTCatchException([&] { file = KTSoundFile::createWithContentsOfFile(path); }))
        file = nullptr;
    if (!file) {
        KTString* posix = posixOrNone(path);
        if (posix)
            KTLog("Canot read soundfile to render waveform image %s", posix->getCString());
        else
            KTLog("No file path");
        return nullptr;
    }

    // In the score modes x = 0 is the beat origin, so the sound before it gets no room. At 10
    // pixels per second, 60 seconds with an offset of 0.5 give 595 pixels, plus 20 for the last
    // note: 615.
    double duration = file->getDuration();
    if (mode != QVSoundFileOverViewDisplayModeWaveform)
        duration -= QVMidiFileFromQvdReader::getSoundFileTimeOffsetToBeatOrigin(info);
    // At least one pixel, even if the file is empty or the offset exceeds the duration.
    float width = std::max(1.0f, float(pixelsPerSecond * duration));
    if (mode != QVSoundFileOverViewDisplayModeWaveform)
        width += kScoreExtraWidth;
    // A view decoded from an archive never ran initObject: it limits like a new one.
    const float maximum = _maxImageCacheWidth >= 1 ? _maxImageCacheWidth : kDefaultMaxCachedImageWidth;
    // Remembered because setMaxImageCacheWidth must tell a cut picture from one that is complete
    // at the same width.
    const bool widthLimited = width > maximum;
    if (widthLimited)
        width = maximum;

    KTRef<KTImage> image = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    const _KTSize size = KTMakeSize(std::floor(width), height);
    image->initOffscreenBitmapWithSizeAndColorDepth(size, -2, true);
    image->lockFocus();
    {
        // Unlocks when the block is left, so the lock taken above is paired on the early returns
        // of the drawing as well.
        KTScopeExit unlock([&] { image->unlockFocus(); });
        drawSoundFileImage(file, info, image->getGraphicsContext(), size, image->getBounds(), pixelsPerSecond,
            _foregroundColor, mode);
    }

    // A picture stored under the key before (rendered meanwhile by a draw)
    // leaves both lists too, so that the limit counts live pictures only.
    if (auto* previous = KTCast<KTImage>(gImages->getObjectForKey(key)))
        forgetImage(previous);
    gImages->setObjectForKey(image.get(), key);
    gImageUse->addObject(image.get());
    if (widthLimited)
        gWidthLimitedImages->addObject(image.get());
    // New pictures join at the end, so the front holds the one unused for longest. The local
    // reference keeps the new picture alive through this loop.
    while (gImageUse->getCount() > kImageCacheSize)
        forgetImage(KTCast<KTImage>(gImageUse->getFirstObject()));
    // The caller gets an autoreleased picture: it outlives an eviction during the current pool but
    // must be retained to be kept longer.
    return static_cast<KTImage*>(image.detach()->autorelease());
}

void QVSoundFileOverView::setMaxImageCacheWidth(float width)
{
    // Runs backwards because forgetImage removes entries from the list being walked. Only cut
    // pictures narrower than the new limit go: one cut at 1000 is dropped when the limit rises to
    // 2000, so that it is rendered wider next time, and stays when the limit falls to 500.
    if (gImageUse)
        for (int i = gImageUse->getCount() - 1; i >= 0; --i) {
            auto* image = KTCast<KTImage>(gImageUse->getObjectAtIndex(i));
            if (image && gWidthLimitedImages->containsObjectIdenticalTo(image) && image->getSize().width < width)
                forgetImage(image);
        }
    _maxImageCacheWidth = width;
}

void QVSoundFileOverView::clearImageCache()
{
    if (!gImages)
        return;
    // The containers themselves stay, so the next picture can be stored without creating them
    // again.
    gImages->removeAllObjects();
    gImageUse->removeAllObjects();
    gWidthLimitedImages->removeAllObjects();
}

int QVSoundFileOverView::_getCachedImageCount() { return gImageUse ? gImageUse->getCount() : 0; }
int QVSoundFileOverView::_getWidthLimitedImageCount() { return gWidthLimitedImages ? gWidthLimitedImages->getCount() : 0; }
int QVSoundFileOverView::_getQueuedRequestCount() { return gRequests ? gRequests->getCount() : 0; }
bool QVSoundFileOverView::_isImageKeyCached(KTString* key) { return gImages && gImages->getObjectForKey(key); }

//==============================================================================
// Rendering

void QVSoundFileOverView::drawSoundFileImage(KTSoundFile* file, KTDictionary* info, KTGraphicsContext* context,
    _KTSize size, _KTRect rect, float pixelsPerSecond, KTColor*, QVSoundFileOverViewDisplayMode mode)
{
    // Written as a negated comparison so that NaN is turned away like zero; the scale is a divisor
    // further down.
    if (!file || !context || !(pixelsPerSecond > 0))
        return;
    KTList* notes = drawnNotesOf(info);
    // Repeats the fallback of the loader, since the score modes index the notes without another
    // test.
    if (!notes)
        mode = QVSoundFileOverViewDisplayModeWaveform;
    // Half the whole-pixel height is the middle of the staff: a height of 100.7 gives 50.
    const float half = std::trunc(size.height) * 0.5f;
    const float g = float(_pixelsPerThird);
    // The staff spans half - 2g to half + 2g, so this is one line spacing below its bottom line.
    // It is where the reference pitch sits, for the notes and for the split waveform alike.
    const float y3 = half + 3 * g;
    const double p = pixelsPerSecond;
    const float left = rect.x;
    const float right = rect.x + rect.width;
    const double sampleRate = file->getSampleRate();
    const double duration = file->getDuration();
    context->setLineWidth(1);

    double o = 0;
    int reference = 0;
    int keySignature = 0;
    KTList* signatures = nullptr;
    if (mode != QVSoundFileOverViewDisplayModeWaveform) {
        // Seconds from the start of the file to beat 0. It stays 0 in waveform mode, where x = 0
        // is the start of the file.
        o = QVMidiFileFromQvdReader::getSoundFileTimeOffsetToBeatOrigin(info);
        signatures = KTCast<KTList>(info->getObjectForKey(KTSTR("timeSignatures")));
        if (auto* key = KTCast<KTNumber>(info->getObjectForKey(KTSTR("keySignature"))))
            keySignature = key->getIntValue();
        // Start values beyond any expected note number, so the first note sets both.
        int lo = 10000;
        int hi = -10000;
        for (int i = 0; i < notes->getCount(); ++i)
            if (QVRawNote* note = noteAt(notes, i)) {
                lo = std::min(lo, int(note->noteNumber));
                hi = std::max(hi, int(note->noteNumber));
            }
        const int middle = (lo + hi) / 2;
        // Shifts the staff by whole octaves, so note names and the key signature still fit. The
        // middle of the range ends up 6 to 17 semitones above the reference: notes from 60 to 72
        // have the middle 66 and the reference 60, notes from 48 to 64 have 56 and 48.
        reference = (middle + 6) / 12 * 12 - 12;
    }
    auto secondsForBeats = [info](double beats) { return QVMidiFileFromQvdReader::getSecondsForBeats(beats, info, false); };

    auto drawStaffAndBarLines = [&] {
        context->setColor(colorOr(_staffColor, 0.6f, 0.6f, 0.6f));
        for (int k = 0; k <= 4; ++k)
            drawRow(context, rect, half - 2 * g + k * g);
        context->setColor(colorOr(_barlineColor, 0.4f, 0.4f, 0.4f));
        SignatureWalk walk(signatures);
        // The step is taken after the body has advanced the walk to r, so a change at a bar line
        // already sets the length of the bar starting there. With 4/4 and a change to 3/4 at beat
        // 8 the lines fall on 0, 4, 8 and 11. The loop ends only at the right edge and so relies
        // on barLengthOf never giving zero.
        for (double r = 0;; r += walk.length()) {
            const double x = secondsForBeats(r) * p;
            if (x > right)
                break;
            drawColumn(context, float(std::floor(x)), half - 2 * g, half + 2 * g);
            walk.advanceTo(r);
        }
    };

    auto drawNotes = [&] {
        SignatureWalk walk(signatures);
        for (int i = 0; i < notes->getCount(); ++i) {
            QVRawNote* note = noteAt(notes, i);
            if (!note)
                continue;
            // The first note beyond the right edge ends the loop, so the notes must be ordered by
            // start time.
            const double x = p * note->secondStart + kScoreNoteInset;
            if (x > right)
                break;
            walk.advanceTo(note->beatStart);
            const double m = walk.position();
            const double n = walk.length();
            // Measured over the first beat after the latest signature change, so the value is the
            // same for every note up to the next change.
            const double pixelsPerBeat = (secondsForBeats(m + 1) - secondsForBeats(m)) * p;
            // The first bar line strictly after the note's start. With a change to 3/4 at beat 8,
            // a note at 12.5 gives (1 + 1) * 3 + 8 = 14, and a note right on the line at 11 gives
            // 14 as well.
            const double nextBar = (std::trunc((note->beatStart - m) / n) + 1) * n + m;
            // Beats become whole quanta, rounded to the nearest by adding 0.5 before truncating.
            QVScoreNoteImages::si()->drawNoteAt(int(std::trunc(note->beatStart * kQuanta + 0.5)),
                int(std::trunc(note->beatDuration * kQuanta + 0.5)), false, note->noteNumber - reference, keySignature,
                KTMakePoint(float(x), y3), int(std::trunc(nextBar * kQuanta + 0.5)),
                float(secondsForBeats(nextBar) * p + kScoreNoteInset), true, float(pixelsPerBeat), int(g), false, false);
        }
    };

    if (mode == QVSoundFileOverViewDisplayModeScore) {
        drawStaffAndBarLines();
        drawNotes();
        return;
    }
    // Here the staff lies under the waveform; in the score-on-waveform mode it is drawn last, over
    // it.
    if (mode == QVSoundFileOverViewDisplayModeSplitWaveform)
        drawStaffAndBarLines();

    // The waveform's window of beat-relative times and its colours.
    double windowStart = -o;
    // Both ends are relative to the beat origin, like t in the loop. In waveform mode this is the
    // whole file.
    double windowEnd = duration - o;
    KTColor* front = nullptr;
    KTColor* back = nullptr;
    if (mode == QVSoundFileOverViewDisplayModeSplitWaveform) {
        QVRawNote* first = noteAt(notes, 0);
        QVRawNote* last = noteAt(notes, notes->getCount() - 1);
        // The split waveform covers only the stretch from the first note's start to the last
        // note's end; columns outside it stay empty.
        windowStart = first ? first->track3SecondStart : 0;
        windowEnd = last ? last->track3SecondStart + last->track3SecondDuration : 0;
        front = colorOr(_waveformSplitFrontColor, 0, 0, 0);
        back = colorOr(_waveformSplitBackColor, 1, 1, 1);
    } else if (mode == QVSoundFileOverViewDisplayModeScoreOnWaveform) {
        context->setColor(KTColor::createWithRGBValues(0.75f, 0.75f, 0.75f));
    } else {
        context->setColor(colorOr(_waveformOverViewColor, 1, 1, 1));
    }

    // Samples behind one pixel column: 44100 Hz at 10 pixels per second gives 4410, at 4900 it
    // gives 9 and nothing more is drawn.
    const int perColumn = int(std::trunc(sampleRate / p));
    if (perColumn <= kFewestSamplesPerColumn)
        return;
    std::vector<float> samples(size_t(perColumn), 0.0f);
    // An octave is seven staff steps, or 3.5 line spacings, spread evenly over 12 semitones. With
    // g = 12 a semitone is 3.5 pixels.
    const float semitone = g * 3.5f / 12;
    int current = 0;
    for (float x = left; x < right; x += 1) {
        const double t = x / p;
        if (t < windowStart || t > windowEnd)
            continue;
        // Adding the offset turns beat-relative time back into a position in the file. A negative
        // offset can point before its start, and those columns are skipped.
        const int64_t first = int64_t(std::trunc((o + t) * sampleRate));
        if (first < 0)
            continue;
        file->getSamplesOfChannelForRange(samples.data(), 0, first, perColumn);
        float peak = 0;
        // Starts from 0 and takes the largest sample, so the height comes from the positive side
        // and is mirrored about the centre.
        for (float sample : samples)
            peak = std::max(peak, sample);
        if (mode != QVSoundFileOverViewDisplayModeSplitWaveform) {
            // With half = 50 and a peak of 0.5 the column runs from 25 to 75.
            const float h = std::trunc(half * peak);
            drawColumn(context, x, half - h, half + h);
            continue;
        }
        // Finds the note sounding at t. The index only moves forward, which works because t grows
        // with each column and the notes are ordered.
        while (current + 1 < notes->getCount() && noteAt(notes, current + 1) && t >= noteAt(notes, current + 1)->track3SecondStart)
            ++current;
        QVRawNote* note = noteAt(notes, current);
        // The column is centred on the height of the current note's pitch, so the waveform follows
        // the melody.
        const float c = std::trunc(y3 - float((note ? note->noteNumber : reference) - reference) * semitone);
        // The power flattens loud peaks and lifts quiet ones. With half = 50 and a peak of 1 it
        // gives 25 to the power 0.7, about 9.52: b is 9 and f is 0.52.
        const double a = std::pow(half * 0.5 * peak, 0.7);
        const float b = float(std::trunc(a));
        const float f = float(a - b);
        // The fraction lost by truncating sets the tint of the outermost pixels. The mix factor
        // falls from 1 at f = 0 towards 0 as f nears 1; for f = 0.52 it is about 0.11.
        context->setColor(KTColor::createWithColors(front, back, std::pow(1 - f, 3.0f)));
        // The tinted column is one pixel longer at each end and must come first, as the front
        // column then covers its middle. In silence b is 0 and only two tinted pixels remain.
        drawColumn(context, x, c - (b + 1), c + (b + 1));
        context->setColor(front);
        drawColumn(context, x, c - b, c + b);
    }
    if (mode == QVSoundFileOverViewDisplayModeScoreOnWaveform) {
        drawStaffAndBarLines();
        drawNotes();
    }
}

//==============================================================================
// The queue

void QVSoundFileOverView::cacheImageFileAsync(float height, float pixelsPerSecond)
{
    if (!_soundFilePath)
        return;
    // Taken now and stored with the request, so a later change of the view's mode does not alter a
    // waiting request.
    const QVSoundFileOverViewDisplayMode mode = getEffectiveDisplayMode();
    if (!gRequests)
        gRequests = KTNewObject<KTList>();
    for (int i = 0; i < gRequests->getCount(); ++i) {
        auto* request = KTCast<KTDictionary>(gRequests->getObjectAtIndex(i));
        KTObject* path = request ? request->getObjectForKey(KTSTR("path")) : nullptr;
        // The path alone decides: while a file waits, another request for it is dropped even if it
        // asks for a different size or mode.
        if (path && path->isEqualTo(_soundFilePath))
            return;
    }
    gRequests->addObject(KTDictionary::createWithObjectsAndKeys(_soundFilePath, KTSTR("path"),
        KTNumber::createWithFloatValue(height), KTSTR("height"), KTNumber::createWithFloatValue(pixelsPerSecond),
        KTSTR("pixelsPerSecond"), KTNumber::createWithIntValue(mode), KTSTR("displayMode"), nullptr));
    // One timer serves the whole queue, so the view that arms it also renders the requests of
    // other views.
    if (!gTimer)
        armTimer(this);
}

void QVSoundFileOverView::clearAsyncImageFileCache()
{
    cancelTimer();
    if (gRequests)
        gRequests->removeAllObjects();
}

void QVSoundFileOverView::_loadNextImageFile()
{
    // Releasing the fired timer lets go of this view too.
    KTRef<QVSoundFileOverView> keep = KTRef<QVSoundFileOverView>::retain(this);
    // Kept for comparison, because the work below may replace the timer.
    KTTimer* fired = gTimer;
    if (gRequests && gRequests->getCount() > 0) {
        KTRef<KTDictionary> request = KTRef<KTDictionary>::retain(KTCast<KTDictionary>(gRequests->getFirstObject()));
        // Taken off before rendering, so a request that fails is not tried again at the next tick.
        // The local reference keeps it alive for the notification.
        gRequests->removeObjectAtIndex(0);
        auto number = [&](const char* key) { return KTCast<KTNumber>(request->getObjectForKey(KTString::createWithCString(key))); };
        KTNumber* height = number("height");
        KTNumber* scale = number("pixelsPerSecond");
        KTNumber* mode = number("displayMode");
        KTFilePath* path = KTCast<KTFilePath>(request->getObjectForKey(KTSTR("path")));
        KTImage* image = nullptr;
        // A request that cannot be rendered (an offscreen size the platform
        // refuses) must not stall the requests behind it.
        if (KTException* raised = KTCatchException([&] {
                // An incomplete request or a scale of zero is passed over without rendering.
                if (height && scale && mode && scale->getFloatValue() > 0)
                    image = loadCachedSoundFileImage(path, height->getFloatValue(), scale->getFloatValue(),
                        QVSoundFileOverViewDisplayMode(mode->getIntValue()));
            }))
            raised->log();
        // Posted only after a picture was made. The sender is the view that drives the queue, not
        // necessarily the one that asked; the request passed along names the file.
        if (image)
            KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("QVSoundFileOverViewDidLoadImageNotification"),
                this, request.get(), KTPostNow, 0);
    }
    // An observer may have cancelled the queue and a view armed a new timer meanwhile.
    if (gTimer != fired)
        return;
    // The fired timer must be cleared first, since a set gTimer tells cacheImageFileAsync that a
    // tick is still to come. A new one is armed only while requests remain.
    cancelTimer();
    if (gRequests && gRequests->getCount() > 0)
        armTimer(this);
}

// Plain function for the timer; the context is the view given to armTimer.
void QVSoundFileOverViewCacheImageFileAsyncFunction(void* view)
{
    static_cast<QVSoundFileOverView*>(view)->_loadNextImageFile();
}
