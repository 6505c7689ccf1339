// The text field's stepper arrows: clicks, repeats and drags, their drawing,
// and the text field's side (making, placing and removing its arrows).
#include "KTUserInterface/Text/KTTextFieldArrows.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Formatters/KTFormatter.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Text/KTTextField.h"

#include <cmath>

// Registered with its C++ superclass, whose name the class description
// needs: KTView::releaseObjects unlinks only subviews that KTCast finds to be
// views, and KTView::awakeAfterUsingCoder refuses a read view tree whose
// subviews are not; registered without a superclass name, the arrows would keep a
// dangling superview after its superview went, and a view tree read from an
// archive that holds one would be refused. KTTextField::initWithCoder
// takes its arrows only when KTCast finds a view: a text field read back would
// lose them.
KT_IMPLEMENT_CLASS(KTTextFieldArrows, KTView)

namespace {

constexpr double kRepeatDelay = 0.5;
constexpr double kRepeatIntervalWithoutFormatter = 0.333;
constexpr int kUpPicture = 5;
constexpr int kDownPicture = 6;

// The gesture being tracked; one at a time for the whole program. Main
// thread only.
struct Gesture {
    KTTextFieldArrows* arrows = nullptr; // not retained: the view ends the gesture before it goes
    KTString* startText = nullptr;
    KTTimer* delayTimer = nullptr;
    KTTimer* repeatTimer = nullptr;
    bool changed = false;
    bool pointerInside = false;
};
Gesture gGesture;

void stopTimers()
{
    if (gGesture.delayTimer)
        gGesture.delayTimer->invalidate();
    if (gGesture.repeatTimer)
        gGesture.repeatTimer->invalidate();
    KTReleaseAndClear(gGesture.delayTimer);
    KTReleaseAndClear(gGesture.repeatTimer);
}

// The field's text now, as a copy that later edits do not change.
void takeStartTextFrom(KTTextField* field)
{
    KTString* copy = KTNewObject<KTString>();
    if (KTString* title = field->getTitle())
        copy->appendString(title);
    KTReleaseAndClear(gGesture.startText);
    gGesture.startText = copy;
}

} // namespace

//==============================================================================
// Lifecycle

KTTextFieldArrows::KTTextFieldArrows() { setAcceptsFirstMouse(true); }

void KTTextFieldArrows::releaseObjects()
{
    if (gGesture.arrows == this)
        stopTracking();
    KTReleaseAndClear(_textField);
    KTView::releaseObjects();
}

void KTTextFieldArrows::responderHierarchyWillBeReleased()
{
    if (gGesture.arrows == this)
        stopTracking();
    KTReleaseAndClear(_textField);
    KTView::responderHierarchyWillBeReleased();
}

void KTTextFieldArrows::encodeWithCoder(KTCoder* coder)
{
    KTView::encodeWithCoder(coder);
    coder->encodeObject(_textField);
}

void KTTextFieldArrows::initWithCoder(KTCoder* coder)
{
    KTView::initWithCoder(coder);
    KTReleaseAndClear(_textField);
    KTAssign(_textField, KTCast<KTTextField>(coder->decodeObject()));
}

void KTTextFieldArrows::setTextField(KTTextField* field)
{
    if (field == _textField)
        return;
    KTAssign(_textField, field);
}

bool KTTextFieldArrows::isEnabled() { return _textField && _textField->isEnabled(); }

void KTTextFieldArrows::stopTracking()
{
    stopTimers();
    KTReleaseAndClear(gGesture.startText);
    gGesture.changed = false;
    gGesture.pointerInside = false;
    gGesture.arrows = nullptr;
}

//==============================================================================
// Mouse

