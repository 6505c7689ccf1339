// The appearance registry, the current appearance, the note colour tables and
// the colour rules of transitions and formant bars. The drawing of tiles,
// lines and notes is in QVAppearanceDrawing.cpp.
#include "Common/UserInterface/Appearances/QVAppearance.h"

#include "Common/UserInterface/Representations/TZColorTable.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"

#include <algorithm>
#include <cmath>

// Keeps a registry from titles to appearance classes and one current appearance, made from the
// stored title when si() is first asked, or as a plain QVAppearance when that fails.
// registerStandardAppearances must run before si(), or a stored title finds no class. The current
// object observes preference changes and passes them on as an appearance change. Note colours sit
// in a table that is built when first needed and again after it is marked invalid; QVAppearanceX
// builds its table from preferences.
KT_IMPLEMENT_CLASS(QVAppearance, KTObject)
KT_IMPLEMENT_CLASS(QVAppearanceBlue, QVAppearance)
KT_IMPLEMENT_CLASS(QVAppearanceX, QVAppearance)

namespace {

constexpr int kNoteColorCount = 100;

// Returns a reference to the pointer, so callers can also set or clear it. It stays null until the
// first class is registered.
KTDictionary*& registry()
{
    static KTDictionary* titles = nullptr;
    return titles;
}

// The pointer owns one reference, which is released when another appearance is selected or the
// current one is dropped.
QVAppearance*& current()
{
    static QVAppearance* appearance = nullptr;
    return appearance;
}

KTObject* preference(const char* key)
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    return preferences ? preferences->getObjectForKey(KTString::createWithCString(key)) : nullptr;
}

// A missing or non-finite number takes its default.
float numberPreference(const char* key, float fallback)
{
    // A stored object of another type fails the cast and counts as missing.
    auto* number = dynamic_cast<KTNumber*>(preference(key));
    const float value = number ? number->getFloatValue() : fallback;
    return std::isfinite(value) ? value : fallback;
}

void colorPreference(const char* key, float fallback[3], float out[3])
{
    // The fallback applies to the colour as a whole, not to single components.
    auto* color = dynamic_cast<KTColor*>(preference(key));
    out[0] = color ? color->getRedValue() : fallback[0];
    out[1] = color ? color->getGreenValue() : fallback[1];
    out[2] = color ? color->getBlueValue() : fallback[2];
}

void setColor(float red, float green, float blue)
{
    if (KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext())
        gc->setColor(KTColor::createWithRGBValues(red, green, blue));
}

// The notification names the changed preference under "key" in its user info. Without that entry
// the answer is false, and the caller passes the notification to its base class.
bool isChangedPreference(KTNotification* notification, std::initializer_list<const char*> keys)
{
    if (!notification || !notification->getName()->isEqualTo(KTPreferencesDidChangeNotificationFunc()))
        return false;
    KTDictionary* info = notification->getUserInfo();
    KTObject* key = info ? info->getObjectForKey(KTSTR("key")) : nullptr;
    if (!key)
        return false;
    for (const char* name : keys)
        if (key->isEqualTo(KTString::createWithCString(name)))
            return true;
    return false;
}

void postAppearanceChange(QVAppearance* sender)
{
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTAppearanceDidChangeNotification"), sender);
}

} // namespace

void QVAppearance::initObject()
{
    KTObject::initObject();
    // The table is only created here; its colours are computed at the first getNoteColorTable().
    _noteColorTable = KTNewObject<TZColorTable>();
    _noteColorTable->initWithSize(kNoteColorCount);
}

void QVAppearance::releaseObjects()
{
    KTReleaseAndClear(_noteColorTable);
    KTObject::releaseObjects();
}

//==============================================================================
// The registry

QVAppearance* QVAppearance::si()
{
    if (!current()) {
        if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
            if (KTString* title = preferences->getStringValueForKey(KTSTR("QVAppearanceStyle")))
                selectAppearanceWithTitle(title);
    }
    // Reached with nothing selected when no title is stored or its class is not registered.
    if (!current()) {
        current() = KTNewObject<QVAppearance>();
        current()->activate();
    }
    return current();
}

void QVAppearance::registerAppearanceWithTitle(KTString* className, KTString* title)
{
    // An unknown class name or a missing title is ignored without a message. The description is
    // the value stored and the title its key.
    KTClassDescription* description = className ? KTClassDescription::getRegisteredClassDescriptionWithName(className) : nullptr;
    if (!description || !title)
        return;
    if (!registry())
        registry() = KTNewObject<KTDictionary>();
    registry()->setObjectForKey(description, title);
}

