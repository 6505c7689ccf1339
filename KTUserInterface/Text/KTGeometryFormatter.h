// KTGeometryFormatter: shows and edits a point, a size or a rectangle (held in
// a KTValue) as a short list of whole numbers, "10, 20, 300, 40". Four
// switches choose which of x, y, width and height the text shows; the parts
// the text leaves out come from the value formatted last, so a field can
// edit only the width and height of a frame.
//
//     KTRef<KTGeometryFormatter> sizeOnly = KTRef<KTGeometryFormatter>::adopt(KTNewObject<KTGeometryFormatter>());
//     sizeOnly->setShowsWidth(true);
//     sizeOnly->setShowsHeight(true);
//     field->setFormatter(sizeOnly.get());
//     field->setObjectValue(KTValue::createWithRect(frame));      // "300, 40"
//     // typing "320, 45" gives the frame with x and y kept
//
// Parsing before anything was formatted answers nil: without a value there
// is neither a kind nor the hidden parts.
//
// Threads: main thread only, as the text fields that use it.
#pragma once

#include "KTFoundation/Formatters/KTFormatter.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"

class KTValue;

class KTGeometryFormatter : public KTFormatter {
    KT_DECLARE_CLASS(KTGeometryFormatter)
public:
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    virtual void setShowsX(bool flag) { _showsX = flag; }
    virtual bool showsX() { return _showsX; }
    virtual void setShowsY(bool flag) { _showsY = flag; }
    virtual bool showsY() { return _showsY; }
    virtual void setShowsWidth(bool flag) { _showsWidth = flag; }
    virtual bool showsWidth() { return _showsWidth; }
    virtual void setShowsHeight(bool flag) { _showsHeight = flag; }
    virtual bool showsHeight() { return _showsHeight; }

    // A value's shown parts (it becomes the reference); a text of four
    // (rectangle) or two (point when x or y is shown, else size) numbers
    // rewritten as whole numbers (the text's value becomes the reference);
    // anything else is the empty text and forgets the reference, and objects
    // that are neither value nor text are logged.
    KTString* getStringValueForObjectValue(KTObject* value) override;
    // A new value of the reference's kind: the shown parts from the text in
    // order, the rest (and shown parts the text runs short of) from the
    // reference. Nil without a reference or for a reference of another kind.
    KTObject* getObjectValueForStringValue(KTString* s) override;

    // The value last formatted; nil before.
    KTValue* getReferenceValue() const { return _referenceValue; }

private:
    bool _showsX = false;
    bool _showsY = false;
    bool _showsWidth = false;
    bool _showsHeight = false;
    KTValue* _referenceValue = nullptr;
};

KTObject* _KTNew_KTGeometryFormatter();

// Appends the value truncated toward zero: alone as the first number of the
// text, after ", " otherwise.
void KTGeometryFormatter_appendValue(KTString* text, float value);
