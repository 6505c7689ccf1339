// OVAppearance: the instrument's drawing style for its note editor, rulers,
// key table and browser rows. Notes are glass tubes drawn from bitmap images
// in three sizes, chosen by the vertical zoom, with the note's amplitude
// envelope inside; the colours come by name from the current bitmap
// appearance theme, so that a change of the theme's colour re-colours every
// view once updateImagesAndColors has run.
//
//     QVAppearance::registerAppearanceWithTitle(KTSTR("OVAppearance"), KTSTR("Orvo"));
//     QVAppearance::selectAppearanceWithTitle(KTSTR("Orvo"));
//     OVAppearance::si()->setCurrentCentHeight(0.1f);      // before each redraw
//     OVAppearance::si()->drawOVEditorNote(tube, envelopeRect, values, 2, false, true, level);
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Appearances/QVAppearance.h"


class KTColor;
class KTImage;
class KTStorage;

// One size of tube: the images and how far they reach beyond the note.
struct OVTubeImageSet {
    KTImage* highlightImage;
    _KTRect highlightStretchRect;
    KTImage* bottomImage;
    _KTRect bottomStretchRect;
    KTImage* topImage;
    _KTRect topStretchRect;
    // The set serves zooms above the next set's threshold (pixels per cent).
    float minimumCentHeight;
    float topOverhang;
    float bottomOverhang;
};

class OVAppearance : public QVAppearance {
    KT_DECLARE_CLASS(OVAppearance)
public:
    // The family's initialisation, then updateImagesAndColors.
    void initObject() override;
    void releaseObjects() override;

    // The current family appearance when it is the instrument's, else nil.
    static OVAppearance* si();

    // Loads the tube images again and looks the named colours up again in
    // the current appearance theme; a missing image or colour stays nil.
    virtual void updateImagesAndColors();

    //==============================================================================
    // Constants

    virtual float getNoteHeightInCent() { return 150.0f; }
    virtual float getNoteEnvelopePow() { return 0.5f; }
    virtual int getNoteDrawingLevels() { return 4; }
    virtual float getMaxShadowWidth() { return 15.0f; }
    bool backgroundTilesAreOpaque() override { return false; }

    //==============================================================================
    // Colours of the theme

    // "editorGidColor".
    KTColor* getBackgroundLineColor() const { return _backgroundLineColor; }
    // "lineColor".
    KTColor* getGreenLineColor() const { return _greenLineColor; }
    // "browserGidColor".
    KTColor* getGreenGridColor() const { return _greenGridColor; }
    // "cycleRangeColor".
    KTColor* getCycleRangeColor() const { return _cycleRangeColor; }
    // "waveFillColor".
    KTColor* getWaveFillColor() const { return _waveFillColor; }
    // "waveBorderColor".
    KTColor* getWaveBorderColor() const { return _waveBorderColor; }
    // The theme's selected-text colour of the data field.
    KTColor* getSelectedWaveFillColor();

    //==============================================================================
    // The family's drawing, restyled

    // Rows of black keys (kind 2) darkened; nothing else.
    void drawHrmvViewBackgroundTile(_KTSize size, QVKeyKind keyKind, int highlight, QVNoteEditorKind editorKind) override;
    // Tile 0 a line at its left edge; tile 1 nothing.
    void drawHrmvHorizRulerViewBackgroundTile(_KTSize size, int highlight, int type) override;
    void drawEditorViewSeparatorLine(float x0, float y0, float x1, float y1, QVNoteEditorKind editorKind) override;
    void drawEditorViewBeatDivisionLine(float x0, float y0, float x1, float y1) override;
    // The instrument shows no pitch curves.
    void drawPitchCurve(KTDrawPath* path, char selected) override {}

    //==============================================================================
    // The instrument's notes

    // Chooses the tube size for the zoom; the same value again changes nothing.
    virtual void setCurrentCentHeight(float pixelsPerCent);
    float getCurrentCentHeight() const { return _currentCentHeight; }
    // The index of the set in use (0 the biggest tubes).
    int getCurrentTubeImageSetIndex() const;
    const OVTubeImageSet* getCurrentTubeImageSet() const { return _currentTubeImageSet; }
    // The tube grown by the maximum shadow width, united with the envelope.
    virtual _KTRect getOVEditorNoteBackgroundRect(_KTRect tube, _KTRect envelopeRect);
    // One drawing level of a note into the current context, clipped to its
    // clip rectangle: 0 the highlight (selection kind 2 only), 1 the tube's
    // back, 2 the envelope (when values are given), 3 the tube's glass.
    // Raises the assertion "gc" without a current context.
    virtual void drawOVEditorNote(_KTRect tube, _KTRect envelopeRect, const float* values, int selectionKind, bool muted, bool flag,
        int level);
    virtual void drawOVEditorNote(_KTRect tube, _KTRect envelopeRect, const float* values, int selectionKind, bool muted, bool flag,
        int level, _KTRect clip);
    // The amplitude envelope symmetric about the middle of the size, one
    // column per value: width of them.
    virtual void drawNoteEnvelope(_KTSize size, const float* values);
    // The drag outline hook: the instrument draws none.
    virtual void drawOVEditorNoteOutline(_KTSize size) {}

private:
    void releaseTubeImages();

    KTStorage* _tubeImageSets = nullptr;
    OVTubeImageSet* _currentTubeImageSet = nullptr;
    float _currentCentHeight = 0.05f;
    KTColor* _backgroundLineColor = nullptr;
    KTColor* _greenLineColor = nullptr;
    KTColor* _greenGridColor = nullptr;
    KTColor* _cycleRangeColor = nullptr;
    KTColor* _waveFillColor = nullptr;
    KTColor* _waveBorderColor = nullptr;
};

KTObject* _KTNew_OVAppearance();
