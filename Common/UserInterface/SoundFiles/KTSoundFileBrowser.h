// KTSoundFileBrowser: a column browser whose items are file paths and whose
// cells (KTSoundFileBrowserDataField) show a small play button at the right
// end of every row that names a readable sound file. Pressing the button
// asks, by notification, for the file to be previewed while the mouse button
// is held; releasing it asks for the preview to stop. Neither class plays
// anything: the window that owns the browser observes the two requests.
//
//     center->addObserver(window, KTSTR("KTSoundFileBrowserRequestsPlayNotification"), nullptr);
//     center->addObserver(window, KTSTR("KTSoundFileBrowserRequestsStopNotification"), nullptr);
//     // play: notification->getUserInfo()->getObjectForKey(KTSTR("path")) is the KTFilePath
//
// Both requests are posted when idle, with the tracking cell as sender (as a
// rule the table's temporary copy of the prototype): observers identify the
// file by "path" and must not rely on the sender. The instrument's sound-bank
// browser derives from these classes.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Browsers/KTBrowser.h"
#include "KTUserInterface/Browsers/KTBrowserColumn.h"

class KTFilePath;

class KTSoundFileBrowser : public KTBrowser {
    KT_DECLARE_CLASS(KTSoundFileBrowser)
public:
    // One KTSoundFileBrowserDataField shared by all sound-file browsers.
    KTControl* getDataPrototype() override;
    // True: the column tables hand presses to a copy of the cell.
    bool dataPrototypeTracksMouseDown() override;
    // Gives the cell the row's file path.
    void willDrawItem(KTObject* item, KTControl* cell, KTBrowserColumn* column) override;
};

class KTSoundFileBrowserDataField : public KTBrowserDataField {
    KT_DECLARE_CLASS(KTSoundFileBrowserDataField)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;

    // Retained; the same path changes nothing.
    virtual void setFilePath(KTFilePath* path);
    KTFilePath* getFilePath() const { return _filePath; }
    // False for none and for folders; else whether the sound-file layer reads
    // the file. The first answer for a path holds for the process.
    static bool fileIsSoundfile(KTFilePath* path);
    virtual bool isSoundfile();
    // H = min(height, 18), W = H + 9, one point in from the right edge and the top.
    virtual _KTRect getPlayButtonRect();
    // Draws in getPlayButtonRect; the argument is not used.
    virtual void drawPlayButton(_KTRect rect);
    // The right end, 1.5 × the height wide, over the full height.
    _KTRect getPlayArea();
    // Whether the play button is held down (not the control's own state).
    bool isPlayButtonPressed() const { return _pressed; }

    float getMargin() override;
    void drawRect(_KTRect rect) override;
    // A press on the play area of a sound file asks for play, its release for stop.
    bool handleEvent(KTEvent* event) override;

protected:
    // For subclasses that track their own button.
    void _setPressed(bool flag) { _pressed = flag; }

private:
    KTFilePath* _filePath = nullptr;
    bool _pressed = false;
};

KTObject* _KTNew_KTSoundFileBrowser();
KTObject* _KTNew_KTSoundFileBrowserDataField();
