// KTGraphicsContext: the framework's drawing target. Views, controls, images
// and text draw through the current context, the top of a class-wide focus
// stack. Each context keeps a stack of graphics states of its own (transform,
// font, colour, clip rectangle, line width, antialiasing) beside the
// backend's, so that anyone can ask for the current colour, font, clip or
// translation, and so that an exception in the middle of drawing can be
// unwound to a known depth.
//
//     KTGrahicsContextPrivate target{};
//     target.window = gdkWindow;                 // or a backend context handed in
//     KTGraphicsContext* gc = KTGraphicsContext::createWithGraphicsContextPrivate(target);
//     gc->lockFocus();
//     gc->saveState();
//     gc->setColor(KTColor::blackColor());
//     gc->strokeRect(KTMakeRect(0, 0, 10, 10));  // the outermost pixels inside
//     gc->restoreState();
//     gc->unlockFocus();                         // a window shows what was drawn
//
// An image target (KTImage.h) is drawn in pixels of its own while focused;
// its last unlock makes them the image's picture.
//
// Coordinates: origin top-left, y down, one unit per pixel. Points of paths,
// lines, arcs and circles are moved by half a pixel so that a line of width 1
// on whole coordinates covers exactly one row or column of pixels; rectangles
// are filled exactly and stroked inset by half a pixel.
//
// The first layer (focus and state stacks, attributes) reaches the backend
// only through the virtual operations _applyFont to _didRestoreState; the
// drawing primitives are virtual too, so a subclass can stand in for the
// backend.
//
// Threads: the focus stack and every context on it belong to the main thread.
// An offscreen target may be drawn on another thread between
// lockFocusThreadSave and unlockFocusThreadSave, which leave the focus stack
// alone; the context takes no lock.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"

class KTAffineTransform;
class KTColor;
class KTDrawPath;
class KTFont;
class KTImage;
class KTList;
class KTStorage;
class KTString;
class PlatformGraphicsContext;
class PlatformImageSurface;

// The drawing target, copied into the context at creation. All fields zero
// except those that name the target.
struct KTGrahicsContextPrivate {
    // The backend context. Window targets have one only while focused; one
    // present at creation makes the third kind of target, a context handed in
    // ready-made (the graphics context references it).
    PlatformGraphicsContext* context = nullptr;
    // The platform window (its GdkWindow) of a window target.
    void* window = nullptr;
    // The offscreen image of an image target (not retained: the image owns
    // its context).
    KTImage* image = nullptr;
    // The pixels behind the backend context while an image target is focused.
    PlatformImageSurface* bitmap = nullptr;
    // How many times the target is focused.
    int lockCount = 0;
};

// One level of the state stack, stored by value.
struct KTGraphicsState {
    KTAffineTransform* transform;  // owned: every record has its own
    KTFont* font;                  // retained
    KTColor* color;                // retained
    _KTRect clipRect;              // base coordinates; KTInfiniteRect: no clip
    float lineWidth;
    bool antialiasing;
};

class KTGraphicsContext : public KTObject {
    KT_DECLARE_CLASS(KTGraphicsContext)
public:
    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // Creation and focus

    // A new autoreleased context with its base record, taking the target as given.
    static KTGraphicsContext* createWithGraphicsContextPrivate(const KTGrahicsContextPrivate& target);
    void lockFocus();
    // This context must be the top of the focus stack; otherwise the process
    // ends with "KTGraphicsContext: Lock/unlock focus not balanced".
    void unlockFocus();
    void lockFocusThreadSave();
    void unlockFocusThreadSave();
    static KTGraphicsContext* getCurrentContext();
    static int getCurrentFocusIndex();
    // Unwinds the focus stack to index entries, each context to its base
    // record first; answers the final depth.
    static int rollbackToFocusIndex(int index);
    // Pushes drawn pixels to the target.
    void flush();

    // The target record, for the images and appearances that draw into the
    // backend directly.
    KTGrahicsContextPrivate& _getPrivate() { return _private; }

    //==============================================================================
    // Graphics state

    void saveState();
    // Re-applies what differs in the record below, then pops. With only the
    // base record left it raises the "_currentState" assertion and changes nothing.
    void restoreState();
    int getCurrentStateIndex() const;
    void rollbackToStateIndex(int index);

