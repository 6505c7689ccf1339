// Plug-in hosting's questions, answered by the running application.
#include "Common/UserInterface/Application/QVAudioPlugInHostDelegate.h"

#include "KTAudio/UserInterface/Processors/KTAudioProcessorVSTController.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Windows/KTProgressPanel.h"

namespace {

// The application's shared progress panel as plug-in scans drive it.
class QVAudioPlugInScanPanel : public KTAudioPlugInProgressPanel {
public:
    bool isVisible() override { return panel()->isVisible(); }
    void open(bool showsCancelButton) override
    {
        // Cancel state, progress and title are set before opening, because the panel is shared
        // with the rest of the application and may still hold values from an earlier use.
        KTProgressPanel* shared = panel();
        shared->setCancelEnabled(showsCancelButton);
        shared->setProgress(0.0f);
        shared->setTitle(KTString::getEmptyString());
        shared->open();
    }
    void close() override { panel()->close(); }
    void setText(KTString* text) override { panel()->setText(text); }
    void setProgress(double progress) override { panel()->setProgress(float(progress)); }
    void showCancelButton() override { panel()->setCancelEnabled(true); }
    // Escape, read by the panel at its updates.
    bool shouldStop() override { return panel()->shouldStop(); }

private:
    // Fetched again at each call, so this wrapper holds no pointer and no state of its own.
    static KTProgressPanel* panel() { return KTProgressPanel::getProgressPanel(); }
};

} // namespace

QVAudioPlugInHostDelegate* QVAudioPlugInHostDelegate::getSharedDelegate()
{
    // Built on the first call and kept until the program ends; callers must not delete it.
    static QVAudioPlugInHostDelegate shared;
    return &shared;
}

KTFilePath* QVAudioPlugInHostDelegate::getPlugInTestToolPath()
{
    KTApplication* application = KTApplication::getApplication();
    KTFilePath* executable = application ? application->getApplicationFilePath() : nullptr;
    // Only a missing application or path falls back to the base class. After that the answer is
    // the tool or the executable itself, and a folder that happens to be named PlugInTest does not
    // count, because isFile is asked.
    if (!executable)
        return KTAudioPlugInHostDelegate::getPlugInTestToolPath();
    KTFilePath* folder = executable->getDirectory();
    KTFilePath* tool = folder ? folder->getSubpath(KTSTR("PlugInTest")) : nullptr;
    return tool && tool->isFile() ? tool : executable;
}

KTFilePath* QVAudioPlugInHostDelegate::getApplicationPlugInFolder()
{
    KTApplication* application = KTApplication::getApplication();
    if (!application)
        return KTAudioPlugInHostDelegate::getApplicationPlugInFolder();
    KTFilePath* directory = application->getApplicationDirectory();
    KTFilePath* plugIns = directory ? directory->getSubpath(KTSTR("Plug-Ins")) : nullptr;
    // The path is not checked for existence. An application without a directory gives null here,
    // not the base class's answer.
    return plugIns ? plugIns->getSubpath(KTSTR("VST")) : nullptr;
}

void QVAudioPlugInHostDelegate::postLaunchingMessage(KTString* message)
{
    KTApplication* application = KTApplication::getApplication();
    if (!application) {
        KTAudioPlugInHostDelegate::postLaunchingMessage(message);
        return;
    }
    // A null message still sends the notification, with an empty dictionary, so observers must
    // cope with a missing "message" key. The nullptr ends the argument list.
    KTDictionary* info = message ? KTDictionary::createWithObjectsAndKeys(message, KTSTR("message"), nullptr) : KTDictionary::create();
    // At once: the start-up window shows each message while the scan goes on.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTApplicationLaunchingNotification"), application, info,
        KTPostNow);
}

bool QVAudioPlugInHostDelegate::receivedStopEvent()
{
    KTApplication* application = KTApplication::getApplication();
    // Without an application this answers false itself and does not ask the base class.
    return application && application->receivedStopEvent();
}

KTAudioPlugInProgressPanel* QVAudioPlugInHostDelegate::getProgressPanel()
{
    // One static wrapper serves every call, so the pointer stays valid between calls and the
    // caller must not delete it.
    static QVAudioPlugInScanPanel scanPanel;
    return KTApplication::getApplication() ? &scanPanel : KTAudioPlugInHostDelegate::getProgressPanel();
}

void QVAudioPlugInHostDelegate::beginModal()
{
    // Each call raises the level once and endModal lowers it once, so the two must be paired, also
    // when the work between them fails.
    if (KTApplication* application = KTApplication::getApplication())
        application->raisePanelLevel();
}

void QVAudioPlugInHostDelegate::endModal()
{
    if (KTApplication* application = KTApplication::getApplication())
        application->lowerPanelLevel();
}

KTString* QVAudioPlugInHostDelegate::getInfoString(KTString* key)
{
    KTApplication* application = KTApplication::getApplication();
    // A null key or a missing application leaves info null, so no dictionary is asked.
    KTDictionary* info = application && key ? application->getInfoDictionary() : nullptr;
    return info ? KTCast<KTString>(info->getObjectForKey(key)) : nullptr;
}

bool QVAudioPlugInHostDelegate::hasEditorWindow(KTAudioProcessor* processor)
{
    // This and the two methods below go straight to the VST controller and do not look for an
    // application.
    return KTAudioProcessorVSTController::hasEditorWindowForProcessor(processor);
}

bool QVAudioPlugInHostDelegate::resizeEditorWindow(KTAudioProcessor* processor, int32_t width, int32_t height)
{
    return KTAudioProcessorVSTController::resizeEditorWindowForProcessor(processor, width, height);
}

void QVAudioPlugInHostDelegate::setEditorWindowNeedsDisplay(KTAudioProcessor* processor)
{
    KTAudioProcessorVSTController::setEditorWindowNeedsDisplayForProcessor(processor);
}
