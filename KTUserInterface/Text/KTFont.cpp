// KTFont: the caches, the metrics from the platform registry, measuring
// through the paragraph layout, and the font panel's hand-over to the focused
// font well.
#include "KTUserInterface/Text/KTFont.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTCallbackBarrier.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTFontWell.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Text/KTFontDescription.h"
#include "KTUserInterface/Text/KTParagraphLayout.h"
#include "Platform/Text/PlatformFontPanel.h"
#include "Platform/Text/PlatformFonts.h"

#include <cmath>
#include <cstring>
#include <string>

// Wraps a CarbonFont record of family, style, size and metrics in a shared object. Fonts asked for
// by name, as system font or as fixed-width font are looked up in a cache first and built through
// newFontWithRecord on a miss; the cache holds them and callers borrow them. Related fonts start
// from the present style, height or name and go through the same lookup by name. Text is measured
// by laying it out, with a table in the font for single characters up to 255. The font panel's
// choice comes back through KTFontPanelEventHandler, which updates the focused font well and posts
// a notification.
KT_IMPLEMENT_CLASS(KTFont, KTObject)

namespace {

int gInstances = 0;
// Cleared again by KTFontCleanUpHandler, so that a font created afterwards registers the handler
// anew.
bool gCleanUpHandlerRegistered = false;
KTDictionary* gNameCache = nullptr;
// Both caches hold fonts made from the theme fonts of one generation; when
// the theme fonts change (a display loop comes or goes, the desktop's font is
// changed) they start again, and the fonts made before stay alive until the
// clean-up, as somebody may still draw with them.
KTDictionary* gSystemFontCache = nullptr;
KTDictionary* gFixedWidthFontCache = nullptr;
unsigned gThemeFontGeneration = 0;
KTList* gFontsOfEarlierThemes = nullptr;
bool gFontPanelHandlerInstalled = false;

KTDictionary* makeCache(KTDictionary*& dictionary)
{
    if (!dictionary) {
        dictionary = KTDictionary::create();
        dictionary->retain();
    }
    return dictionary;
}

void followThemeFonts()
{
    const unsigned generation = PlatformGetThemeFontGeneration();
    // Callers run this before their lookup; otherwise a font of the former theme could still be
    // found.
    if (generation == gThemeFontGeneration)
        return;
    gThemeFontGeneration = generation;
    for (KTDictionary** cache : {&gSystemFontCache, &gFixedWidthFontCache}) {
        if (!*cache)
            continue;
        if (!gFontsOfEarlierThemes)
            gFontsOfEarlierThemes = KTNewObject<KTList>();
        // The list takes the whole dictionary, and with it the fonts, before the cache's own
        // reference goes; the other order would let them die in between.
        gFontsOfEarlierThemes->addObject(*cache);
        KTReleaseAndClear(*cache);
    }
}

// Heights reach a 16-bit record: truncated toward zero and kept in range, so
// that NaN or a huge height cannot make an undefined conversion.
int16_t wholeHeight(float height)
{
    if (!std::isfinite(height))
        return 0;
    // 12.9 becomes 12, -3.7 becomes -3 and 70000 becomes 32767.
    return int16_t(std::fmax(-32768.0f, std::fmin(32767.0f, std::trunc(height))));
}

int familyOfName(KTString* name)
{
    char* utf8 = name->getCStringWithEncoding(KTStringEncodingUTF8);
    // A name that cannot be converted counts as not found, which is 0. The converted buffer
    // belongs to this function and is freed here.
    const int family = utf8 ? PlatformFindFontFamily(utf8) : 0;
    KTFree(utf8);
    return family;
}

// A new font with a record of family, style bits and size, its metrics set up.
KTFont* newFontWithRecord(int family, int face, int16_t size)
{
    // The metrics are looked up from family, style and size, so those three are filled in before
    // KTSetupCarbonFont, and the record is complete before initWithPrivate copies it. The caller
    // owns the returned font.
    CarbonFont record{};
    record.font = int16_t(family);
    record.face = int16_t(face & (KTFontStyleBold | KTFontStyleItalic));
    record.size = size;
    KTSetupCarbonFont(&record);
    KTFont* font = KTNewObject<KTFont>();
    font->initWithPrivate(record);
    return font;
}

KTCallbackBarrier& fontPanelBarrier()
{
    static KTCallbackBarrier barrier("font panel");
    return barrier;
}

} // namespace

