// The appearance registry, the current appearance and the note colour table.
#include "Common/UserInterface/Appearances/QVAppearance.h"

#include "Common/UserInterface/Representations/TZColorTable.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Graphics/KTColor.h"

#include <cmath>

KT_IMPLEMENT_CLASS(QVAppearance, KTObject)

namespace {

constexpr int kNoteColorCount = 100;

KTDictionary*& registry()
{
    static KTDictionary* titles = nullptr;
    return titles;
}

QVAppearance*& current()
{
    static QVAppearance* appearance = nullptr;
    return appearance;
}

} // namespace

void QVAppearance::initObject()
{
    KTObject::initObject();
    _noteColorTable = KTNewObject<TZColorTable>();
    _noteColorTable->initWithSize(kNoteColorCount);
}

void QVAppearance::releaseObjects()
{
    KTReleaseAndClear(_noteColorTable);
    KTObject::releaseObjects();
}

QVAppearance* QVAppearance::si()
{
    if (!current()) {
        if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
            if (KTString* title = preferences->getStringValueForKey(KTSTR("QVAppearanceStyle")))
                selectAppearanceWithTitle(title);
    }
    if (!current()) {
        current() = KTNewObject<QVAppearance>();
        current()->activate();
    }
    return current();
}

void QVAppearance::registerAppearanceWithTitle(KTString* className, KTString* title)
{
    KTClassDescription* description = className ? KTClassDescription::getRegisteredClassDescriptionWithName(className) : nullptr;
    if (!description || !title)
        return;
    if (!registry())
        registry() = KTNewObject<KTDictionary>();
    registry()->setObjectForKey(description, title);
}

KTList* QVAppearance::getTitlesOfAppearances()
{
    return registry() ? registry()->getAllKeys() : KTList::createWithObjects(nullptr);
}

bool QVAppearance::selectAppearanceWithTitle(KTString* title)
{
    auto* description = registry() && title ? static_cast<KTClassDescription*>(registry()->getObjectForKey(title)) : nullptr;
    QVAppearance* appearance = description ? KTCast<QVAppearance>(description->newObject()) : nullptr;
    if (!appearance)
        return false;
    appearance->_initNewObject();
    QVAppearance* previous = current();
    if (previous) {
        previous->deactivate();
        previous->release();
    }
    current() = appearance;
    appearance->activate();
    if (previous)
        KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTAppearanceDidChangeNotification"), appearance);
    return true;
}

void QVAppearance::activate()
{
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTPreferencesDidChangeNotificationFunc(), nullptr);
}

void QVAppearance::deactivate() { KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr); }

void QVAppearance::handleNotification(KTNotification* notification)
{
    KTDictionary* info = notification ? notification->getUserInfo() : nullptr;
    KTObject* key = info ? info->getObjectForKey(KTSTR("key")) : nullptr;
    if (notification->getName()->isEqualTo(KTPreferencesDidChangeNotificationFunc()) && key
        && key->isEqualTo(KTSTR("QVUnselectedNoteLightness"))) {
        KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTAppearanceDidChangeNotification"), this);
        return;
    }
    KTObject::handleNotification(notification);
}

void QVAppearance::_makeNoteColorTable()
{
    const int n = _noteColorTable->size();
    for (int i = 0; i < n; ++i) {
        double a = 1.0 - double(i) / n - 0.02;
        if (a <= 0)
            a = 0.001;
        const double base = std::asin(a) / 1.570795;
        double hue = 1.2 - 0.4 * base;
        while (hue > 1)
            hue -= 1;
        _noteColorTable->setHSB(i, float(hue), float(std::pow(base, 0.5)), float(std::pow(1 - 0.9 * base, 0.3)));
    }
    _noteColorTable->setHSB(0, 1, 1, 0.5f);
    _noteColorTable->setValid(true);
}

TZColorTable* QVAppearance::getNoteColorTable()
{
    if (!_noteColorTable->isValid())
        _makeNoteColorTable();
    return _noteColorTable;
}

KTColor* QVAppearance::getTransparentColor()
{
    static KTColor* const transparent = KTColor::createStaticWithRGBValues(0, 1, 0);
    return transparent;
}

bool QVAppearance::backgroundTilesAreOpaque() { return true; }
bool QVAppearance::hasGrayBackground() { return true; }

char QVAppearance::setSameColorsFlag(char flag)
{
    const char previous = _sameColorsFlag ? 1 : 0;
    _sameColorsFlag = flag != 0;
    return previous;
}

//==============================================================================
// Time-ruler tiles

#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"

void QVAppearance::drawHrmvHorizRulerViewBackgroundTile(_KTSize size, int highlight, int type)
{
    drawHrmvHorizRulerViewBackgroundTile(size, highlight, type, 0);
}

void QVAppearance::drawHrmvHorizRulerViewBackgroundTile(_KTSize size, int highlight, int type, char red)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (!context)
        return;
    const float w = size.width, h = size.height;
    // Scale and offset of the shading across the width, per band.
    struct Shade {
        float scale, offset;
    };
    const auto upper = [&]() -> Shade {
        if (type == 1)
            return highlight ? Shade{0.2f, 0.8f} : Shade{0.4f, 0.6f};
        if (type == 2)
            return highlight ? Shade{0.35f, 0.65f} : Shade{0.6f, 0.4f};
        return highlight ? Shade{0.25f, 0.75f} : Shade{0.5f, 0.5f};
    };
    const auto lower = [&]() -> Shade {
        if (type == 1)
            return highlight ? Shade{0.55f, 0.45f} : Shade{0.75f, 0.25f};
        if (type == 2)
            return highlight ? Shade{0.65f, 0.35f} : Shade{0.85f, 0.15f};
        return highlight ? Shade{0.6f, 0.4f} : Shade{0.8f, 0.2f};
    };
    const auto band = [&](Shade shade, float top, float bottom) {
        for (float x = 0; x < w; ++x) {
            const float v = (x + 0.5f) / w * shade.scale + shade.offset;
            context->setColor(red ? KTColor::createWithRGBValues(1, v, v) : KTColor::createWithRGBValues(v, v, v));
            context->strokeLine(x + 2, top, x + 2, bottom);
        }
    };
    context->saveState();
    context->setLineWidth(5);
    band(upper(), 0, h - 13);
    band(_sameColorsFlag ? upper() : lower(), h - 13, h);
    context->setColor(KTColor::createWithRGBValues(0.5f, 0.5f, 0.5f));
    context->setLineWidth(1);
    if (!_sameColorsFlag)
        context->strokeLine(0, h - 15, w, h - 15);
    context->restoreState();
    if (KTImage* shine = KTImage::imageWithResourceId(13)) {
        shine->scaleToSize(size);
        shine->compositeAtPoint(KTMakePoint(0, 0), 3);
        shine->scaleToOriginalSize();
    }
}
