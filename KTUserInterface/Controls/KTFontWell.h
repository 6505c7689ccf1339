// KTFontWell: the control that shows a font and takes the font panel's picks
// while it is the focused font well. So far the class-wide focus and the
// selected font; drawing and tracking come with the rest of the controls.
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

    // The font the well shows (retained).
    virtual void setSelectedFont(KTFont* font);
    KTFont* getSelectedFont() const { return _selectedFont; }

private:
    KTFont* _selectedFont = nullptr;
};

KTObject* _KTNew_KTFontWell();
