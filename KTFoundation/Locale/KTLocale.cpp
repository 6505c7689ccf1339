// KTLocale: the locales of the process, translation look-ups with their
// fallbacks, the translation check and the loading of the locale files.
#include "KTFoundation/Locale/KTLocale.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstdlib>
#include <cstring>

// Builds the process's list of locales from XML files and answers translated texts and locale
// values from it. KTLoadLocalesFromResourceFolder creates a locale for a listed language; the
// locale adds itself to gLocales and may become the default or the user locale. Text look-ups
// start at the user locale, go on to the default one and end with the source text. gDefaultLocale
// and gUserLocale are plain pointers, so a locale must stay in the list while it holds either
// role. Loading checks the translation tables before it drops the ones not in use, because a
// dropped table can be neither checked nor searched.
KT_IMPLEMENT_CLASS(KTLocale, KTObject)

static KTList* gLocales = nullptr;
static KTLocale* gDefaultLocale = nullptr;
static KTLocale* gUserLocale = nullptr;

namespace {

// The same characters are spelled out in the format strings of getKeyStringForStringAndHint,
// getLocalizedCString and getLocalizedString. A change here alone would stop their keys from
// splitting into text and hint.
KTString* keySeparator() { return KTSTR(" // "); }

bool isNonEmpty(KTString* text) { return text && text->getLength() > 0; }

// Gives nil for an object of another class as well as for nil, so a value of the wrong kind in a
// locale file reads as a missing one.
KTString* asString(KTObject* object) { return dynamic_cast<KTString*>(object); }

} // namespace

void KTLocale::releaseObjects()
{
    KTReleaseAndClear(_language);
    KTReleaseAndClear(_dateFormat);
    KTReleaseAndClear(_timeFormat);
    KTReleaseAndClear(_resourcePath);
    KTReleaseAndClear(_translations);
    KTReleaseAndClear(_localeDictionary);
    KTObject::releaseObjects();
}

//==============================================================================
// The process's locales

KTList* KTLocale::getLocales()
{
    if (!gLocales)
        gLocales = KTNewObject<KTList>();
    return gLocales;
}

void KTLocale::_removeAllLocales()
{
    // Both pointers go first, because the list may hold the last reference to the locales they
    // point to.
    gDefaultLocale = nullptr;
    gUserLocale = nullptr;
    if (gLocales)
        gLocales->removeAllObjects();
}

KTLocale* KTLocale::getUserLocale() { return gUserLocale; }
void KTLocale::setUserLocale(KTLocale* locale) { gUserLocale = locale; }
KTLocale* KTLocale::getDefaultLocale() { return gDefaultLocale; }

KTObject* KTLocale::getUserLocaleObjectForKey(KTString* key)
{
    // getObjectForKey has its own fallback to the default locale, so a key that the user locale
    // lacks is covered without a second look-up here.
    if (KTLocale* locale = gUserLocale ? gUserLocale : gDefaultLocale)
        return locale->getObjectForKey(key);
    return nullptr;
}
KTString* KTLocale::getDefaultLanguage() { return KTSTR("English"); }

KTLocale* KTLocale::getLocaleWithLanguage(KTString* language)
{
    KTList* locales = getLocales();
    for (int i = 0; i < locales->getCount(); ++i) {
        auto* locale = static_cast<KTLocale*>(locales->getObjectAtIndex(i));
        if (locale->_language && locale->_language->isEqualTo(language))
            return locale;
    }
    return nullptr;
}

KTList* KTLocale::getLanguages()
{
    KTList* languages = KTNewObject<KTList>();
    languages->autorelease();
    KTList* locales = getLocales();
    for (int i = 0; i < locales->getCount(); ++i)
        if (KTString* language = static_cast<KTLocale*>(locales->getObjectAtIndex(i))->_language)
            languages->addObject(language);
    return languages;
}

// The process locale stands in for the keyboard script's language: its
// language code (before '_', '.' or '@') names one of the shipped languages.
KTString* KTLocale::getUserLanguage()
{
    const char* setting = nullptr;
    // POSIX order: LC_ALL overrides the category, which overrides LANG.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable that is set but empty counts as unset, so an empty LC_ALL still lets LANG
        // decide.
        if (value && *value) {
            setting = value;
            break;
        }
    }
    if (!setting)
        return nullptr;
    // For "de_DE.UTF-8" the code length is 2, which leaves "de". A setting with none of the three
    // characters counts whole, so "C" keeps length 1 and matches no entry.
    const size_t codeLength = std::strcspn(setting, "_.@");
    static const struct {
        const char* code;
        const char* language;
    } kLanguages[] = {
        {"en", "English"}, {"fr", "French"}, {"de", "German"}, {"it", "Italian"},
        {"sv", "Swedish"}, {"es", "Spanish"}, {"ja", "Japanese"},
    };
    // The lengths must agree as well: comparing only codeLength characters would let the setting
    // "e" pass for "en".
    for (const auto& entry : kLanguages)
        if (codeLength == std::strlen(entry.code) && std::strncmp(setting, entry.code, codeLength) == 0)
            return KTString::createWithCString(entry.language);
    return nullptr;
}

