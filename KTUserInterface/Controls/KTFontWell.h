// KTFontWell: the control that shows a font as text (its name, size and
// style) and, when clicked, opens the desktop's font panel; the font picked
// there comes back to the well clicked last (the focused font well), which
// shows it and sends its action. Drawn as a text field (type 17, border 8).
//
//     KTFontWell::setFocusedFontWell(well);     // picks in the panel now go to well
//     KTFont::showFontPanel(well->getSelectedFont());
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Controls/KTControl.h"

class KTFont;

class KTFontWell : public KTControl {
    KT_DECLARE_CLASS(KTFontWell)
public:
    void releaseObjects() override;

    // The well that receives the panel's picks; retained while set, nil clears it.
    static KTFontWell* getFocusedFontWell();
    static void setFocusedFontWell(KTFontWell* fontWell);

    // The font the well shows (retained); a different one redisplays.
    virtual void setSelectedFont(KTFont* font);
    KTFont* getSelectedFont() const { return _selectedFont; }

    //==============================================================================
    // Showing and choosing

    // Exactly a KTFont becomes the selected font; anything else clears it.
    void setObjectValue(KTObject* value) override;
    KTObject* getObjectValue() override;
    // "no Font set", or the name, the truncated size and the style mask
    // joined by " / "; a title set with setTitle is kept but not shown.
    KTString* getTitle() override;
    void drawRect(_KTRect rect) override;
    bool respondsToMouseEvents() override { return true; }
    void mouseDown(_KTPoint, int, int) override {}
    void mouseMoved(_KTPoint, _KTPoint, int) override {}
    // Inside the well: it becomes the focused well and the panel opens at its font.
    void mouseUp(_KTPoint point, int keyFlags) override;
    bool isKeyboardNavigationSupported() override { return true; }

private:
    KTFont* _selectedFont = nullptr;
};

KTObject* _KTNew_KTFontWell();
