// What all vector appearances share for the life of the task: the fonts,
// the window texture and the window gradient bitmap with the flag telling
// whether the bitmap still shows the current window colours. The task's
// clean-up releases them.
//
// Threads: main thread only; nothing is locked.
#pragma once

class KTFont;
class KTImage;

struct KTVectorAppearanceShared {
    KTFont* systemFont = nullptr;  // the font cache keeps it
    KTFont* userFont = nullptr;    // the font cache keeps it
    KTImage* texture = nullptr;    // retained
    KTImage* windowBitmap = nullptr;  // retained
    bool textureLookedUp = false;
    bool windowBitmapValid = false;
    bool cleanUpRegistered = false;

    static KTVectorAppearanceShared& get();
    static void cleanUp(void*);
};
