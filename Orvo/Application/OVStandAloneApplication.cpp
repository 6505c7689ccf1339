// The stand-alone instrument: its start-up, its audio chain and its one window.
#include "Orvo/Application/OVStandAloneApplication.h"
#include "Orvo/Panel/OVProcessorController.h"

#include "Common/Model/Resynthesis/KTHannWindows.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Midi/KTMidiAudioEventMapper.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorPanel.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTProcessInfo.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplicationLaunch.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "Orvo/Instrument/OVInstrument.h"

KT_IMPLEMENT_CLASS(OVStandAloneApplication, OVApplication)

namespace {

// Set once the mapper feeds the default device; main thread only.
bool audioChainConnected = false;

KTString* closeInstrumentActionName() { return KTSTR("CloseInstrument"); }

} // namespace

bool OVStandAloneApplication::isAudioChainConnected() { return audioChainConnected; }

void OVStandAloneApplication::_resetAudioChainConnected() { audioChainConnected = false; }

void OVStandAloneApplication::releaseObjects()
{
    // Neighbours in the chain hold each other.
    if (_instrument)
        _instrument->disconnect();
    if (_mapper)
        _mapper->disconnect();
    KTReleaseAndClear(_instrument);
    KTReleaseAndClear(_mapper);
    OVApplication::releaseObjects();
}

//==============================================================================
// Start-up

void OVStandAloneApplication::awake()
{
    KTSlider::setDefaultFineTuningKeyFlags(8);
    KTSlider::setDefaultDefaultKeyFlags(4);
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    center->registerObserver(this, KTSTR("KTAudioDevicePrefCtrlWillChangeDefaultDevice"), nullptr);
    center->registerObserver(this, KTSTR("KTAudioDevicePrefCtrlDidChangeDefaultDevice"), nullptr);
    OVApplication::awake();
    KTAutoreleasePool::autoreleasePool()->setCapacity(65536);
    KTCreateAllHannWindows();
    createPreferences();
    // The window plays the banks of the folder ZEPHRA_RESOURCES names, as
    // the zephra program without a window does (its driver registers them).
    registerEnvironmentSoundbanks();
    initTimeManager();
    registerAudioDevices();
    setupUserActions();
    runAudioDeviceSetupAssistantIfNeeded();
    initMIDI();
    runAudioDevice();
    postLaunchProgress(KTSTR("Setting up application"), 0.9);
    registerAppearances();
    installPreferenceControllers();
    setupMainMenu();
    registerRepresentationTypes();
    registerInitalObervers();
    setupDefaultMidiInQueue();
    checkApplicationVersion();
    setupOpenRecentMenu();
    openInitialOnlineHelp();
    // Only the family's own launch panel raises the flag.
    if (_isShowingLaunchPanel) {
        KTTimer::createWithAction(KTSTR("KTHideInfoPanel"), this, 0.1, false);
        _isShowingLaunchPanel = false;
    }
    postLaunchEnd();
    setupCaches();
    setupAppearance();
    KTAudioProcessorPanel::openPanelForAudioProcessor(_instrument);
    KTAudioProcessorPanel* panel = KTAudioProcessorPanel::getPanelForAudioProcessor(_instrument);
    if (panel && panel->getWindow())
        center->registerObserver(this, KTSTR("KTWindowDidCloseNotification"), panel->getWindow());
    tellSoundbankProblems();
    // A Linux desktop hands the program a file to open on its command line
    // (a file manager's "Open With", a shell): there is no other way in.
    loadProgramFileOfCommandLine();
}

void OVStandAloneApplication::registerAudioDevices()
{
    KTAudioDevice::setReWireSlaveSupportEnabled(false);
    KTAudioDevice::setVstPipeSlaveSupportEnabled(false);
    KTAudioDevice::setIOMasterSupportEnabled(false);
    KTAudioDevice::registerDevices();
}

