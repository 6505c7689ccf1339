// KTLabel: static text, a caption beside a control or a line of information.
// The label shows its title through the current appearance as a label (always
// control type 7), right-aligned unless told otherwise, optionally cropped to
// its width, and converts object values to text through an optional
// formatter. It never edits; a string dropped on it becomes its title.
//
//     KTLabel* caption = KTLabel::createWithString(KTSTR("Gain"));   // "Gain:", sized to fit
//     caption->setFrameOrigin(KTMakePoint(10, 12));
//     panel->addSubview(caption);
//
// Archives hold what the control codes; keyed archives also hold the
// formatter through the class description.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTControl.h"

class KTDraggingInfo;
class KTFormatter;

class KTLabel : public KTControl {
    KT_DECLARE_CLASS(KTLabel)
public:
    KTLabel();
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    // A label reading the string and a colon (just ":" without one), at the
    // origin, as wide as that text in its font and 6 taller. Autoreleased.
    static KTLabel* createWithString(KTString* string);

    // Nil empties the title; with a formatter its text of the value; a
    // KTString (exactly) as it is; anything else is logged and the title kept.
    void setObjectValue(KTObject* value) override;
    // Retained; redisplays, also for the same formatter.
    void setFormatter(KTFormatter* formatter);
    KTFormatter* getFormatter() const { return _formatter; }

    bool isOpaque() override { return false; }
    // The title's size in the used font.
    _KTSize getSizeToFitCurrentContent() override;
    void drawRect(_KTRect rect) override;

    // The other dragging calls pass up the responder chain: whoever holds the
    // label decides whether a drop is taken. Once it is, a string on the
    // dragging pasteboard becomes the title.
    void draggingExited(KTDraggingInfo*) override {}
    void concludeDragOperation(KTDraggingInfo* info) override;

private:
    KTFormatter* _formatter = nullptr;
};

KTObject* _KTNew_KTLabel();
