// KTLocale: one language's translations, date and time formats and further
// language-dependent values. Texts are written in English in the source and
// looked up at run time in the user's locale, then in the default ("English")
// locale, then answered as they are.
//
//     KTString* title = KTLocale::getUserLocalizedCString("Open", "Menu");
//
// Translation keys are the English text, or the text, " // " and a hint that
// tells apart the places where one English word needs different translations.
//
// Threads: main thread.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTFilePath;

class KTLocale : public KTObject {
    KT_DECLARE_CLASS(KTLocale)
public:
    void releaseObjects() override;

    //==============================================================================
    // The process's locales

    static KTString* getUserLocalizedCString(const char* text, const char* hint);
    static KTString* getUserLocalizedString(KTString* text, KTString* hint);
    // Neither is retained: the list of locales keeps them.
    static KTLocale* getUserLocale();
    static void setUserLocale(KTLocale* locale);
    static KTLocale* getDefaultLocale();
    // The user locale's value for key (else the default locale's), nil when
    // neither locale exists or has one.
    static KTObject* getUserLocaleObjectForKey(KTString* key);
    static KTList* getLocales();
    static KTLocale* getLocaleWithLanguage(KTString* language);
    static KTList* getLanguages();
    static KTString* getDefaultLanguage();
    // The process locale's language (LC_ALL, LC_MESSAGES, then LANG), nil when it is
    // none of English, French, German, Italian, Swedish, Spanish or Japanese.
    static KTString* getUserLanguage();
    // Drops the translations of every locale but the user and default ones.
    static void optimizeMemoryUsage();
    static void initLocales();
    static void initLocalesWithDictionary(KTDictionary* dictionary);
    // Forgets every locale, for tests that build their own.
    static void _removeAllLocales();

    //==============================================================================
    // Translation keys

    static KTString* getKeyStringForStringAndHint(KTString* string, KTString* hint);
    static KTString* getStringOfKeyString(KTString* key);
    static KTString* getHintOfKeyString(KTString* key);
    // The key's own entry, else the entry of its text alone, else (for a key
    // with a hint) the first entry of the same text with any hint.
    static KTString* findValueForKeyStringInDictionary(KTString* key, KTDictionary* table);
    static KTObject* findExactValueForKeyStringInDictionary(KTString* key, KTDictionary* table);

    //==============================================================================
    // One locale

    // Adds the locale to the process's list; "English" becomes the default
    // locale, and the system's language the user locale.
    KTLocale* initWithLanguageAndDictionary(KTString* language, KTDictionary* dictionary);
    // An empty translation counts as missing.
    KTString* getLocalizedCString(const char* cString, const char* hint);
    KTString* getLocalizedString(KTString* string, KTString* hint);
    // The locale dictionary's value, else the default locale's.
    KTObject* getObjectForKey(KTString* key);
    KTString* getLanguage() const { return _language; }
    KTString* getDateFormat() const { return _dateFormat; }
    KTString* getTimeFormat() const { return _timeFormat; }
    KTFilePath* getResourcePath() const { return _resourcePath; }
    void setResourcePath(KTFilePath* path);
    // The keys whose translation uses other conversions than the key (key to
    // translation), nil when every translation agrees.
    KTDictionary* checkTranslationTable();
    // The conversion characters of a format text ("%@ of %d" gives "@d"), nil
    // without any "%".
    KTString* getArgumentsOfString(KTString* string);
    void _releaseTranslationTable();

private:
    KTString* _language = nullptr;
    KTString* _dateFormat = nullptr;
    KTString* _timeFormat = nullptr;
    KTFilePath* _resourcePath = nullptr;
    KTDictionary* _translations = nullptr;
    KTDictionary* _localeDictionary = nullptr;
};

KTObject* _KTNew_KTLocale();

// The application's default locale dictionary: the date and time formats.
KTDictionary* KTGetDefaultLocaleDictionary();

// Reads "Locales.xml" and each listed language's "Locale.xml" from the
// resource folder, creates the locales, checks their translations and selects
// the user locale by preferredLanguage (nil: the system's). Answers nil, or
// the text of the "Translation Error" alert when a translation table is
// faulty, after which the application must not run.
KTString* KTLoadLocalesFromResourceFolder(KTFilePath* resourceFolder, KTString* preferredLanguage);
