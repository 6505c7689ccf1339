// The slide show: collecting the slides and the chapters, paging by key.
#include "Common/UserInterface/Panels/QVPictureViewer.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTImageView.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Graphics/KTImageFile.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <string>
#include <vector>

// Collects image files into a list of slides, shows one at a time in a single image view and turns
// key and mouse events into paging or the end of the show. takeImagesFromFilePath decodes the
// files, hands them to setImages and then maps chapter numbers to slide indices. The paging
// methods share one pattern: change _currentIndex freely, let cropCurrentIndex bring it back into
// range, then let showCurrentImage pass the slide to the view. Slides can be loaded before the
// window exists, because showCurrentImage does nothing without an image view and runModal shows
// the slide again.
KT_IMPLEMENT_CLASS(QVPictureViewer, KTWindowController)

namespace {
// Calls itself for each entry of a folder, so images in subfolders land at the place where their
// folder is listed. Files that are not images are passed over, and a folder without a listing adds
// nothing.
void collectImageFiles(KTFilePath* path, KTList* files)
{
    if (path->isDirectory()) {
        KTList* content = path->getDirectoryContent();
        for (int i = 0; content && i < content->getCount(); ++i)
            collectImageFiles(static_cast<KTFilePath*>(content->getObjectAtIndex(i)), files);
    } else if (path->isFile() && KTImageFile::fileIsImageFile(path)) {
        files->addObject(path);
    }
}

// Every line counts, the empty last one after a final line break too: the
// chapter numbers are line numbers.
std::vector<std::string> linesOf(KTData* data)
{
    // The bytes are copied into a string while the address is locked, so the splitting below no
    // longer depends on the data object.
    data->lockAddress();
    const std::string text(reinterpret_cast<const char*>(data->getBytes()), size_t(data->getLength()));
    data->unlockAddress();
    std::vector<std::string> lines;
    size_t start = 0;
    // A carriage return before the line feed is dropped, so "a.png\r\nb.png" gives "a.png" and
    // "b.png". The test end > start keeps an empty line from looking at the character before it.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end > start && text[end - 1] == '\r' ? end - start - 1 : end - start));
    lines.push_back(text.substr(start));
    return lines;
}
} // namespace

void QVPictureViewer::initObject()
{
    KTWindowController::initObject();
    // The list lives from here until releaseObjects, which is why the other methods use _images
    // without a null check.
    _images = KTNewObject<KTList>();
}

void QVPictureViewer::releaseObjects()
{
    KTReleaseAndClear(_images);
    KTReleaseAndClear(_chapters);
    KTReleaseAndClear(_imageView);
    KTWindowController::releaseObjects();
}

void QVPictureViewer::makeWindow()
{
    KTWindow* window = makeWindowWithStyle(128);
    _imageView = KTNewObject<KTImageView>();
    _imageView->setFrame(window->getRootView()->getBounds());
    _imageView->setAutoresizingMask(18);
    _imageView->setBackgroundColor(KTColor::createWithRGBValues(1, 1, 1));
    window->addView(_imageView);
}

void QVPictureViewer::sizeToFit()
{
    // Has no effect before makeWindow, so the window must be made first.
    if (KTWindow* window = getWindow())
        window->setFrame(window->getScreenVisibleBounds());
}

void QVPictureViewer::takeImagesFromFilePath(KTFilePath* path)
{
    if (!path) {
        _images->removeAllObjects();
        if (_currentIndex != -1)
            cropCurrentIndex();
        return;
    }
    KTRef<KTList> files = KTRef<KTList>::adopt(KTNewObject<KTList>());
    collectImageFiles(path, files.get());
    KTRef<KTList> images = KTRef<KTList>::adopt(KTNewObject<KTList>());
    // Runs parallel to the decoded images, so a position in it is also a slide index. With a.png,
    // a broken b.png and c.png, the slides are a and c, and c.png is found at 1, not at its file
    // position 2.
    KTRef<KTList> imageFiles = KTRef<KTList>::adopt(KTNewObject<KTList>());
    for (int i = 0; i < files->getCount(); ++i) {
        // A file that does not decode gives no slide.
        auto* file = static_cast<KTFilePath*>(files->getObjectAtIndex(i));
        if (KTImage* image = KTImage::createWithContentsOfFile(file)) {
            images->addObject(image);
            imageFiles->addObject(file);
        }
    }
    // Must come before the chapters are read, since the log line below counts _images. The current
    // index is kept where it still fits: index 5 with three new slides becomes 2.
    setImages(images.get());

    KTFilePath* chapterFile = path->isDirectory() ? path->getSubpath(KTSTR("Chapters.txt")) : nullptr;
    if (!chapterFile || !chapterFile->isFile())
        return;
    KTReleaseAndClear(_chapters);
    _chapters = KTNewObject<KTDictionary>();
    KTData* data = KTData::createWithContentsOfFile(chapterFile);
    const std::vector<std::string> lines = data ? linesOf(data) : std::vector<std::string>();
    KTLog("Harmva Slide Show: %i chapters and %i images found.", int(lines.size()), _images->getCount());
    for (size_t chapter = 0; chapter < lines.size(); ++chapter) {
        KTString* line = KTString::createWithCString(lines[chapter].c_str());
        int found = -1;
        // Only the last path component is compared, and the search stops at the first match, so of
        // two equal names in different subfolders the earlier one is the chapter's start.
        for (int i = 0; i < imageFiles->getCount() && found < 0; ++i)
            if (static_cast<KTFilePath*>(imageFiles->getObjectAtIndex(i))->getLastPathComponent()->isEqualTo(line))
                found = i;
        // A line without a slide, an empty one included, is logged and gets no entry. The later
        // lines keep their numbers.
        if (found < 0)
            KTLog("Harmva Slide Show Chapters: No image named %s", lines[chapter].c_str());
        else
            _chapters->setObjectForKey(KTNumber::createWithIntValue(found), KTNumber::createWithIntValue(int(chapter)));
    }
}

