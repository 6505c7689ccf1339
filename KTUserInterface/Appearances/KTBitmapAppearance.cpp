// KTBitmapAppearance: reading an appearance bundle, answering its fonts and
// colours, and drawing controls from its images.
#include "KTUserInterface/Appearances/KTBitmapAppearance.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTGeometryStrings.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTDrawPath.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Text/KTFont.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

// Turns a bundle's info dictionary into fonts, colours, a window image and two tables of image
// records, then draws controls from those records. update() reads everything into local values and
// assigns the members at the end, so an error raised while reading leaves the earlier state in
// use. Drawing looks up a control type's background or knob record and hands its image to
// drawImageInRect, which cuts it into corners, edges and a centre to fit the target. Types without
// a usable image, and fonts or standard colours the bundle doesn't give, fall back to
// KTAppearance. The file list has to be set before update(), because image names are resolved
// through it.
KT_IMPLEMENT_CLASS(KTBitmapAppearance, KTAppearance)

struct KTBitmapAppearance::Tables {
    // Indexed by control type. A slot the bundle doesn't fill keeps present false, and the lookups
    // report it as null.
    std::array<_KTControlBackInfo, KTNamedControlTypeCount> backgrounds;
    std::array<_KTControlBackInfo, KTNamedControlTypeCount> knobs;
};

namespace {

// Substitutions already reported ("requested->substitute"), once per run.
std::set<std::string>& reportedSubstitutions()
{
    // Created on first use and shared by every appearance object, so switching between two bundles
    // doesn't repeat a report.
    static std::set<std::string> reported;
    return reported;
}

// Being marked noreturn, it lets callers use a pointer right after the test that raised for null.
// A missing argument becomes an empty string, so a %s in the format has text to print.
[[noreturn]] void raiseBundleError(const char* format, const char* argument = nullptr)
{
    KTException::raiseFormat(KTSTR("KTAppearanceException"), format, argument ? argument : "");
}

// Stands in for a null string wherever text goes to a format or a std::string, neither of which
// accepts a null pointer.
const char* cStringOr(KTString* string) { return string ? string->getCString() : ""; }

KTObject* valueOf(KTDictionary* dictionary, const char* key)
{
    return dictionary->getObjectForKey(KTString::createWithCString(key));
}

// A number, or a string that is wholly a decimal number.
bool numberOf(KTObject* value, double& result)
{
    // Property values may arrive as real numbers or as text, so both are accepted; any other type
    // fails.
    if (KTNumber* number = KTCast<KTNumber>(value)) {
        result = number->getDoubleValue();
        return true;
    }
    KTString* string = KTCast<KTString>(value);
    if (!string || string->getLength() == 0)
        return false;
    const char* text = string->getCString();
    char* end = nullptr;
    // Trailing blanks and tabs are passed over, and then the end must be reached: "12 " is read as
    // 12, while "12pt" is refused. strtod also reads words such as "inf", so callers check the
    // range themselves.
    result = std::strtod(text, &end);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    return end && end != text && *end == 0;
}

// A missing or unreadable value counts as 0 and raises no error, which suits optional entries such
// as the margins.
int intOf(KTObject* value)
{
    double number = 0;
    if (!numberOf(value, number) || !std::isfinite(number))
        return 0;
    // Limits the number before the conversion, since turning a double beyond the range of int into
    // an int is undefined. 12.9 gives 12 and 5e9 gives 1000000.
    return number > 1e6 ? 1000000 : number < -1e6 ? -1000000 : int(number);
}

// Assigning a fresh record also lets go of the images and the sub-record the old one held.
void clearRecord(_KTControlBackInfo& record) { record = _KTControlBackInfo(); }

// The normal image decides. A record with just a pressed or alternate image counts as having none,
// and the control is drawn by the base.
bool hasImage(const _KTControlBackInfo* record) { return record && record->present && record->image; }

// Draws one part of the image: source rectangle to target rectangle, the
// target's corner truncated as the image's own drawing truncates points.
void drawPart(KTImage* image, float sx, float sy, float sw, float sh, float x, float y, float w, float h)
{
    // Parts with no area are skipped here, so drawImageInRect can pass its nine pieces without
    // testing each for a zero width or height.
    if (sw > 0 && sh > 0 && w > 0 && h > 0)
        image->drawRectInRect(KTMakeRect(sx, sy, sw, sh), KTMakeRect(std::trunc(x), std::trunc(y), w, h));
}

} // namespace

// After this, the next substitution of a font is reported again even if the same pair was reported
// before.
void _KTBitmapAppearanceForgetReportedSubstitutions() { reportedSubstitutions().clear(); }

// Splits one axis of an image into a leading part, one middle pixel to repeat and a trailing part.
// drawImageInRect calls it once for the width and once for the height.
void KTBitmapAppearance_measureSubImageSizes(int imageSize, int targetSize, int& first, int& middlePosition, int& middleSize,
    int& middleCount, int& last)
{
    // Too little room for the whole image: the two ends share the target and there's no middle. A
    // target of 7 for an image of 20 gives 3 and 4, so the image loses its middle and isn't
    // squeezed.
    if (targetSize < imageSize) {
        first = targetSize / 2;
        last = targetSize - targetSize / 2;
        middlePosition = first;
        middleSize = 0;
        middleCount = 0;
        return;
    }
    // The three source parts add up to the image size. An image of 21 splits into 10, 1 and 10,
    // one of 20 into 9, 1 and 10. For a target of 50 the middle pixel of the first covers 30
    // units, that of the second 31.
    last = imageSize / 2;
    first = imageSize % 2 == 0 ? imageSize / 2 - 1 : imageSize / 2;
    // An empty image would give -1 here. The tests on imageSize below then leave it without a
    // middle part too.
    if (first < 0)
        first = 0;
    middlePosition = first;
    middleSize = imageSize > 0 ? 1 : 0;
    middleCount = imageSize > 0 ? targetSize - first - last : 0;
}

//==============================================================================
// Lifecycle

KTBitmapAppearance::KTBitmapAppearance() = default;
// Defined in this file because Tables is complete only here, and destroying the unique_ptr to it
// needs the complete type.
KTBitmapAppearance::~KTBitmapAppearance() = default;

