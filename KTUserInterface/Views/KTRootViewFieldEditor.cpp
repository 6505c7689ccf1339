// KTRootView: the window's field editor.
#include "KTUserInterface/Text/KTTextView.h"
#include "KTUserInterface/Views/KTRootView.h"

// Builds the text view on the first call and hands the same one back afterwards, set up to grow
// sideways but not downwards.
KTTextView* KTRootView::getFieldEditor()
{
    if (!_fieldEditor) {
        _fieldEditor = KTNewObject<KTTextView>();
        _fieldEditor->setIsFieldEditor(true);
        _fieldEditor->setEditable(true);
        _fieldEditor->setSelectable(true);
        _fieldEditor->setHorizontallyResizable(true);
        _fieldEditor->setVerticallyResizable(false);
    }
    return _fieldEditor;
}