void KTLocale::optimizeMemoryUsage()
{
    KTList* locales = getLocales();
    for (int i = 0; i < locales->getCount(); ++i) {
        auto* locale = static_cast<KTLocale*>(locales->getObjectAtIndex(i));
        // These two are the locales that text look-ups through the user locale search. A locale
        // made the user locale after this call has no table left and answers from the default
        // locale's.
        if (locale != gUserLocale && locale != gDefaultLocale)
            locale->_releaseTranslationTable();
    }
}

void KTLocale::initLocales() {}
void KTLocale::initLocalesWithDictionary(KTDictionary*) {}

KTString* KTLocale::getUserLocalizedCString(const char* text, const char* hint)
{
    // Before a user locale exists the source text itself is the answer, so callers can ask for
    // texts at any time.
    if (gUserLocale)
        return gUserLocale->getLocalizedCString(text, hint);
    KTAssert(text);
    return KTString::createWithCString(text);
}

KTString* KTLocale::getUserLocalizedString(KTString* text, KTString* hint)
{
    if (gUserLocale)
        return gUserLocale->getLocalizedString(text, hint);
    return text;
}

//==============================================================================
// Translation keys

KTString* KTLocale::getKeyStringForStringAndHint(KTString* string, KTString* hint)
{
    KTAssert(string);
    if (!hint)
        return string;
    return KTString::createWithFormat("%@ // %@", string, hint);
}

KTString* KTLocale::getStringOfKeyString(KTString* key)
{
    if (!key)
        return nullptr;
    KTRange separator = key->getRangeOfSubstring(keySeparator());
    // For "Open // Menu" the separator is found at 4, which leaves "Open". A key without a
    // separator is its own text.
    return separator.location < 0 ? key : key->getSubstringToIndex(separator.location);
}

KTString* KTLocale::getHintOfKeyString(KTString* key)
{
    if (!key)
        return nullptr;
    KTRange separator = key->getRangeOfSubstring(keySeparator());
    if (separator.location < 0)
        return nullptr;
    // Skips the separator as well: with location 4 and length 4, "Open // Menu" gives "Menu" from
    // index 8.
    return key->getSubstringFromIndex(separator.location + separator.length);
}

KTObject* KTLocale::findExactValueForKeyStringInDictionary(KTString* key, KTDictionary* table)
{
    return table && key ? table->getObjectForKey(key) : nullptr;
}

KTString* KTLocale::findValueForKeyStringInDictionary(KTString* key, KTDictionary* table)
{
    if (!table || !key)
        return nullptr;
    // An entry that is an empty string is still found and ends the search. The callers that
    // localize then treat it as missing and turn to the default locale.
    if (KTString* exact = asString(table->getObjectForKey(key)))
        return exact;
    KTString* text = getStringOfKeyString(key);
    if (KTString* plain = asString(table->getObjectForKey(text)))
        return plain;
    // A key without a hint stops here; its text alone was the whole key and has already been
    // looked up.
    if (!getHintOfKeyString(key))
        return nullptr;
    KTList* keys = table->getAllKeys();
    for (int i = 0; i < keys->getCount(); ++i) {
        KTString* candidate = asString(keys->getObjectAtIndex(i));
        // The prefix test is a quick filter, and the second test decides. For the text "Open",
        // "Open File" passes the first but not the second, while "Open // Toolbar" passes both and
        // supplies the translation for "Open // Menu".
        if (candidate && candidate->hasPrefix(text) && getStringOfKeyString(candidate)->isEqualTo(text))
            return asString(table->getObjectForKey(candidate));
    }
    return nullptr;
}

//==============================================================================
// One locale

