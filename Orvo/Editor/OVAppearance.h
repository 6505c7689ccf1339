// OVAppearance: the instrument's drawing style for its note editor, rulers,
// key table and browser rows. It takes its colours by name from the current
// bitmap appearance theme, so that a change of the theme's colour re-colours
// every view once updateImagesAndColors has run.
//
//     QVAppearance::registerAppearanceWithTitle(KTSTR("OVAppearance"), KTSTR("Orvo"));
//     QVAppearance::selectAppearanceWithTitle(KTSTR("Orvo"));
//     context->setColor(OVAppearance::si()->getGreenGridColor());
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Appearances/QVAppearance.h"

class KTColor;

class OVAppearance : public QVAppearance {
    KT_DECLARE_CLASS(OVAppearance)
public:
    // The family's initialisation, then updateImagesAndColors.
    void initObject() override;
    void releaseObjects() override;

    // The current family appearance when it is the instrument's, else nil.
    static OVAppearance* si();

    // Looks the named colours up again in the current appearance theme; a
    // theme without one of them leaves that colour nil.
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

private:
    KTColor* _backgroundLineColor = nullptr;
    KTColor* _greenLineColor = nullptr;
    KTColor* _greenGridColor = nullptr;
    KTColor* _cycleRangeColor = nullptr;
    KTColor* _waveFillColor = nullptr;
    KTColor* _waveBorderColor = nullptr;
};

KTObject* _KTNew_OVAppearance();
