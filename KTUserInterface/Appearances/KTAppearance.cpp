// KTAppearance: the registry, the current appearance, and the simple theme's
// fonts and colours. Its metrics and drawing are in KTAppearanceDrawing.cpp
// and KTAppearanceControls.cpp.
#include "KTUserInterface/Appearances/KTAppearance.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTUserInterface/Appearances/KTBitmapAppearance.h"
#include "KTUserInterface/Appearances/KTCarbonAppearance.h"
#include "KTUserInterface/Appearances/KTMetalAppearance.h"
#include "KTUserInterface/Appearances/KTVectorAppearance.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Text/KTFont.h"
#include "Platform/Files/PlatformSpecialFolders.h"

// Keeps the list of themes and a pointer to the current one, and supplies the plain theme's fonts
// and colours. The first request for the current appearance registers the built-in themes, then
// those described by bundles in the search folders, and picks one by identifier, position or
// preferred title. A later switch runs the hooks of both themes, moves the pointer and posts a
// notification; the first registered appearance also listens for preference changes and switches
// from there. A clean-up handler on the task drops the current theme and then the list. The
// colours are four shared base colours and even mixes of them.
KT_IMPLEMENT_CLASS(KTAppearance, KTObject)

namespace {

// Null until first asked for, and again after emptyRegistry. It holds the appearances that the
// pointer below refers to.
KTList* registry = nullptr;
// Not retained: always one of the registry's members, or nil.
KTAppearance* current = nullptr;
// Keeps the clean-up handler to one however many appearances are constructed. The handler clears
// it, so an appearance made afterwards registers the handler again.
bool appearanceCleanUpRegistered = false;

// Indexed directly by control type, so the order must follow the enum. The fixed length rejects
// surplus names at compile time, but a name left out shifts the later ones and leaves a null at
// the end.
const char* const controlTypeNames[KTNamedControlTypeCount] = {"Generic", "PushButton", "SwitchButton", "RadioButton",
    "PopUpButton", "PullDownButton", "ColorWell", "Label", "ProgressBar", "Scroller", "ScrollerLeftButton",
    "ScrollerRightButton", "ScrollerUpButton", "ScrollerDownButton", "Slider", "CircularSlider", "VolumeSlider", "TextField",
    "TextFieldArrowUp", "TextFieldArrowDown", "Triangle", "Separator", "HeaderField", "DataField", "ComboBox",
    "ComboBoxButton", "HorizontalScrollerButton", "VerticalScrollerButton", "HorizontalSliderButton",
    "VerticalSliderButton", "HorizontalProgressBar", "VerticalProgressBar", "SquareButton", "HorizontalSlider",
    "VerticalSlider", "HorizontalScroller", "VerticalScroller", "HorizontalVolumeSlider", "VerticalVolumeSlider",
    "LevelMeter", "SplitViewDevider", "Tab", "FontWell"};

// The current appearance is dropped first, while the list still holds it, because
// setCurrentAppearance calls its resign hook. Clearing the list first could leave that call with a
// released object.
void emptyRegistry()
{
    KTAppearance::setCurrentAppearance(nullptr);
    // Emptied as well as released: getRegisteredAppearances hands out this very list, and another
    // holder would otherwise keep all the themes in it.
    if (registry)
        registry->removeAllObjects();
    KTReleaseAndClear(registry);
}

void cleanUp(void*)
{
    emptyRegistry();
    appearanceCleanUpRegistered = false;
}

// The earliest registered match wins, and appearances without a title are passed over. The search
// does not register anything itself, so it finds nothing before registration.
KTAppearance* firstWithTitle(KTString* title)
{
    KTList* list = KTAppearance::getRegisteredAppearances();
    for (int i = 0; i < list->getCount(); ++i) {
        auto* appearance = static_cast<KTAppearance*>(list->getObjectAtIndex(i));
        KTString* own = appearance->getTitle();
        if (own && own->isEqualTo(title))
            return appearance;
    }
    return nullptr;
}

// Same search by identifier. A nil identifier matches nothing, not even an appearance whose own
// identifier is nil.
KTAppearance* firstWithIdentifier(KTObject* identifier)
{
    KTList* list = KTAppearance::getRegisteredAppearances();
    for (int i = 0; i < list->getCount(); ++i) {
        auto* appearance = static_cast<KTAppearance*>(list->getObjectAtIndex(i));
        KTString* own = appearance->getIdentifier();
        if (own && identifier && own->isEqualTo(identifier))
            return appearance;
    }
    return nullptr;
}

// The local reference ends with this function; from then on the registry's hold keeps the
// appearance alive.
template <class T>
void registerNew()
{
    KTRef<T> appearance = KTRef<T>::adopt(KTNewObject<T>());
    KTAppearance::registerAppearance(appearance.get());
}

// The class a bundle names, when it is an appearance class: a bundle is
// outside input and must not make objects of any other registered class.
KTClassDescription* appearanceClassNamed(KTString* classname)
{
    if (!classname)
        return nullptr;
    KTClassDescription* description = KTClassDescription::getRegisteredClassDescriptionWithName(classname);
    if (!description || !description->canCreateNewObjects())
        return nullptr;
    // The walk starts at the named class itself, so KTAppearance passes as well as its subclasses.
    // Reaching the root without meeting it means the class is no appearance.
    for (KTClassDescription* d = description; d; d = d->getSuperClassDescription())
        if (d == KTAppearance::getClassDescriptionOfClass())
            return description;
    return nullptr;
}

// For "%s" arguments, where a null pointer is not allowed. The result belongs to the string and
// lasts no longer than it.
const char* cStringOr(KTString* string) { return string ? string->getCString() : ""; }

// Handles one bundle so that a bad one does not stop the rest. An unreadable property list or an
// unsuitable class skips the bundle silently; a failure while the appearance loads is shown to the
// user in an alert panel.
void registerBundle(KTFilePath* bundle)
{
    KTFilePath* info = bundle->getSubpath(KTSTR("Info.plist"));
    KTDictionary* dictionary = nullptr;
    // A raised exception and a nil dictionary are treated alike: the folder is passed over.
    if (KTCatchException([&] { dictionary = info ? KTDictionary::createWithXMLFilePath(info) : nullptr; }) || !dictionary)
        return;
    KTClassDescription* description = appearanceClassNamed(KTCast<KTString>(dictionary->getObjectForKey(KTSTR("classname"))));
    if (!description)
        return;
    // The downcast holds because appearanceClassNamed returns only KTAppearance or a class below
    // it.
    KTRef<KTAppearance> appearance = KTRef<KTAppearance>::adopt(static_cast<KTAppearance*>(description->newObject()->_initNewObject()));
    // Registration comes after loading inside the same guarded block, so an appearance whose
    // loading raises never enters the list, and the local reference gives it up on return.
    KTException* failure = KTCatchException([&] {
        appearance->initWithFilePath(info);
        KTAppearance::registerAppearance(appearance.get());
    });
    if (!failure)
        return;
    KTString* message = KTString::createWithFormatString(KTLocale::getUserLocalizedCString("Cannot load %s: %s (%s)", "Application"),
        cStringOr(bundle->getPosixPath()), cStringOr(failure->getReason()), cStringOr(failure->getName()));
    KTRunAlertPanel(KTSTR("Appearance"), message, nullptr, nullptr, nullptr);
}

} // namespace

