// KTGraphicsContext: focus and state stacks, attributes, and the backend layer
// over PlatformGraphicsContext.
#include "KTUserInterface/Graphics/KTGraphicsContext.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTUserInterface/Graphics/KTAffineTransform.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTDrawPath.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Text/KTParagraphLayout.h"
#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Graphics/PlatformImageSurface.h"

#include <cmath>

static constexpr const char* kContextSource = "KTUserInterface/KTGraphicsContext";

KT_IMPLEMENT_CLASS(KTGraphicsContext, KTObject)

namespace {

// The focused contexts, main thread only; made at the first lockFocus.
KTList* contextStack = nullptr;

bool isInfinite(const _KTRect& r)
{
    return r.x == KTInfiniteRect.x && r.y == KTInfiniteRect.y && r.width == KTInfiniteRect.width
        && r.height == KTInfiniteRect.height;
}

// Pixel coordinates of a scroll: truncated toward zero like the desktop
// platform's, but kept in the int range rather than cut to 16 bits, so that
// documents larger than 32767 pixels scroll correctly.
int toPixel(float value)
{
    if (!(value > -1e9f))
        return value != value ? 0 : -1000000000;
    if (value > 1e9f)
        return 1000000000;
    return int(value);
}

} // namespace

//==============================================================================
// Creation

void KTGraphicsContext::initObject()
{
    KTObject::initObject();
    _states = KTNewObject<KTStorage>();
    _states->setStoresElementsByReference(false);
    _states->setElementSize(int(sizeof(KTGraphicsState)));
    _states->setCapacity(16);
    KTGraphicsState base{KTNewObject<KTAffineTransform>(), nullptr, nullptr, KTInfiniteRect, 0, true};
    _states->addElement(&base);
    _currentState = stateAt(0);
}

void KTGraphicsContext::releaseObjects()
{
    if (_states) {
        for (int i = 0; i < _states->getCount(); ++i) {
            KTGraphicsState* state = stateAt(i);
            KTReleaseAndClear(state->font);
            KTReleaseAndClear(state->color);
            KTReleaseAndClear(state->transform);
        }
        KTReleaseAndClear(_states);
    }
    _currentState = nullptr;
    if (_private.context) {
        _private.context->release();
        _private.context = nullptr;
    }
    // An image context released while focused: its pixels go with it.
    delete _private.bitmap;
    _private.bitmap = nullptr;
    KTObject::releaseObjects();
}

KTGraphicsContext* KTGraphicsContext::createWithGraphicsContextPrivate(const KTGrahicsContextPrivate& target)
{
    KTGraphicsContext* gc = KTNewObject<KTGraphicsContext>();
    gc->_private = target;
    if (gc->_private.context)
        gc->_private.context->retain();
    return static_cast<KTGraphicsContext*>(gc->autorelease());
}

KTGraphicsState* KTGraphicsContext::stateAt(int index) const
{
    return static_cast<KTGraphicsState*>(_states->getElementAtIndex(index));
}

PlatformGraphicsContext* KTGraphicsContext::requireBackend() const
{
    KTAssert(_private.context);
    return _private.context;
}

//==============================================================================
// Focus

void KTGraphicsContext::lockFocus()
{
    if (!contextStack)
        contextStack = KTNewObject<KTList>();
    contextStack->addObject(this);
    _applyLockFocus();
}

void KTGraphicsContext::unlockFocus()
{
    if (!contextStack || contextStack->getCount() == 0 || !contextStack->getLastObject()->isEqualTo(this)) {
        KTExitOnError("KTGraphicsContext: Lock/unlock focus not balanced");
        return;
    }
    _applyUnlockFocus();
    contextStack->removeLastObject();
}

void KTGraphicsContext::lockFocusThreadSave() { _applyLockFocus(); }

void KTGraphicsContext::unlockFocusThreadSave() { _applyUnlockFocus(); }

KTGraphicsContext* KTGraphicsContext::getCurrentContext()
{
    return contextStack ? static_cast<KTGraphicsContext*>(contextStack->getLastObject()) : nullptr;
}

int KTGraphicsContext::getCurrentFocusIndex() { return contextStack ? contextStack->getCount() : 0; }

int KTGraphicsContext::rollbackToFocusIndex(int index)
{
    while (contextStack && contextStack->getCount() > index) {
        KTGraphicsContext* top = static_cast<KTGraphicsContext*>(contextStack->getLastObject());
        top->rollbackToStateIndex(1);
        top->unlockFocus();
    }
    return getCurrentFocusIndex();
}

