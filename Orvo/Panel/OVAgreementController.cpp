// The agreement sheet: one waiting bank's text at a time.
#include "Orvo/Panel/OVAgreementController.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Text/KTTextView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/Application/OVPreferences.h"
#include "Orvo/Panel/OVProcessorController.h"
#include "Orvo/Soundbanks/OVSoundbank.h"

// The list of banks works as a queue: the text shown is that of entry 0, and both buttons remove
// entry 0. Whatever changes the list while the sheet is up must leave that entry in place, or the
// user would answer for a bank whose text was not shown.
KT_IMPLEMENT_CLASS_WITH_SETUP(OVAgreementController, KTViewController, OVAgreementController::setUpClassDescription)

KT_IMPLEMENT_METHOD_TABLE(OVAgreementController, KTViewController,
    KT_SETTER(OVAgreementController, "accept", "KTAction *", accept),
    KT_SETTER(OVAgreementController, "acceptNot", "KTAction *", acceptNot))

void OVAgreementController::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, OVAgreementController, _textView, "KTTextView", false)->setSourceOwnsDestination(false);
}

void OVAgreementController::initObject()
{
    KTViewController::initObject();
    _soundbanks = KTNewObject<KTList>();
}

void OVAgreementController::releaseObjects()
{
    KTReleaseAndClear(_textView);
    KTReleaseAndClear(_soundbanks);
    KTReleaseAndClear(_processorController);
    KTViewController::releaseObjects();
}

void OVAgreementController::makeView()
{
    // Loading the definition is what connects _textView, through the relationship declared in the
    // class description, so the assertion can only come after it.
    loadViewWithName(KTSTR("OVAgreement"), KTDictionary::create());
    KTAssert(_textView);
    _textView->setEditable(false);
}

void OVAgreementController::viewWasAddedToRootView()
{
    KTViewController::viewWasAddedToRootView();
    if (!_textView)
        return;
    // The same text view serves one bank after another. Emptying it first keeps the previous
    // bank's text from standing there when the next bank has no agreement.
    _textView->setString(KTSTR(""));
    if (_soundbanks->getCount() > 0)
        if (KTString* agreement = static_cast<OVSoundbank*>(_soundbanks->getObjectAtIndex(0))->getAgreement())
            _textView->setString(agreement);
}

void OVAgreementController::addSoundBank(OVSoundbank* bank)
{
    if (bank)
        _soundbanks->addObject(bank);
}

bool OVAgreementController::hasSoundbanksToAgree() const { return _soundbanks->getCount() > 0; }

void OVAgreementController::setProcessorController(OVProcessorController* controller)
{
    if (controller != _processorController)
        KTAssign(_processorController, controller);
}

KTRootView* OVAgreementController::stopSheet()
{
    // The root view is looked up before the sheet is stopped, because the view may no longer lead
    // to it afterwards. It is returned even when another sheet is running, so that callers can
    // still run the next one on it.
    KTRootView* rootView = getView() ? getView()->getRootView() : nullptr;
    if (!rootView || rootView->getSheetController() != this)
        return rootView;
    // The root view lets go of its sheet: this controller lives until the event ends.
    retain();
    autorelease();
    rootView->stopSheetController();
    return rootView;
}

void OVAgreementController::accept(KTAction*)
{
    KTRootView* rootView = stopSheet();
    if (_soundbanks->getCount() == 0)
        return;
    // The reference of its own keeps the bank usable through the calls below, whatever they do to
    // the list.
    KTRef<OVSoundbank> bank = KTRef<OVSoundbank>::retain(static_cast<OVSoundbank*>(_soundbanks->getObjectAtIndex(0)));
    OVSoundbank::addAcceptedSoundbank(bank.get());
    auto* application = KTCast<OVApplication>(KTApplication::getApplication());
    if (application) {
        application->addSoundbank(bank.get());
        if (OVPreferences* preferences = application->getInstrumentPreferences())
            preferences->updateSoundbankPreferences();
    }
    // Posted after the bank has been added and the preferences updated, so that observers find the
    // new configuration. The bank is still entry 0 of the waiting list at this point and is
    // removed only afterwards.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("OVSoundbankConfigurationChangedNotification"), this);
    _soundbanks->removeObjectAtIndex(0);
    // With two banks waiting, the first acceptance leaves one, and running the sheet again shows
    // that bank's text through viewWasAddedToRootView(). The second acceptance empties the list
    // and goes on to the processor controller's set-up.
    if (_soundbanks->getCount() > 0) {
        if (rootView)
            rootView->runSheetController(this);
    } else if (_processorController) {
        _processorController->setup(nullptr);
    }
}

void OVAgreementController::acceptNot(KTAction*)
{
    KTRootView* rootView = stopSheet();
    if (_soundbanks->getCount() == 0)
        return;
    // The bank is neither recorded as accepted nor given to the application. Unlike accept(),
    // refusing the last bank does not call the set-up; the sheet just stays closed.
    _soundbanks->removeObjectAtIndex(0);
    if (_soundbanks->getCount() > 0 && rootView)
        rootView->runSheetController(this);
}
