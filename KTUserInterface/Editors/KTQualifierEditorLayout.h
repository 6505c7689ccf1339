// KTQualifierEditorLayout: the view of one tab of the find editor. Its
// subviews come five per row (add button, remove button, label pop-up,
// operator pop-up, value input) and are laid out in five columns, each as
// wide as its widest view; the last row's value input leaves room for the
// editor's Find button.
//
//     layout->setOffset(KTMakeSize(6, 6));   // column and row gaps
//     layout->performLayout();               // sizes itself to the grid
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"

class KTQualifierEditorLayout : public KTView {
    KT_DECLARE_CLASS(KTQualifierEditorLayout)
public:
    bool becomeKeyboardNavigationTarget() override;

    virtual void setTitleWidth(float width) { _titleWidth = width; }
    float getTitleWidth() const { return _titleWidth; }
    virtual void setOffset(_KTSize offset) { _offset = offset; }
    _KTSize getOffset() const { return _offset; }
    virtual void setBorder(_KTSize border) { _border = border; }
    _KTSize getBorder() const { return _border; }
    virtual void performLayout();
    virtual KTView* getLastKeyboardNavigationTarget();
    virtual KTView* getFirstKeyboardNavigationTarget();
    virtual void activateFirstKeyboardNavigationTarget();
    // 0 for i >= 5 or beyond the subviews.
    virtual float getColumnWidthAtIndex(int index);

    // What the last value input leaves free: the Find button and its gap.
    static constexpr float kFindButtonRoom = 68;

private:
    _KTSize _offset = {0, 6};
    _KTSize _border = {0, 0};
    float _titleWidth = 300;
};

KTObject* _KTNew_KTQualifierEditorLayout();