void QVAppearance::registerStandardAppearances()
{
    // The classes must be known by name before they can be registered.
    QVAppearance::getClassDescriptionOfClass();
    QVAppearanceBlue::getClassDescriptionOfClass();
    QVAppearanceX::getClassDescriptionOfClass();
    registerAppearanceWithTitle(KTSTR("QVAppearance"), KTSTR("Gray"));
    registerAppearanceWithTitle(KTSTR("QVAppearanceBlue"), KTSTR("Blue"));
    registerAppearanceWithTitle(KTSTR("QVAppearanceX"), KTSTR("Custom"));
}

void QVAppearance::releaseCurrentAppearance()
{
    if (QVAppearance* appearance = current()) {
        // Cleared first, so that nothing running during deactivate() or release() can reach the
        // departing object through current().
        current() = nullptr;
        appearance->deactivate();
        appearance->release();
    }
}

void QVAppearance::_resetRegistry()
{
    // The current appearance goes before the registry. A later registration starts a new
    // dictionary.
    releaseCurrentAppearance();
    if (KTDictionary* titles = registry()) {
        registry() = nullptr;
        titles->release();
    }
}

KTList* QVAppearance::getTitlesOfAppearances()
{
    return registry() ? registry()->getAllKeys() : KTList::createWithObjects(nullptr);
}

bool QVAppearance::selectAppearanceWithTitle(KTString* title)
{
    // For an unknown title the method returns false and leaves the current appearance as it is.
    // Selecting the title already in use still makes a new object.
    auto* description = registry() && title ? static_cast<KTClassDescription*>(registry()->getObjectForKey(title)) : nullptr;
    QVAppearance* appearance = description ? KTCast<QVAppearance>(description->newObject()) : nullptr;
    if (!appearance)
        return false;
    // Must come before activate(), which in QVAppearanceX already uses _noteColorTable.
    appearance->_initNewObject();
    QVAppearance* previous = current();
    if (previous) {
        previous->deactivate();
        previous->release();
    }
    current() = appearance;
    appearance->activate();
    // The first selection, as made from si(), replaces nothing and so is not announced.
    if (previous)
        postAppearanceChange(appearance);
    return true;
}

//==============================================================================
// Life and preferences

void QVAppearance::activate()
{
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTPreferencesDidChangeNotificationFunc(), nullptr);
}

// Counterpart of activate(); the code that drops the current appearance calls it before release().
void QVAppearance::deactivate() { KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr); }

void QVAppearance::handleNotification(KTNotification* notification)
{
    // A change of lightness leaves this class's note colours valid, so only the announcement is
    // needed. Other notifications go to KTObject.
    if (isChangedPreference(notification, {"QVUnselectedNoteLightness"})) {
        postAppearanceChange(this);
        return;
    }
    KTObject::handleNotification(notification);
}

// Gives 0.9 when nothing usable is stored; a stored 3 comes back as 1.
float QVAppearance::getUnselectedNoteLightness()
{
    // Above 1.25 the blob colours would be read past the table's end.
    return std::clamp(numberPreference("QVUnselectedNoteLightness", 0.9f), 0.0f, 1.0f);
}

//==============================================================================
// Colours

void QVAppearance::_makeNoteColorTable()
{
    const int n = _noteColorTable->size();
    for (int i = 0; i < n; ++i) {
        // Falls from 0.98 at the first entry towards 0. It must stay positive, because a negative
        // base would make the square root below NaN.
        double a = 1.0 - double(i) / n - 0.02;
        if (a <= 0)
            a = 0.001;
        // Entry 50 of 100 has a = 0.48 and base of about 0.32. That gives hue 1.07, wrapped to
        // 0.07, saturation about 0.56 and brightness about 0.90.
        const double base = std::asin(a) / 1.570795;
        double hue = 1.2 - 0.4 * base;
        while (hue > 1)
            hue -= 1;
        _noteColorTable->setHSB(i, float(hue), float(std::pow(base, 0.5)), float(std::pow(1 - 0.9 * base, 0.3)));
    }
    // Replaces the computed first entry with a fixed colour, so it has to follow the loop.
    _noteColorTable->setHSB(0, 1, 1, 0.5f);
    _noteColorTable->setValid(true);
}

TZColorTable* QVAppearance::getNoteColorTable()
{
    // Building on demand lets a preference change simply mark the table invalid; several changes
    // in a row cost one rebuild.
    if (!_noteColorTable->isValid())
        _makeNoteColorTable();
    return _noteColorTable;
}