void KTBitmapAppearance::initObject()
{
    // The base is set up before this class adds its own state; releaseObjects runs the other way
    // round and calls the base last.
    KTAppearance::initObject();
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTSTR("KTApplicationDidBecomeActiveNotification"), nullptr);
    _namedColors = KTNewObject<KTDictionary>();
    _imageCache = KTNewObject<KTDictionary>();
    // Empty tables from the start, so a lookup before the first update() finds records that aren't
    // present.
    _tables = std::make_unique<Tables>();
}

void KTBitmapAppearance::releaseObjects()
{
    // Unregisters before the members go, so that no notification reaches a half released object.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    // Dropping the tables releases the images their records retained.
    _tables.reset();
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_identifier);
    KTReleaseAndClear(_infoFilePath);
    KTReleaseAndClear(_bundleFiles);
    KTReleaseAndClear(_blackColor);
    KTReleaseAndClear(_whiteColor);
    KTReleaseAndClear(_lightGrayColor);
    KTReleaseAndClear(_darkGrayColor);
    KTReleaseAndClear(_windowImage);
    KTReleaseAndClear(_fixedWidthFont);
    KTReleaseAndClear(_userFont);
    KTReleaseAndClear(_systemFont);
    KTReleaseAndClear(_smallSystemFont);
    KTReleaseAndClear(_namedColors);
    KTReleaseAndClear(_imageCache);
    KTAppearance::releaseObjects();
}

void KTBitmapAppearance::handleNotification(KTNotification* notification) { KTAppearance::handleNotification(notification); }

//==============================================================================
// Loading

void KTBitmapAppearance::initWithFilePath(KTFilePath* infoPlist)
{
    // The path is kept because update() reads the same info file again each time the appearance
    // becomes current.
    KTAssign(_infoFilePath, infoPlist);
    // The folder is listed once, here. update() doesn't list it again, so files added to the
    // bundle later aren't found by getImageWithName.
    KTFilePath* folder = infoPlist ? infoPlist->getDirectory() : nullptr;
    KTList* files = folder ? folder->getDirectoryContent() : nullptr;
    // A folder that can't be listed gives an empty list. Loading goes on, and images are then
    // looked for among the application's resources.
    KTAssign(_bundleFiles, files ? files : KTList::createWithObjects(nullptr));
    // Comes last, since reading the records already searches the path and file list set above. An
    // error is passed on to the caller here, unlike in performUpdate.
    update();
}

void KTBitmapAppearance::willResignCurrentAppearance() { KTAppearance::willResignCurrentAppearance(); }

void KTBitmapAppearance::willBecomeCurrentAppearance()
{
    KTAppearance::willBecomeCurrentAppearance();
    // The bundle is read afresh on each switch to this appearance, so edits to its info file take
    // effect then.
    performUpdate();
}

void KTBitmapAppearance::performUpdate()
{
    // A failed read is shown to the user and goes no further. The values from the last good read
    // stay in use, because update() assigns its members at the end.
    KTException* failure = KTCatchException([&] { update(); });
    if (!failure)
        return;
    // The title is null if no read has succeeded yet, hence cStringOr around it.
    KTString* message = KTString::createWithFormatString(KTLocale::getUserLocalizedCString("Cannot update %s: %s (%s)", "Application"),
        cStringOr(getTitle()), cStringOr(failure->getReason()), cStringOr(failure->getName()));
    KTRunAlertPanel(KTSTR("Appearance"), message, nullptr, nullptr, nullptr);
}

// Settles one font role. An absent key keeps the font passed in, a malformed entry raises, and a
// font that isn't installed is replaced by a substitute.
KTFont* KTBitmapAppearance::readFont(KTDictionary* fonts, const char* key, KTFont* current)
{
    KTObject* value = valueOf(fonts, key);
    if (!value)
        return current;
    KTDictionary* entry = KTCast<KTDictionary>(value);
    if (!entry)
        raiseBundleError("type mismatch: entries in 'fonts' should be dictionaries");
    KTObject* nameValue = valueOf(entry, "name");
    if (!nameValue)
        raiseBundleError("fonts require a 'name'");
    KTString* name = KTCast<KTString>(nameValue);
    if (!name)
        raiseBundleError("type mismatch: a font name should be a string");
    KTObject* heightValue = valueOf(entry, "height");
    if (!heightValue)
        raiseBundleError("fonts require a 'height'");
    double height = 0;
    // The height may be written as a number or as text; numberOf takes both.
    if (!numberOf(heightValue, height))
        raiseBundleError("type mismatch: a font height should be a number or a string");
    // Heights come from outside: the font layer is asked only for sensible ones.
    if (!(height > 0 && height <= 1000))
        raiseBundleError("font height out of range in '%s'", key);
    // The requested font exists, so the substitution and its message are skipped.
    if (KTFont* font = KTFont::getFontWithNameAndStyleOfHeight(name, 0, float(height)))
        return font;

    // The getters answer with the fonts in force before this update, because the members aren't
    // assigned until the whole bundle is read. A first load therefore gets the base's fonts.
    KTFont* substitute = nullptr;
    const std::string role = key;
    if (role == "system")
        substitute = getSystemFont();
    else if (role == "smallSystem")
        substitute = getSmallSystemFont();
    else if (role == "user")
        substitute = getUserFont();
    else
        substitute = getFixedWidthFont();
    // The substitute takes over the requested height, so that the layout changes as little as
    // possible. One that already has it is used as it is.
    if (substitute && substitute->getHeight() != float(height))
        substitute = substitute->getFontOfHeight(float(height));
    KTString* substituteName = substitute ? substitute->getName() : nullptr;
    // The key holds the two names but neither role nor height. A font missing in two roles with
    // the same substitute is reported once.
    const std::string text = std::string(name->getCString()) + "->" + cStringOr(substituteName);
    // insert reports true only for a new key. Without this test the panel would return each time
    // the appearance becomes current and the bundle is read again.
    if (reportedSubstitutions().insert(text).second) {
        KTString* message = KTString::createWithFormatString(
            KTLocale::getUserLocalizedCString(
                "Font '%s' not found. It's highly recommended to have this font installed. For now we are using '%s' instead.",
                "Application"),
            name->getCString(), cStringOr(substituteName));
        KTRunAlertPanel(nullptr, message, KTSTR("OK"), nullptr, nullptr);
    }
    return substitute;
}

