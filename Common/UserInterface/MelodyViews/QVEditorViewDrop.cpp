// The note editor's part in dropping sound files: the preview of the dragged
// sound over the pitch grid (its peaks per pixel column on the rows of its
// notes), the highlight at the grid-aligned drop time, and the snapping of
// dropped notes to the editor's scale.
#include "Common/UserInterface/MelodyViews/QVEditorView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVMidiFileReaders.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/MelodyViews/QVScoreNoteView.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Views/KTClipView.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Caps the width in pixels, and with it the size of the offscreen image and the number of columns
// read from the file. At 100 pixels per second a 30 second sound would need 3000 columns; it is
// cut to 1000, so the preview shows its first 10 seconds.
constexpr float kWidestPreview = 1000;

QVRawNote* droppedRawNote(KTList* notes, int index) { return KTCast<QVRawNote>(notes->getObjectAtIndex(index)); }

KTString* editorDropText(const char* text) { return KTLocale::getUserLocalizedCString(text, "EditorWindow"); }

// Where the preview's waveform lies and how it is read from the file.
struct PreviewLayout {
    _KTRect rect = KTZeroRect;
    double drawStart = 0;   // seconds of column 0
    // The default lies before any real time, so no column is skipped unless the tempo-adapting
    // case sets a real limit.
    double skipBefore = -1e300;
    double ratio = 1;       // file seconds per song second
    double timeOffset = 0;  // seconds of the file's beat origin
    float centre = 0, amplitude = 0;
    float rowTop = 0;       // of the highest note's row, from the image's top
    float semitone = 0;
    int highest = 0;
    bool followsNotes = false;
};

} // namespace

// Only the horizontal position follows the pointer. Height, width and vertical position stay as
// createInitialHighlightRectAndImage computed them.
_KTRect QVEditorView::getDraggingHighlighRect(_KTRect rect, _KTPoint point)
{
    rect.x = getDropXCoordForXCoord(point.x);
    return rect;
}

