// QVScoreNoteRep: one note of a melody as notation on the score strip's
// staff: its score position and duration on the melody's time map, its
// assigned scale note, the tone scale's key signature, split and tied at the
// next bar line, drawn by the score-note drawer at staff size 6 with triplet
// marks and remainder rests. The glyphs stand 10 pixels right of the note's
// time.
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Representations/QVNoteDisplayRep.h"

class QVMelodyNote;

class QVScoreNoteRep : public QVNoteDisplayRep {
    KT_DECLARE_CLASS(QVScoreNoteRep)
public:
    void initObject() override;
    void invalidate(int aspects, int mode) override;
    void draw(_KTRect rect) override;
    void calcRects() override;

    int getScorePosition() const { return _scorePosition; }
    int getScoreDuration() const { return _scoreDuration; }
    bool isRest() const { return _isRest; }
    int getScorePitch() const { return _scorePitch; }
    int getKeySignature() const { return _keySignature; }
    int getBarQuanta() const { return _barQuanta; }
    float getBarX() const { return _barX; }
    float getPixelsPerQuarter() const { return _pixelsPerQuarter; }
    bool hasTonalMeaning() const { return _hasTonalMeaning; }
    _KTPoint getNotePoint() const { return _notePoint; }

protected:
    // What a score note shows of its note, as calcRects finds it.
    struct ScoreValues {
        int position = 0, duration = 0;
        bool isRest = false;
        int pitch = 0, keySignature = 0, barQuanta = 0;
        float barX = 0, pixelsPerQuarter = 0;
        bool hasTonalMeaning = false;
        _KTPoint notePoint = {0, 0};
    };
    // The note's values for the staff, all but notePoint.y; false without a
    // note, its melody or the melody's time track.
    static bool computeScoreValues(QVMelodyNote* note, float pixPerSecond, float anchorX, bool selectGroups, ScoreValues& values);
    static _KTRect getGlyphRect(const ScoreValues& values);
    void takeScoreValues(const ScoreValues& values);
    // What the drawer covers for the current values.
    _KTRect getGlyphRect();
    void drawScoreNote();

    int _scorePosition = 0;
    int _scoreDuration = 0;
    bool _isRest = false;
    int _scorePitch = 0;
    int _keySignature = 0;
    int _barQuanta = 0;
    float _barX = 0;
    float _pixelsPerQuarter = 0;
    bool _hasTonalMeaning = false;
    _KTPoint _notePoint = {0, 0};
};

KTObject* _KTNew_QVScoreNoteRep();