void _KTAppearanceResetRegistry() { emptyRegistry(); }

const char* KTControlTypeName(KTControlType type)
{
    // Both ends are checked because the value indexes a plain array: -1 or KTNamedControlTypeCount
    // gives null.
    return type >= 0 && type < KTNamedControlTypeCount ? controlTypeNames[type] : nullptr;
}

KTAppearance::KTAppearance()
{
    // Done in the constructor, so the handler is in place before any appearance can reach the
    // registry.
    if (!appearanceCleanUpRegistered) {
        appearanceCleanUpRegistered = true;
        KTTask::getCurrentTask()->registerCleanUpHandler(cleanUp, nullptr);
    }
}

void KTAppearance::initObject()
{
    KTObject::initObject();
    // An override of initObject must call this one, since setColorForIdentifier uses the
    // dictionary without testing it.
    _colors = KTNewObject<KTDictionary>();
}

void KTAppearance::releaseObjects()
{
    // The first registered appearance observes the preferences, so an appearance leaves the
    // notification centre before its members go. For the others there is nothing registered here
    // to undo.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    KTReleaseAndClear(_colors);
    KTReleaseAndClear(_controlTextColor);
    KTObject::releaseObjects();
}

//==============================================================================
// Registry

KTList* KTAppearance::getRegisteredAppearances()
{
    if (!registry)
        registry = KTNewObject<KTList>();
    return registry;
}