// Works out a PreviewLayout, has drawDropPreview paint it, then stores the rectangle for the
// highlight. Detected sounds with notes are placed on the pitch rows of those notes; other sounds
// get a band in the middle of the visible area. The notes must come in time order, because the
// first and last entries give the start and end of the span.
void QVEditorView::createInitialHighlightRectAndImage(KTSoundFile* soundFile, KTList* notes, KTDraggingInfo* info)
{
    // The old rectangle and image go before any test, so each early return below leaves no stale
    // preview from an earlier drag.
    _dragHighlightRect = KTZeroRect;
    KTReleaseAndClear(_dragHighlightImage);
    auto* notesInfo = KTCast<KTDictionary>(_dragNotesInfo);
    QVArrangement* arrangement = getArrangement();
    // The negated comparisons also turn away NaN, which a plain "<= 0" would let through to the
    // divisions by these scales.
    if (!soundFile || !arrangement || !notesInfo || !(_pixPerSecond > 0) || !(_pixPerCent > 0))
        return;
    const bool detected = _dragSourceIsDetected && notes && notes->getCount() > 0;
    const bool adapts = detected && isNoteAdaptionToTempoActive();
    const _KTPoint anchor = getContentAnchor();
    const _KTPoint point = info ? transformPointFromWindow(info->getDraggingLocation()) : KTMakePoint(0, 0);
    PreviewLayout layout;
    layout.semitone = 100 * _pixPerCent;
    int lowest = 0;
    double span = 0;
    if (detected) {
        layout.timeOffset = QVMidiFileFromQvdReader::getSoundFileTimeOffsetToBeatOrigin(notesInfo);
        QVRawNote* first = droppedRawNote(notes, 0);
        QVRawNote* last = droppedRawNote(notes, notes->getCount() - 1);
        // A negative duration counts as zero, so the end never falls before the start of the last
        // note.
        const double lastEnd = last->track3SecondStart + std::max(0.0, last->track3SecondDuration);
        if (adapts) {
            QVTimeTrack* timeTrack = arrangement->getTimeTrack();
            // The ratio says how many file seconds pass in one song second. With a song tempo of
            // 120 at the drop time and a file tempo of 60 it is 2, so 8 seconds of file cover 4
            // seconds of the song's time axis.
            const double fileTempo = QVMidiFileFromQvdReader::getTempoAtBeat(first->beatStart, notesInfo);
            const double dropTime = (point.x - anchor.x) / _pixPerSecond;
            if (timeTrack && fileTempo > 0)
                layout.ratio = timeTrack->getTempoAtTime(dropTime) / fileTempo;
            // A zero, negative, infinite or NaN ratio would spoil the span division and the column
            // times, so it falls back to unscaled time.
            if (!(layout.ratio > 0) || !std::isfinite(layout.ratio))
                layout.ratio = 1;
            span = (lastEnd - first->secondStart) / layout.ratio;
            // Column 0 stands at secondStart, while sound is drawn only from track3SecondStart on.
            // When the second is later, the columns between them stay blank.
            layout.drawStart = first->secondStart;
            layout.skipBefore = first->track3SecondStart;
        } else {
            span = lastEnd - first->track3SecondStart;
            layout.drawStart = first->track3SecondStart;
        }
        layout.highest = lowest = first->noteNumber;
        for (int i = 1; i < notes->getCount(); ++i) {
            layout.highest = std::max(layout.highest, droppedRawNote(notes, i)->noteNumber);
            lowest = std::min(lowest, droppedRawNote(notes, i)->noteNumber);
        }
        // The half semitone puts the top edge above the middle of the highest note's row. With 10
        // pixels per semitone and notes from 60 to 64, the top is 645 pixels above the anchor and
        // the height is 5 rows, or 50 pixels.
        layout.rect = KTMakeRect(getDropXCoordForXCoord(point.x), anchor.y - (layout.highest + 0.5f) * layout.semitone, float(span * _pixPerSecond),
            (layout.highest - lowest + 1) * layout.semitone);
        layout.amplitude = _pixPerCent * _noteHeight * 0.25f;
        // Starts on the row of the first note; drawDropPreview moves the centre on as later notes
        // begin.
        layout.centre = (layout.highest - first->noteNumber + 0.5f) * layout.semitone;
        layout.followsNotes = notes->getCount() >= 2;
        // Despite its name this is a lower bound: the preview is at least three semitones high.
        // Two rows of 10 pixels grow from 20 to 30, which makes rowTop 5.
        const float tallest = 300 * _pixPerCent;
        if (tallest > layout.rect.height) {
            // Grown about its middle; the note rows move down with the top.
            layout.rowTop = (tallest - layout.rect.height) / 2;
            layout.rect.y -= layout.rowTop;
            layout.rect.height = tallest;
            layout.centre += layout.rowTop;
        }
        // With one pitch there are no rows to move between, so the waveform uses nearly the full
        // height, leaving 5 percent free.
        if (layout.highest == lowest) {
            layout.centre = layout.rect.height / 2;
            layout.amplitude = layout.rect.height / 2 * 0.95f;
            layout.followsNotes = false;
        }
    } else {
        double start = 0, length = soundFile->getDuration();
        double rangeStart = 0, rangeLength = 0;
        // A dragged time range replaces the whole file only if it starts at zero or later and has
        // a positive length.
        if (info && readDraggedTimeRange(info->getDraggingPasteboard(), &rangeStart, &rangeLength) && rangeStart >= 0 && rangeLength > 0) {
            start = rangeStart;
            length = rangeLength;
        }
        const _KTRect visible = visibleRect();
        const float height = 400 * _pixPerCent;
        // Four semitones high and centred in the visible part. x stays 0 here, since the pointer's
        // position is applied in getDraggingHighlighRect.
        layout.rect = KTMakeRect(0, visible.y + (visible.height - height) / 2, float(length * _pixPerSecond), height);
        layout.centre = height / 2;
        layout.amplitude = height / 2 * 0.95f;
        layout.drawStart = start;
    }
    // Rounded down to whole pixels, because the drawing loop handles one column per pixel. A
    // result below 1, or NaN, ends the method before an image is made.
    layout.rect.width = std::min(kWidestPreview, std::floor(layout.rect.width));
    if (!(layout.rect.width >= 1) || !(layout.rect.height >= 1))
        return;
    drawDropPreview(soundFile, detected ? notes : nullptr, layout.rect.width, layout.rect.height, layout.drawStart, layout.skipBefore,
        layout.ratio, layout.timeOffset, layout.centre, layout.amplitude, layout.rowTop, layout.semitone, layout.highest, layout.followsNotes,
        detected, adapts);
    if (!detected) {
        _dragHighlightRect = layout.rect;
        return;
    }
    // The dropped notes come into view vertically.
    const _KTRect frame = getBounds();
    // Growing the content can move its anchor. The rectangle was computed from the old one, so x
    // is derived again and y is shifted by the anchor's movement before scrolling.
    if (!KTContainsRect(frame, layout.rect)) {
        _adaptSizeToContentIncludingRect(layout.rect);
        const _KTPoint moved = getContentAnchor();
        layout.rect.x = getDropXCoordForXCoord(point.x);
        layout.rect.y += moved.y - anchor.y;
    }
    const _KTRect visible = visibleRect();
    // Taking x and width from the visible area keeps the scrolling vertical. If the preview fits,
    // the target is widened to the visible height around it: 400 visible and 60 needed puts 170
    // pixels above and below.
    _KTRect target = KTMakeRect(visible.x, layout.rect.y, visible.width, layout.rect.height);
    if (visible.height > layout.rect.height)
        target = KTMakeRect(visible.x, layout.rect.y - (visible.height - layout.rect.height) / 2, visible.width, visible.height);
    scrollRectToVisible(target);
    _dragHighlightRect = layout.rect;
}

