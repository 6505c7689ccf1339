// Character and paragraph formats from arbitrary key-value archives (a text
// view's formats saved in a document or an interface definition): the read
// answers nil, an object or a coding exception, and a decoded format then
// lays out and measures a short text without crashing. Members of other
// classes than declared, missing families and absurd sizes are all outside
// input here.
#include "FuzzSupport.h"

#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Text/KTCharacterFormat.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Text/KTFontDescription.h"
#include "KTUserInterface/Text/KTLayoutContainer.h"
#include "KTUserInterface/Text/KTParagraphFormat.h"
#include "KTUserInterface/Text/KTParagraphLayout.h"

namespace {

void exerciseLayout(KTParagraphFormat* paragraphFormat, KTCharacterFormat* characterFormat)
{
    KTParagraphLayout* layout = KTNewObject<KTParagraphLayout>();
    layout->autorelease();
    layout->init();
    layout->setStringValue(KTSTR("Zephra text\nsecond line"));
    if (paragraphFormat && paragraphFormat->getDefaultCharacterFormat())
        layout->setParagraphFormat(paragraphFormat);
    if (characterFormat)
        layout->setCharacterFormatInRange(characterFormat, KTMakeRange(2, 5));
    layout->getContainer()->setWidth(60);
    layout->getLineCount();
    layout->getEnclosingRect();
    layout->getCursorRectForCharacterAtIndex(layout->getEntireCharacterRange().length);
    layout->getSelectionRectsForCharacterRange(KTMakeRange(1, 12), nullptr);
    layout->getCursorCharacterIndexForMouseLocation(KTMakePoint(10, 5));
}

} // namespace

ZEPHRA_FUZZ_TARGET(fuzz_text_formats)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTKeyValueUnarchiver* unarchiver = KTNewObject<KTKeyValueUnarchiver>();
    unarchiver->autorelease();
    unarchiver->setAllowedClassnames(KTList::createWithObjects(KTSTR("KTCharacterFormat"), KTSTR("KTParagraphFormat"),
        KTSTR("KTParagraphTab"), KTSTR("KTFontDescription"), KTSTR("KTColor"), KTSTR("KTList"), KTSTR("KTString"),
        KTSTR("KTNumber"), nullptr));
    KTObject* root = nullptr;
    KTCatchException([&] { root = unarchiver->getRootObjectForData(KTData::createWithBytes(data, int(size))); });
    KTCatchException([&] {
        if (KTCharacterFormat* format = KTCast<KTCharacterFormat>(root)) {
            format->getFont();
            format->isEqualTo(format);
            exerciseLayout(nullptr, format);
        } else if (KTParagraphFormat* format = KTCast<KTParagraphFormat>(root)) {
            format->getTabs();
            format->getLineSpacing();
            exerciseLayout(format, format->getDefaultCharacterFormat());
        }
    });
    return 0;
}
