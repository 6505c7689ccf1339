// KTTypographicLayout: the abstract base of the text layouts. It holds the
// text, the containers the text is laid out into and the graphics context it
// draws into, and the protocol by which layout is invalidated and validated
// lazily: a change marks the layout invalid, and the next question about
// lines, rectangles or indices lays it out again, whole. The paragraph layout
// (KTParagraphLayout.h) and the multi-paragraph layout (KTTextLayout.h) are
// its concrete kinds.
//
//     layout->setStringValue(text);    // invalid
//     layout->getLineCount();          // lays out once, then answers
//
// An editable layout owns a mutable copy of its text; one that is not
// editable shares the string it is given.
//
// Archive: "string", "isEditable" and "containers" by the generic member coding.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"

class KTCharacterFormat;
class KTGraphicsContext;
class KTLayoutContainer;

class KTTypographicLayout : public KTObject {
    KT_DECLARE_CLASS(KTTypographicLayout)
public:
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    //==============================================================================
    // Text

    // Stores the text without touching the layout; nil is the empty string.
    virtual void _setStringValue(KTString* string);
    virtual void setStringValue(KTString* string);
    // The text object itself.
    virtual KTString* getStringValue();
    virtual void replaceStringInRangeWithString(KTRange range, KTString* string);
    virtual KTRange getEntireCharacterRange();
    virtual void setCharacterFormatInRange(KTCharacterFormat* format, KTRange range);
    // The format at the index; the run's range goes to range.
    virtual KTCharacterFormat* getCharacterFormatAtIndex(int index, KTRange* range);
    bool isEditable() const { return _isEditable; }
    // Takes effect at the next _setStringValue.
    void setEditable(bool editable) { _isEditable = editable; }

    //==============================================================================
    // Lazy layout

    virtual void performLayoutInCharacterRange(KTRange range);
    // Marks the whole layout invalid; the range is not used here.
    virtual void invalidateLayoutInCharacterRange(KTRange range);
    // Each lays out the entire range when the layout is invalid.
    virtual void validateLayoutInCharacterRange(KTRange range);
    virtual void validateLayoutInRect(_KTRect rect);
    virtual void validateLayout();
    bool isLayoutValid() { return _laidOutLength == getEntireCharacterRange().length; }
    // Recorded by a complete layout pass.
    void _setLaidOutLength(int length) { _laidOutLength = length; }

    //==============================================================================
    // Geometry, answered by the subclasses

    virtual _KTRect getEnclosingRect();
    virtual KTStorage* getEnclosingRects(KTStorage* storage);
    virtual int getLineCount();
    virtual int getLineIndexAtCharacterIndex(int index);
    virtual _KTRect getDrawingRectForCharacterAtIndex(int index);

    //==============================================================================
    // Drawing target

    virtual void setGraphicsContext(KTGraphicsContext* context);
    // The context set, or else the current one.
    virtual KTGraphicsContext* getGraphicsContext();

    //==============================================================================
    // Containers

    KTList* getContainers();
    // The only container, or nil when there are none or several.
    KTLayoutContainer* getContainer();
    // Not invalidating; none of the three sets the container's layout.
    void addContainer(KTLayoutContainer* container);
    void insertContainerAtIndex(KTLayoutContainer* container, int index);
    void removeContainer(KTLayoutContainer* container);

protected:
    KTString* _string = nullptr;
    int _laidOutLength = -1;
    KTGraphicsContext* _graphicsContext = nullptr;
    KTList* _containers = nullptr;
    bool _isEditable = true;
};

KTObject* _KTNew_KTTypographicLayout();
