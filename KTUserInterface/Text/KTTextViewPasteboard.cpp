// KTTextView: cut, copy and paste through the general pasteboard.
#include "KTUserInterface/Text/KTTextView.h"

#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"

namespace {

KTString* stringType() { return KTSTR("KTStringPboardType"); }

} // namespace

void KTTextView::performCopy()
{
    KTString* text = getString();
    if (!text || _selectedRange.length == 0 || _selectedRange.location < 0)
        return;
    KTPasteboard* pasteboard = KTPasteboard::getGeneralPasteboard();
    pasteboard->reset();
    pasteboard->setObjectForType(text->getSubstringWithRange(_selectedRange), stringType(), 0);
}

void KTTextView::performCut()
{
    performCopy();
    if (!_editable)
        return;
    const KTRange selection = _selectedRange;
    deleteRange(selection);
}

void KTTextView::performPaste()
{
    KTString* pasted = KTCast<KTString>(KTPasteboard::getGeneralPasteboard()->getObjectForType(stringType()));
    if (!pasted || !_editable)
        return;
    KTRef<KTString> keep = KTRef<KTString>::retain(pasted);
    insertStringInRange(pasted, _selectedRange);
}
