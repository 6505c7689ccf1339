// QVAppearance: decides how the melody views look: the colours of notes, of
// their outlines, pitch curves, transitions and formant bars, and the
// background tiles and grid lines of the note editor and its rulers. Exactly
// one appearance is current; appearance classes register under titles, the
// user's choice is the preference "QVAppearanceStyle", and switching posts
// "KTAppearanceDidChangeNotification" so that the views redraw.
//
//     QVAppearance::registerAppearanceWithTitle(KTSTR("QVAppearance"), KTSTR("Gray"));
//     QVAppearance::selectAppearanceWithTitle(KTSTR("Gray"));
//     QVAppearance::si()->drawEditorNote(size, envelope, 0, false, true, 200, 0.1f);
//
// Every drawing operation draws into the current graphics context at the
// tile's or image's own origin, y growing downward.
//
// The variants: QVAppearanceBlue (a cool background instead of grey) and
// QVAppearanceX (its note colours, background and separators come from the
// colour preferences).
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTColor;
class KTDrawPath;
class KTList;
class KTString;
class TZColorTable;

// Which pitch row a background tile is for: 1 a white-key row, 2 a black-key row.
using QVKeyKind = int;
// The editor a tile or line is for: 1 and 3 are drawn warm (red), the others
// cool; 3 with key kind 1 gets the banded tile.
using QVNoteEditorKind = int;
// 0 unselected, 1 its melody is selected, 2 the note is selected, 3 pale.
using QVNoteSelectionKind = int;

class QVAppearance : public KTObject {
    KT_DECLARE_CLASS(QVAppearance)
public:
    void initObject() override;
    void releaseObjects() override;
    // A change of "QVUnselectedNoteLightness" posts the appearance change.
    void handleNotification(KTNotification* notification) override;

    //==============================================================================
    // The registry and the current appearance

    // Never nil: the preference's title at first use, else a plain appearance.
    static QVAppearance* si();
    // A later registration under the same title replaces the earlier one.
    static void registerAppearanceWithTitle(KTString* className, KTString* title);
    // In registration order.
    static KTList* getTitlesOfAppearances();
    // False, changing nothing, for an unknown title.
    static bool selectAppearanceWithTitle(KTString* title);
    // "Gray", "Blue" and "Custom", as the family application offers them.
    static void registerStandardAppearances();
    // What the end of the run does: the current appearance is deactivated and
    // released, and the next si() chooses again.
    static void releaseCurrentAppearance();
    // Tests: forgets every registration and the current appearance, so that a
    // test of the registry does not see what earlier tests registered.
    static void _resetRegistry();

    //==============================================================================
    // What subclasses answer (in this order of slots)

    // Observes the preferences while current.
    virtual void activate();
    virtual void deactivate();
    // The 100 colours from dark red outlines to nearly white centres.
    virtual void _makeNoteColorTable();
    virtual void drawHrmvViewBackgroundTile(_KTSize size, QVKeyKind keyKind, int highlight, QVNoteEditorKind editorKind);
    virtual void drawHrmvHorizRulerViewBackgroundTile(_KTSize size, int highlight, int type);
    // Two bands: the upper one to h - 13, the lower one below; picture 13
    // over both at half opacity.
    virtual void drawHrmvHorizRulerViewBackgroundTile(_KTSize size, int highlight, int type, char red);
    virtual void drawEditorViewSeparatorLine(float x0, float y0, float x1, float y1, QVNoteEditorKind editorKind);
    // A light line and a white one a pixel to its right.
    virtual void drawEditorViewBeatDivisionLine(float x0, float y0, float x1, float y1);
    // (0, 1, 0), one object for the whole run.
    virtual KTColor* getTransparentColor();
    virtual bool backgroundTilesAreOpaque();
    // envelope: one half height in pixels per column of the picture, at
    // least trunc(size.width) entries; only the columns that meet the clip
    // widened by 5 pixels are drawn.
    virtual void drawEditorNote(_KTSize size, float* envelope, QVNoteSelectionKind kind, char muted, char filled,
        float noteHeight, float centHeight, _KTRect clip);
    virtual void drawEditorNote(_KTSize size, float* envelope, QVNoteSelectionKind kind, char muted, char filled,
        float noteHeight, float centHeight);
    // The outline stretched by scale across: column j reads envelope[trunc(j / scale)].
    virtual void drawScaledEditorOutlineNote(_KTSize size, float* envelope, float scale, _KTRect rect);
    virtual void drawScaledEditorOutlineNote(_KTSize size, float* envelope, float scale);
    virtual void drawPitchCurve(KTDrawPath* path, char selected);
    virtual bool hasGrayBackground();

    //==============================================================================
    // Colours

    // Made on first use.
    TZColorTable* getNoteColorTable();
    // Part 0 the wide underlay of a transition curve, part 1 the thin line over it.
    void setColorForNoteTransition(char part, char selected);
    void setColorForSelectedFormantBar(char part);
    // Answers the previous value.
    char setSameColorsFlag(char flag);
    bool getSameColorsFlag() const { return _sameColorsFlag; }

    // "QVUnselectedNoteLightness" within 0 to 1, default 0.9.
    static float getUnselectedNoteLightness();

protected:
    // The colour at trunc(fraction × size), the index kept inside the table.
    KTColor* noteColorAt(float fraction);

    TZColorTable* _noteColorTable = nullptr;
    bool _sameColorsFlag = false;
};

// A cool background instead of grey; everything else as QVAppearance.
class QVAppearanceBlue : public QVAppearance {
    KT_DECLARE_CLASS(QVAppearanceBlue)
public:
    bool hasGrayBackground() override;
};

// Note colours from "QVNoteBorderColor" (darkest) to "QVNoteColor"
// (brightest) along a ramp shaped by "QVNoteBrightness"; background tiles in
// "QVBackgroundColor".
class QVAppearanceX : public QVAppearance {
    KT_DECLARE_CLASS(QVAppearanceX)
public:
    void releaseObjects() override;
    // A change of any colour preference rebuilds the table at the next drawing.
    void handleNotification(KTNotification* notification) override;
    void activate() override;
    void _makeNoteColorTable() override;
    void drawHrmvViewBackgroundTile(_KTSize size, QVKeyKind keyKind, int highlight, QVNoteEditorKind editorKind) override;
    void drawEditorViewSeparatorLine(float x0, float y0, float x1, float y1, QVNoteEditorKind editorKind) override;

private:
    // "QVBackgroundColor", or its default.
    static void getBackgroundColorPreference(float out[3]);
};

KTObject* _KTNew_QVAppearance();
KTObject* _KTNew_QVAppearanceBlue();
KTObject* _KTNew_QVAppearanceX();