void KTGraphicsContext::flush()
{
    if (_private.context) {
        _private.context->flush();
        return;
    }
    lockFocus();
    unlockFocus();
}

//==============================================================================
// State stack

void KTGraphicsContext::saveState()
{
    KTAssert(_states);
    KTAssert(_currentState);
    _willSaveState();
    KTGraphicsState copy = *_currentState;
    KTAffineTransform* previous = copy.transform;
    if (copy.font)
        copy.font->retain();
    if (copy.color)
        copy.color->retain();
    copy.transform = KTNewObject<KTAffineTransform>();
    copy.transform->setAffineTransform(previous);
    _states->addElement(&copy);
    _currentState = stateAt(_states->getCount() - 1);
}

void KTGraphicsContext::restoreState()
{
    KTAssert(_states);
    const int count = _states->getCount();
    // Popping the base record would leave every later call without a state.
    if (count <= 1)
        _KTRaiseAssertion(__LINE__, __FILE__, "_currentState");
    KTGraphicsState* top = stateAt(count - 1);
    KTGraphicsState* below = stateAt(count - 2);
    if (!below->transform->isEqualTo(top->transform))
        _applyTransform(below->transform);
    if (below->font != top->font)
        _applyFont(below->font);
    if (below->color != top->color)
        _applyColor(below->color);
    if (below->clipRect.x != top->clipRect.x || below->clipRect.y != top->clipRect.y
        || below->clipRect.width != top->clipRect.width || below->clipRect.height != top->clipRect.height)
        _applyClipRect(below->clipRect);
    if (below->lineWidth != top->lineWidth)
        _applyLineWidth(below->lineWidth);
    if (below->antialiasing != top->antialiasing)
        _applyAntialiasingEnabled(below->antialiasing);
    // The apply operations may have grown nothing, but fetch again all the same.
    top = stateAt(count - 1);
    KTReleaseAndClear(top->font);
    KTReleaseAndClear(top->color);
    KTReleaseAndClear(top->transform);
    _states->removeLastElement();
    _currentState = stateAt(_states->getCount() - 1);
    _didRestoreState();
}

int KTGraphicsContext::getCurrentStateIndex() const { return _states ? _states->getCount() : 0; }

void KTGraphicsContext::rollbackToStateIndex(int index)
{
    while (getCurrentStateIndex() > index && getCurrentStateIndex() > 1)
        restoreState();
}

//==============================================================================
// Attributes

void KTGraphicsContext::setColor(KTColor* color)
{
    KTAssert(_currentState);
    if (_currentState->color == color)
        return;
    KTAssign(_currentState->color, color);
    _applyColor(color);
}

KTColor* KTGraphicsContext::getColor() const
{
    KTAssert(_currentState);
    return _currentState->color;
}

void KTGraphicsContext::setFont(KTFont* font)
{
    KTAssert(_currentState);
    if (_currentState->font == font)
        return;
    KTAssign(_currentState->font, font);
    _applyFont(font);
}

KTFont* KTGraphicsContext::getFont() const
{
    KTAssert(_currentState);
    return _currentState->font;
}

void KTGraphicsContext::setLineWidth(float width)
{
    KTAssert(_currentState);
    if (_currentState->lineWidth == width)
        return;
    _currentState->lineWidth = width;
    _applyLineWidth(width);
}

float KTGraphicsContext::getLineWidth() const
{
    KTAssert(_currentState);
    return _currentState->lineWidth;
}

void KTGraphicsContext::setAntialiasingEnabled(bool enabled)
{
    KTAssert(_currentState);
    if (_currentState->antialiasing == enabled)
        return;
    _currentState->antialiasing = enabled;
    _applyAntialiasingEnabled(enabled);
}

bool KTGraphicsContext::isAntialiasingEnabled() const
{
    KTAssert(_currentState);
    return _currentState->antialiasing;
}

//==============================================================================
// Transforms

KTAffineTransform* KTGraphicsContext::getAffineTransform() const
{
    KTAssert(_currentState);
    return _currentState->transform;
}

void KTGraphicsContext::translateByPoint(_KTPoint delta)
{
    KTAssert(_currentState);
    if (delta.x == 0 && delta.y == 0)
        return;
    _currentState->transform->translateByPoint(delta);
    if (_private.context)
        _private.context->translate(delta.x, delta.y);
}

