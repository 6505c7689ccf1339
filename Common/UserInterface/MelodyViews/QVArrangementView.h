// QVArrangementView: the arrangement window's melody view. Every track of the
// arrangement is a horizontal band, stacked top to bottom in track order,
// time running left to right; each band's height is the view's standard track
// height times the track's own factor, kept by its QVArrangementMelodyRep.
// One amplitude scale (the note height) serves the note bars of all tracks.
//
//     int top = view->getTrackOriginFor(melodyRep, true);   // with the drag offset
//     view->calcNoteHeight();                                 // after notes came or went
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/MelodyViews/QVHrmvView.h"

class QVArrangementView : public QVHrmvView {
    KT_DECLARE_CLASS(QVArrangementView)
public:
    void initObject() override;
    void releaseObjects() override;
    int getRepresentationViewType() override { return 1; }

    //==============================================================================
    // Band geometry

    // This view's melody representations in the arrangement's track order.
    KTList* getTrackOrderList() const { return _trackOrderList; }
    int getTrackRepCount() const;
    // The standard band height, pixels.
    int getTrackHeight() const { return _standardTrackHeight; }
    // The amplitude scale of the note bars.
    float getNoteHeight() const { return _noteHeight; }
    // The top of the representation's band, rounded; 0 when it is no band here.
    int getTrackOriginFor(TZDisplayRep* representation, bool includeMoveOffset);
    // Evened, then kept within 41 and 200.
    void _calcScalesAndSizes();

    //==============================================================================
    // Display

    // Rescales the note bars to the melodies' peak energies; changes of 10 %
    // or less are ignored.
    void calcNoteHeight();

protected:
    KTList* _trackOrderList = nullptr;
    TZDisplayRep* _movingTrack = nullptr; // not retained
    int _standardTrackHeight = 80;
    float _noteHeight = 1.0f;
    float _moveOffset = 0;
};

KTObject* _KTNew_QVArrangementView();
