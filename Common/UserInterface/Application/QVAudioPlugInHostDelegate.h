// QVAudioPlugInHostDelegate: what plug-in hosting asks of the application,
// answered by the running KTApplication. The audio library cannot reach the
// application shell, so the family application installs this delegate while
// it exists: the test tool beside the executable, the application's plug-in
// folder, launch messages sent from the application, the user's stop keys,
// the application's info texts and its modal counter (the panel level, so
// that clicks do not activate windows while a plug-in initialises) and its
// shared progress panel, which shows a scan's tests and lets the user cancel
// them with Escape. Without an application every answer is the headless
// default's.
//
// Threads: main thread.
#pragma once

#include "KTAudio/PlugIns/KTAudioPlugInHostDelegate.h"

class QVAudioPlugInHostDelegate : public KTAudioPlugInHostDelegate {
public:
    // The shared delegate the family application installs.
    static QVAudioPlugInHostDelegate* getSharedDelegate();

    // "PlugInTest" in the folder of the application's executable when that
    // file exists, else the executable itself.
    KTFilePath* getPlugInTestToolPath() override;
    // The application directory's "Plug-Ins/VST".
    KTFilePath* getApplicationPlugInFolder() override;
    // Posted at once from the application.
    void postLaunchingMessage(KTString* message) override;
    bool receivedStopEvent() override;
    // The application's shared progress panel; nil without an application.
    KTAudioPlugInProgressPanel* getProgressPanel() override;
    void beginModal() override;
    void endModal() override;
    // From the application's info dictionary; nil unless it is a text.
    KTString* getInfoString(KTString* key) override;
    // The processor panel that holds a plug-in's editor, through the VST editor.
    bool hasEditorWindow(KTAudioProcessor* processor) override;
    bool resizeEditorWindow(KTAudioProcessor* processor, int32_t width, int32_t height) override;
    void setEditorWindowNeedsDisplay(KTAudioProcessor* processor) override;
};