void KTGraphicsContext::scaleBy(float sx, float sy)
{
    KTAssert(_currentState);
    _currentState->transform->scaleBy(sx, sy);
    if (_private.context)
        _private.context->scale(sx, sy);
}

void KTGraphicsContext::rotateByDegrees(float degrees)
{
    KTAssert(_currentState);
    _currentState->transform->rotateByDegrees(degrees);
    if (_private.context)
        _private.context->rotate(double(degrees) * M_PI / 180.0);
}

void KTGraphicsContext::rotateByRadians(float radians)
{
    KTAssert(_currentState);
    _currentState->transform->rotateByRadians(radians);
    if (_private.context)
        _private.context->rotate(radians);
}

void KTGraphicsContext::resetTransform()
{
    KTAssert(_currentState);
    static KTAffineTransform* scratch = nullptr;
    if (!scratch)
        scratch = KTNewObject<KTAffineTransform>();
    scratch->setAffineTransform(_currentState->transform);
    scratch->invert();
    if (_private.context) {
        float a, b, c, d, tx, ty;
        scratch->getMatrixParameters(&a, &b, &c, &d, &tx, &ty);
        _private.context->concatenate(a, b, c, d, tx, ty);
    }
    _currentState->transform->setMatrixParameters(1, 0, 0, 1, 0, 0);
}

_KTPoint KTGraphicsContext::getTranslation() const
{
    KTAssert(_currentState);
    float tx, ty;
    _currentState->transform->getMatrixParameters(nullptr, nullptr, nullptr, nullptr, &tx, &ty);
    return KTMakePoint(tx, ty);
}

//==============================================================================
// Clipping

void KTGraphicsContext::addClipRect(_KTRect rect)
{
    KTAssert(_currentState);
    if (!isInfinite(rect) && _private.context)
        _private.context->clipToRect(rect.x, rect.y, rect.width, rect.height);
    const _KTPoint translation = getTranslation();
    const _KTRect base = KTMakeRect(rect.x + translation.x, rect.y + translation.y, rect.width, rect.height);
    _currentState->clipRect = isInfinite(_currentState->clipRect) ? base : KTIntersectionRect(_currentState->clipRect, base);
    _applyClipRect(_currentState->clipRect);
}

void KTGraphicsContext::addClipPath(KTDrawPath* path) { _applyClipPath(path); }

_KTRect KTGraphicsContext::getClipRect() const
{
    KTAssert(_currentState);
    const _KTRect clip = _currentState->clipRect;
    if (isInfinite(clip))
        return KTInfiniteRect;
    const _KTPoint translation = getTranslation();
    return KTMakeRect(clip.x - translation.x, clip.y - translation.y, clip.width, clip.height);
}

//==============================================================================
// Drawing

void KTGraphicsContext::openPath() { requireBackend(); }

void KTGraphicsContext::moveTo(float x, float y)
{
    PlatformGraphicsContext* backend = requireBackend();
    backend->beginPath();
    backend->moveTo(x + 0.5, y + 0.5);
}

void KTGraphicsContext::moveToPoint(_KTPoint point) { moveTo(point.x, point.y); }

void KTGraphicsContext::lineTo(float x, float y) { requireBackend()->lineTo(x + 0.5, y + 0.5); }

void KTGraphicsContext::lineToPoint(_KTPoint point) { lineTo(point.x, point.y); }

void KTGraphicsContext::curveTo(float x1, float y1, float x2, float y2, float x, float y)
{
    requireBackend()->curveTo(x1 + 0.5, y1 + 0.5, x2 + 0.5, y2 + 0.5, x + 0.5, y + 0.5);
}

void KTGraphicsContext::curveToPoint(_KTPoint c1, _KTPoint c2, _KTPoint end)
{
    curveTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
}

void KTGraphicsContext::arcTo(float cx, float cy, float radius, float startAngle, float endAngle, bool clockwise)
{
    requireBackend()->arc(cx + 0.5, cy + 0.5, radius, startAngle, endAngle, clockwise);
}

void KTGraphicsContext::closePath() { requireBackend(); }

void KTGraphicsContext::disposePath() { requireBackend(); }

void KTGraphicsContext::addPath(KTDrawPath* path)
{
    PlatformGraphicsContext* backend = requireBackend();
    if (path)
        backend->addPath(path->getPlatformPath(), 0.5, 0.5);
}

