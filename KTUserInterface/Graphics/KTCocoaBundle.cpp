// KTCocoaBundle: helper bundles and the user-interface helper bundle.
#include "KTUserInterface/Graphics/KTCocoaBundle.h"

#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Strings/KTString.h"
#include "Platform/System/PlatformBundle.h"

#include <string>

// Loads bundle folders through the platform layer and holds the one-time state of the helper
// bundle that supplies a colour panel. cocoaBundleIsAvailable makes the single loading attempt and
// passes the bundle to initialiseHelper, which looks up both entry points and stores the panel
// function for runCocoaColorPanel. InitializeKTUserInterfaceCocoaBundleIfNecessary is the second
// way in, for a bundle that is already loaded; both check helperInitialised first.
KT_IMPLEMENT_CLASS(KTCocoaBundle, KTObject)

namespace {

using InitializeFunction = void (*)();
using ColorPanelFunction = int (*)(KTCocoaColorPanelCallback, long, float, float, float, float);

// Main thread only.
bool loadingTried = false;
void* helperBundle = nullptr;
bool helperInitialised = false;
// Set only once both entry points were found; while it is null, runCocoaColorPanel answers 0.
ColorPanelFunction runColorPanel = nullptr;
std::string frameworksOverride;

// Both entry points or nothing: a bundle lacking one is no helper bundle.
bool initialiseHelper(void* bundle)
{
    // The casts check no signatures, so the bundle's exported functions must match the two aliases
    // above exactly.
    auto initialize = reinterpret_cast<InitializeFunction>(PlatformGetBundleFunction(bundle, "initializeKTUserInterfaceCocoaBundle"));
    auto colorPanel = reinterpret_cast<ColorPanelFunction>(PlatformGetBundleFunction(bundle, "runColorPanel"));
    if (!initialize || !colorPanel)
        return false;
    // The bundle's own set-up runs before its panel function becomes reachable through
    // runCocoaColorPanel.
    initialize();
    runColorPanel = colorPanel;
    helperInitialised = true;
    return true;
}

} // namespace

void* KTCocoaBundle::getLoadedBundleWithName(KTString* name)
{
    if (!name)
        return nullptr;
    const std::string folder = frameworksOverride.empty() ? PlatformGetPrivateFrameworksPath() : frameworksOverride;
    if (folder.empty())
        return nullptr;
    const std::string leaf = KTSystemTextForString(name);
    // A name is one folder inside the frameworks folder, never a way out of it.
    if (leaf.empty() || leaf.find('/') != std::string::npos || leaf == "." || leaf == "..")
        return nullptr;
    return PlatformLoadBundle(folder + "/" + leaf);
}

void* KTCocoaBundle::getLoadedBundleWithPosixPath(KTString* path)
{
    if (!path)
        return nullptr;
    KTFilePath* filePath = KTFilePath::createWithPosixPath(path);
    if (!filePath || !filePath->isDirectory())
        return nullptr;
    const std::optional<std::string> unixPath = KTHFSFilePath::getUnixPathOfString(path);
    return unixPath ? PlatformLoadBundle(*unixPath) : nullptr;
}

bool cocoaBundleIsAvailable()
{
    if (!loadingTried) {
        // Set before the attempt, so a failure is remembered too and later calls answer without
        // trying again.
        loadingTried = true;
        helperBundle = KTCocoaBundle::getLoadedBundleWithName(KTSTR("KTUserInterfaceCocoaBundle.bundle"));
        // A helper already initialised by the other way in is not initialised twice; its handle is
        // just kept.
        if (helperBundle && !helperInitialised && !initialiseHelper(helperBundle)) {
            // No pointer into the bundle remains at this point, since initialiseHelper stores the
            // panel function only on success.
            PlatformUnloadBundle(helperBundle);
            helperBundle = nullptr;
        }
    }
    return helperBundle != nullptr;
}

void InitializeKTUserInterfaceCocoaBundleIfNecessary(void* bundle)
{
    if (!helperInitialised && bundle)
        initialiseHelper(bundle);
}

int runCocoaColorPanel(KTCocoaColorPanelCallback callback, long refcon, float red, float green, float blue, float alpha)
{
    return runColorPanel ? runColorPanel(callback, refcon, red, green, blue, alpha) : 0;
}

void _KTResetCocoaBundleState(KTString* privateFrameworksPath)
{
    // Only the records are dropped; a bundle loaded earlier is not unloaded here.
    loadingTried = false;
    helperBundle = nullptr;
    helperInitialised = false;
    runColorPanel = nullptr;
    frameworksOverride = KTSystemTextForString(privateFrameworksPath);
}