void KTBitmapAppearance::update()
{
    KTDictionary* info = nullptr;
    // Whatever the parser raises is dropped here, and the null result leads to one uniform error.
    KTCatchException([&] { info = _infoFilePath ? KTDictionary::createWithXMLFilePath(_infoFilePath) : nullptr; });
    if (!info)
        raiseBundleError("Info dictionary cannot be read.");
    KTApplication* application = KTApplication::getApplication();
    // A platform variant of the info file is optional, and with no application object there's none
    // to ask for. One that exists must be readable, though, or the whole update fails.
    if (KTFilePath* variant = application && _infoFilePath ? application->getPlatformSpecificResourceFilePath(_infoFilePath) : nullptr) {
        if (variant->isFile()) {
            KTDictionary* more = nullptr;
            KTCatchException([&] { more = KTDictionary::createWithXMLFilePath(variant); });
            if (!more)
                raiseBundleError("Info dictionary cannot be read.");
            // Merged before any key is looked up, so the sections below see one combined
            // dictionary.
            info->mergeDictionary(more);
        }
    }

    // Everything is built aside first and replaces the members only when the
    // whole bundle has been read.
    KTString* title = KTCast<KTString>(valueOf(info, "title"));
    if (!title)
        raiseBundleError("'title' is required.");
    KTString* identifier = KTCast<KTString>(valueOf(info, "identifier"));
    if (!identifier)
        raiseBundleError("'identifier' is required.");

    // The locals start with the current fonts, so a bundle without a 'fonts' section, or without
    // one of the roles, keeps what it had.
    KTFont* systemFont = _systemFont;
    KTFont* smallSystemFont = _smallSystemFont;
    KTFont* userFont = _userFont;
    KTFont* fixedWidthFont = _fixedWidthFont;
    if (KTObject* value = valueOf(info, "fonts")) {
        KTDictionary* fonts = KTCast<KTDictionary>(value);
        if (!fonts)
            raiseBundleError("type mismatch: 'fonts' should be a dictionary");
        systemFont = readFont(fonts, "system", systemFont);
        smallSystemFont = readFont(fonts, "smallSystem", smallSystemFont);
        userFont = readFont(fonts, "user", userFont);
        fixedWidthFont = readFont(fonts, "fixedWidth", fixedWidthFont);
    }

    KTColor* black = _blackColor;
    KTColor* white = _whiteColor;
    KTColor* darkGray = _darkGrayColor;
    KTColor* lightGray = _lightGrayColor;
    KTDictionary* namedColors = _namedColors;
    if (KTObject* value = valueOf(info, "colors")) {
        KTDictionary* colors = KTCast<KTDictionary>(value);
        if (!colors)
            raiseBundleError("type mismatch: 'colors' should be a dictionary");
        // An absent key keeps the current colour. A key whose value isn't a string reaches
        // colorWithString as null and raises there.
        auto standard = [&](const char* key, KTColor* current) {
            KTObject* entry = valueOf(colors, key);
            return entry ? colorWithString(KTCast<KTString>(entry)) : current;
        };
        black = standard("blackColor", black);
        white = standard("whiteColor", white);
        darkGray = standard("darkGrayColor", darkGray);
        lightGray = standard("lightGrayColor", lightGray);
        // Named colours go into a new dictionary, so a name taken out of the bundle disappears on
        // the next read. The four standard colours keep their old value instead.
        namedColors = KTDictionary::create();
        // Keys and values are paired by index, which relies on both lists having the same order.
        // The standard colours are entered here as well and can be found by name.
        KTList* keys = colors->getAllKeys();
        KTList* values = colors->getAllObjects();
        for (int i = 0; i < keys->getCount(); ++i)
            namedColors->setObjectForKey(colorWithString(KTCast<KTString>(values->getObjectAtIndex(i))), keys->getObjectAtIndex(i));
    }

    KTImage* windowImage = _windowImage;
    if (KTObject* value = valueOf(info, "window")) {
        KTDictionary* window = KTCast<KTDictionary>(value);
        if (!window)
            raiseBundleError("type mismatch: 'window' should be a dictionary");
        // A 'window' section whose image can't be found gives null, and drawWindowBackground then
        // uses the base's plain background.
        windowImage = imageNamed(valueOf(window, "image"));
    }

    // Control records aren't carried over from the last read: a type missing from 'controls' now
    // goes back to the base's drawing.
    auto tables = std::make_unique<Tables>();
    if (KTObject* value = valueOf(info, "controls")) {
        KTList* controls = KTCast<KTList>(value);
        if (!controls)
            raiseBundleError("type mismatch: 'control' should be a list of dictionaries");
        for (int i = 0; i < controls->getCount(); ++i) {
            KTDictionary* entry = KTCast<KTDictionary>(controls->getObjectAtIndex(i));
            if (!entry)
                raiseBundleError("type mismatch: 'control' should be a list of dictionaries");
            KTString* type = KTCast<KTString>(valueOf(entry, "type"));
            const std::string name = type ? type->getCString() : "";
            _KTControlBackInfo* slot = nullptr;
            // The type's plain name selects its background record, and the same name followed by
            // "Knob" selects its knob record. The search ends at the first match.
            for (int t = 0; t < KTNamedControlTypeCount && !slot; ++t) {
                const std::string typeName = KTControlTypeName(t);
                if (name == typeName)
                    slot = &tables->backgrounds[size_t(t)];
                else if (name == typeName + "Knob")
                    slot = &tables->knobs[size_t(t)];
            }
            if (!slot)
                raiseBundleError("type '%s' undefined.", name.c_str());
            // Built as a local and moved into its slot when complete. If a type is listed twice,
            // the later entry replaces the earlier one.
            _KTControlBackInfo record;
            setupRecord(record, entry);
            *slot = std::move(record);
        }
    }

    // From here on there are only assignments. Any check that can raise belongs above this point,
    // or a failed read could leave old and new values mixed.
    KTAssign(_title, title);
    KTAssign(_identifier, identifier);
    KTAssign(_systemFont, systemFont);
    KTAssign(_smallSystemFont, smallSystemFont);
    KTAssign(_userFont, userFont);
    KTAssign(_fixedWidthFont, fixedWidthFont);
    KTAssign(_blackColor, black);
    KTAssign(_whiteColor, white);
    KTAssign(_darkGrayColor, darkGray);
    KTAssign(_lightGrayColor, lightGray);
    KTAssign(_namedColors, namedColors);
    KTAssign(_windowImage, windowImage);
    // Frees the old tables, so record pointers handed out by getBackgroundRecord or getKnobRecord
    // before this line must no longer be used.
    _tables = std::move(tables);
}

