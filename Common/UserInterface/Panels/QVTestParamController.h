// QVTestParamController: a developer window for tuning the resynthesis
// algorithms by hand. It shows the current arrangement's twenty free test
// parameters in number fields, labels them for the algorithm chosen in its
// pop-up and writes every edit straight into the current arrangement.
//
//     QVTestParamController::si()->showPanel();
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTList;
class KTPopUpButton;

class QVTestParamController : public KTWindowController {
    KT_DECLARE_CLASS(QVTestParamController)
public:
    static constexpr int kParameterCount = 20;

    // The one window, built when the controller is made.
    static QVTestParamController* si();

    // Observes "QVTestParametersChangedNotification" from any sender.
    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;
    void handleAction(KTAction* action) override;
    void makeWindow() override;

    // Brings the window front when hidden, then shows the current values.
    void showPanel();
    // Shows the current values while the window is visible.
    void update();
    int getAlgorithmIndex();
    // Offered to the algorithms; nothing reads it yet.
    int getVariationIndex();
    // Titles the labels for the chosen algorithm.
    void updateLabels();

    KTList* getFields() const { return _fields; }
    KTList* getLabels() const { return _labels; }
    KTPopUpButton* getAlgorithmPopUp() const { return _algorithmPopUp; }
    KTPopUpButton* getVariationPopUp() const { return _variationPopUp; }

private:
    void loadFields();

    KTList* _fields = nullptr;
    KTList* _labels = nullptr;
    KTPopUpButton* _algorithmPopUp = nullptr;
    KTPopUpButton* _variationPopUp = nullptr;
};

KTObject* _KTNew_QVTestParamController();