void KTAppearance::registerAppearance(KTAppearance* appearance)
{
    if (!appearance)
        return;
    // Exactly one appearance, the first, follows the preferences.
    if (getRegisteredAppearances()->getCount() == 0)
        KTNotificationCenter::getDefaultCenter()->registerObserver(appearance, KTPreferencesDidChangeNotificationFunc(), nullptr);
    // Added after the count was read: the other way round the count would never be 0 and no
    // appearance would observe the preferences. Duplicates are not looked for; lookups simply stop
    // at the earlier entry.
    getRegisteredAppearances()->addObject(appearance);
}

// The order matters. On an empty registry the simple appearance comes first, so it becomes the
// preferences observer and the fallback at index 0. Built-in themes precede bundles, so a bundle
// that repeats a built-in title or identifier is not the one a lookup returns.
void KTAppearance::registerAppearances()
{
    registerNew<KTAppearance>();
    registerNew<KTMetalAppearance>();
    registerNew<KTCarbonAppearance>();
    // Bundles name their class; it must be registered before they are read.
    KTBitmapAppearance::getClassDescriptionOfClass();
    KTVectorAppearance::getClassDescriptionOfClass();
    KTList* bundles = getDirectories();
    for (int i = 0; i < bundles->getCount(); ++i)
        registerBundle(static_cast<KTFilePath*>(bundles->getObjectAtIndex(i)));
}

KTList* KTAppearance::getRegisteredTitles()
{
    // Called for its effect of filling the registry, which the loop below reads directly.
    if (!current)
        getCurrentAppearance();
    KTList* titles = KTList::createWithObjects(nullptr);
    for (int i = 0; i < registry->getCount(); ++i)
        if (KTString* title = static_cast<KTAppearance*>(registry->getObjectAtIndex(i))->getTitle())
            titles->addObject(title);
    return titles;
}

KTAppearance* KTAppearance::getNativeAppearance() { return getAppearanceWithIdentifier(KTSTR("CarbonAppearance")); }

// The application's resources come before the user's folder. Bundles are registered in this order,
// so of two with the same title the application's is found first.
KTList* KTAppearance::getSearchDirectories()
{
    KTList* folders = KTList::createWithObjects(nullptr);
    KTApplication* application = KTApplication::getApplication();
    if (application)
        if (KTFilePath* resources = application->getResourceFilePath())
            folders->addObject(resources);
    // The user's own bundles: "Appearances" in the application's data folder
    // (~/.local/share/<title>/Appearances). Linux has no ~/Library/Application
    // Support: a folder there would be one that no Linux user looks in.
    const std::string data = Platform::getDataDirectory();
    KTString* title = application ? application->getTitle() : nullptr;
    // Without a data directory or a title there is no user folder to name, and only the resources
    // are searched.
    if (!data.empty() && title && title->getLength() > 0) {
        // Each step may yield nil, which falls through the remaining tests so that no partial path
        // is added.
        KTFilePath* path = KTFilePathForSystemPath(data);
        if (path)
            path = path->getSubpath(KTFilePath::getFilenameForString(title));
        if (path)
            path = path->getSubpath(KTSTR("Appearances"));
        if (path)
            folders->addObject(path);
    }
    return folders;
}