KTImage* KTBitmapAppearance::imageNamed(KTObject* name)
{
    // Takes the raw dictionary value, so a missing entry and one of the wrong type both end as no
    // image and not as an error.
    KTString* string = KTCast<KTString>(name);
    if (!string)
        return nullptr;
    // The bundle's own file comes before an application resource of the same name, so a bundle can
    // replace a stock image.
    if (KTImage* image = getImageWithName(string))
        return image;
    return KTImage::_createWithResourceNamed(string);
}

void KTBitmapAppearance::setupRecord(_KTControlBackInfo& record, KTDictionary* entry)
{
    clearRecord(record);
    record.present = true;
    // 2 + 16: stretch in both width and height. This holds unless the entry has its own
    // 'stretching'.
    record.stretching = 18;
    // The record takes its own reference, so the image stays alive as long as the record does.
    record.image = KTRef<KTImage>::retain(imageNamed(valueOf(entry, "image")));
    record.alternateImage = KTRef<KTImage>::retain(imageNamed(valueOf(entry, "alternateImage")));
    record.pressedImage = KTRef<KTImage>::retain(imageNamed(valueOf(entry, "pressedImage")));
    record.disabledImage = KTRef<KTImage>::retain(imageNamed(valueOf(entry, "disabledImage")));
    // The bounds mark the part of the image that lies over the control; shadows or glows may reach
    // outside them. Without an entry, the whole image covers the control.
    if (KTObject* bounds = valueOf(entry, "bounds")) {
        record.bounds = KTRectWithString(KTCast<KTString>(bounds));
        const _KTRect& b = record.bounds;
        // Bounds come from outside: only finite rectangles of sensible size.
        if (!std::isfinite(b.x) || !std::isfinite(b.y) || !std::isfinite(b.width) || !std::isfinite(b.height)
            || std::fabs(b.x) > 1e5f || std::fabs(b.y) > 1e5f || std::fabs(b.width) > 1e5f || std::fabs(b.height) > 1e5f)
            raiseBundleError("bounds out of range: %s", cStringOr(KTCast<KTString>(bounds)));
    } else if (record.image) {
        record.bounds = record.image->getBounds();
    }
    if (KTObject* value = valueOf(entry, "stretching")) {
        KTString* stretching = KTCast<KTString>(value);
        static const struct {
            int bit;
            const char* first;
            const char* second;
        } keywords[] = {{1, "KTViewMinXMargin", "stretchLeft"}, {2, "KTViewWidthSizable", "stretchWidth"},
            {4, "KTViewMaxXMargin", "stretchRight"}, {8, "KTViewMinYMargin", "stretchTop"},
            {16, "KTViewHeightSizable", "stretchHeight"}, {32, "KTViewMaxYMargin", "stretchBottom"}};
        // A 'stretching' entry replaces the default entirely. One that names none of the keywords
        // leaves 0, which keeps the image at its own size.
        record.stretching = 0;
        const std::string text = cStringOr(stretching);
        // Keywords are found anywhere in the text, so any separator works and each has two
        // spellings. "stretchLeft stretchWidth" gives 1 + 2 = 3.
        for (const auto& keyword : keywords)
            if (text.find(keyword.first) != std::string::npos || text.find(keyword.second) != std::string::npos)
                record.stretching |= keyword.bit;
    }
    // A sub-entry has the same form as its parent and is read by the same method, so layers can be
    // nested. drawControlBackground paints them from the outermost inwards.
    if (KTObject* value = valueOf(entry, "sub")) {
        KTDictionary* sub = KTCast<KTDictionary>(value);
        if (!sub)
            raiseBundleError("type mismatch: 'sub' should be a dictionary");
        record.sub = std::make_unique<_KTControlBackInfo>();
        setupRecord(*record.sub, sub);
    }
    if (KTObject* value = valueOf(entry, "margins")) {
        KTDictionary* margins = KTCast<KTDictionary>(value);
        if (!margins)
            raiseBundleError("type mismatch: 'margins' should a dictionaries");
        // One missing side counts as 0. The pair is set whenever the section exists, and drawing
        // then passes it on even if both are 0.
        record.margins = std::array<int, 2>{intOf(valueOf(margins, "left")), intOf(valueOf(margins, "right"))};
    }
}

//==============================================================================
// Colours

KTColor* KTBitmapAppearance::colorWithString(KTString* string)
{
    // Also reached when a dictionary value isn't a string, because callers pass the result of a
    // cast.
    if (!string)
        raiseBundleError("color format mistmatch");
    const std::string text = string->getCString();
    // The alpha stays at 255, fully opaque, unless a fourth part is given.
    int components[4] = {0, 0, 0, 255};
    // Six characters that are also six bytes are read as three hexadecimal pairs: "FF8000" gives
    // 255, 128 and 0. The byte test matters because the pairs are cut out by byte position.
    if (string->getLength() == 6 && text.size() == 6) {
        for (int i = 0; i < 3; ++i) {
            const std::string pair = text.substr(size_t(i) * 2, 2);
            // As a hexadecimal reading of its leading digits: a pair that is
            // not hexadecimal reads 0.
            components[i] = int(std::strtol(pair.c_str(), nullptr, 16));
        }
    } else {
        KTList* parts = string->getComponentsSeparatedByString(KTSTR(","));
        const int count = parts ? parts->getCount() : 0;
        if (count <= 2)
            raiseBundleError("color format mistmatch %s", text.c_str());
        // The fourth part is read only if there are exactly four. With five or more, the first
        // three count and the alpha stays at 255.
        for (int i = 0; i < 3 || (i == 3 && count == 4); ++i) {
            const double value = std::strtod(static_cast<KTString*>(parts->getObjectAtIndex(i))->getCString(), nullptr) * 255;
            // Parts are fractions of 1, cut to whole steps: 0.5 gives 127. A value that isn't
            // finite or is huge becomes -1, which keeps the conversion to int defined and makes
            // the range check below raise.
            components[i] = std::isfinite(value) && std::fabs(value) < 1e6 ? int(value) : -1;
        }
    }
    // Covers both notations, so the division below yields values from 0 to 1.
    for (int component : components)
        if (component < 0 || component > 255)
            raiseBundleError("color range mistmatch %s", text.c_str());
    return KTColor::createWithRGBAValues(components[0] / 255.0f, components[1] / 255.0f, components[2] / 255.0f,
        components[3] / 255.0f);
}