//==============================================================================
// Lifecycle

KTFont::KTFont()
{
    ++gInstances;
    // The first font ties the caches' life to the program's task.
    if (!gCleanUpHandlerRegistered) {
        gCleanUpHandlerRegistered = true;
        KTTask::getCurrentTask()->registerCleanUpHandler(&KTFontCleanUpHandler, nullptr);
    }
}

KTFont::~KTFont()
{
    --gInstances;
    delete _private;
    delete[] _characterSizes;
}

void KTFont::releaseObjects()
{
    // The description may outlive this font in a character format.
    if (_fontDescription && _fontDescription->_getOwnerFont() == this)
        _fontDescription->_setOwnerFont(nullptr);
    // Follows the clearing of the back reference, because the description may be gone after it.
    KTReleaseAndClear(_fontDescription);
    KTObject::releaseObjects();
}

int KTFont::getInstanceCount() { return gInstances; }

void KTFontCleanUpHandler(void*)
{
    KTReleaseAndClear(gNameCache);
    KTReleaseAndClear(gSystemFontCache);
    KTReleaseAndClear(gFontsOfEarlierThemes);
    gCleanUpHandlerRegistered = false;
}

void KTSetupCarbonFont(CarbonFont* record)
{
    KTAssert(record);
    // font, face and size are input here; the other four fields are overwritten.
    const PlatformFontMetrics metrics = PlatformGetFontMetrics(record->font, record->face, record->size);
    record->ascent = metrics.ascent;
    record->descent = metrics.descent;
    record->widMax = metrics.widMax;
    record->leading = metrics.leading;
}

void KTFont::initWithPrivate(const CarbonFont& record)
{
    if (!_private)
        _private = new CarbonFont;
    *_private = record;
}

//==============================================================================
// Archiving: the family and style only, as raw bytes in host order

void KTFont::encodeWithCoder(KTCoder* coder)
{
    KTObject::encodeWithCoder(coder);
    KTAssert(_private);
    char bytes[4];
    // Two bytes of family, then two of style; initWithCoder reads them back in the same order.
    std::memcpy(bytes, &_private->font, 2);
    std::memcpy(bytes + 2, &_private->face, 2);
    coder->encodeBytes(bytes, 4);
}

void KTFont::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    char bytes[4];
    coder->decodeBytes(bytes, 4);
    // The new record starts zeroed because size and metrics are not in the archive; they stay 0
    // here.
    if (!_private)
        _private = new CarbonFont{};
    std::memcpy(&_private->font, bytes, 2);
    std::memcpy(&_private->face, bytes + 2, 2);
    // Other bits in the archived style are dropped, as newFontWithRecord does.
    _private->face &= KTFontStyleBold | KTFontStyleItalic;
}

//==============================================================================
// Shared fonts

KTFont* KTFont::getFontWithNameAndStyleOfHeight(KTString* fontNameString, KTFontStyle style, float height)
{
    KTAssert(fontNameString != 0);
    // The key holds the height as asked for, as in Courier.1.12.000000, so 12 and 12.4 get entries
    // of their own though both are built at size 12.
    KTString* key = KTString::createWithFormat("%s.%i.%f", fontNameString->getCString(), style, double(height));
    if (gNameCache)
        if (KTFont* font = static_cast<KTFont*>(gNameCache->getObjectForKey(key)))
            return font;
    const int family = familyOfName(fontNameString);
    // An unknown family gives null and is not cached, so the next request looks it up again.
    if (family == 0 || family == -1)
        return nullptr;
    KTRef<KTFont> font = KTRef<KTFont>::adopt(newFontWithRecord(family,
        ((style & KTFontStyleBold) ? 1 : 0) | ((style & KTFontStyleItalic) ? 2 : 0), wholeHeight(height)));
    // Once stored, the font is held by the cache, and that is what keeps the returned pointer
    // valid after the local reference goes.
    makeCache(gNameCache)->setObjectForKey(font.get(), key);
    return font.get();
}

