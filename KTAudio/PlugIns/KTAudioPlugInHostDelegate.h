// What plug-in hosting needs of the application around it: the test tool's
// place, the start-up window's message line, the progress panel and the
// user's stop request during scans, the application's info texts for the
// plug-ins' questions, and the processor panels that hold plug-in editors.
// The application shell installs its own delegate; the default one answers as
// a headless program does (no panel, no window, never cancelled).
//
// Threads: main thread.
#pragma once

#include <cstdint>

class KTAudioProcessor;
class KTFilePath;
class KTString;

// The progress panel a scan shows while it tests binaries.
class KTAudioPlugInProgressPanel {
public:
    virtual ~KTAudioPlugInProgressPanel() = default;
    virtual bool isVisible() = 0;
    // Prepares (progress 0, empty title, the cancel button shown or hidden) and opens.
    virtual void open(bool showsCancelButton) = 0;
    virtual void close() = 0;
    virtual void setText(KTString* text) = 0;
    virtual void setProgress(double progress) = 0;
    virtual void showCancelButton() = 0;
    // The user asked to stop.
    virtual bool shouldStop() = 0;
};

class KTAudioPlugInHostDelegate {
public:
    virtual ~KTAudioPlugInHostDelegate() = default;

    // The installed delegate; the default one when none is set.
    static KTAudioPlugInHostDelegate* getDelegate();
    // Not owned; nil restores the default.
    static void setDelegate(KTAudioPlugInHostDelegate* delegate);

    // "PlugInTest" in the folder of the program's executable when that file
    // exists, else the program itself.
    virtual KTFilePath* getPlugInTestToolPath();
    // The folder of the application's own plug-ins (the program folder's
    // "Plug-Ins/VST"); nil when unknown.
    virtual KTFilePath* getApplicationPlugInFolder();
    // Posts "KTApplicationLaunchingNotification" at once, with {"message":
    // message}, or an empty user info for nil; the sender is the catalogue's
    // class (the application's delegate sends it from the application).
    virtual void postLaunchingMessage(KTString* message);
    // The user pressed the stop keys (Escape) since the last question.
    virtual bool receivedStopEvent();
    // The scan's panel; nil: scans run without one.
    virtual KTAudioPlugInProgressPanel* getProgressPanel();
    // Raised while a plug-in initialises, so clicks do not activate windows.
    virtual void beginModal();
    virtual void endModal();
    // The application's info texts ("KTVendorInfo", "KTTitleInfo",
    // "KTVersionInfo"); nil when absent.
    virtual KTString* getInfoString(KTString* key);

    // The processor's panel window, which holds the plug-in's editor.
    virtual bool hasEditorWindow(KTAudioProcessor* processor);
    // Grows the panel window so the editor view gets width × height; false
    // when there is no panel, window or controller.
    virtual bool resizeEditorWindow(KTAudioProcessor* processor, int32_t width, int32_t height);
    virtual void setEditorWindowNeedsDisplay(KTAudioProcessor* processor);
};