KTColor* QVAppearance::noteColorAt(float fraction)
{
    TZColorTable* table = getNoteColorTable();
    // Fraction 0.5 of 100 colours gives index 50. The value is limited to -1 up to the table size
    // before the conversion, because a float outside the range of int has no defined result.
    const float index = fraction * table->size();
    // The table clamps the index; a non-finite one would not convert.
    return table->getColor(std::isfinite(index) ? int(std::clamp(index, -1.0f, float(table->size()))) : 0);
}

KTColor* QVAppearance::getTransparentColor()
{
    // Made once and shared by all callers, so they get the same object every time.
    static KTColor* const transparent = KTColor::createStaticWithRGBValues(0, 1, 0);
    return transparent;
}

bool QVAppearance::backgroundTilesAreOpaque() { return true; }
bool QVAppearance::hasGrayBackground() { return true; }

// Part 0 gets the stronger shade and the other parts a paler one; selection deepens either.
// QVAppearanceBlue gets the blue set just by overriding hasGrayBackground().
void QVAppearance::setColorForNoteTransition(char part, char selected)
{
    if (hasGrayBackground()) {
        if (part == 0)
            selected ? setColor(1, 0.3f, 0) : setColor(1, 0.5f, 0);
        else
            selected ? setColor(1, 0.75f, 0.5f) : setColor(1, 0.9f, 0.8f);
    } else {
        if (part == 0)
            selected ? setColor(0, 0, 1) : setColor(0.3f, 0.3f, 1);
        else
            selected ? setColor(0.5f, 0.5f, 1) : setColor(0.8f, 0.8f, 1);
    }
}

void QVAppearance::setColorForSelectedFormantBar(char part)
{
    // On gray both parts share one colour; part matters only on the other background.
    if (hasGrayBackground())
        setColor(1, 0.5f, 0);
    else if (part == 0)
        setColor(1, 0.4f, 0.4f);
    else
        setColor(1, 0, 0);
}

char QVAppearance::setSameColorsFlag(char flag)
{
    // Returns the old state as 0 or 1, so a caller can set the flag for a while and then put it
    // back.
    const char previous = _sameColorsFlag ? 1 : 0;
    _sameColorsFlag = flag != 0;
    return previous;
}

//==============================================================================
// The variants

bool QVAppearanceBlue::hasGrayBackground() { return false; }

void QVAppearanceX::releaseObjects()
{
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    QVAppearance::releaseObjects();
}

void QVAppearanceX::activate()
{
    // Colours are computed again from the preferences at the next request.
    _noteColorTable->setValid(false);
    QVAppearance::activate();
}

void QVAppearanceX::handleNotification(KTNotification* notification)
{
    if (isChangedPreference(notification,
            {"QVBackgroundColor", "QVNoteColor", "QVNoteBorderColor", "QVNoteBrightness", "QVUnselectedNoteLightness"})) {
        // Invalidated before the announcement, so an observer that asks for colours while handling
        // it gets the new ones.
        _noteColorTable->setValid(false);
        postAppearanceChange(this);
        return;
    }
    QVAppearance::handleNotification(notification);
}

void QVAppearanceX::_makeNoteColorTable()
{
    float black[3] = {0, 0, 0};
    float pale[3] = {0.9f, 0.9f, 1};
    float border[3], note[3];
    colorPreference("QVNoteBorderColor", black, border);
    colorPreference("QVNoteColor", pale, note);
    // A brightness of 0 or below would divide by zero in the exponent.
    const double k = std::max(0.01f, numberPreference("QVNoteBrightness", 1));
    const int n = _noteColorTable->size();
    for (int i = 0; i < n; ++i) {
        // The share of the note colour in a blend from the border colour. With brightness 1, entry
        // 25 of 100 takes 0.25; with brightness 2 it takes the square root, 0.5, so higher values
        // reach the note colour sooner. As i stays below n, the share stays below 1.
        const float e = float(std::pow(double(i) / n, 1 / k));
        _noteColorTable->setRGB(i, border[0] + e * (note[0] - border[0]), border[1] + e * (note[1] - border[1]),
            border[2] + e * (note[2] - border[2]));
    }
    _noteColorTable->setRGB(0, border[0], border[1], border[2]);
    _noteColorTable->setValid(true);
}

void QVAppearanceX::getBackgroundColorPreference(float out[3])
{
    // These components are used only when no background colour is stored.
    float fallback[3] = {0.56078434f, 0.61960787f, 0.8047619f};
    colorPreference("QVBackgroundColor", fallback, out);
}