KTFont* KTFont::getSystemFontOfHeight(float height)
{
    const int16_t whole = wholeHeight(height);
    KTNumber* key = KTNumber::createWithIntValue(whole);
    followThemeFonts();
    if (gSystemFontCache)
        if (KTFont* font = static_cast<KTFont*>(gSystemFontCache->getObjectForKey(key)))
            return font;
    PlatformThemeFont theme = PlatformGetThemeFont(false);
    if (height == 10)
        theme = PlatformGetThemeFont(true);
    else if (height == 9 || height == 8)
        theme.family = "Geneva";
    const int family = PlatformFindFontFamily(theme.family.c_str());
    KTAssert(family != 0);
    // 0 and 10 ask for a theme font at the theme's own size; other heights are taken as given. So
    // 12 is the theme family at 12, 9 is Geneva at 9, and 10 has whatever size the small theme
    // font has.
    const int16_t size = (height == 0 || height == 10) ? int16_t(theme.size) : whole;
    KTRef<KTFont> font = KTRef<KTFont>::adopt(newFontWithRecord(family, theme.style, size));
    makeCache(gSystemFontCache)->setObjectForKey(font.get(), key);
    return font.get();
}

KTFont* KTFont::getSystemFont() { return getSystemFontOfHeight(0); }

KTFont* KTFont::getSmallSystemFont() { return getSystemFontOfHeight(10); }

KTFont* KTFont::getUserFontOfHeight(float)
{
    // The look decides the user's text; the height asked for is not used.
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    // Null as long as there is no current appearance.
    return appearance ? appearance->getUserFont() : nullptr;
}

KTFont* KTFont::getFixedWidthFontOfHeight(float height)
{
    const int16_t whole = wholeHeight(height);
    KTNumber* key = KTNumber::createWithIntValue(whole);
    followThemeFonts();
    if (gFixedWidthFontCache)
        if (KTFont* font = static_cast<KTFont*>(gFixedWidthFontCache->getObjectForKey(key)))
            return font;
    const PlatformThemeFont theme = PlatformGetThemeFont(false);
    const int family = PlatformFindFontFamily("Courier");
    KTAssert(family != 0);
    // Bold is fixed here, and the theme lends nothing but its size, for height 0.
    KTRef<KTFont> font = KTRef<KTFont>::adopt(newFontWithRecord(family, KTFontStyleBold, height == 0 ? int16_t(theme.size) : whole));
    makeCache(gFixedWidthFontCache)->setObjectForKey(font.get(), key);
    return font.get();
}

KTList* KTFont::getFontNames()
{
    KTList* names = KTList::createWithObjects(nullptr);
    for (const std::string& name : PlatformGetFontFamilyNames()) {
        // Families whose name starts with a dot stay out of the list, as do names that cannot be
        // converted.
        if (name.empty() || name[0] == '.')
            continue;
        if (KTString* string = KTString::createWithCStringAndEncoding(name.c_str(), KTStringEncodingUTF8))
            names->addObject(string);
    }
    return names;
}

KTFont* KTFont::getCurrentFont()
{
    KTAssert(KTGraphicsContext::getCurrentContext());
    return KTGraphicsContext::getCurrentContext()->getFont();
}

//==============================================================================
// Related fonts

