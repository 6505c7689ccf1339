// The info panel's view: its texts, the progress bar, the background picture
// and the preferred size.
#include "KTUserInterface/Views/KTInfoView.h"

#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTProgressBar.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Text/KTTextView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Registered with its C++ superclass, whose name the class description
// needs: KTView::releaseObjects unlinks only subviews that KTCast finds to be
// views, and KTView::awakeAfterUsingCoder refuses a read view tree whose
// subviews are not; registered without a superclass name, an info view would keep a
// dangling superview after its superview went, and a view tree read from an
// archive that holds one would be refused.
KT_IMPLEMENT_CLASS(KTInfoView, KTView)

namespace {

constexpr int kBuiltInImage = 500;
constexpr _KTSize kDefaultSize = {500, 300};
// Flush left, as the text layout reads it.
constexpr int kTextAlignment = 16;

// Main thread only.
KTString* gBackgroundImageName = nullptr;

KTTextView* makeTextView(_KTRect frame, KTString* text)
{
    KTTextView* view = KTNewObject<KTTextView>();
    view->setFrame(frame);
    view->setHorizontallyResizable(false);
    view->setVerticallyResizable(false);
    view->setEditable(false);
    view->setTextAlignment(kTextAlignment);
    view->setDrawsBackground(false);
    view->setString(text);
    return view;
}

} // namespace

void KTInfoView::initObject()
{
    KTView::initObject();
    _versionTextView = makeTextView(KTMakeRect(24, 84, 452, 168), KTSTR("Info"));
    _messageTextView = makeTextView(KTMakeRect(24, 252, 452, 16), KTSTR(""));
    addSubview(_versionTextView);
    addSubview(_messageTextView);
    _progressBar = KTNewObject<KTProgressBar>();
    _progressBar->setFrame(KTMakeRect(24, 272, 202, 12));
}

void KTInfoView::releaseObjects()
{
    KTReleaseAndClear(_versionString);
    KTReleaseAndClear(_ownerString);
    KTReleaseAndClear(_copyrightString);
    KTReleaseAndClear(_progressMessage);
    KTReleaseAndClear(_backgroundImage);
    KTReleaseAndClear(_versionTextView);
    KTReleaseAndClear(_messageTextView);
    KTReleaseAndClear(_progressBar);
    KTView::releaseObjects();
}

void KTInfoView::setVersionString(KTString* text)
{
    KTAssign(_versionString, text);
    _versionTextView->setString(text);
    setNeedsDisplay();
}

void KTInfoView::setOwnerString(KTString* text)
{
    KTAssign(_ownerString, text);
    setNeedsDisplay();
}

void KTInfoView::setCopyrightString(KTString* text)
{
    KTAssign(_copyrightString, text);
    setNeedsDisplay();
}

void KTInfoView::setProgressMessage(KTString* text)
{
    KTAssign(_progressMessage, text);
    _messageTextView->setString(text);
    // The launch keeps the main thread from the event loop: the message is
    // put on the screen here.
    KTWindow* window = getEffectiveWindow();
    if (!window || !window->isVisible())
        return;
    window->displayContent();
    if (KTRootView* root = window->getRootView())
        if (KTGraphicsContext* context = root->getGraphicsContext())
            context->flush();
}

void KTInfoView::setShowsProgress(bool flag)
{
    if (flag && !_progressBar->getSuperview())
        addSubview(_progressBar);
    else if (!flag && _progressBar->getSuperview())
        _progressBar->removeFromSuperview();
}

void KTInfoView::setProgress(float value)
{
    setShowsProgress(true);
    _progressBar->setFloatValue(value);
}

void KTInfoView::setBackgroundImageName(KTString* name) { KTAssign(gBackgroundImageName, name); }

_KTSize KTInfoView::getPreferredSize()
{
    if (!_backgroundImage)
        KTAssign(_backgroundImage, KTImage::imageWithResourceId(kBuiltInImage));
    if (!_backgroundImage)
        return kDefaultSize;
    const _KTSize size = _backgroundImage->getSize();
    if (size.width > 10 && size.height > 10)
        return size;
    KTLog("InfoView image should be at least 10 x 10 pixels");
    return kDefaultSize;
}

void KTInfoView::drawRect(_KTRect)
{
    KTReleaseAndClear(_backgroundImage);
    if (gBackgroundImageName)
        KTAssign(_backgroundImage, KTImage::createWithResourceNamed(gBackgroundImageName));
    if (!_backgroundImage)
        KTAssign(_backgroundImage, KTImage::imageWithResourceId(kBuiltInImage));
    if (_backgroundImage)
        _backgroundImage->drawAtPoint(KTMakePoint(0, 0));
}
