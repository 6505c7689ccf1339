// QVScoreNoteImages: the shared drawer of score notes. It turns one note (a
// start and a length in quanta of 3072 per quarter, a pitch in semitones
// above the staff's reference C, a key signature) into note heads with stems
// and flags, rests, dots, accidentals, ledger lines and ties across a bar
// line, from small bitmap glyphs placed by per-glyph offset tables.
//
//     QVScoreNoteImages::si()->drawNoteAt(0, 3072, false, 4, 0, KTMakePoint(20, 40),
//         4 * 3072, 120, true, 24, 3, false, false);   // a quarter E at staff size 3
//
// Staff sizes (pixels between two staff lines) are 6, 3 and 2; the glyphs of
// size 6 are "Note6_*", sizes 3 and 2 share "Note3_*". A glyph whose image is
// missing draws nothing for itself.
//
// Threads: main thread only (drawing).
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTImage;
class KTList;

class QVScoreNoteImages : public KTObject {
    KT_DECLARE_CLASS(QVScoreNoteImages)
public:
    static constexpr int kQuantaPerQuarter = 3072;
    static constexpr int kQuantaPer64th = 192;

    void initObject() override;
    void releaseObjects() override;

    // The shared drawer, made on first call; the task's clean-up lets go of it.
    static QVScoreNoteImages* si();

    // One score note; a note across barQuanta is split there and tied (rests
    // without a tie). point is the note's x and the y of staff position 0.
    void drawNoteAt(int positionQuanta, int durationQuanta, bool isRest, int pitch, int keySignature, _KTPoint point,
        int barQuanta, float barX, bool hasTonalMeaning, float pixelsPerQuarter, int size, bool showsTripletMark,
        bool fillsRemainderWithRest);
    // What drawNoteAt covers, the tie excepted; 1 x 1 at the point for a
    // duration of 0 or less.
    _KTRect getRectForNote(int positionQuanta, int durationQuanta, bool isRest, int pitch, int keySignature,
        _KTPoint point, int barQuanta, float barX, bool hasTonalMeaning, float pixelsPerQuarter, int size,
        bool showsTripletMark, bool fillsRemainderWithRest);
    // One glyph group; answers (point.x, y of the note head) and stores the
    // part of the duration, in 64ths, that the glyph does not express.
    _KTPoint drawNoteImageAt(int pitch, int duration64ths, bool isTriplet, bool isRest, _KTPoint point,
        bool hasTonalMeaning, int keySignature, int* remainder, int size, bool showsTripletMark);
    _KTRect calcRectForNoteImageAt(int pitch, int duration64ths, bool isTriplet, bool isRest, _KTPoint point,
        bool hasTonalMeaning, int keySignature, int* remainder, int size, bool showsTripletMark);
    // A tie below two note heads; only from.y is used.
    void drawArcBetweenPoints(_KTPoint from, _KTPoint to, int size);
    // point.y is the y of staff position 0.
    void drawClefAt(_KTPoint point, int size);
    // Sharps (positive) or flats (negative), at most seven of either.
    void drawKeySignatureAt(int keySignature, _KTPoint point, int size);
    // Where a glyph's image origin lies from its anchor; (0, 0) outside the table.
    static _KTPoint getImageOffset(int type, int size);
    // The glyph of a type at a size: entry t at size 6, 24 + t at the small sizes.
    KTImage* getGlyphImage(int type, int size);
    KTList* getNoteImages() const { return _noteImages; }

    // Told of every glyph drawn (its resource name) and of the triplet mark
    // ("3"), with the point it is drawn at; for tests.
    using DrawingObserver = void (*)(void* context, const char* name, _KTPoint point);
    static void setDrawingObserver(DrawingObserver observer, void* context);

private:
    struct GlyphGroup;
    GlyphGroup layoutGroup(int pitch, int duration64ths, bool isTriplet, bool isRest, _KTPoint point,
        bool hasTonalMeaning, int keySignature, int size, bool showsTripletMark) const;
    _KTRect rectForGroup(const GlyphGroup& group, int size) const;
    // Draws (or, with rect, only measures) a whole score note.
    void walkNote(int positionQuanta, int durationQuanta, bool isRest, int pitch, int keySignature, _KTPoint point,
        int barQuanta, float barX, bool hasTonalMeaning, float pixelsPerQuarter, int size, bool showsTripletMark,
        bool fillsRemainderWithRest, _KTRect* rect);
    void drawGlyph(int type, int size, float x, float y);

    KTList* _noteImages = nullptr;
};

KTObject* _KTNew_QVScoreNoteImages();

// Lets go of the shared drawer when the task ends.
void QVScoreNoteImagesCleanUpHandler(void* argument);
