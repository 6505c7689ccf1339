// A vector appearance bundle's "Info.plist" from arbitrary bytes: reading it
// either succeeds or raises (the registry turns that into an alert), never
// makes an object of a class outside the appearance's own kinds, and what a
// successful read gives draws every control type onto an offscreen surface.
#include "FuzzDrawing.h"
#include "FuzzSupport.h"

#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTUserInterface/Appearances/KTVectorAppearance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

const std::string& bundleFolder()
{
    static const std::string folder = [] {
        std::string path = fuzzScratchPath("vector.appearance");
        mkdir(path.c_str(), 0700);
        return path;
    }();
    return folder;
}

int answerAlert(const KTString*, const KTString*, const KTString*, const KTString*, const KTString*, int) { return 0; }

void drawEveryControl(KTVectorAppearance* appearance)
{
    fuzzDrawOnASurface(64, 48, [&](KTGraphicsContext* gc) {
        for (KTControlType type = 0; type <= 46; ++type) {
            for (const _KTRect r : {KTMakeRect(2, 3, 40, 20), KTMakeRect(1, 1, 12, 40), KTMakeRect(0, 0, 1, 1)}) {
                appearance->drawControlBackground(gc, type, r, type % 10, type % 3 - 1, type % 2, type % 4, false);
                appearance->drawControlKnob(gc, type, r, 0.5f, type % 2 ? 1.0f : 0.25f, type % 2, false, false);
            }
        }
        for (KTBorderStyle style = 0; style <= 14; ++style)
            appearance->drawBox(gc, style, KTMakeRect(4, 8, 40, 30), KTSTR("Box"));
        appearance->drawMenuBackground(gc, KTMakeRect(0, 0, 20, 20), 0);
    });
}

} // namespace

[[maybe_unused]] static const bool vectorAppearanceWarmUp = fuzzSetWarmUp(&fuzzLoadFontCaches);

ZEPHRA_FUZZ_TARGET(fuzz_vector_appearance_bundle)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTSetAlertPanelRunner(&answerAlert);
    const std::string info = bundleFolder() + "/Info.plist";
    std::ofstream(info, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    KTRef<KTVectorAppearance> appearance = KTRef<KTVectorAppearance>::adopt(KTNewObject<KTVectorAppearance>());
    KTException* failure = KTCatchException([&] {
        appearance->initWithFilePath(KTFilePathForSystemPath(info.c_str()));
    });
    if (!failure)
        drawEveryControl(appearance.get());
    KTSetAlertPanelRunner(nullptr);
    return 0;
}