// Paints into a new offscreen image kept in _dragHighlightImage, with coordinates counted from the
// image's own corner. Each column maps to a file position, reads a short run of samples there and
// becomes one vertical line. The captions come last so that they lie over the waveform.
void QVEditorView::drawDropPreview(KTSoundFile* soundFile, KTList* notes, float width, float height, double drawStart, double skipBefore,
    double ratio, double timeOffset, float centre, float amplitude, float rowTop, float semitone, int highest, bool followsNotes,
    bool detected, bool adapts)
{
    KTImage* image = KTNewObject<KTImage>();
    image->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(width, height), -2, false);
    _dragHighlightImage = image;
    image->lockFocus();
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    gc->setColor(appearance->getWhiteColor());
    gc->fillRect(KTMakeRect(0, 0, width, height));
    gc->setColor(appearance->getDarkGrayColor());
    gc->setLineWidth(1);

    const double rate = soundFile->getSampleRate();
    const int64_t frames = soundFile->getSampleCount();
    // One buffer serves all columns and holds the samples of one pixel: 44100 samples per second
    // at 100 pixels per second gives 441. At least one sample is kept for zooms where a pixel is
    // shorter than a sample.
    std::vector<float> samples(size_t(std::max(1, int(rate / _pixPerSecond))), 0.0f);
    // Begins at the second note because centre already stands on the first. Column times only
    // rise, so the index never has to go back.
    int next = 1;
    for (int c = 0; c < int(width); ++c) {
        const double time = drawStart + c / _pixPerSecond * ratio;
        // Several short notes may begin within one column; the loop passes them all and the last
        // one sets the row.
        for (; followsNotes && notes && next < notes->getCount() && time >= droppedRawNote(notes, next)->track3SecondStart; ++next)
            centre = rowTop + (highest - droppedRawNote(notes, next)->noteNumber + 0.5f) * semitone;
        if (time < skipBefore)
            continue;
        // Only samples inside the file: a column past its end stays empty.
        const int64_t first = int64_t(std::floor((timeOffset + time) * rate));
        if (first < 0 || first >= frames)
            continue;
        // Near the end of the file the run is shortened, so the read stays within the frames that
        // exist.
        const int count = int(std::min<int64_t>(int64_t(samples.size()), frames - first));
        soundFile->getSamplesOfChannelForRange(samples.data(), 0, first, count);
        // Starting at 0 means that only positive samples raise the peak. The line is then mirrored
        // about the centre, and a column without a positive sample gets none.
        float peak = 0;
        for (int i = 0; i < count; ++i)
            peak = std::max(peak, samples[size_t(i)]);
        if (peak > 0)
            gc->strokeLine(float(c), centre - amplitude * peak, float(c), centre + amplitude * peak);
    }

    gc->setFont(KTFont::getSystemFontOfHeight(9));
    gc->setColor(adapts ? KTColor::createWithRGBValues(1, 0, 0) : KTColor::createWithRGBValues(0, 0, 1));
    gc->drawString(editorDropText(adapts ? "Adapting Tempo" : "Using Original Tempo"), 10, 15);
    if (detected && isScaleSnapDefaultActive() && _toneScale) {
        // A minor scale gets an "m" after its key, so a base note named A reads "Am".
        KTString* key = _toneScale->getRelativeNoteNameForNote(_toneScale->keyBaseNote());
        if (key && _toneScale->isThirdMinor())
            key = KTString::createWithFormat("%@m", key);
        gc->setColor(KTColor::createWithRGBValues(1, 0, 0));
        gc->drawString(KTString::createWithFormat(editorDropText("Adapting to Tone Scale %@")->getCString(), key), 10, 27);
    } else {
        gc->setColor(KTColor::createWithRGBValues(0, 0, 1));
        gc->drawString(editorDropText("Using Original Pitch"), 10, 27);
    }
    image->unlockFocus();
}

// Moves the notes to the tone scale only when the drag source was detected and scale snapping is
// active; otherwise they keep their pitches.
void QVEditorView::processInsertedNotes(KTList* notes, QVMelody* melody)
{
    if (!melody || !notes || notes->getCount() == 0 || !_dragSourceIsDetected || !isScaleSnapActive())
        return;
    melody->setNotesToToneScale(notes, 4, false, 0, true, _toneScale, nullptr, 1, 0);
}

void QVEditorView::concludeDragOperation(KTDraggingInfo* info)
{
    if (QVScoreNoteView* strip = getScoreNoteStrip())
        strip->setNeedsDisplay();
    QVHrmvView::concludeDragOperation(info);
}