KTColor* KTBitmapAppearance::getColorWithName(KTString* name)
{
    // The cast relies on update() storing nothing but colours in this dictionary.
    return name && _namedColors ? static_cast<KTColor*>(_namedColors->getObjectForKey(name)) : nullptr;
}

KTColor* KTBitmapAppearance::getColorForIdentifier(KTString* identifier)
{
    // The base answers first, so a bundle can add identifiers but can't redefine one the base
    // already knows.
    if (KTColor* color = KTAppearance::getColorForIdentifier(identifier))
        return color;
    return getColorWithName(identifier);
}

KTColor* KTBitmapAppearance::getBlackColor() { return _blackColor ? _blackColor : KTAppearance::getBlackColor(); }
KTColor* KTBitmapAppearance::getWhiteColor() { return _whiteColor ? _whiteColor : KTAppearance::getWhiteColor(); }
KTColor* KTBitmapAppearance::getDarkGrayColor() { return _darkGrayColor ? _darkGrayColor : KTAppearance::getDarkGrayColor(); }
KTColor* KTBitmapAppearance::getLightGrayColor() { return _lightGrayColor ? _lightGrayColor : KTAppearance::getLightGrayColor(); }
KTColor* KTBitmapAppearance::getWindowBackgroundColor() { return KTAppearance::getWindowBackgroundColor(); }
KTColor* KTBitmapAppearance::getWindowBorderColor() { return KTAppearance::getWindowBorderColor(); }
// Null tells the caller there's no colour to fill with, so callers have to test for it.
KTColor* KTBitmapAppearance::getClipViewBackgroundColor() { return nullptr; }

KTColor* KTBitmapAppearance::getControlBackgroundColor(KTControlType type, char enabled, char pressed)
{
    return type == KTControlTypeDataField ? nullptr : KTAppearance::getControlBackgroundColor(type, enabled, pressed);
}

KTColor* KTBitmapAppearance::getControlTextColor(KTControlType type, char enabled, char pressed)
{
    // The text colour of a data field comes from the bundle alone: if it isn't named there the
    // answer is null, with no return to the base's colour.
    if (type == KTControlTypeDataField)
        return getColorWithName(KTSTR("dataFieldTextColor"));
    return KTAppearance::getControlTextColor(type, enabled, pressed);
}

KTColor* KTBitmapAppearance::getSelectedTextBackgroundColor(KTControlType type, char enabled)
{
    // Data fields and text fields each have their own named colour here, and null again means the
    // bundle doesn't set one.
    if (type == KTControlTypeDataField)
        return getColorWithName(KTSTR("dataFieldSelectedTextBackgroundColor"));
    if (type == KTControlTypeTextField)
        return getColorWithName(KTSTR("textFieldSelectedTextBackgroundColor"));
    return KTAppearance::getSelectedTextBackgroundColor(type, enabled);
}

KTColor* KTBitmapAppearance::getSelectedTextColor(KTControlType type, char enabled)
{
    if (type == KTControlTypeDataField)
        return getColorWithName(KTSTR("dataFieldSelectedTextColor"));
    if (type == KTControlTypeTextField)
        return getColorWithName(KTSTR("textFieldSelectedTextColor"));
    return KTAppearance::getSelectedTextColor(type, enabled);
}

KTColor* KTBitmapAppearance::getDraggingDestinationIndicatorColor()
{
    // Unlike the field colours above, this one does fall back to the base.
    // drawDraggingDestinationIndicator passes it straight to the context.
    if (KTColor* color = getColorWithName(KTSTR("draggingDestinationIndicatorColor")))
        return color;
    return KTAppearance::getDraggingDestinationIndicatorColor();
}

//==============================================================================
// Fonts, images and metrics

KTString* KTBitmapAppearance::getTitle() { return _title; }
KTString* KTBitmapAppearance::getIdentifier() { return _identifier; }
KTFont* KTBitmapAppearance::getSystemFont() { return _systemFont ? _systemFont : KTAppearance::getSystemFont(); }
// A small or user font the bundle leaves out follows the system font, the bundle's own if it has
// one. The fixed width font goes to the base instead, since a system font need not have even
// widths.
KTFont* KTBitmapAppearance::getSmallSystemFont() { return _smallSystemFont ? _smallSystemFont : getSystemFont(); }
KTFont* KTBitmapAppearance::getUserFont() { return _userFont ? _userFont : getSystemFont(); }
KTFont* KTBitmapAppearance::getFixedWidthFont() { return _fixedWidthFont ? _fixedWidthFont : KTAppearance::getFixedWidthFont(); }