// Looks one level deep in each search folder and takes only directories with the extension
// "appearance"; a plain file of that name is ignored. Folders that do not exist, which is normal
// for the user's own, are skipped.
KTList* KTAppearance::getDirectories()
{
    KTList* bundles = KTList::createWithObjects(nullptr);
    KTList* folders = getSearchDirectories();
    for (int i = 0; i < folders->getCount(); ++i) {
        auto* folder = static_cast<KTFilePath*>(folders->getObjectAtIndex(i));
        if (!folder->isDirectory())
            continue;
        KTList* entries = folder->getDirectoryContent();
        // The condition tests the listing too, so a nil listing counts as an empty folder.
        for (int j = 0; entries && j < entries->getCount(); ++j) {
            auto* entry = static_cast<KTFilePath*>(entries->getObjectAtIndex(j));
            KTString* extension = entry->getFileExtension();
            if (entry->isDirectory() && entry->getPosixPath() && extension && extension->isEqualToCString("appearance"))
                bundles->addObject(entry);
        }
    }
    return bundles;
}

KTFileType* KTAppearance::getFileType()
{
    // The initialiser runs once, on the first call, and later calls return the same object.
    static KTFileType* type = [] {
        KTFileType* made = KTNewObject<KTFileType>();
        made->setTitle(KTSTR("KT Appearance"));
        made->setIdentifier(KTSTR("org.zephra.kt.appearance"));
        made->addExtension(KTSTR("appearance"));
        return made;
    }();
    return type;
}

KTAppearance* KTAppearance::getAppearanceWithIdentifier(KTObject* identifier)
{
    if (!registry)
        registerAppearances();
    if (KTAppearance* found = firstWithIdentifier(identifier))
        return found;
    // A nil identifier also ends up here and is logged as an empty string.
    KTString* description = identifier ? identifier->getObjectDescription() : nullptr;
    KTLog("Appearance with identifer %s not found. Available idnetifiers are:", description ? description->getCString() : "");
    for (int i = 0; i < registry->getCount(); ++i) {
        KTString* own = static_cast<KTAppearance*>(registry->getObjectAtIndex(i))->getIdentifier();
        KTLog("%s", own ? own->getCString() : "");
    }
    return nullptr;
}

// Later choices override earlier ones: the native appearance, else the first registered, then the
// theme the preference names. With "Simple Appearance" stored, the simple theme is chosen even
// though the native one was found. The pointer is assigned directly, so this first choice runs no
// hooks and posts no notification.
KTAppearance* KTAppearance::getCurrentAppearance()
{
    if (current)
        return current;
    // A second pass (after nil was made current) would only append copies
    // that lookups never reach.
    if (!registry || registry->getCount() == 0)
        registerAppearances();
    current = firstWithIdentifier(KTSTR("CarbonAppearance"));
    if (!current && registry->getCount() > 0)
        current = static_cast<KTAppearance*>(registry->getObjectAtIndex(0));
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences()) {
        KTString* title = KTCast<KTString>(preferences->getObjectForKey(KTSTR("KTAppearanceTitle")));
        // A stored title that matches no registered theme, perhaps of a bundle since removed,
        // leaves the earlier choice in place.
        if (KTAppearance* chosen = title ? firstWithTitle(title) : nullptr)
            current = chosen;
    }
    return current;
}

// Both hooks run before the pointer moves, so a theme that is being replaced is still the current
// one inside them; the notification follows, so its observers already get the new theme. Setting
// the same appearance again skips the resign hook but repeats the other hook and the notification.
void KTAppearance::setCurrentAppearance(KTAppearance* appearance)
{
    if (appearance != current && current)
        current->willResignCurrentAppearance();
    if (appearance)
        appearance->willBecomeCurrentAppearance();
    current = appearance;
    if (appearance)
        KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTAppearanceChangedNotification"), appearance);
}

// Reached by the appearance that observes the preferences, but the switch may go to any registered
// theme, not just the receiver.
void KTAppearance::handleNotification(KTNotification* notification)
{
    KTString* name = notification->getName();
    KTDictionary* info = notification->getUserInfo();
    if (name && name->isEqualTo(KTPreferencesDidChangeNotificationFunc()) && info) {
        KTString* key = KTCast<KTString>(info->getObjectForKey(KTSTR("key")));
        KTPreferences* preferences = KTPreferences::getDefaultPreferences();
        // The notification supplies only the key; the title is read from the preferences. A title
        // that matches no theme changes nothing.
        if (key && key->isEqualToCString("KTAppearanceTitle") && preferences)
            if (KTString* title = KTCast<KTString>(preferences->getObjectForKey(key)))
                if (KTAppearance* chosen = firstWithTitle(title))
                    setCurrentAppearance(chosen);
    }
    // Passed on in every case, whether or not a switch took place.
    KTObject::handleNotification(notification);
}

