// KTInfoView: the content of the application's info panel, shown while the
// application launches and on request: a background picture with the
// version text over it, and below it a progress message and a progress bar
// that report the launch. The picture is the class-wide one named by
// setBackgroundImageName (the appearance's image of that name first), else
// the built-in image number 500.
//
//     KTRef<KTInfoView> info = KTRef<KTInfoView>::adopt(KTNewObject<KTInfoView>());
//     window->sizeContentTo(info->getPreferredSize());
//     info->setVersionString(KTSTR("Zephra 1.0"));
//     info->setProgressMessage(KTSTR("Loading sounds"));
//     info->setProgress(0.5f);                          // the bar appears
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"

class KTImage;
class KTProgressBar;
class KTString;
class KTTextView;

class KTInfoView : public KTView {
    KT_DECLARE_CLASS(KTInfoView)
public:
    // Makes the two text views (added) and the progress bar (not added).
    void initObject() override;
    void releaseObjects() override;
    void drawRect(_KTRect rect) override;
    // Size changes of the subviews never resize the view or its window.
    void subviewWillChangeFrameSize(KTView*, _KTSize, KTView*) override {}

    void setVersionString(KTString* text);
    KTString* getVersionString() const { return _versionString; }
    // Kept, not drawn.
    void setOwnerString(KTString* text);
    void setCopyrightString(KTString* text);
    // Shown at once when the view is in a visible window: the launch does
    // not return to the event loop between its steps.
    void setProgressMessage(KTString* text);
    KTString* getProgressMessage() const { return _progressMessage; }
    void setShowsProgress(bool flag);
    // Shows the bar when hidden and sets its value.
    void setProgress(float value);
    // Class-wide; takes effect at the next drawing.
    static void setBackgroundImageName(KTString* name);
    // The held picture's size (the built-in one loaded when none is held);
    // 500 × 300 without a picture or for one of 10 points or less either way.
    _KTSize getPreferredSize();

    KTTextView* getVersionTextView() const { return _versionTextView; }
    KTTextView* getMessageTextView() const { return _messageTextView; }
    KTProgressBar* getProgressBar() const { return _progressBar; }

private:
    KTString* _versionString = nullptr;
    KTString* _ownerString = nullptr;
    KTString* _copyrightString = nullptr;
    KTImage* _backgroundImage = nullptr;
    KTString* _progressMessage = nullptr;
    KTTextView* _versionTextView = nullptr;
    KTTextView* _messageTextView = nullptr;
    KTProgressBar* _progressBar = nullptr;
};

KTObject* _KTNew_KTInfoView();
