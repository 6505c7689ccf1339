// KTBetaChecklistEnvironment: the tester's set-up (computer, system, audio
// hardware and driver, host application, ...), one shared record kept in the
// preferences under "environment" as an XML key-value archive.
// KTBetaChecklistEnvironmentController edits it in the window of
// "KTBetaChecklistEnvironmentController.ktui" (outlet displayGroup) and
// stores it each time the window closes.
//
//     KTBetaChecklistEnvironment* setup = KTBetaChecklistEnvironment::getSharedEnvironment();
//     setup->setComputer(KTSTR("G5"));
//     setup->getDescription();   // "Computer:G5"
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTString;

class KTBetaChecklistEnvironment : public KTObject {
    KT_DECLARE_CLASS(KTBetaChecklistEnvironment)
public:
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    virtual void setProduct(KTString* text);
    virtual KTString* getProduct();
    virtual void setHost(KTString* text);
    virtual KTString* getHost();
    virtual void setComputer(KTString* text);
    virtual KTString* getComputer();
    virtual void setRam(KTString* text);
    virtual KTString* getRam();
    virtual void setAudioHardware(KTString* text);
    virtual KTString* getAudioHardware();
    virtual void setAudioHardwareDriver(KTString* text);
    virtual KTString* getAudioHardwareDriver();
    virtual void setVideoCard(KTString* text);
    virtual KTString* getVideoCard();
    virtual void setHardDiskInterface(KTString* text);
    virtual KTString* getHardDiskInterface();
    virtual void setOperatingSystem(KTString* text);
    virtual KTString* getOperatingSystem();
    virtual void setCpu(KTString* text);
    virtual KTString* getCpu();
    // One "Label:value" line per field that is set, without the tester and
    // the product, joined by line feeds.
    virtual KTString* getDescription();

    // Read from the preferences once per run; a missing or unreadable entry
    // gives a new record, which is stored at once.
    static KTBetaChecklistEnvironment* getSharedEnvironment();
    // Forgets the shared record, for tests.
    static void _resetSharedEnvironment();

    KTString* _tester = nullptr;
    KTString* _product = nullptr;
    KTString* _host = nullptr;
    KTString* _computer = nullptr;
    KTString* _operatingSystem = nullptr;
    KTString* _cpu = nullptr;
    KTString* _ram = nullptr;
    KTString* _audioHardware = nullptr;
    KTString* _audioHardwareDriver = nullptr;
    KTString* _videoCard = nullptr;
    KTString* _hardDiskInterface = nullptr;

private:
    // Every field but the tester's name.
    void clearFields();
};

class KTBetaChecklistEnvironmentController : public KTWindowController, public KTDisplayGroupDelegate {
    KT_DECLARE_CLASS(KTBetaChecklistEnvironmentController)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    // Loads the window; the display group shows the shared record.
    void makeWindow() override;
    // Stores the record in the preferences at once.
    void windowDidClose() override;
    bool displayGroupWillTakeValueForKey(KTDisplayGroup* group, KTObject* object, KTString* key, KTObject* value) override;

    KTDisplayGroup* getDisplayGroup() const { return _displayGroup; }

    KTDisplayGroup* _displayGroup = nullptr;
};

KTObject* _KTNew_KTBetaChecklistEnvironment();
KTObject* _KTNew_KTBetaChecklistEnvironmentController();