void KTGraphicsContext::fillCurrentPath() { requireBackend()->fillPath(); }

void KTGraphicsContext::strokeCurrentPath() { requireBackend()->strokePath(); }

void KTGraphicsContext::fillPath(KTDrawPath* path)
{
    addPath(path);
    requireBackend()->fillPath();
}

void KTGraphicsContext::strokePath(KTDrawPath* path)
{
    addPath(path);
    requireBackend()->strokePath();
}

void KTGraphicsContext::fillRect(_KTRect rect)
{
    KTAssert(_currentState);
    KTColor* color = _currentState->color;
    if (color && !color->isSolid()) {
        // The gradient sets colours of its own while it fills, which releases
        // it from the record; it must live until it is done.
        KTRef<KTColor> keep = KTRef<KTColor>::retain(color);
        color->fillRect(rect);
        return;
    }
    requireBackend()->fillRect(rect.x, rect.y, rect.width, rect.height);
}

void KTGraphicsContext::strokeRect(_KTRect rect)
{
    requireBackend()->strokeRect(rect.x + 0.5, rect.y + 0.5, rect.width - 1, rect.height - 1);
}

void KTGraphicsContext::fillCircle(_KTPoint centre, float radius)
{
    PlatformGraphicsContext* backend = requireBackend();
    backend->beginPath();
    backend->arc(centre.x + 0.5, centre.y + 0.5, radius, 0, 6.28318, false);
    backend->closePath();
    backend->fillPath();
}

void KTGraphicsContext::strokeCircle(_KTPoint centre, float radius)
{
    PlatformGraphicsContext* backend = requireBackend();
    backend->beginPath();
    backend->arc(centre.x + 0.5, centre.y + 0.5, radius, 0, 6.28318, false);
    backend->closePath();
    backend->strokePath();
}

void KTGraphicsContext::fillEllipse(_KTPoint, _KTRect) { KTNotImplemented("fillEllipse", kContextSource); }

void KTGraphicsContext::strokeEllipse(_KTPoint, _KTRect) { KTNotImplemented("strokeEllipse", kContextSource); }

void KTGraphicsContext::strokeLine(float x1, float y1, float x2, float y2)
{
    PlatformGraphicsContext* backend = requireBackend();
    backend->beginPath();
    backend->moveTo(x1 + 0.5, y1 + 0.5);
    backend->lineTo(x2 + 0.5, y2 + 0.5);
    backend->strokePath();
}

void KTGraphicsContext::eraseRect(_KTRect rect) { requireBackend()->clearRect(rect.x, rect.y, rect.width, rect.height); }

void KTGraphicsContext::drawString(KTString* string, float x, float y)
{
    if (!_currentState || !_currentState->font)
        return;
    KTFont* font = _currentState->font;
    KTRef<KTParagraphLayout> layout = KTRef<KTParagraphLayout>::adopt(KTNewObject<KTParagraphLayout>());
    layout->initWithStringFontAndColor(string, font, _currentState->color);
    layout->setGraphicsContext(this);
    // The layout draws its first line's top at its origin: moved up by the
    // ascent, the baseline lands on y.
    const _KTPoint offset = KTMakePoint(x, y - font->getAscender());
    translateByPoint(offset);
    layout->drawRect(layout->getEnclosingRect());
    translateByPoint(KTMakePoint(-offset.x, -offset.y));
}

void KTGraphicsContext::drawStringInRect(KTString* string, _KTRect rect, int alignment)
{
    KTAssert(_currentState);
    if (!string)
        return;
    KTFont* font = _currentState->font;
    const _KTSize size = font ? font->getSizeOfString(string) : KTZeroSize;
    const float y = rect.height > 0 ? rect.y + (rect.height - size.height) * 0.5f : rect.y;
    float x = rect.x;
    if (rect.width > 0) {
        if ((alignment & 0xF) == 1)
            x = rect.x + rect.width - 1 - size.width;
        else if ((alignment & 0xF) == 2)
            x = rect.x + (rect.width - size.width) * 0.5f;
    }
    saveState();
    addClipRect(KTInsetRect(rect, 2));
    drawString(string, x, y + (font ? font->getAscender() : 0));
    restoreState();
}

