// KTFontWell: the focused well and the selected font.
#include "KTUserInterface/Controls/KTFontWell.h"

#include "KTUserInterface/Text/KTFont.h"

KT_IMPLEMENT_CLASS(KTFontWell, KTControl)

namespace {

KTFontWell* gFocusedFontWell = nullptr;

} // namespace

void KTFontWell::releaseObjects()
{
    KTReleaseAndClear(_selectedFont);
    KTControl::releaseObjects();
}

KTFontWell* KTFontWell::getFocusedFontWell() { return gFocusedFontWell; }

void KTFontWell::setFocusedFontWell(KTFontWell* fontWell) { KTAssign(gFocusedFontWell, fontWell); }

void KTFontWell::setSelectedFont(KTFont* font) { KTAssign(_selectedFont, font); }