//==============================================================================
// The simple appearance

KTString* KTAppearance::getTitle() { return KTSTR("Simple Appearance"); }
KTString* KTAppearance::getIdentifier() { return KTSTR("SimpleAppearance"); }
void KTAppearance::willResignCurrentAppearance() {}
void KTAppearance::willBecomeCurrentAppearance() {}
KTImage* KTAppearance::getImageWithName(KTString*) { return nullptr; }
// Reads nothing, so a bundle that names KTAppearance itself yields one more plain simple
// appearance.
void KTAppearance::initWithFilePath(KTFilePath*) {}
void KTAppearance::runEditor() {}

//==============================================================================
// Fonts

namespace {

// Looked up on every request: the font caches own their fonts, and their
// clean-up at the task's end releases them, so a pointer kept here would
// outlive the font. The name cache makes the look-up cheap.
KTFont* plainFont(const char* family, float height)
{
    return KTFont::getFontWithNameAndStyleOfHeight(KTString::createWithCString(family), 0, height);
}

} // namespace

KTFont* KTAppearance::getSystemFont() { return plainFont("Helvetica", 12); }
KTFont* KTAppearance::getSmallSystemFont() { return plainFont("Helvetica", 10); }
KTFont* KTAppearance::getUserFont() { return plainFont("Helvetica", 12); }
KTFont* KTAppearance::getFixedWidthFont() { return plainFont("Courier", 12); }
// The simple theme has no large font, so callers must be ready for nil.
KTFont* KTAppearance::getLargeFont() { return nullptr; }

//==============================================================================
// Colours

namespace {

// The weight of 0.5 gives neither colour the upper hand.
KTColor* mix(KTColor* a, KTColor* b) { return KTColor::createWithColors(a, b, 0.5f); }

} // namespace

KTColor* KTAppearance::getBlackColor()
{
    // Made on first use and then shared by all appearances, as are the three base colours below,
    // so a caller must not alter it.
    static KTColor* color = KTColor::createStaticWithRGBValues(0, 0, 0);
    return color;
}

KTColor* KTAppearance::getWhiteColor()
{
    static KTColor* color = KTColor::createStaticWithRGBValues(1, 1, 1);
    return color;
}

KTColor* KTAppearance::getDarkGrayColor()
{
    static KTColor* color = KTColor::createStaticWithRGBValues(0.6f, 0.625f, 0.65f);
    return color;
}

KTColor* KTAppearance::getLightGrayColor()
{
    static KTColor* color = KTColor::createStaticWithRGBValues(0.825f, 0.85f, 0.8f);
    return color;
}

KTColor* KTAppearance::getColorForIdentifier(KTString* identifier)
{
    // The cast relies on the dictionary holding nothing but colours, which the parameter type of
    // setColorForIdentifier sees to.
    return identifier && _colors ? static_cast<KTColor*>(_colors->getObjectForKey(identifier)) : nullptr;
}

void KTAppearance::setColorForIdentifier(KTColor* color, KTString* identifier)
{
    // Nil is not a way to remove an entry: both arguments are required.
    KTAssert(color);
    KTAssert(identifier);
    _colors->setObjectForKey(color, identifier);
}

void KTAppearance::setControlTextColor(KTColor* color) { KTAssign(_controlTextColor, color); }