KTImage* KTBitmapAppearance::getImageWithName(KTString* name)
{
    if (!name || !_imageCache)
        return nullptr;
    // A name that was found once is answered from here. update() doesn't empty the cache, so such
    // a name keeps its loaded image even if the file changes.
    if (auto* cached = static_cast<KTImage*>(_imageCache->getObjectForKey(name)))
        return cached;
    for (int i = 0; _bundleFiles && i < _bundleFiles->getCount(); ++i) {
        auto* file = static_cast<KTFilePath*>(_bundleFiles->getObjectAtIndex(i));
        // A name matches with or without its extension: both "knob" and "knob.png" find knob.png.
        // Among several matches, the first in the listing that loads is used.
        KTString* bare = file->getLastPathComponentWithoutExtension();
        KTString* full = file->getLastPathComponent();
        if (!(bare && bare->isEqualTo(name)) && !(full && full->isEqualTo(name)))
            continue;
        // adopt takes over the reference of the new object, so an image that fails to load is
        // freed on the way to the next file.
        KTRef<KTImage> image = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
        // A file that can't be read as an image is passed over and the search goes on, since
        // another file may share its bare name.
        if (KTCatchException([&] { image->initWithContentsOfFile(file); }))
            continue;
        image->setResourceName(name);
        // Stored before returning because the local reference ends with this scope; the cache is
        // what keeps the returned pointer valid. The key is the name as asked for, so "knob" and
        // "knob.png" are two entries.
        _imageCache->setObjectForKey(image.get(), name);
        return image.get();
    }
    return nullptr;
}

// With no buttons, getControlContentRect takes no squares off the end and the track runs the full
// length.
bool KTBitmapAppearance::scrollersHaveButtons() { return false; }
bool KTBitmapAppearance::suggestsWindowBackgroundCaching() { return true; }
_KTSize KTBitmapAppearance::getPressedButtonTextOffset() { return KTMakeSize(0, 0); }

_KTSize KTBitmapAppearance::getMenuCellSize(KTString* title, KTFont* font, bool withCheckMarkColumn)
{
    _KTSize size = KTAppearance::getMenuCellSize(title, font, withCheckMarkColumn);
    // Raises low cells to 16, separators included: one the base measures as 5 high becomes 16. The
    // width stays as the base worked it out from the smaller height.
    if (size.height < 16)
        size.height = 16;
    return size;
}

const _KTControlBackInfo* KTBitmapAppearance::getBackgroundRecord(KTControlType type) const
{
    // The range is tested before the index is used, as a type may lie outside the named ones. The
    // result points into the tables and lasts until the next update().
    if (!_tables || type < 0 || type >= KTNamedControlTypeCount || !_tables->backgrounds[size_t(type)].present)
        return nullptr;
    return &_tables->backgrounds[size_t(type)];
}

const _KTControlBackInfo* KTBitmapAppearance::getKnobRecord(KTControlType type) const
{
    if (!_tables || type < 0 || type >= KTNamedControlTypeCount || !_tables->knobs[size_t(type)].present)
        return nullptr;
    return &_tables->knobs[size_t(type)];
}

//==============================================================================
// Drawing

void KTBitmapAppearance::drawBorder(KTGraphicsContext* context, KTBorderStyle style, _KTRect r)
{
    // Style 11 is handled here alone; other styles are left to the base.
    if (style != 11) {
        KTAppearance::drawBorder(context, style, r);
        return;
    }
    context->setLineWidth(1);
    context->setColor(getWhiteColor());
    // Both lines lie above r, at y - 2 and y - 1, so the border takes nothing from the rectangle
    // itself. The caller has to leave those two rows free.
    context->strokeLine(r.x, r.y - 2, r.x + r.width - 1, r.y - 2);
    context->setColor(KTColor::createWithRGBValues(0.333f, 0.333f, 0.333f));
    context->strokeLine(r.x, r.y - 1, r.x + r.width - 1, r.y - 1);
}

void KTBitmapAppearance::drawControlBackground(KTGraphicsContext* context, KTControlType type, _KTRect rect,
    KTBorderStyle border, KTButtonState state, char enabled, char pressed, char focused)
{
    (void)focused;
    // The general scroller type gets no background; the horizontal and vertical types look up
    // their own records.
    if (type == KTControlTypeScroller)
        return;
    // A record without a normal image draws as the base draws the type.
    const _KTControlBackInfo* record = getBackgroundRecord(type);
    if (hasImage(record)) {
        // The record is painted first and its sub-records over it, each with its own bounds and
        // stretching but for the same control rectangle.
        for (const _KTControlBackInfo* layer = record; layer; layer = layer->sub.get()) {
            // Pressed comes before state 1, and a layer without the wanted image shows its normal
            // one. A control both pressed and in state 1 thus shows the pressed image if there is
            // one.
            KTImage* image = pressed && layer->pressedImage ? layer->pressedImage.get()
                : state == 1 && layer->alternateImage       ? layer->alternateImage.get()
                                                            : layer->image.get();
            if (image)
                drawImageInRect(image, layer->bounds, rect, layer->stretching, layer->margins ? layer->margins->data() : nullptr);
        }
        return;
    }
    if (type == KTControlTypeCircularSlider) {
        // The dial is a circle at the left end, sized by the height alone. A height of 21 puts the
        // centre 10.5 in and gives the radius 10 - 2 = 8.
        const float h = rect.height;
        const float cx = rect.x + h / 2;
        const float cy = rect.y + h / 2;
        const float r = float(int(h) / 2 - 2);
        context->setColor(getBlackColor());
        // Painted from back to front: a black disc one unit larger, a gray disc one unit higher,
        // then the face. What stays visible is a dark outline with a gray rim at the top.
        context->fillCircle(KTMakePoint(cx, cy), r + 1);
        context->setColor(getDarkGrayColor());
        context->fillCircle(KTMakePoint(cx, cy - 1), r);
        context->setColor(KTAppearance::getControlKnobColor(type, enabled, pressed));
        context->fillCircle(KTMakePoint(cx, cy), r);
        return;
    }
    // The base is told there's no focus, whatever the caller passed.
    KTAppearance::drawControlBackground(context, type, rect, border, state, enabled, pressed, false);
}

