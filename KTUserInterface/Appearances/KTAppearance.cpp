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

KTColor* KTAppearance::getWindowBackgroundColor() { return KTColor::createWithRGBValues(0.825f, 0.85f, 0.8f); }

void KTAppearance::drawDraggingDestinationIndicator(KTGraphicsContext* context, _KTRect rect)
{
    if (!context)
        return;
    context->saveState();
    context->setColor(KTColor::createWithRGBValues(0.5f, 0.5f, 0.5f));
    context->setLineWidth(1.0f);
    context->strokeRect(rect);
    context->restoreState();
}
