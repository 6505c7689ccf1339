// The window controller, a view controller by another name.
#include "KTUserInterface/Windows/KTWindowController.h"

KT_IMPLEMENT_CLASS(KTWindowController, KTViewController)

void KTWindowController::initObject() { KTViewController::initObject(); }

void KTWindowController::releaseObjects() { KTViewController::releaseObjects(); }
