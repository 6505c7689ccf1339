// OVStandAloneApplication: the instrument as a program of its own, the most
// derived application class. Its awake brings the program up in the
// instrument's fixed order (a selection of the family's start-up steps),
// builds the audio chain that plays the instrument from every MIDI source on
// the default audio device (device <- mapper <- instrument of 32 voices),
// adds the one-item File menu, and opens the instrument panel as the only
// window; closing that window ends the program.
//
//     int main(int argc, const char** argv) { return OVStandAloneApplicationMain(argc, argv); }
//
// The chain is connected to the default device once per process. A change of
// the default device in the "Hardware" pane stops and disconnects the old
// device before connecting and running the new one; the instrument stays.
//
// Threads: main thread; from the connection on, the device's I/O thread
// pulls the mapper and the instrument.
#pragma once

#include "Orvo/Application/OVApplication.h"

class KTFilePath;
class KTMidiAudioEventMapper;
class OVInstrument;

class OVStandAloneApplication : public OVApplication {
    KT_DECLARE_CLASS(OVStandAloneApplication)
public:
    void handleNotification(KTNotification* notification) override;
    // "CloseInstrument" disconnects, stops and releases the instrument; the
    // mapper, the panel and its window stay.
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;
    void awake() override;
    // The about sheet of the open instrument panel; nothing without a panel.
    void showInfoPanel() override;
    // Every client-device mode off, then the devices registered.
    void registerAudioDevices() override;
    // The instrument and its mapper, the family's device start, then the
    // chain connected to the default device (once per process).
    void runAudioDevice() override;
    // "File" with its only item "Quit" (Command-q).
    void setupMainMenu() override;
    // What the user would lose is the program, no document: "Save As & Quit"
    // saves it as the panel's "Save..." does, and quits only once it is
    // written.
    bool saveAsBeforeQuitting() override;

    OVInstrument* getInstrument() const { return _instrument; }
    KTMidiAudioEventMapper* getMapper() const { return _mapper; }

    // Whether the chain has been connected to the default device in this
    // process; tests that start again forget it.
    static bool isAudioChainConnected();
    static void _resetAudioChainConnected();

protected:
    void releaseObjects() override;

private:
    OVInstrument* _instrument = nullptr;
    KTMidiAudioEventMapper* _mapper = nullptr;

    // A program file named on the command line
public:
    // The program of the file becomes the instrument's; false, with an alert
    // and a log line naming the file, for a missing or foreign file.
    bool loadProgramFile(KTFilePath* path);
    // The first ".zphd" argument, once the window is up.
    void loadProgramFileOfCommandLine();
    // An alert for each registered bank that could not be opened or is
    // damaged, in the words of the zephra program's standard error.
    void tellSoundbankProblems();
};

KTObject* _KTNew_OVStandAloneApplication();

// The program's entry: builds the application, launches it and runs the
// event loop; answers the loop's exit value. No option of the command line
// is read.
int OVStandAloneApplicationMain(int argc, const char** argv);
