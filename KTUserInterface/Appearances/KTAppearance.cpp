// KTAppearance: the registry, the current appearance and the simple theme.
#include "KTUserInterface/Appearances/KTAppearance.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Text/KTFont.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_CLASS(KTAppearance, KTObject)

namespace {

KTList* registry = nullptr;
// Not retained: always one of the registry's members, or nil.
KTAppearance* current = nullptr;
bool cleanUpRegistered = false;

void cleanUp(void*)
{
    KTAppearance::setCurrentAppearance(nullptr);
    if (registry)
        registry->removeAllObjects();
    KTReleaseAndClear(registry);
    cleanUpRegistered = false;
}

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

} // namespace

KTAppearance::KTAppearance()
{
    if (!cleanUpRegistered) {
        cleanUpRegistered = true;
        KTTask::getCurrentTask()->registerCleanUpHandler(cleanUp, nullptr);
    }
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
    if (appearance)
        getRegisteredAppearances()->addObject(appearance);
}

void KTAppearance::registerAppearances()
{
    KTRef<KTAppearance> simple = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
    registerAppearance(simple.get());
}

KTAppearance* KTAppearance::getAppearanceWithIdentifier(KTObject* identifier)
{
    if (!registry)
        registerAppearances();
    if (KTAppearance* found = firstWithIdentifier(identifier))
        return found;
    KTString* description = identifier ? identifier->getObjectDescription() : nullptr;
    KTLog("Appearance with identifer %s not found. Available idnetifiers are:", description ? description->getCString() : "");
    for (int i = 0; i < registry->getCount(); ++i) {
        KTString* own = static_cast<KTAppearance*>(registry->getObjectAtIndex(i))->getIdentifier();
        KTLog("%s", own ? own->getCString() : "");
    }
    return nullptr;
}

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
        if (KTAppearance* chosen = title ? firstWithTitle(title) : nullptr)
            current = chosen;
    }
    return current;
}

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

//==============================================================================
// The simple appearance

KTString* KTAppearance::getTitle() { return KTSTR("Simple Appearance"); }
KTString* KTAppearance::getIdentifier() { return KTSTR("SimpleAppearance"); }
void KTAppearance::willResignCurrentAppearance() {}
void KTAppearance::willBecomeCurrentAppearance() {}
KTImage* KTAppearance::getImageWithName(KTString*) { return nullptr; }

//==============================================================================
// Menus of the simple appearance

namespace {

// Margins of a menu cell: left of the title (room for a check mark when the
// menu has a check column), right of it (room for the submenu arrow).
constexpr float kMenuCellLeftMargin = 12;
constexpr float kMenuCellCheckColumn = 14;
constexpr float kMenuCellRightMargin = 20;
constexpr float kMenuSeparatorHeight = 8;

} // namespace

KTFont* KTAppearance::getSystemFont() { return KTFont::getSystemFont(); }

_KTSize KTAppearance::getMenuCellSize(KTString* title, KTFont* font, bool hasCheckColumn)
{
    if (title && title->isEqualTo(KTSTR("-")))
        return KTMakeSize(kMenuCellLeftMargin + kMenuCellRightMargin, kMenuSeparatorHeight);
    KTFont* shown = font ? font : getSystemFont();
    const _KTSize text = shown->getSizeOfString(title);
    const float lineHeight = std::max(text.height, shown->getHeight()) + 6;
    return KTMakeSize(text.width + kMenuCellLeftMargin + kMenuCellRightMargin + (hasCheckColumn ? kMenuCellCheckColumn : 0),
        std::ceil(lineHeight));
}

void KTAppearance::drawMenuBackground(KTGraphicsContext* context, _KTRect rect, int)
{
    if (!context)
        return;
    context->setColor(KTColor::whiteColor());
    context->fillRect(rect);
    context->setColor(KTColor::darkGrayColor());
    context->setLineWidth(1);
    context->strokeRect(KTMakeRect(rect.x + 0.5f, rect.y + 0.5f, rect.width - 1, rect.height - 1));
}

void KTAppearance::drawMenuCell(KTGraphicsContext* context, _KTRect rect, KTString* title, KTFont* font, int alignment,
    bool hasSubmenu, bool isEnabled, bool isHighlighted, bool isChecked, bool hasCheckColumn)
{
    if (!context)
        return;
    if (title && title->isEqualTo(KTSTR("-"))) {
        context->setColor(KTColor::lightGrayColor());
        context->setLineWidth(1);
        const float y = rect.y + std::floor(rect.height / 2) + 0.5f;
        context->strokeLine(rect.x + 4, y, rect.x + rect.width - 4, y);
        return;
    }
    if (isHighlighted) {
        context->setColor(KTColor::createWithRGBValues(0.2f, 0.4f, 0.8f));
        context->fillRect(rect);
    }
    KTColor* textColor = !isEnabled ? KTColor::lightGrayColor() : isHighlighted ? KTColor::whiteColor() : KTColor::blackColor();
    context->setColor(textColor);
    context->setFont(font ? font : getSystemFont());
    const float left = kMenuCellLeftMargin + (hasCheckColumn ? kMenuCellCheckColumn : 0);
    if (isChecked) {
        // A check mark in the check column.
        context->setLineWidth(2);
        const float x = rect.x + 6;
        const float middle = rect.y + rect.height / 2;
        context->strokeLine(x, middle, x + 3, middle + 3);
        context->strokeLine(x + 3, middle + 3, x + 9, middle - 4);
    }
    const _KTRect textRect = KTMakeRect(rect.x + left, rect.y, rect.width - left - kMenuCellRightMargin, rect.height);
    context->drawStringInRect(title, textRect, alignment == 255 ? 0 : alignment);
    if (hasSubmenu) {
        const float x = rect.x + rect.width - 12;
        const float middle = rect.y + rect.height / 2;
        context->openPath();
        context->moveTo(x, middle - 4);
        context->lineTo(x + 5, middle);
        context->lineTo(x, middle + 4);
        context->closePath();
        context->fillCurrentPath();
    }
}
