// OVAgreementController: the sheet that shows the agreement texts of the
// sound banks waiting to be registered, one after another, over the
// instrument panel. A bank is registered only when its text is accepted;
// refusing drops it. After the last accepted bank the set-up sheet comes back
// with the new bank selected.
//
//     OVAgreementController* agreement = controller->getAgreementPanel();
//     agreement->addSoundBank(bank);                       // a bank with an "agreement.txt"
//     if (agreement->hasSoundbanksToAgree())
//         rootView->runSheetController(agreement);         // shows the first text
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTUserInterface/Controllers/KTViewController.h"

class KTAction;
class KTList;
class KTTextView;
class OVProcessorController;
class OVSoundbank;

class OVAgreementController : public KTViewController {
    KT_DECLARE_CLASS(OVAgreementController)
    KT_DECLARE_METHOD_TABLE()
public:
    static void setUpClassDescription(KTClassDescription* d);
    // Makes the list of waiting banks.
    void initObject() override;
    void releaseObjects() override;
    // "OVAgreement"; its text view must be there and is made read-only.
    void makeView() override;
    // Shows the first waiting bank's text (an empty text without one).
    void viewWasAddedToRootView() override;

    // Nothing for nil.
    void addSoundBank(OVSoundbank* bank);
    bool hasSoundbanksToAgree() const;
    KTList* getSoundbanksToAgree() const { return _soundbanks; }
    // Retained.
    void setProcessorController(OVProcessorController* controller);
    OVProcessorController* getProcessorController() const { return _processorController; }
    KTTextView* getTextView() const { return _textView; }

    // Registers the first waiting bank, then shows the next text or, after
    // the last one, the set-up sheet.
    void accept(KTAction* action);
    // Drops the first waiting bank, then shows the next text if there is one.
    void acceptNot(KTAction* action);

private:
    // Stops the sheet; the root view it ran on, or nil.
    KTRootView* stopSheet();

    KTTextView* _textView = nullptr;
    KTList* _soundbanks = nullptr;
    OVProcessorController* _processorController = nullptr;
};

KTObject* _KTNew_OVAgreementController();
