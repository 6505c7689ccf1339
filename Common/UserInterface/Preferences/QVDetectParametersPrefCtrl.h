// QVDetectParametersPrefCtrl: the "Detection" page of the preferences window.
// It offers the stored detection parameter sets ("QVDetectSoundFileParameterSets")
// by title; choosing one selects it through the family's preferences, which
// also stops asking whether custom parameters are active. It also makes the
// default sets of a first start.
//
//     QVDetectParametersPrefCtrl::createDefaultParameterSetsIfNecessary();
//     panel->addPreferenceController(KTSTR("Detection"), KTNewObject<QVDetectParametersPrefCtrl>());
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Preferences/KTPreferenceController.h"

class QVDetectParametersPrefCtrl : public KTPopUpPrefCtrl {
    KT_DECLARE_CLASS(QVDetectParametersPrefCtrl)
public:
    void initObject() override;
    // The titles of the stored sets become the values before the pop-up is built.
    void addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame) override;
    // Selects the chosen set by title (QVPreferences::setSelectedDetectSoundFileParameterSet).
    void handleAction(KTAction* action) override;

    // When the stored list is missing or empty: the melodic and percussive
    // presets, and the polyphonic one while the polyphonic algorithm is on.
    static void createDefaultParameterSetsIfNecessary();
    // The titles of the stored sets, in their order.
    static KTList* getParameterSetTitles();
};

KTObject* _KTNew_QVDetectParametersPrefCtrl();