KTLocale* KTLocale::initWithLanguageAndDictionary(KTString* language, KTDictionary* dictionary)
{
    KTAssert(language);
    KTList* locales = getLocales();
    KTAssign(_language, language);
    if (dictionary) {
        KTAssign(_dateFormat, asString(dictionary->getObjectForKey(KTSTR("DateFormat"))));
        KTAssign(_timeFormat, asString(dictionary->getObjectForKey(KTSTR("TimeFormat"))));
        KTAssign(_translations, dynamic_cast<KTDictionary*>(dictionary->getObjectForKey(KTSTR("Translations"))));
    }
    // The whole dictionary is kept besides the parts taken from it, so that getObjectForKey can
    // reach further keys.
    KTAssign(_localeDictionary, dictionary);
    locales->addObject(this);
    // English fills the user role only while it is vacant. With German listed first on a German
    // system, German is already the user locale when English arrives and stays so.
    if (language->isEqualTo(getDefaultLanguage())) {
        gDefaultLocale = this;
        if (!gUserLocale)
            gUserLocale = this;
    }
    // The system's language takes the user role even if English holds it: on a German system with
    // English listed first, German replaces it here.
    if (language->isEqualTo(getUserLanguage()))
        gUserLocale = this;
    return this;
}

KTString* KTLocale::getLocalizedCString(const char* cString, const char* hint)
{
    KTAssert(cString);
    KTString* key = hint ? KTString::createWithFormat("%s // %s", cString, hint) : KTString::createWithCString(cString);
    KTString* found = findValueForKeyStringInDictionary(key, _translations);
    if (isNonEmpty(found))
        return found;
    // The default locale has just searched its own table, so it does not search it again.
    if (gDefaultLocale && gDefaultLocale != this) {
        found = findValueForKeyStringInDictionary(key, gDefaultLocale->_translations);
        if (isNonEmpty(found))
            return found;
    }
    return KTString::createWithCString(cString);
}

KTString* KTLocale::getLocalizedString(KTString* string, KTString* hint)
{
    KTAssert(string);
    KTString* key = hint ? KTString::createWithFormat("%@ // %@", string, hint) : string;
    KTString* found = findValueForKeyStringInDictionary(key, _translations);
    if (isNonEmpty(found))
        return found;
    if (gDefaultLocale && gDefaultLocale != this) {
        found = findValueForKeyStringInDictionary(key, gDefaultLocale->_translations);
        if (isNonEmpty(found))
            return found;
    }
    return string;
}

KTObject* KTLocale::getObjectForKey(KTString* key)
{
    KTAssert(key != 0);
    // Unlike an empty translation, an empty string found here counts as a value and ends the
    // search.
    if (_localeDictionary)
        if (KTObject* value = _localeDictionary->getObjectForKey(key))
            return value;
    if (gDefaultLocale && gDefaultLocale != this && gDefaultLocale->_localeDictionary)
        return gDefaultLocale->_localeDictionary->getObjectForKey(key);
    return nullptr;
}

void KTLocale::setResourcePath(KTFilePath* path)
{
    KTAssign(_resourcePath, path);
}

void KTLocale::_releaseTranslationTable() { KTReleaseAndClear(_translations); }

KTString* KTLocale::getArgumentsOfString(KTString* string)
{
    if (!string || string->getLength() == 0)
        return nullptr;
    // "%@ of %d" splits into "", "@ of " and "d". The part before the first "%" holds no
    // conversion, so the loop starts at 1 and takes the first character of each later part, giving
    // "@d".
    KTList* parts = string->getComponentsSeparatedByString(KTSTR("%"), false);
    if (parts->getCount() < 2)
        return nullptr;
    KTString* arguments = KTNewObject<KTString>();
    for (int i = 1; i < parts->getCount(); ++i) {
        auto* part = static_cast<KTString*>(parts->getObjectAtIndex(i));
        // A part is empty when nothing follows its "%", as at the end of a text, and then has no
        // character to take.
        if (part->getLength() > 0)
            arguments->appendString(part->getSubstringToIndex(1));
    }
    arguments->makeImmutable();
    arguments->autorelease();
    return arguments;
}

KTDictionary* KTLocale::checkTranslationTable()
{
    if (!_translations)
        return nullptr;
    // Created at the first fault, so that nil tells the caller that nothing was found.
    KTDictionary* faults = nullptr;
    KTList* keys = _translations->getAllKeys();
    for (int i = 0; i < keys->getCount(); ++i) {
        KTString* key = asString(keys->getObjectAtIndex(i));
        KTString* translation = asString(_translations->getObjectForKey(key));
        KTString* keyArguments = getArgumentsOfString(key);
        // An empty translation is never shown, since look-ups pass over it, so its conversions do
        // not matter.
        if (!keyArguments || !isNonEmpty(translation))
            continue;
        // Order counts as well as kind, because arguments are passed by position: "%@ of %d" gives
        // "@d", and a translation "%d / %@" gives "d@" and is reported.
        if (keyArguments->isEqualTo(getArgumentsOfString(translation)))
            continue;
        if (!faults)
            faults = KTDictionary::create();
        faults->setObjectForKey(translation, key);
    }
    return faults;
}