void KTGraphicsContext::scrollRectByOffset(_KTRect rect, _KTPoint offset)
{
    PlatformGraphicsContext* backend = requireBackend();
    const _KTPoint translation = getTranslation();
    _KTRect area = KTMakeRect(rect.x + translation.x, rect.y + translation.y, rect.width, rect.height);
    if (offset.x < 0) {
        area.x += offset.x;
        area.width -= offset.x;
    } else {
        area.width += offset.x;
    }
    if (offset.y < 0) {
        area.y += offset.y;
        area.height -= offset.y;
    } else {
        area.height += offset.y;
    }
    const int left = toPixel(area.x);
    const int top = toPixel(area.y);
    const int right = toPixel(area.x + area.width);
    const int bottom = toPixel(area.y + area.height);
    backend->copyRectByOffset(left, top, right - left, bottom - top, toPixel(offset.x), toPixel(offset.y));
}

//==============================================================================
// Backend layer

void KTGraphicsContext::_applyFont(KTFont*)
{
    // Fonts matter only when text is drawn, which picks the font up itself.
}

void KTGraphicsContext::_applyColor(KTColor* color)
{
    if (!_private.context)
        return;
    if (color)
        _private.context->setColor(color->getRedValue(), color->getGreenValue(), color->getBlueValue(), color->getAlphaValue());
    else
        _private.context->setColor(0, 0, 0, 0);
}

void KTGraphicsContext::_applyLineWidth(float width)
{
    if (_private.context)
        _private.context->setLineWidth(width);
}

void KTGraphicsContext::_applyTransform(KTAffineTransform*)
{
    // The transform operations move the backend themselves, and its state
    // restore takes them back.
}

void KTGraphicsContext::_applyClipRect(_KTRect)
{
    // Nothing beyond the record: the backend's clip is set by addClipRect and
    // taken back by its state restore, and a window has no clip of its own.
}

void KTGraphicsContext::_applyClipPath(KTDrawPath* path)
{
    if (!_private.context || !path)
        return;
    _private.context->beginPath();
    _private.context->addPath(path->getPlatformPath(), 0.5, 0.5);
    _private.context->clipToPath();
}

void KTGraphicsContext::_applyAntialiasingEnabled(bool enabled)
{
    if (_private.context)
        _private.context->setAntialiasingEnabled(enabled);
}

void KTGraphicsContext::_applyLockFocus()
{
    if (_private.window) {
        if (!_private.context) {
            _private.context = PlatformGraphicsContext::createForWindow(_private.window);
            KTAssert(_private.context);
            _private.lockCount = 0;
            applyRecordToNewBackend();
        }
        ++_private.lockCount;
    } else if (_private.image) {
        if (!_private.context) {
            _private.bitmap = _private.image->_createFocusBitmap();
            _private.context = PlatformGraphicsContext::createForImageSurface(_private.bitmap);
            if (!_private.context) {
                delete _private.bitmap;
                _private.bitmap = nullptr;
                _KTRaiseAssertion(__LINE__, __FILE__, "_private.context");
            }
            _private.lockCount = 0;
            applyRecordToNewBackend();
        }
        ++_private.lockCount;
    }
    if (_private.context)
        _private.context->saveState();
}

void KTGraphicsContext::_applyUnlockFocus()
{
    if (!_private.context)
        return;
    _private.context->restoreState();
    if (_private.window && --_private.lockCount <= 0) {
        _private.lockCount = 0;
        _private.context->flush();
        _private.context->release();
        _private.context = nullptr;
    } else if (_private.image && --_private.lockCount <= 0) {
        _private.lockCount = 0;
        _private.context->flush();
        _private.context->release();
        _private.context = nullptr;
        PlatformImageSurface* bitmap = _private.bitmap;
        _private.bitmap = nullptr;
        _private.image->_adoptFocusBitmap(bitmap);
    }
}

void KTGraphicsContext::_willSaveState()
{
    if (_private.context)
        _private.context->saveState();
}

void KTGraphicsContext::_didRestoreState()
{
    if (_private.context)
        _private.context->restoreState();
}

void KTGraphicsContext::applyRecordToNewBackend()
{
    // The backend starts black, with line width 1 and antialiasing on; a
    // colour, width or antialiasing the record was given while unfocused is
    // what getColor and its siblings report, so it is what must draw.
    if (_currentState->color)
        _applyColor(_currentState->color);
    if (_currentState->lineWidth != 0)
        _applyLineWidth(_currentState->lineWidth);
    if (!_currentState->antialiasing)
        _applyAntialiasingEnabled(false);
}