// Several of these colours follow another: the dragging indicator takes the focus indicator's
// colour and the clip view takes the window background. Changing the first of such a pair changes
// the second as well.
KTColor* KTAppearance::getWindowBackgroundColor() { return getLightGrayColor(); }
KTColor* KTAppearance::getWindowBorderColor() { return getBlackColor(); }
KTColor* KTAppearance::getGridColor() { return getLightGrayColor(); }
KTColor* KTAppearance::getKeyboardFocusIndicatorColor() { return getDarkGrayColor(); }
KTColor* KTAppearance::getDraggingDestinationIndicatorColor() { return getKeyboardFocusIndicatorColor(); }
KTColor* KTAppearance::getClipViewBackgroundColor() { return getWindowBackgroundColor(); }
KTColor* KTAppearance::getMenuBackgroundColor() { return mix(getLightGrayColor(), getWhiteColor()); }
KTColor* KTAppearance::getMenuTextColor() { return getBlackColor(); }
KTColor* KTAppearance::getMenuSelectedTextColor() { return getWhiteColor(); }
KTColor* KTAppearance::getMenuSelectedTextBackgroundColor() { return getDarkGrayColor(); }
KTColor* KTAppearance::getControlTextColor(KTControlType, char, char) { return getBlackColor(); }
KTColor* KTAppearance::getSelectedTextBackgroundColor(KTControlType, char) { return mix(getLightGrayColor(), getWhiteColor()); }

KTColor* KTAppearance::getMarkedTextBackgroundColor(KTControlType type, char enabled)
{
    return getSelectedTextBackgroundColor(type, enabled);
}

KTColor* KTAppearance::getSelectedTextColor(KTControlType type, char enabled) { return getControlTextColor(type, enabled, false); }

// The order of the tests decides the result. The level meter ignores both flags, a pressed arrow
// button is dark even when disabled, and only then does disabled turn everything else light gray.
// An enabled combo box is therefore white and a disabled one light gray.
KTColor* KTAppearance::getControlBackgroundColor(KTControlType type, char enabled, char pressed)
{
    if (type == KTControlTypeLevelMeter)
        return mix(getLightGrayColor(), getDarkGrayColor());
    // A range test, which needs the four arrow button types to stay next to each other in the
    // enum, from left to down.
    const bool isArrowButton = type >= KTControlTypeScrollerLeftButton && type <= KTControlTypeScrollerDownButton;
    if (pressed && isArrowButton)
        return getDarkGrayColor();
    if (!enabled)
        return getLightGrayColor();
    switch (type) {
    case KTControlTypePushButton:
    case KTControlTypePopUpButton:
    case KTControlTypePullDownButton:
    case KTControlTypeScrollerLeftButton:
    case KTControlTypeScrollerRightButton:
    case KTControlTypeScrollerUpButton:
    case KTControlTypeScrollerDownButton:
    case KTControlTypeComboBoxButton:
        return mix(getLightGrayColor(), getWhiteColor());
    case KTControlTypeScroller:
    case KTControlTypeSlider:
    case KTControlTypeVolumeSlider:
        return mix(getLightGrayColor(), getDarkGrayColor());
    case KTControlTypeTextField:
    case KTControlTypeDataField:
    case KTControlTypeComboBox:
        return getWhiteColor();
    // The separate horizontal and vertical scroller types are not listed above, so they take the
    // light gray.
    default:
        return getLightGrayColor();
    }
}

// Disabled is tested first here, so the flag for pressed matters only for enabled controls.
KTColor* KTAppearance::getControlKnobColor(KTControlType type, char enabled, char pressed)
{
    if (!enabled)
        return getLightGrayColor();
    switch (type) {
    case KTControlTypeSwitchButton:
    case KTControlTypeRadioButton:
    case KTControlTypeScroller:
    case KTControlTypeSlider:
    case KTControlTypeCircularSlider:
    case KTControlTypeVolumeSlider:
        return mix(getLightGrayColor(), getWhiteColor());
    case KTControlTypeProgressBar:
        return mix(getLightGrayColor(), getDarkGrayColor());
    case KTControlTypeTriangle:
        return pressed ? getDarkGrayColor() : getBlackColor();
    // For the level meter, pressed does not mean a mouse press: drawControlKnob passes false for
    // the level, which gives white, and true for the peak mark, which gives black.
    case KTControlTypeLevelMeter:
        return pressed ? getBlackColor() : getWhiteColor();
    default:
        return getLightGrayColor();
    }
}
