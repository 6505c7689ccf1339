// KTLayoutContainer and KTLayoutLine: a region of given width and height
// limits that lines are laid out into, and one laid-out line (its rectangle,
// ascent, descent and the characters it shows). A limit of 3.4028235e38, the
// largest float, means unlimited.
//
//     KTLayoutContainer* container = layout->getContainer();
//     container->setWidth(300);           // the text wraps at 300 points
//
// Archive: a container's "size", "lines" and "layout"; a line's "rect",
// "ascender", "descender", "characterRange", "container" and "paragraphLayout".
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"

class KTLayoutLine;
class KTParagraphLayout;
class KTTypographicLayout;

// The limit that stands for none.
inline constexpr float KTLayoutUnlimited = 3.4028235e38f;

class KTLayoutContainer : public KTObject {
    KT_DECLARE_CLASS(KTLayoutContainer)
public:
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    void setSize(_KTSize size) { _size = size; }
    _KTSize getSize() const { return _size; }
    void setWidth(float width) { _size.width = width; }
    void setHeight(float height) { _size.height = height; }
    bool isWidthLimited() const { return _size.width != KTLayoutUnlimited; }
    bool isHeightLimited() const { return _size.height != KTLayoutUnlimited; }
    bool isUsed() const { return true; }

    KTList* getLines();
    void addLine(KTLayoutLine* line);
    void insertLineAtIndex(KTLayoutLine* line, int index);
    void removeLine(KTLayoutLine* line);
    void removeAllLines();

    // The layout the container belongs to; not retained.
    void setLayout(KTTypographicLayout* layout);
    KTTypographicLayout* getLayout() const { return _layout; }
    void validateLayout();

    // The width cut to the container's when that is limited and smaller.
    _KTRect adjustLineRect(_KTRect rect);
    // Draws the lines that meet the rectangle, clipped to it, through the
    // layout's graphics context.
    void drawRect(_KTRect rect);
    void drawLineAtIndex(int index);

private:
    _KTSize _size{0, 0};
    KTList* _lines = nullptr;
    KTTypographicLayout* _layout = nullptr;
};

class KTLayoutLine : public KTObject {
    KT_DECLARE_CLASS(KTLayoutLine)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    void setRect(_KTRect rect) { _rect = rect; }
    _KTRect getRect() const { return _rect; }
    void setAscender(float ascender) { _ascender = ascender; }
    float getAscender() const { return _ascender; }
    void setDescender(float descender) { _descender = descender; }
    float getDescender() const { return _descender; }
    // Indices within the line's paragraph.
    void setCharacterRange(KTRange range) { _characterRange = range; }
    KTRange getCharacterRange() const { return _characterRange; }
    // Retained.
    void setContainer(KTLayoutContainer* container);
    KTLayoutContainer* getContainer() const { return _container; }
    // Only recorded: the paragraph layout owns its lines.
    void setParagraphLayout(KTParagraphLayout* layout);
    KTParagraphLayout* getParagraphLayout() const { return _paragraphLayout; }

    // Draws the line through its paragraph layout, when it has one.
    void draw();

private:
    _KTRect _rect{0, 0, 0, 0};
    float _ascender = 0;
    float _descender = 0;
    KTRange _characterRange{0, 0};
    KTLayoutContainer* _container = nullptr;
    KTParagraphLayout* _paragraphLayout = nullptr;
};

KTObject* _KTNew_KTLayoutContainer();
KTObject* _KTNew_KTLayoutLine();
