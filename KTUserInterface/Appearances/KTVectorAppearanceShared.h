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
    KTFont* systemFont = nullptr;  // retained: the font cache's clean-up may come first
    KTFont* userFont = nullptr;    // retained
    KTImage* texture = nullptr;    // retained
    KTImage* windowBitmap = nullptr;  // retained
    bool textureLookedUp = false;
    bool windowBitmapValid = false;
    bool cleanUpRegistered = false;

    // Registers the clean-up whenever none is pending.
    static KTVectorAppearanceShared& get();
    static void cleanUp(void*);
};