KTFont* KTFont::getFontWithName(KTString* newName)
{
    KTAssert(newName != 0);
    // Goes through the name cache, so an existing font may come back instead of a new one.
    return getFontWithNameAndStyleOfHeight(newName, getFontStyleMask(), getHeight());
}

KTFont* KTFont::getFontOfHeight(float height)
{
    KTAssert(height > 0);
    KTString* name = getName();
    return name ? getFontWithNameAndStyleOfHeight(name, getFontStyleMask(), height) : nullptr;
}

KTFont* KTFont::getFontByAddingFontStyle(KTFontStyle style)
{
    const KTFontStyle mask = getFontStyleMask();
    KTString* name = getName();
    // The bit is tested first because plain addition would carry: adding bold to a bold font would
    // spill into another bit.
    return name ? getFontWithNameAndStyleOfHeight(name, (mask & style) ? mask : mask + style, getHeight()) : nullptr;
}

KTFont* KTFont::getFontByRemovingFontStyle(KTFontStyle style)
{
    const KTFontStyle mask = getFontStyleMask();
    KTString* name = getName();
    // Likewise, subtracting a style the font lacks would borrow from the other bits.
    return name ? getFontWithNameAndStyleOfHeight(name, (mask & style) ? mask - style : mask, getHeight()) : nullptr;
}

//==============================================================================
// Queries

KTString* KTFont::getName()
{
    KTAssert(_private);
    std::string name;
    // Null if the platform does not know the family number; getFontOfHeight and the two style
    // methods then return null as well.
    if (!PlatformGetFontFamilyName(_private->font, name))
        return nullptr;
    return KTString::createWithCStringAndEncoding(name.c_str(), KTStringEncodingUTF8);
}

float KTFont::getHeight()
{
    KTAssert(_private);
    return float(_private->size);
}

float KTFont::getAscender()
{
    KTAssert(_private);
    return float(_private->ascent);
}

float KTFont::getDescender()
{
    KTAssert(_private);
    // Taken from height and ascent, so that both parts add up to the height: size 12 with ascent 9
    // gives 3.
    return getHeight() - getAscender();
}

KTFontStyle KTFont::getFontStyleMask()
{
    KTAssert(_private);
    return (_private->face & 1 ? KTFontStyleBold : 0) | (_private->face & 2 ? KTFontStyleItalic : 0);
}

KTFontDescription* KTFont::getFontDescription()
{
    // Built on first request and kept; releaseObjects gives up the reference.
    if (!_fontDescription) {
        KTFontDescription* description = KTNewObject<KTFontDescription>();
        description->setName(getName());
        description->setHeight(getHeight());
        description->setStyleMask(getFontStyleMask());
        // The description does not keep this font: the two would hold each
        // other for ever. It refers to it until this font goes.
        description->_setOwnerFont(this);
        _fontDescription = description;
    }
    return _fontDescription;
}

void KTFont::set()
{
    KTAssert(KTGraphicsContext::getCurrentContext());
    KTGraphicsContext::getCurrentContext()->setFont(this);
}

//==============================================================================
// Measuring

_KTSize KTFont::getSizeOfString(KTString* string)
{
    // Empty or null text is 0 wide but keeps the font's height, and no layout is made.
    if (!string || string->getLength() == 0)
        return KTMakeSize(0, getHeight());
    KTRef<KTParagraphLayout> layout = KTRef<KTParagraphLayout>::adopt(KTNewObject<KTParagraphLayout>());
    layout->initWithStringAndFont(string, this);
    const _KTRect rect = layout->getEnclosingRect();
    return KTMakeSize(rect.width, rect.height);
}

void KTFont::makeCharacterSizes()
{
    // Entry 0 keeps the zero size given here, as the loop starts at 1.
    _characterSizes = new _KTSize[256]();
    KTRef<KTString> string = KTRef<KTString>::adopt(KTNewObject<KTString>());
    string->setCString(" ");
    for (int code = 1; code < 256; ++code) {
        string->setCharAtIndex(char(code), 0);
        _characterSizes[code] = getSizeOfString(string.get());
    }
}

