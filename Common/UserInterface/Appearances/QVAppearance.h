// QVAppearance: decides how the melody views look (note colours, the colour
// that marks unused parts). Exactly one appearance is current; appearance
// classes register under titles, the user's choice is the preference
// "QVAppearanceStyle", and switching posts "KTAppearanceDidChangeNotification"
// so that the views redraw.
//
//     QVAppearance::registerAppearanceWithTitle(KTSTR("QVAppearance"), KTSTR("Gray"));
//     QVAppearance::selectAppearanceWithTitle(KTSTR("Gray"));
//     KTColor* unused = QVAppearance::si()->getTransparentColor();
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTColor;
class KTList;
class KTString;
class TZColorTable;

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

    //==============================================================================
    // What subclasses answer

    // Observes the preferences while current.
    virtual void activate();
    virtual void deactivate();
    // The 100 colours from dark red outlines to nearly white centres.
    virtual void _makeNoteColorTable();
    // (0, 1, 0), one object for the whole run.
    virtual KTColor* getTransparentColor();
    virtual bool backgroundTilesAreOpaque();
    virtual bool hasGrayBackground();

    // Made on first use.
    TZColorTable* getNoteColorTable();
    // Answers the previous value.
    char setSameColorsFlag(char flag);
    bool getSameColorsFlag() const { return _sameColorsFlag; }

protected:
    TZColorTable* _noteColorTable = nullptr;
    bool _sameColorsFlag = false;

public:
    // Time-ruler tiles: an upper band (0 to h − 13) and a lower one, shaded
    // across the width by the snap state (type 1 off, 2 on), lighter when
    // highlighted, tinted red for an outside tempo, into the focused image.
    virtual void drawHrmvHorizRulerViewBackgroundTile(struct _KTSize size, int highlight, int type);
    virtual void drawHrmvHorizRulerViewBackgroundTile(struct _KTSize size, int highlight, int type, char red);
};

KTObject* _KTNew_QVAppearance();