void KTBitmapAppearance::drawControlKnob(KTGraphicsContext* context, KTControlType type, _KTRect rect, float value, float size,
    char enabled, char pressed, char focused)
{
    // Picks the direction from the shape and starts again with that type, so the right record is
    // found. A square rectangle counts as vertical, as in getControlKnobRect.
    if (type == KTControlTypeScroller) {
        drawControlKnob(context, rect.width > rect.height ? KTControlTypeHorizontalScroller : KTControlTypeVerticalScroller, rect,
            value, size, enabled, pressed, focused);
        return;
    }
    const _KTControlBackInfo* record = getKnobRecord(type);
    if (hasImage(record)) {
        _KTRect knob = rect;
        if (type == KTControlTypeHorizontalScroller || type == KTControlTypeVerticalScroller) {
            // Scroller knobs go through getControlKnobRect, so what is drawn matches what callers
            // get from that method.
            knob = getControlKnobRect(type, rect, value, size);
        } else if (rect.width > rect.height) {
            // Other knobs are squares that travel along the full rectangle: 100 by 20 at value 0.5
            // puts a 20 wide knob 40 from the left. Taking the knob off the travel keeps it inside
            // at value 1.
            knob.x += (rect.width - rect.height) * value;
            knob.width = rect.height;
        } else {
            knob.y += (rect.height - rect.width) * value;
            knob.height = rect.width;
        }
        // Without a disabled image, a disabled knob looks the same as an enabled one.
        KTImage* image = enabled || !record->disabledImage ? record->image.get() : record->disabledImage.get();
        drawImageInRect(image, record->bounds, knob, record->stretching, record->margins ? record->margins->data() : nullptr);
        return;
    }
    if (type == KTControlTypeCircularSlider) {
        const float h = rect.height;
        const float cx = rect.x + h / 2;
        const float cy = rect.y + h / 2;
        // One unit more than the radius of the face drawn by drawControlBackground: a height of 21
        // gives 9 here and 8 there.
        const float radius = float(int(h) / 2 - 1);
        float start;
        float end;
        if (size == 1) {
            // Size 1 fills from the lower left, -225 degrees, over a sweep of 270. Value 0.5 ends
            // straight up and value 1 at 45 degrees. The minimum of 0.01 leaves a thin wedge
            // visible at value 0.
            const float v = std::max(value, 0.01f);
            start = -3.9269908f;
            end = v * 1.5f * float(M_PI) - 3.9269908f;
        } else {
            // Any other size fills from straight up towards the value, for ranges with a neutral
            // middle. Value 0.75 gives d = 0.25 and a wedge of 67.5 degrees to the right. Near the
            // middle d is held at 0.01, so that the wedge doesn't vanish.
            float d = value - 0.5f;
            if (d > -0.01f && d < 0.01f)
                d = 0.01f;
            // The two cases swap the ends so that start is less than end, as the arc is drawn in
            // the same direction for both.
            if (d >= 0) {
                start = -float(M_PI) / 2;
                end = d * 1.5f * float(M_PI) - float(M_PI) / 2;
            } else {
                start = d * 1.5f * float(M_PI) - float(M_PI) / 2;
                end = -float(M_PI) / 2;
            }
        }
        KTRef<KTDrawPath> pie = KTRef<KTDrawPath>::adopt(KTNewObject<KTDrawPath>());
        // Starting and ending at the centre makes the fill a wedge; the arc alone would fill just
        // the piece between its two ends.
        pie->moveTo(cx, cy);
        pie->arcTo(cx, cy, radius, start, end, false);
        pie->lineTo(cx, cy);
        context->setColor(KTColor::createWithRGBValues(0.3f, 0.3f, 0.3f));
        context->fillPath(pie.get());
        return;
    }
    KTAppearance::drawControlKnob(context, type, rect, value, size, enabled, pressed, focused);
}

_KTRect KTBitmapAppearance::getControlDrawingRect(KTControlType type, _KTRect rect)
{
    if (type == KTControlTypeScroller)
        return getControlDrawingRect(KTControlTypeVerticalScroller, rect);
    // The background and then the knob enlarge the rectangle, the second starting from the result
    // of the first.
    for (const _KTControlBackInfo* record : {getBackgroundRecord(type), getKnobRecord(type)}) {
        if (!hasImage(record))
            continue;
        const _KTSize image = record->image->getSize();
        // Grows the rectangle by whatever the image has outside its bounds. An image of 30 by 30
        // with bounds (3, 3, 24, 24) turns (10, 10, 100, 20) into (7, 7, 106, 26), and the bounds
        // land on the control again.
        rect = KTMakeRect(rect.x - record->bounds.x, rect.y - record->bounds.y, rect.width + image.width - record->bounds.width,
            rect.height + image.height - record->bounds.height);
    }
    return KTAppearance::getControlDrawingRect(type, rect);
}

_KTRect KTBitmapAppearance::getControlKnobRect(KTControlType type, _KTRect rect, float value, float size)
{
    if (type == KTControlTypeScroller)
        return getControlKnobRect(rect.width > rect.height ? KTControlTypeHorizontalScroller : KTControlTypeVerticalScroller, rect,
            value, size);
    const _KTControlBackInfo* record = getKnobRecord(type);
    // An image knob keeps the image's own length, so size has no effect and the knob doesn't show
    // how much is visible.
    if ((type == KTControlTypeHorizontalScroller || type == KTControlTypeVerticalScroller) && hasImage(record)) {
        const _KTRect c = getControlContentRect(type, rect);
        const _KTSize image = record->image->getSize();
        // The travel is the scroller's length less that of the image: 200 long with an image of 40
        // moves the knob by 80 at value 0.5. Across the track, the knob takes the content's
        // thickness.
        if (type == KTControlTypeHorizontalScroller)
            return KTMakeRect(c.x + value * (rect.width - image.width), c.y, image.width, c.height);
        return KTMakeRect(c.x, c.y + value * (rect.height - image.height), c.width, image.height);
    }
    return KTAppearance::getControlKnobRect(type, rect, value, size);
}

void KTBitmapAppearance::drawWindowBackground(KTGraphicsContext* context, _KTRect rect, _KTRect dirtyRect)
{
    if (!_windowImage) {
        KTAppearance::drawWindowBackground(context, rect, dirtyRect);
        return;
    }
    // Scaled to the window's size and drawn from the origin. The position of rect isn't used, so
    // the background is expected to start at (0, 0).
    _windowImage->scaleToSize(KTMakeSize(rect.width, rect.height));
    _windowImage->drawAtPoint(KTMakePoint(0, 0));
}

//==============================================================================
// Stretching