    // Pushed to the backend at once, and only when changed: colour and font by
    // identity, the others by value.
    void setColor(KTColor* color);
    KTColor* getColor() const;
    void setFont(KTFont* font);
    KTFont* getFont() const;
    void setLineWidth(float width);
    float getLineWidth() const;
    void setAntialiasingEnabled(bool enabled);
    bool isAntialiasingEnabled() const;

    // The top record's transform itself, not a copy.
    KTAffineTransform* getAffineTransform() const;
    void translateByPoint(_KTPoint delta);
    void scaleBy(float sx, float sy);
    void scaleBySize(_KTSize size) { scaleBy(size.width, size.height); }
    void rotateByDegrees(float degrees);
    void rotateByRadians(float radians);
    // Back to the target's plain top-left coordinates.
    void resetTransform();
    _KTPoint getTranslation() const;

    // rect in current coordinates; stored in base coordinates.
    void addClipRect(_KTRect rect);
    void addClipPath(KTDrawPath* path);
    // In current coordinates (translation only); KTInfiniteRect without clip.
    _KTRect getClipRect() const;

    bool isPrinting() const { return _isPrinting; }
    void setIsPrinting(bool printing) { _isPrinting = printing; }

    //==============================================================================
    // Drawing: only while focused. A path begins with moveTo and ends when it
    // is filled or stroked.

    virtual void openPath();
    virtual void moveTo(float x, float y);
    virtual void moveToPoint(_KTPoint point);
    virtual void lineTo(float x, float y);
    virtual void lineToPoint(_KTPoint point);
    virtual void curveTo(float x1, float y1, float x2, float y2, float x, float y);
    virtual void curveToPoint(_KTPoint c1, _KTPoint c2, _KTPoint end);
    // Angles in radians; a line from the current point to the arc's start first.
    virtual void arcTo(float cx, float cy, float radius, float startAngle, float endAngle, bool clockwise);
    virtual void closePath();
    virtual void disposePath();
    virtual void addPath(KTDrawPath* path);
    virtual void fillCurrentPath();
    virtual void strokeCurrentPath();
    virtual void fillPath(KTDrawPath* path);
    virtual void strokePath(KTDrawPath* path);
    // With a gradient as the current colour, the gradient fills the rectangle.
    virtual void fillRect(_KTRect rect);
    virtual void strokeRect(_KTRect rect);
    virtual void fillCircle(_KTPoint centre, float radius);
    virtual void strokeCircle(_KTPoint centre, float radius);
    // Never implemented: raise "KTNotImplementedException".
    virtual void fillEllipse(_KTPoint centre, _KTRect rect);
    virtual void strokeEllipse(_KTPoint centre, _KTRect rect);
    virtual void strokeLine(float x1, float y1, float x2, float y2);
    // Clears the rectangle to transparent.
    virtual void eraseRect(_KTRect rect);
    // (x, y) is the left end of the baseline; the top record's font and
    // colour. Nothing without a font.
    virtual void drawString(KTString* string, float x, float y);
    // The string in the current font placed in the rectangle: centred
    // vertically when the height is above 0; alignment (low four bits) 1
    // right, 2 centred, else left, when the width is above 0. Clipped to the
    // rectangle enlarged by 2 on every side. Nothing for nil.
    virtual void drawStringInRect(KTString* string, _KTRect rect, int alignment);
    // Moves the pixels already in a window target (rect in current
    // coordinates): the area covered before and after the move scrolls by the
    // offset, truncated to whole pixels.
    virtual void scrollRectByOffset(_KTRect rect, _KTPoint offset);

    //==============================================================================
    // The backend layer

    virtual void _applyFont(KTFont* font);
    virtual void _applyColor(KTColor* color);
    virtual void _applyLineWidth(float width);
    virtual void _applyTransform(KTAffineTransform* transform);
    virtual void _applyClipRect(_KTRect rect);
    virtual void _applyClipPath(KTDrawPath* path);
    virtual void _applyAntialiasingEnabled(bool enabled);
    virtual void _applyLockFocus();
    virtual void _applyUnlockFocus();
    virtual void _willSaveState();
    virtual void _didRestoreState();

private:
    KTGraphicsState* stateAt(int index) const;
    PlatformGraphicsContext* requireBackend() const;
    // A backend context just made starts as the desktop platform's did, then
    // takes what the top record was given while nothing was focused.
    void applyRecordToNewBackend();

    KTGrahicsContextPrivate _private;
    bool _isPrinting = false;
    KTStorage* _states = nullptr;
    KTGraphicsState* _currentState = nullptr;
};

KTObject* _KTNew_KTGraphicsContext();
