// The detection page: the stored parameter sets and the default ones.
#include "Common/UserInterface/Preferences/QVDetectParametersPrefCtrl.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Responders/KTAction.h"

KT_IMPLEMENT_CLASS(QVDetectParametersPrefCtrl, KTPopUpPrefCtrl)

void QVDetectParametersPrefCtrl::initObject()
{
    KTPopUpPrefCtrl::initObject();
    setKey(KTSTR("QVSelectedDetectSoundFileParameterSetTitle"));
    setTitle(KTLocale::getUserLocalizedCString("Parameter Set:", "Preferences"));
}

KTList* QVDetectParametersPrefCtrl::getParameterSetTitles()
{
    KTList* titles = KTList::createWithObjects(nullptr);
    KTList* sets = QVPreferences::si()->getDetectSoundFileParameterSets();
    const int count = sets ? sets->getCount() : 0;
    for (int i = 0; i < count; ++i)
        if (auto* set = KTCast<QVDetectSoundfileParameters>(sets->getObjectAtIndex(i)); set && set->getTitle())
            titles->addObject(set->getTitle());
    return titles;
}

void QVDetectParametersPrefCtrl::addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame)
{
    setValues(getParameterSetTitles());
    KTPopUpPrefCtrl::addViewsToPreferencesController(panel, frame);
}

void QVDetectParametersPrefCtrl::handleAction(KTAction* action)
{
    KTPopUpPrefCtrl::handleAction(action);
    auto* title = KTCast<KTString>(getValue());
    KTList* sets = QVPreferences::si()->getDetectSoundFileParameterSets();
    const int count = sets ? sets->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        auto* set = KTCast<QVDetectSoundfileParameters>(sets->getObjectAtIndex(i));
        if (set && title && set->getTitle() && set->getTitle()->isEqualTo(title)) {
            QVPreferences::si()->setSelectedDetectSoundFileParameterSet(set);
            return;
        }
    }
}

void QVDetectParametersPrefCtrl::createDefaultParameterSetsIfNecessary()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    if (!preferences)
        return;
    KTList* stored = QVPreferences::si()->getDetectSoundFileParameterSets();
    if (stored && stored->getCount() > 0)
        return;
    KTList* sets = KTList::createWithObjects(nullptr);
    auto add = [sets](QVDetectSoundfileParameters* (QVDetectSoundfileParameters::*preset)()) {
        KTRef<QVDetectSoundfileParameters> set = KTRef<QVDetectSoundfileParameters>::adopt(KTNewObject<QVDetectSoundfileParameters>());
        (set.get()->*preset)();
        sets->addObject(set.get());
    };
    add(&QVDetectSoundfileParameters::initWithDefaultValuesForPitchedSounds);
    add(&QVDetectSoundfileParameters::initWithDefaultValuesForPercussiveSounds);
    if (QVHarmovaProcessor::isPolyphonicAlgorithmEnabled())
        add(&QVDetectSoundfileParameters::initWithDefaultValuesForPolyphonicSounds);
    QVPreferences::si()->setDetectSoundFileParameterSets(sets);
}