_KTRect KTBitmapAppearance::autoresizeRect(_KTRect rect, _KTSize oldSize, _KTSize newSize, int stretching, const int*)
{
    // One rule for both axes: delta is what the container gained, and the flags say whether the
    // size or the margins take it. With no flag, or just the trailing one, the rectangle stays
    // where it is.
    auto axis = [stretching](float& origin, float& size, float oldContainer, float newContainer, int leading, int sizable,
                    int trailing) {
        const float delta = newContainer - oldContainer;
        const bool lead = stretching & leading;
        const bool trail = stretching & trailing;
        // A sizable axis takes the whole change, even if margin flags are set as well.
        if (stretching & sizable) {
            size += delta;
        } else if (lead && !trail) {
            origin += delta;
        } else if (lead && trail) {
            // With both margins flexible, the change is shared in proportion to them. A size of 20
            // at 20 in a container growing from 100 to 130 has margins of 20 and 60 and moves by
            // 7. Equal margins take half each, and a side with no margin stays attached to its
            // edge. The equal case comes first, which also keeps two zero margins from reaching
            // the division.
            const float before = origin;
            const float after = oldContainer - size - origin;
            if (before == after)
                origin += std::floor(delta * 0.5f);
            else if (before == 0)
                ;
            else if (after == 0)
                origin += delta;
            else
                origin += std::floor(delta * before / (before + after));
        }
    };
    // The same bits setupRecord collects from the keywords: 1, 2 and 4 across, 8, 16 and 32 down.
    axis(rect.x, rect.width, oldSize.width, newSize.width, 1, 2, 4);
    axis(rect.y, rect.height, oldSize.height, newSize.height, 8, 16, 32);
    return rect;
}

void KTBitmapAppearance::drawImageInRect(KTImage* image, _KTRect bounds, _KTRect frame, int stretching)
{
    drawImageInRect(image, bounds, frame, stretching, nullptr);
}

void KTBitmapAppearance::drawImageInRect(KTImage* image, _KTRect bounds, _KTRect frame, int stretching, const int* margins)
{
    if (!image)
        return;
    const _KTRect imageBounds = image->getBounds();
    const float iw = imageBounds.width;
    const float ih = imageBounds.height;
    _KTRect imageRect = KTMakeRect(0, 0, iw, ih);
    _KTSize oldSize = KTMakeSize(iw, ih);
    // Margins widen the old container but not the new one, so a width that stretches comes out
    // smaller by their sum, and the image moves left by the left margin. An image 30 wide with
    // margins 3 and 5 and a new width of 106 becomes 98 wide at -3.
    if (margins) {
        imageRect.x = float(-margins[0]);
        oldSize.width = iw + float(margins[0]) + float(margins[1]);
    }
    // The image may grow by as much as the frame exceeds the bounds. An image 30 wide with bounds
    // of 24 and a frame of 100 gets 106, which keeps the 6 units outside the bounds at their
    // natural size.
    const _KTSize newSize = KTMakeSize(iw - bounds.width + frame.width, ih - bounds.height + frame.height);
    const _KTRect r = autoresizeRect(imageRect, oldSize, newSize, stretching, margins);
    // Moves the image back by the offset of its bounds, so the bounds and not the image's corner
    // fall on the frame.
    const float ox = frame.x - bounds.x + r.x;
    const float oy = frame.y - bounds.y + r.y;
    // Targets beyond any window's size (from damaged bundle data) draw nothing.
    if (!std::isfinite(ox) || !std::isfinite(oy) || !(std::fabs(r.width) < 1e5f) || !(std::fabs(r.height) < 1e5f))
        return;
    // The pieces are measured in whole units. A target that comes to nothing, such as a frame far
    // smaller than its bounds, draws nothing.
    const int targetWidth = int(r.width);
    const int targetHeight = int(r.height);
    if (targetWidth <= 0 || targetHeight <= 0)
        return;
    int firstX, middleX, middleWidth, countX, lastX;
    int firstY, middleY, middleHeight, countY, lastY;
    KTBitmapAppearance_measureSubImageSizes(int(iw), targetWidth, firstX, middleX, middleWidth, countX, lastX);
    KTBitmapAppearance_measureSubImageSizes(int(ih), targetHeight, firstY, middleY, middleHeight, countY, lastY);
    // The trailing pieces are measured back from the far edges in both source and target, so the
    // right and bottom of the image stay undistorted at any size.
    const float rightSource = iw - float(lastX);
    const float bottomSource = ih - float(lastY);
    const float rightTarget = ox + r.width - float(lastX);
    const float bottomTarget = oy + r.height - float(lastY);
    const float middleXTarget = ox + float(firstX);
    const float middleYTarget = oy + float(firstY);
    // The corners, then the middle column's top and bottom pieces, the middle
    // row's left and right pieces and the centre, each repeated piece drawn
    // as one stretch of its single source pixel.
    drawPart(image, 0, 0, float(firstX), float(firstY), ox, oy, float(firstX), float(firstY));
    drawPart(image, rightSource, 0, float(lastX), float(firstY), rightTarget, oy, float(lastX), float(firstY));
    drawPart(image, 0, bottomSource, float(firstX), float(lastY), ox, bottomTarget, float(firstX), float(lastY));
    drawPart(image, rightSource, bottomSource, float(lastX), float(lastY), rightTarget, bottomTarget, float(lastX), float(lastY));
    // The count is 0 when the target is smaller than the image across; the corners then meet and
    // there's nothing to fill between them.
    if (middleWidth > 0 && countX > 0) {
        drawPart(image, float(middleX), 0, 1, float(firstY), middleXTarget, oy, float(countX), float(firstY));
        drawPart(image, float(middleX), bottomSource, 1, float(lastY), middleXTarget, bottomTarget, float(countX), float(lastY));
    }
    if (middleHeight > 0 && countY > 0) {
        drawPart(image, 0, float(middleY), float(firstX), 1, ox, middleYTarget, float(firstX), float(countY));
        drawPart(image, rightSource, float(middleY), float(lastX), 1, rightTarget, middleYTarget, float(lastX), float(countY));
    }
    if (middleWidth > 0 && countX > 0 && middleHeight > 0 && countY > 0)
        drawPart(image, float(middleX), float(middleY), 1, 1, middleXTarget, middleYTarget, float(countX), float(countY));
}
