// The arrangement view's preview of a dragged sound file: the file's peaks
// per pixel column, following the notes' pitches when the file was analysed,
// captioned with how tempo and pitch will be taken.
#include "Common/UserInterface/MelodyViews/QVArrangementView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVMidiFileReaders.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Representations/QVArrangementMelodyRep.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Text/KTFont.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// "start,length" in seconds; false for anything else.
bool readTimeRange(KTPasteboard* pasteboard, double* start, double* length)
{
    KTData* data = pasteboard ? pasteboard->getDataForType(KTSTR("QVTimeRangePBoardType")) : nullptr;
    // The length is checked before anything is copied out: an empty entry or one above 256 bytes
    // is refused.
    if (!data || data->getLength() <= 0 || data->getLength() > 256)
        return false;
    const std::string text(data->getBytes(), size_t(data->getLength()));
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    char* end = nullptr;
    const std::string first = text.substr(0, comma), second = text.substr(comma + 1);
    *start = std::strtod(first.c_str(), &end);
    // strtod leaves end at the start of its input when it finds no number, so "abc,2" fails here
    // and "1.5," fails on its second half.
    if (end == first.c_str())
        return false;
    *length = std::strtod(second.c_str(), &end);
    // strtod also reads "inf" and "nan"; they are refused so that the highlight's width is
    // computed from finite numbers.
    return end != second.c_str() && std::isfinite(*start) && std::isfinite(*length);
}

// The cast is unchecked: the list must hold QVRawNote objects and the index must lie inside it.
QVRawNote* rawNoteAt(KTList* notes, int index) { return static_cast<QVRawNote*>(notes->getObjectAtIndex(index)); }

} // namespace

void QVArrangementView::createInitialHighlightRectAndImage(KTSoundFile* soundFile, KTList* notes, KTDraggingInfo* info)
{
    // Emptied first, so that the return just below leaves no highlight rectangle from an earlier
    // drag.
    _dragHighlightRect = KTMakeRect(0, 0, 0, 0);
    auto* notesInfo = dynamic_cast<KTDictionary*>(_dragNotesInfo);
    if (!soundFile || !_arrangement || !notesInfo)
        return;
    QVTimeTrack* timeTrack = _arrangement->getTimeTrack();
    const bool analysed = QVMidiFileFromQvdReader::hasNotes(notesInfo);
    const bool hasNotes = notes && notes->getCount() > 0;
    const _KTPoint point = info ? transformPointFromWindow(info->getDraggingLocation()) : KTMakePoint(0, 0);
    // Width and start are in seconds until the pixel conversion below. These defaults show the
    // whole file from its beginning at its own speed.
    double width = soundFile->getDuration(), start = 0, offset = 0, ratio = 1, skipBefore = 0;
    if (analysed && hasNotes) {
        offset = QVMidiFileFromQvdReader::getSoundFileTimeOffsetToBeatOrigin(notesInfo);
        QVRawNote* first = rawNoteAt(notes, 0);
        QVRawNote* last = rawNoteAt(notes, notes->getCount() - 1);
        if (isNoteAdaptionToTempoActive() && timeTrack) {
            const double fileTempo = QVMidiFileFromQvdReader::getTempoAtBeat(first->beatStart, notesInfo);
            const double dropTime = (point.x - getContentAnchor().x) / _pixPerSecond;
            // The ratio is the tempo at the drop point over the file's own: 120 over 100 gives
            // 1.2, so 6 seconds of file take up 5 seconds of the view. Without a file tempo it
            // stays 1.
            if (fileTempo > 0)
                ratio = timeTrack->getTempoAtTime(dropTime) / fileTempo;
            // Written as a negation so that NaN is caught along with zero and negative values; the
            // width is divided by the ratio next.
            if (!(ratio > 0))
                ratio = 1;
            width = (last->track3SecondStart + last->track3SecondDuration - first->secondStart) / ratio;
            start = first->secondStart;
            // The width is measured from secondStart, but columns before the first note's
            // track3SecondStart stay blank.
            skipBefore = first->track3SecondStart;
        } else {
            width = last->track3SecondStart + last->track3SecondDuration - first->track2SecondStart;
            start = first->track2SecondStart;
        }
    } else {
        double rangeStart = 0, rangeLength = 0;
        // A range from the pasteboard matters only when there are no analysed notes to take the
        // extent from. A negative start or an empty length is ignored and the whole file is shown.
        if (info && readTimeRange(info->getDraggingPasteboard(), &rangeStart, &rangeLength) && rangeStart >= 0 && rangeLength > 0) {
            start = rangeStart;
            width = rangeLength;
        }
    }
    // Rounded up, so that a fraction of a pixel still gets its column: 2.5 seconds at 41 pixels
    // per second are 102.5, hence 103 columns.
    const int pixels = int(std::ceil(std::min(1000.0, std::max(0.0, width * _pixPerSecond))));
    // Used when the pointer is over no band: a highlight 100 high in the view's top left corner.
    float top = 0, height = 100, left = 0;
    if (QVArrangementMelodyRep* rep = trackRepForYCoord(point.y)) {
        top = float(getTrackOriginFor(rep, false));
        height = float(getTrackMarginFor(rep)) - top;
        left = point.x;
    }
    _dragHighlightRect = KTMakeRect(left, top, float(pixels), height);
    // The old image goes before the size test, so an empty preview leaves no image behind.
    KTReleaseAndClear(_dragHighlightImage);
    if (pixels <= 0 || height <= 0)
        return;
    drawDropPreview(soundFile, hasNotes && analysed ? notes : nullptr, pixels, height, start, offset, ratio, skipBefore,
        analysed && isNoteAdaptionToTempoActive());
}

