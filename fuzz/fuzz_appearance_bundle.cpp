// An appearance bundle's "Info.plist" from arbitrary bytes, beside two small
// images: reading the bundle either succeeds or raises "KTAppearanceException"
// and leaves an earlier read in place; what a successful read gives draws
// every control type onto an offscreen surface without crashing.
#include "FuzzDrawing.h"
#include "FuzzSupport.h"

#include "KTUserInterface/Appearances/KTBitmapAppearance.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTAlertPanel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

// A PNG of 3 × 3 opaque pixels, the images the bundle may name.
const uint8_t tinyPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x03, 0x00, 0x00, 0x00, 0x03, 0x08, 0x02, 0x00, 0x00, 0x00, 0xd9, 0x4a, 0x22, 0xe8, 0x00, 0x00, 0x00, 0x15, 0x49,
    0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x60, 0xa8, 0x38, 0x61, 0x53, 0x71, 0xa2, 0xa2, 0xe2, 0x04, 0x03, 0x16, 0x16,
    0x00, 0xbf, 0x5e, 0x0d, 0x5d, 0x46, 0x7a, 0xea, 0xd1, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42,
    0x60, 0x82};

const std::string& bundleFolder()
{
    static const std::string folder = [] {
        std::string path = fuzzScratchPath("bitmap.appearance");
        mkdir(path.c_str(), 0700);
        for (const char* name : {"/Button.png", "/Knob.png"})
            std::ofstream(path + name, std::ios::binary).write(reinterpret_cast<const char*>(tinyPng), sizeof(tinyPng));
        return path;
    }();
    return folder;
}

// Font substitutions and failed updates alert: answered at once.
int answerAlert(const KTString*, const KTString*, const KTString*, const KTString*, const KTString*, int) { return 0; }

void drawEveryControl(KTBitmapAppearance* appearance)
{
    fuzzDrawOnASurface(64, 48, [&](KTGraphicsContext* gc) {
        for (KTControlType type = 0; type <= 45; ++type) {
            for (const _KTRect r : {KTMakeRect(2, 3, 40, 20), KTMakeRect(1, 1, 12, 40), KTMakeRect(0, 0, 1, 1)}) {
                appearance->drawControlBackground(gc, type, r, 4, type % 3 - 1, true, type % 4, false);
                appearance->drawControlKnob(gc, type, r, 0.5f, 0.25f, type % 2, false, false);
                appearance->getControlDrawingRect(type, r);
            }
        }
        appearance->drawWindowBackground(gc, KTMakeRect(0, 0, 64, 48), KTMakeRect(0, 0, 64, 48));
    });
}

} // namespace

[[maybe_unused]] static const bool appearanceWarmUp = fuzzSetWarmUp(&fuzzLoadFontCaches);

ZEPHRA_FUZZ_TARGET(fuzz_appearance_bundle)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTSetAlertPanelRunner(&answerAlert);
    const std::string info = bundleFolder() + "/Info.plist";
    std::ofstream(info, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    KTRef<KTBitmapAppearance> appearance = KTRef<KTBitmapAppearance>::adopt(KTNewObject<KTBitmapAppearance>());
    KTException* failure = KTCatchException([&] {
        appearance->initWithFilePath(KTFilePathForSystemPath(info.c_str()));
    });
    if (failure && !failure->getName()->isEqualToCString("KTAppearanceException"))
        __builtin_trap();
    if (!failure) {
        KTString* title = appearance->getTitle();
        // A read that fails again keeps what the first one gave.
        appearance->performUpdate();
        if (appearance->getTitle() != title && !(title && appearance->getTitle() && title->isEqualTo(appearance->getTitle())))
            __builtin_trap();
        drawEveryControl(appearance.get());
    }
    KTSetAlertPanelRunner(nullptr);
    return 0;
}