_KTSize KTFont::getSizeOfCharacter(unsigned short character, unsigned short)
{
    // Characters beyond the table are measured anew on every call.
    if (character > 255) {
        const unsigned short characters[1] = {character};
        return getSizeOfString(KTString::createWithCharacters(characters, 1));
    }
    // The first request costs 255 layouts; after that it is an array read.
    if (!_characterSizes)
        makeCharacterSizes();
    // Widths are this font's own; the pair's kerning is not applied.
    return _characterSizes[character];
}

//==============================================================================
// The font panel

namespace {

PlatformFontSelection selectionOfFont(KTFont* font)
{
    PlatformFontSelection selection;
    std::string name;
    if (font->getPrivate() && PlatformGetFontFamilyName(font->getPrivate()->font, name))
        selection.family = name;
    selection.style = font->getFontStyleMask();
    selection.size = int(font->getHeight());
    return selection;
}

} // namespace

void KTFont::showFontPanel(KTFont* font)
{
    // Installed once and before the panel is shown, so that its events find the handler.
    if (!gFontPanelHandlerInstalled) {
        gFontPanelHandlerInstalled = true;
        PlatformFontPanel::setHandler(&KTFontPanelEventHandler, nullptr);
    }
    // Without a font the panel keeps its present selection.
    if (font)
        font->initializeFontPanel();
    if (!PlatformFontPanel::isVisible())
        PlatformFontPanel::show();
}

void KTFont::initializeFontPanel()
{
    KTAssert(_private);
    PlatformFontPanel::setSelection(selectionOfFont(this));
}

void KTFontPanelEventHandler(void*, int kind, const PlatformFontSelection* selection)
{
    // Called from the toolkit: nothing unwinds into it, and what the handler
    // makes goes into a pool of its own.
    fontPanelBarrier().call([&] {
        // Made inside the call, so this reference to the pool is given up before control goes back
        // to the toolkit.
        KTRef<KTAutoreleasePool> pool = KTRef<KTAutoreleasePool>::adopt(KTNewObject<KTAutoreleasePool>());
        // Closing detaches the focused well, so a later selection is not sent to it.
        if (kind == PlatformFontPanel::Closed)
            KTFontWell::setFocusedFontWell(nullptr);
        else if (kind == PlatformFontPanel::Selected && selection)
            KTFont::postFontSelectionEvent(*selection, KTFontWell::getFocusedFontWell());
    });
}

void KTFont::postFontSelectionEvent(const PlatformFontSelection& selection, KTFontWell* fontWell)
{
    KTString* name = KTString::createWithCStringAndEncoding(selection.family.c_str(), KTStringEncodingUTF8);
    // An unknown family leaves font null. A focused well is given that null and still sends its
    // action.
    KTFont* font = name ? getFontWithNameAndStyleOfHeight(name, selection.style, float(selection.size)) : nullptr;
    if (fontWell) {
        // The action may lead to the well being let go; the reference holds it until sendAction
        // returns.
        KTRef<KTFontWell> well = KTRef<KTFontWell>::retain(fontWell);
        well->setSelectedFont(font);
        well->sendAction();
    }
    KTObject* sender = KTApplication::getApplication();
    // The notification needs a sender; without an application the font stands in.
    if (!sender)
        sender = font;
    // With neither application nor font there is no sender and nothing is posted.
    if (sender) {
        KTDictionary* userInfo = KTDictionary::create();
        // newFont is absent from userInfo when no font was found, so observers have to expect
        // that.
        if (font)
            userInfo->setObjectForKey(font, KTSTR("newFont"));
        KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTFondChanged"), sender, userInfo);
    }
    // The panel's events arrive outside the framework's own dispatch.
    KTEvent::didDispatchEvent(nullptr);
}
