// KTWindowController: the controller that owns one window. It is its own
// class by name only, so that interface definitions and subclasses can name
// it; all of its behaviour is KTViewController's.
//
//     KTRef<KTWindowController> controller = KTRef<KTWindowController>::adopt(KTNewObject<KTWindowController>());
//     controller->makeWindowWithStyle(KTClosableWindowMask);
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controllers/KTViewController.h"

class KTWindowController : public KTViewController {
    KT_DECLARE_CLASS(KTWindowController)
public:
    void initObject() override;
    void releaseObjects() override;
};

KTObject* _KTNew_KTWindowController();