//==============================================================================
// Loading

KTDictionary* KTGetDefaultLocaleDictionary()
{
    // The minutes and relative days of "%M/%D/%Y" would print a wrong date.
    return KTDictionary::createWithObjectsAndKeys(KTSTR("%m/%d/%Y"), KTSTR("DateFormat"), KTSTR("%H:%M"), KTSTR("TimeFormat"), nullptr);
}

static void createLocale(KTString* language, KTDictionary* dictionary, KTFilePath* resourcePath)
{
    // The locale joins the list during its initialization, so the release below gives up only this
    // function's reference and leaves the list as owner.
    KTLocale* locale = KTNewObject<KTLocale>();
    locale->initWithLanguageAndDictionary(language, dictionary);
    locale->setResourcePath(resourcePath);
    locale->release();
}

KTString* KTLoadLocalesFromResourceFolder(KTFilePath* resourceFolder, KTString* preferredLanguage)
{
    KTAssert(resourceFolder);
    KTFilePath* localesPath = resourceFolder->getSubpath(KTSTR("Locales.xml"));
    // None of the three failures below ends the loading. Each is logged, and the check for an
    // empty list further down still provides a locale.
    if (!localesPath || !localesPath->isFile()) {
        KTLog("Locales.xml not found at %s", resourceFolder->getPosixPath()->getCString());
    } else if (KTDictionary* locales = KTDictionaryWithXMLFilePath(localesPath); !locales) {
        KTLog("Error while reading Locales.xml");
    } else if (auto* languages = dynamic_cast<KTList*>(locales->getObjectForKey(KTSTR("Languages"))); !languages) {
        KTLog("Missing property 'Languages' in Locales.xml");
    } else {
        for (int i = 0; i < languages->getCount(); ++i) {
            KTString* language = asString(languages->getObjectAtIndex(i));
            if (!language)
                continue;
            KTFilePath* folder = resourceFolder->getSubpath(KTString::createWithFormat("%s.lproj", language->getCString()));
            KTFilePath* file = folder ? folder->getSubpath(KTSTR("Locale.xml")) : nullptr;
            if (!file || !file->isFile()) {
                // A language without a Locale.xml still gets a locale, with the default formats
                // and no translations, so its texts come from the default locale or the source.
                // The folder may be nil here.
                createLocale(language, KTGetDefaultLocaleDictionary(), folder);
                continue;
            }
            KTDictionary* dictionary = KTDictionaryWithXMLFilePath(file);
            if (!dictionary) {
                // A file that exists but can't be read leaves the language out altogether, unlike
                // a missing one.
                KTLog("Resources for language %s not readable.", language->getCString());
                continue;
            }
            createLocale(language, dictionary, folder);
        }
    }
    // Guarantees at least one locale. Being English, it becomes the default locale, and the user
    // locale if there is none yet.
    if (KTLocale::getLocales()->getCount() == 0)
        createLocale(KTLocale::getDefaultLanguage(), KTGetDefaultLocaleDictionary(), nullptr);

    KTList* all = KTLocale::getLocales();
    for (int i = 0; i < all->getCount(); ++i) {
        auto* locale = static_cast<KTLocale*>(all->getObjectAtIndex(i));
        // The first locale with faults ends the loading with its report; later locales are not
        // checked, and the preferred language is not applied.
        KTDictionary* faults = locale->checkTranslationTable();
        if (!faults)
            continue;
        KTString* message = KTString::createWithFormat("Language:%@\n", locale->getLanguage());
        KTString* text = KTNewObject<KTString>();
        text->appendString(message);
        KTList* keys = faults->getAllKeys();
        for (int k = 0; k < keys->getCount(); ++k) {
            KTObject* key = keys->getObjectAtIndex(k);
            text->appendString(KTString::createWithFormat("%@ -> %@\n", key, faults->getObjectForKey(key)));
        }
        text->appendString(KTSTR("\nApplication will be terminated!"));
        text->makeImmutable();
        text->autorelease();
        return text;
    }
    // Overrides the choice made while the locales were created. A preferred language that was not
    // loaded leaves that choice as it is.
    if (preferredLanguage)
        if (KTLocale* preferred = KTLocale::getLocaleWithLanguage(preferredLanguage))
            KTLocale::setUserLocale(preferred);
    // Must follow the choice of the user locale, or the preferred language could lose its table
    // just before it is needed. It must follow the check too, which skips locales without a table.
    KTLocale::optimizeMemoryUsage();
    return nullptr;
}