void OVStandAloneApplication::runAudioDevice()
{
    KTReleaseAndClear(_instrument);
    _instrument = KTNewObject<OVInstrument>();
    _instrument->init();
    _instrument->setOutputChannelFormat(2);
    _instrument->setInputChannelFormat(0);
    // A chain already connected keeps playing: the device holds it.
    KTReleaseAndClear(_mapper);
    _mapper = KTNewObject<KTMidiAudioEventMapper>();
    _mapper->setOutputChannelFormat(2);
    _mapper->setInputChannelFormat(2);
    KTAudioProcessor::connectProcessors(_instrument, _mapper);
    _mapper->receiveOnAllMidiSources();
    OVApplication::runAudioDevice();
    if (audioChainConnected)
        return;
    KTAudioDevice* device = KTAudioDevice::getDefaultDevice();
    if (!device)
        return;
    if (device->isRunning()) {
        _instrument->setSampleFramesPerCycle(device->getBufferSize());
        _instrument->setSampleRate(device->getSampleRate());
        _instrument->run();
    }
    // The device reads its chain on its own thread: a running device is
    // stopped while the mapper is joined to it.
    const bool running = device->isRunning();
    if (running)
        device->stop();
    KTAudioProcessor::connectProcessors(_mapper, device);
    if (running)
        device->run();
    audioChainConnected = true;
}

void OVStandAloneApplication::setupMainMenu()
{
    KTMenuItem* file = KTNewObject<KTMenuItem>();
    file->setTitle(KTLocale::getUserLocalizedCString("File", "Application"));
    KTRef<KTMenu> submenu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    // Linux desktops close the window in front with Ctrl-W, and under a window
    // manager that draws no close box (tiling ones) Preferences and the other
    // panels could be closed no other way.
    submenu->addMenuItem(KTLocale::getUserLocalizedCString("Close", "Application"), KTSTR("KTCloseWindow"), KTSTR("Command-w"));
    submenu->addMenuItem(KTLocale::getUserLocalizedCString("Quit", "Application"), KTSTR("KTTerminateApplication"),
        KTSTR("Command-q"));
    file->setSubmenu(submenu.get());
    getMainMenu()->addItem(file);
    file->release();
    _alwaysShowPitchCurve = false;
    _alwaysShowNoteSeparations = false;
}

//==============================================================================
// Notifications and actions

void OVStandAloneApplication::handleNotification(KTNotification* notification)
{
    KTString* name = notification->getName();
    if (name->isEqualTo(KTSTR("KTWindowDidCloseNotification"))) {
        terminate();
    } else if (name->isEqualTo(KTSTR("KTAudioDevicePrefCtrlWillChangeDefaultDevice"))) {
        if (KTAudioDevice* device = KTAudioDevice::getDefaultDevice()) {
            device->stop();
            if (_mapper)
                KTAudioProcessor::disconnectProcessors(_mapper, device);
        }
    } else if (name->isEqualTo(KTSTR("KTAudioDevicePrefCtrlDidChangeDefaultDevice"))) {
        if (KTAudioDevice* device = KTAudioDevice::getDefaultDevice()) {
            if (_mapper)
                KTAudioProcessor::connectProcessors(_mapper, device);
            device->run();
        }
    }
    OVApplication::handleNotification(notification);
}

void OVStandAloneApplication::handleAction(KTAction* action)
{
    if (!action->getName()->isEqualTo(closeInstrumentActionName())) {
        OVApplication::handleAction(action);
        return;
    }
    if (!_instrument)
        return;
    _instrument->disconnect();
    _instrument->stop();
    KTReleaseAndClear(_instrument);
}

bool OVStandAloneApplication::validateActionName(KTString* name)
{
    return (name && name->isEqualTo(closeInstrumentActionName())) || OVApplication::validateActionName(name);
}

bool OVStandAloneApplication::saveAsBeforeQuitting()
{
    KTAudioProcessorPanel* panel = _instrument ? KTAudioProcessorPanel::getPanelForAudioProcessor(_instrument) : nullptr;
    auto* controller = KTCast<OVProcessorController>(panel ? panel->getController() : nullptr);
    // Without the panel nothing was edited in the window.
    if (!controller || !controller->getCurrentProgram())
        return OVApplication::saveAsBeforeQuitting();
    return controller->saveProgram();
}

void OVStandAloneApplication::showInfoPanel()
{
    KTAudioProcessorPanel* panel = _instrument ? KTAudioProcessorPanel::getPanelForAudioProcessor(_instrument) : nullptr;
    // The panel's action method, without a sending action. (Its controller
    // offers only "setup" by name, so the method is called directly.)
    if (auto* controller = KTCast<OVProcessorController>(panel ? panel->getController() : nullptr))
        controller->showInfoPanel(nullptr);
}

//==============================================================================
// The program's entry

int OVStandAloneApplicationMain(int argc, const char** argv)
{
    KTThread::enableMultiProcessing();
    KTProcessInfo::createWithArgs(argc, argv);
    KTApplicationWillCreate();
    KTApplication* application = KTNewObject<OVStandAloneApplication>();
    KTApplicationDidCreate(application);
    return KTApplicationRun(application);
}
