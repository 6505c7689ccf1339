// Colour and gradient archives from arbitrary bytes (a colour well's value or
// an appearance's background saved in a document): the read answers nil or an
// object, and a decoded colour then fills, compares and dims itself on a small
// surface without crashing. Objects' own coding may raise; that is caught.
#include "FuzzDrawing.h"
#include "FuzzSupport.h"

#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Graphics/KTColorGradient.h"

ZEPHRA_FUZZ_TARGET(fuzz_color_archive)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    // Named here so that the gradient classes are linked and registered.
    KTRadialColorGradient::getClassDescriptionOfClass();
    KTObject* root = fuzzDecodeArchive(data, size, KTList::createWithObjects(KTSTR("KTColor"), KTSTR("KTColorGradient"),
        KTSTR("KTRadialColorGradient"), KTSTR("KTList"), KTSTR("KTNumber"), nullptr));
    if (KTColor* color = KTCast<KTColor>(root)) {
        fuzzDrawOnASurface(16, 16, [&](KTGraphicsContext* gc) {
            gc->setColor(color);
            gc->fillRect(KTMakeRect(0, 0, 16, 16));
            color->isEqualTo(color);
            color->getBlackAlphaColor();
        });
    }
    return 0;
}