void QVPictureViewer::setImages(KTList* images)
{
    _images->removeAllObjects();
    // The slides go into the viewer's own list, so the caller may change or release its list
    // afterwards.
    if (images)
        _images->addObjectsFromList(images);
    cropCurrentIndex();
    if (_currentIndex != -1)
        showCurrentImage();
}

// Keeps the rule that _currentIndex is -1 for an empty show and otherwise lies between 0 and count
// - 1. With three slides, 3 becomes 2 and -1 becomes 0.
void QVPictureViewer::cropCurrentIndex()
{
    const int count = _images->getCount();
    if (count == 0)
        _currentIndex = -1;
    else if (_currentIndex < 0)
        _currentIndex = 0;
    else if (_currentIndex >= count)
        _currentIndex = count - 1;
}

void QVPictureViewer::showCurrentImage()
{
    if (_imageView)
        _imageView->setImage(_currentIndex >= 0 ? static_cast<KTImage*>(_images->getObjectAtIndex(_currentIndex)) : nullptr);
}

void QVPictureViewer::showNextImage()
{
    // There is no wrap-around: on the last of three slides 2 becomes 3 and is cropped back to 2.
    // In an empty show the 0 is cropped to -1 again.
    _currentIndex = _currentIndex == -1 ? 0 : _currentIndex + 1;
    cropCurrentIndex();
    showCurrentImage();
}

void QVPictureViewer::showPreviousImage()
{
    --_currentIndex;
    cropCurrentIndex();
    showCurrentImage();
}

void QVPictureViewer::showFirstImageOfChapter(int chapter)
{
    KTObject* index = _chapters ? _chapters->getObjectForKey(KTNumber::createWithIntValue(chapter)) : nullptr;
    if (!index)
        return;
    _currentIndex = static_cast<KTNumber*>(index)->getIntValue();
    cropCurrentIndex();
    showCurrentImage();
}

void QVPictureViewer::runModal()
{
    orderWindowFront();
    showCurrentImage();
    if (KTApplication* application = KTApplication::getApplication())
        application->runModalForWindow(getWindow());
}

void QVPictureViewer::endShow()
{
    // The modal loop is stopped before the window closes, so runModal can return. Without a modal
    // window only the closing remains.
    if (KTApplication* application = KTApplication::getApplication(); application && application->getModalWindow())
        application->stopModal();
    closeWindow();
}

bool QVPictureViewer::handleEvent(KTEvent* event)
{
    const KTEventType type = event ? event->getEventType() : 0;
    if (type == KTMouseDownEvent) {
        endShow();
        return true;
    }
    if (type != KTKeyDownEvent && type != KTKeyRepeatEvent)
        return false;
    const unsigned short title = event->getKeyTitleCharacter();
    // The key '1' is chapter 0, the first line of the chapter file, and '3' is chapter 2. Without
    // chapters a digit falls through and ends up unhandled.
    if (title >= '1' && title <= '9' && hasChapters()) {
        showFirstImageOfChapter(title - '1');
        return true;
    }
    KTString* entered = event->getEnteredString();
    const unsigned short first = entered && entered->getLength() > 0 ? entered->getCharacterAtIndex(0) : 0;
    if (first == ' ' || first == 27 || first == 13 || first == 10) {
        endShow();
        return true;
    }
    const int flags = event->getKeyFlags();
    const bool tab = first == '\t' || title == '\t';
    // Shift with Tab has to be tested here, because the next branch takes Tab whatever the
    // modifiers are.
    if ((flags & KTLeftArrowKeyFlag) || (tab && (flags & KTShiftKeyFlag)))
        showPreviousImage();
    else if ((flags & KTRightArrowKeyFlag) || tab)
        showNextImage();
    else
        return false;
    return true;
}
