// The window's archive (class version 2) and its by-name access.
#include "KTUserInterface/Windows/KTWindow.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTValue.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <cstring>

// Writes a window's fields to an archive, reads them back, and offers some of its methods by name.
// The format has no field names, so encodeWithCoder and initWithCoder must make matching calls in
// the same order, base class first. A new or dropped field therefore needs a higher class version
// and a branch on it in the reader. awakeAfterUsingCoder finishes the window once its fields are
// read. The _edit methods announce a value through willSetValueForKey before it changes, and
// invokeMethodWithArguments reaches them by selector text.
void KTWindow::encodeWithCoder(KTCoder* coder)
{
    coder->setVersionForClassname(KTSTR("KTWindow"), 2);
    KTResponder::encodeWithCoder(coder);
    coder->encodeObject(_rootView);
    coder->encodeObjectReference(_windowController);
    coder->encodeSize(_contentSize);
    coder->encodeObjectReference(_initialFirstResponder);
    coder->encodeBool(_isWidthSizable);
    coder->encodeBool(_isHeightSizable);
    coder->encodeInt(_styleMask);
    coder->encodeBool(_closesWindowControllerWhenPerformingClose);
    coder->encodeSize(_minContentSize);
    // An image made from the tile is made again from the tile.
    coder->encodeObject(_backgroundTile ? nullptr : _backgroundImage);
    coder->encodeObject(_backgroundTile);
    coder->encodeObject(_title);
}

void KTWindow::initWithCoder(KTCoder* coder)
{
    const int version = coder->getVersionForClassname(KTSTR("KTWindow"));
    KTResponder::initWithCoder(coder);
    // If reading ends early through an exception, the fields not yet read are null and hold no
    // object from before.
    KTReleaseAndClear(_rootView);
    KTReleaseAndClear(_backgroundImage);
    KTReleaseAndClear(_backgroundTile);
    KTReleaseAndClear(_title);
    // Archives come from files: a slot of the wrong class reads as nil.
    KTAssign(_rootView, KTCast<KTRootView>(coder->decodeObject()));
    // Written with encodeObjectReference, as is the first responder below, and assigned plainly
    // instead of through KTAssign like the objects around them.
    _windowController = KTCast<KTViewController>(coder->decodeObject());
    _contentSize = coder->decodeSize();
    _initialFirstResponder = KTCast<KTResponder>(coder->decodeObject());
    _isWidthSizable = coder->decodeBool();
    _isHeightSizable = coder->decodeBool();
    _styleMask = coder->decodeInt();
    _closesWindowControllerWhenPerformingClose = coder->decodeBool();
    // Version 1 has one more object between the close flag and the minimum size. It must be read
    // and dropped, or every later read would be one slot off.
    if (version < 2)
        coder->decodeObject(); // the first version's extra object, no longer used
    _minContentSize = coder->decodeSize();
    KTAssign(_backgroundImage, KTCast<KTImage>(coder->decodeObject()));
    KTAssign(_backgroundTile, KTCast<KTImage>(coder->decodeObject()));
    KTAssign(_title, KTCast<KTString>(coder->decodeObject()));
    // A title that is absent or of another class is replaced by a new string, so _title is not
    // null after decoding.
    if (!_title)
        _title = KTNewObject<KTString>();
    // Tested after the last read. A size of 0 by 300 cancels the decoding, since one side without
    // extent is enough.
    if (_contentSize.width <= 0 || _contentSize.height <= 0)
        coder->cancelCodingWithReason(KTSTR("The archived window has no content size"));
}

void KTWindow::awakeAfterUsingCoder(KTCoder* coder)
{
    KTResponder::awakeAfterUsingCoder(coder);
    if (_rootView)
        _rootView->setNextResponder(nullptr);
    if (!_private && createsWrappedWindowOnAwake())
        createWrappedWindow();
}

//==============================================================================
// By name

void KTWindow::_editTitle(KTString* title)
{
    willSetValueForKey(title, KTSTR("title"));
    setTitle(title);
}

void KTWindow::_editStyleMask(int mask)
{
    // Called while _styleMask still has the old value; the new one is passed along as a number
    // object.
    willSetValueForKey(KTNumber::createWithIntValue(mask), KTSTR("styleMask"));
    _styleMask = mask;
}

intptr_t KTWindow::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    if (std::strcmp(selector, "getTitle") == 0)
        return KTSetTypedResult<KTString*>("KTString *", arguments, getTitle());
    if (std::strcmp(selector, "getStyleMask") == 0)
        return KTSetTypedResult<int>("int", arguments, getStyleMask());
    if (std::strcmp(selector, "setTitle") == 0) {
        setTitle(KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "setContentSize") == 0) {
        setContentSize(KTGetTypedArgument<_KTSize>("KTSize", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editTitle") == 0) {
        _editTitle(KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editStyleMask") == 0) {
        _editStyleMask(KTGetTypedArgument<int>("int", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editContentSize") == 0) {
        _editContentSize(KTGetTypedArgument<_KTSize>("KTSize", 1, arguments));
        return 0;
    }
    // Selectors not matched above go to the base class, so a subclass method can extend the chain
    // in the same way.
    return KTResponder::invokeMethodWithArguments(selector, arguments);
}

bool KTWindow::respondsToSelector(const char* selector)
{
    if (std::strcmp(selector, "setTitle") == 0 || std::strcmp(selector, "getTitle") == 0)
        return true;
    return KTResponder::respondsToSelector(selector);
}
