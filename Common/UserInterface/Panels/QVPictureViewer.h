// QVPictureViewer: the slide show. It shows the images of a folder one at a
// time in a screen-sized modal window; the arrow keys and Tab page through
// them, digits jump to the chapters a "Chapters.txt" in the folder names,
// and space, Escape, Return or a click end the show.
//
//     KTRef<QVPictureViewer> viewer = KTRef<QVPictureViewer>::adopt(KTNewObject<QVPictureViewer>());
//     viewer->makeWindow();
//     viewer->sizeToFit();
//     viewer->takeImagesFromFilePath(slidesFolder);
//     viewer->showFirstImageOfChapter(2);
//     viewer->runModal();
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTDictionary;
class KTEvent;
class KTFilePath;
class KTImageView;
class KTList;

class QVPictureViewer : public KTWindowController {
    KT_DECLARE_CLASS(QVPictureViewer)
public:
    void initObject() override;
    void releaseObjects() override;

    void makeWindow() override;
    // The window covers its screen's usable area.
    void sizeToFit();

    // The image files at path (a file, or a folder walked depth first in
    // listing order) become the slides; a folder's "Chapters.txt" names the
    // first image of each chapter, one file name a line. Nil empties the show.
    void takeImagesFromFilePath(KTFilePath* path);
    // Replaces the slides (KTImages) and shows the current one again.
    void setImages(KTList* images);
    KTList* getImages() const { return _images; }
    // -1 while there is nothing to show.
    int getCurrentIndex() const { return _currentIndex; }
    bool hasChapters() const { return _chapters != nullptr; }

    void showNextImage();
    void showPreviousImage();
    // Nothing changes for a chapter the chapter file did not name.
    void showFirstImageOfChapter(int chapter);

    // Brings the window front and runs the application's modal loop for it.
    void runModal();
    // Keys page and end the show, a click ends it; other events are not handled.
    bool handleEvent(KTEvent* event) override;

    KTImageView* getImageView() const { return _imageView; }

private:
    void cropCurrentIndex();
    void showCurrentImage();
    void endShow();

    KTList* _images = nullptr;
    int _currentIndex = -1;
    KTDictionary* _chapters = nullptr;
    KTImageView* _imageView = nullptr;
};

KTObject* _KTNew_QVPictureViewer();
