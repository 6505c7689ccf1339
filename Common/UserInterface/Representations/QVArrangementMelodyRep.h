// QVArrangementMelodyRep: one track's melody in the arrangement view. Its
// notes show as amplitude-envelope shapes placed by pitch in the track's band
// (QVArrangementNoteRep), or, when the track shows score notes, as notation
// on a staff at the band's bottom (QVArrangementScoreNoteRep). It keeps the
// track's height relative to the view's standard track height.
//
//     rep->offsetTrackHeightBy(-20);        // never lower than 41 pixels
//     int top = rep->getVerticalOrigin();
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Representations/QVMelodyDisplayRep.h"

class QVArrangementView;

class QVArrangementMelodyRep : public QVMelodyDisplayRep {
    KT_DECLARE_CLASS(QVArrangementMelodyRep)
public:
    void initObject() override;
    KTList* _displayedSubItemsForType(KTNumber* type) override;
    TZDisplayRep* _newSubrepForType(KTNumber* type) override;
    void newSubrepWasAdded() override;
    bool subrepsAreSelectable() override { return true; }
    bool shouldInvalidateNeighboursOfNewSubreps() override { return true; }
    int drawMarkedRepresentations(_KTRect rect) override;
    void draw(_KTRect rect) override;
    void calcRects() override;

    // The mean and the largest peak energy of the melody's notes; both 0
    // without a melody or notes.
    void getNoteAmplitudes(float* average, float* maximum);
    // Without detected notes every note is drawn centred in the band.
    bool wantsToShowPitch();
    void setWantsToShowScoreNotes(bool flag) { _wantsToShowScoreNotes = flag; }
    bool wantsToShowScoreNotes() const { return _wantsToShowScoreNotes; }
    float getTrackHeightFactor() const { return _trackHeightFactor; }
    // The view's track height times the factor, rounded; 0 outside a view.
    int getTrackHeight();
    void offsetTrackHeightBy(float dy);
    int getVerticalOrigin();
    QVArrangementView* getArrangementView();
    // Records the melody's pitch range (cents) that the notes are laid out
    // with; true when it differs from the one recorded before.
    bool takePitchRange(float minPitch, float maxPitch);

private:
    float _trackHeightFactor = 1.0f;
    bool _wantsToShowScoreNotes = false;
    bool _hasPitchRange = false;
    float _minPitch = 0;
    float _maxPitch = 0;
};

KTObject* _KTNew_QVArrangementMelodyRep();