void KTTextFieldArrows::mouseDown(_KTPoint point, int keyFlags, int clickCount)
{
    KTView::mouseDown(point, keyFlags, clickCount);
    if (!isEnabled())
        return;
    KTRef<KTTextFieldArrows> keep = KTRef<KTTextFieldArrows>::retain(this);
    // A gesture another arrows view left unfinished ends here.
    if (gGesture.arrows && gGesture.arrows != this)
        gGesture.arrows->stopTracking();
    stopTimers();
    gGesture.arrows = this;
    gGesture.changed = false;
    if (_textField->isEditing())
        _textField->stopEditing();
    takeStartTextFrom(_textField);
    _step = point.y < getBounds().height * 0.5f ? 1 : -1;
    setNeedsDisplay();
    displayIfNeeded();
    gGesture.delayTimer = KTTimer::createWithFunction(&KTTextFieldArrows::_startRepeating, this, kRepeatDelay, false);
    gGesture.delayTimer->retain();
    gGesture.pointerInside = true;
}

void KTTextFieldArrows::_startRepeating(void* data)
{
    auto* arrows = static_cast<KTTextFieldArrows*>(data);
    if (gGesture.arrows != arrows)
        return;
    KTTextField* field = arrows->_textField;
    KTFormatter* formatter = field ? field->getFormatter() : nullptr;
    const double interval = formatter ? formatter->getIncrementTimeInterval() : kRepeatIntervalWithoutFormatter;
    KTReleaseAndClear(gGesture.delayTimer);
    if (gGesture.repeatTimer)
        gGesture.repeatTimer->invalidate();
    KTReleaseAndClear(gGesture.repeatTimer);
    gGesture.repeatTimer = KTTimer::createWithFunction(&KTTextFieldArrows::_repeat, arrows, interval, true);
    gGesture.repeatTimer->retain();
}

void KTTextFieldArrows::_repeat(void* data)
{
    auto* arrows = static_cast<KTTextFieldArrows*>(data);
    if (gGesture.arrows != arrows)
        return;
    KTTextField* field = arrows->_textField;
    KTAssert(field);
    if (!gGesture.pointerInside)
        return;
    KTRef<KTTextField> keep = KTRef<KTTextField>::retain(field);
    field->_incrementValueBy(gGesture.startText, arrows->_step);
    if (arrows->_step == 0)
        return;
    arrows->_step += arrows->_step > 0 ? 1 : -1;
    gGesture.changed = true;
    if (field->isContinuouslySendingActions())
        field->_finishEditing(false);
    field->setNeedsDisplay();
    field->displayIfNeeded();
}

void KTTextFieldArrows::mouseMoved(_KTPoint point, _KTPoint lastPoint, int keyFlags)
{
    KTView::mouseMoved(point, lastPoint, keyFlags);
    if (!isEnabled() || gGesture.arrows != this)
        return;
    KTRef<KTTextFieldArrows> keep = KTRef<KTTextFieldArrows>::retain(this);
    const _KTRect bounds = getBounds();
    if (KTPointInRect(point, bounds)) {
        // The repeats go on from the value shown now, in the new direction.
        if (point.y < bounds.height * 0.5f) {
            if (_step <= 0) {
                takeStartTextFrom(_textField);
                _step = 1;
                setNeedsDisplay();
            }
        } else if (_step >= 0) {
            takeStartTextFrom(_textField);
            _step = -1;
            setNeedsDisplay();
        }
        gGesture.pointerInside = true;
    } else {
        if (_step != 0) {
            takeStartTextFrom(_textField);
            _step = 0;
            setNeedsDisplay();
        }
        // One step per point from the press, upward positive.
        const float distance = mouseDownLocation().y - point.y;
        _textField->_incrementValueBy(gGesture.startText, int(std::trunc(distance)));
        gGesture.changed = true;
        if (_textField->isContinuouslySendingActions())
            _textField->_finishEditing(true);
        gGesture.pointerInside = false;
    }
    displayIfNeeded();
}

void KTTextFieldArrows::mouseUp(_KTPoint point, int keyFlags)
{
    KTView::mouseUp(point, keyFlags);
    if (!isEnabled() || gGesture.arrows != this)
        return;
    KTRef<KTTextFieldArrows> keep = KTRef<KTTextFieldArrows>::retain(this);
    KTRef<KTTextField> field = KTRef<KTTextField>::retain(_textField);
    stopTimers();
    // A click that no repeat or drag applied steps once.
    if (!gGesture.changed)
        field->_incrementValueBy(gGesture.startText, _step);
    field->_finishEditing(true);
    stopTracking();
    _step = 0;
    setNeedsDisplay();
    displayIfNeeded();
}