void QVArrangementView::drawDropPreview(KTSoundFile* soundFile, KTList* notes, int width, float height, double start, double offset,
    double ratio, double skipBefore, bool adaptsTempo)
{
    // The view keeps this image in _dragHighlightImage until the next call of
    // createInitialHighlightRectAndImage releases it.
    KTImage* image = KTNewObject<KTImage>();
    image->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(float(width), height), -2, false);
    _dragHighlightImage = image;
    image->lockFocus();
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    gc->setColor(appearance->getWhiteColor());
    gc->fillRect(KTMakeRect(0, 0, float(width), height));
    gc->setColor(appearance->getDarkGrayColor());

    // Without notes all peaks share the middle line and may fill 95 % of the half height on each
    // side.
    float pixPerSemitone = 0, centre = height * 0.5f, amplitude = height * 0.5f * 0.95f;
    int topPitch = 0;
    if (notes) {
        int lowest = 127, highest = 0;
        for (int i = 0; i < notes->getCount(); ++i) {
            lowest = std::min(lowest, rawNoteAt(notes, i)->noteNumber);
            highest = std::max(highest, rawNoteAt(notes, i)->noteNumber);
        }
        // The pitch range shown is the notes' own, but at least 24 and at most 48 semitones. Notes
        // 60 to 67 get 24: topPitch is 63 + 12 = 75, and at a height of 96 a semitone is 4 pixels,
        // which puts note 60 at y = 60 and note 67 at y = 32. Beyond 48 the outermost notes can
        // fall outside the image.
        const int difference = highest - lowest;
        int span = difference, half = difference / 2;
        if (difference > 48) {
            span = 48;
            half = 24;
        } else if (difference <= 23) {
            span = 24;
            half = 12;
        }
        topPitch = (highest + lowest) / 2 + half;
        pixPerSemitone = height / float(span);
        amplitude = pixPerSemitone * 3;
        centre = pixPerSemitone * float(topPitch - rawNoteAt(notes, 0)->noteNumber);
    }
    // Holds the frames of one column, at least one: 44100 Hz at 100 pixels per second makes 441.
    std::vector<float> samples(size_t(std::max(1, int(soundFile->getSampleRate() / _pixPerSecond))), 0.0f);
    int next = 1;
    for (int c = 0; c < width; ++c) {
        // Columns are view time and the ratio turns them into file time: at 100 pixels per second
        // and a ratio of 1.2, column 50 reads 0.6 seconds after start.
        const double time = start + c / _pixPerSecond * ratio;
        // The index only moves forward, which relies on the notes being sorted by
        // track3SecondStart. When several notes begin within one column, the last of them sets the
        // pitch.
        for (; notes && next < notes->getCount() && time >= rawNoteAt(notes, next)->track3SecondStart; ++next)
            centre = pixPerSemitone * float(topPitch - rawNoteAt(notes, next)->noteNumber);
        if (time < skipBefore)
            continue;
        // The offset is added only for reading the samples; note starts are compared without it.
        const float peak = peakOfColumn(soundFile, (offset + time) * soundFile->getSampleRate(), samples);
        gc->strokeLine(float(c), centre - amplitude * peak, float(c), centre + amplitude * peak);
    }

    gc->setFont(KTFont::getSystemFontOfHeight(9));
    if (adaptsTempo) {
        gc->setColor(KTColor::createWithRGBValues(1, 0, 0));
        gc->drawString(KTLocale::getUserLocalizedCString("Adapting Tempo", "ArrangementWindow"), 10, 15);
    } else {
        gc->setColor(KTColor::createWithRGBValues(0, 0, 1));
        gc->drawString(KTLocale::getUserLocalizedCString("Using Original Tempo", "ArrangementWindow"), 10, 15);
    }
    gc->setColor(KTColor::createWithRGBValues(0, 0, 1));
    gc->drawString(KTLocale::getUserLocalizedCString("Using Original Pitch", "ArrangementWindow"), 10, 27);
    image->unlockFocus();
}

float QVArrangementView::peakOfColumn(KTSoundFile* soundFile, double firstSample, std::vector<float>& samples)
{
    // Only samples inside the file count: a range or offset past its end
    // leaves the column empty.
    const int64_t first = int64_t(firstSample);
    const int64_t count = soundFile->getSampleCount();
    if (first < 0 || first >= count)
        return 0;
    // The last column may be shorter: with 1000 samples in the file and a first sample of 800,
    // only 200 are read.
    const int frames = int(std::min<int64_t>(int64_t(samples.size()), count - first));
    soundFile->getSamplesOfChannelForRange(samples.data(), 0, first, frames);
    float peak = 0;
    // Limited to the frames just read, because the rest of the buffer still holds an earlier
    // column's samples. Starting from 0 means negative samples never count.
    for (int i = 0; i < frames; ++i)
        peak = std::max(peak, samples[size_t(i)]);
    return peak;
}
