// KTCocoaBundle: loading helper bundles, code that ships inside the
// application without being linked into it, and the connection to the
// user-interface helper bundle "KTUserInterfaceCocoaBundle.bundle", which
// offers a colour panel to the colour well. A bundle is a folder whose
// executable is a shared object (Platform/System/PlatformBundle.h).
//
//     if (cocoaBundleIsAvailable())                       // loads and initialises once
//         runCocoaColorPanel(colourPicked, long(well), 1, 0, 0, 1);
//     else
//         ...                                             // the platform's own picker
//
// The helper bundle exports "initializeKTUserInterfaceCocoaBundle" (no
// arguments, called once right after loading) and "runColorPanel" (the
// arguments of runCocoaColorPanel); lacking either, it counts as unavailable.
//
// Threads: main thread only; the class-wide state is not locked.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"

class KTString;

class KTCocoaBundle : public KTObject {
    KT_DECLARE_CLASS(KTCocoaBundle)
public:
    // A loaded bundle of the application's private frameworks folder, or nil.
    // Bundles stay loaded; the answer is the platform's handle.
    static void* getLoadedBundleWithName(KTString* name);
    // Nil for nil and for a path that is not a folder (nothing is loaded then).
    static void* getLoadedBundleWithPosixPath(KTString* path);
};

KTObject* _KTNew_KTCocoaBundle();

using KTCocoaColorPanelCallback = void (*)(long refcon, float red, float green, float blue, float alpha);

// Loads and initialises the helper bundle on the first call only; whether it is there.
bool cocoaBundleIsAvailable();
// Initialises the bundle as the helper bundle unless one is initialised already.
void InitializeKTUserInterfaceCocoaBundleIfNecessary(void* bundle);
// The helper bundle's colour panel, starting with the colour; its answer. 0
// without an initialised helper bundle.
int runCocoaColorPanel(KTCocoaColorPanelCallback callback, long refcon, float red, float green, float blue, float alpha);

// For tests: forgets what was tried and initialised and looks for bundles in
// the folder (nil: the application's own).
void _KTResetCocoaBundleState(KTString* privateFrameworksPath);