//==============================================================================
// Drawing

void KTTextFieldArrows::drawRect(_KTRect)
{
    KTGraphicsContext* context = getGraphicsContext();
    KTAppearance* appearance = getAppearance();
    if (!context || !appearance)
        return;
    const _KTRect bounds = getBounds();
    const float half = float(int((bounds.height + 2) * 0.5f));
    if (bounds.width < 1 || half < 1)
        return;
    KTColor* transparent = KTColor::createWithRGBValues(0, 1, 0);
    KTImage* up = KTImage::imageWithResourceId(kUpPicture, transparent);
    KTImage* down = KTImage::imageWithResourceId(kDownPicture, transparent);
    const bool enabled = isEnabled();
    KTRef<KTImage> buffer = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    buffer->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(bounds.width, half), -1, false);
    auto drawHalf = [&](bool pressed, KTImage* picture) {
        buffer->lockFocus();
        // The focus is given back even when the appearance raises.
        struct Unlock {
            KTImage* image;
            ~Unlock() { image->unlockFocus(); }
        } unlock{buffer.get()};
        appearance->drawControlBackground(buffer->getGraphicsContext(), KTControlTypePushButton,
            KTMakeRect(bounds.x - 1, bounds.y, bounds.width, half), 4, 0, enabled, pressed, false);
        if (picture)
            picture->drawAtPoint(KTMakePoint(0, 0));
    };
    drawHalf(_step > 0, up);
    context->eraseRect(bounds);
    buffer->drawAtPoint(KTMakePoint(0, 0));
    drawHalf(_step < 0, down);
    buffer->drawAtPoint(KTMakePoint(0, up ? up->getSize().height : half));
}

//==============================================================================
// The text field's side

void KTTextField::_createArrows()
{
    if (_arrows || !getSuperview())
        return;
    const _KTRect frame = getFrame();
    KTRef<KTTextFieldArrows> arrows = KTRef<KTTextFieldArrows>::adopt(KTNewObject<KTTextFieldArrows>());
    arrows->setTextField(this);
    arrows->setFrame(KTMakeRect(frame.x + frame.width - 12, isSmall() ? frame.y - 1 : frame.y, _getArrowsWidth(), frame.height));
    setFrame(KTMakeRect(frame.x, frame.y, frame.width - 15, frame.height));
    KTAssign(_arrows, arrows.get());
    getSuperview()->addSubview(arrows.get());
}

void KTTextField::_deleteArrows()
{
    KTTextFieldArrows* arrows = getArrows();
    if (!arrows) {
        KTReleaseAndClear(_arrows);
        return;
    }
    KTRef<KTTextField> keep = KTRef<KTTextField>::retain(this);
    if (arrows->getSuperview())
        arrows->removeFromSuperview();
    arrows->setTextField(nullptr);
    KTReleaseAndClear(_arrows);
    const _KTRect frame = getFrame();
    setFrame(KTMakeRect(frame.x, frame.y, frame.width + 15, frame.height));
}

KTTextFieldArrows* KTTextField::getArrows() const { return KTCast<KTTextFieldArrows>(_arrows); }

void KTTextField::responderHierarchyWillBeReleased()
{
    if (KTTextFieldArrows* arrows = getArrows())
        if (arrows->getTextField() == this)
            arrows->setTextField(nullptr);
    KTReleaseAndClear(_arrows);
    // The delegate (a bound field's association) holds the field in turn.
    // Autoreleased, as the responder is: it may be the one closing the window.
    if (_textViewDelegate) {
        _textViewDelegate->autorelease();
        _textViewDelegate = nullptr;
    }
    KTControl::responderHierarchyWillBeReleased();
}
