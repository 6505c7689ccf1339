// KTMidiDevice: a MIDI device the user configured (a control surface or a
// generic controller): the identifiers of the source it listens to and the
// destination it answers through, and a title; and the class-level registry
// of configured devices, kept in the preferences.
//
//     KTMidiDevice::setAutorunEnabled(true);
//     KTMidiDevice::addMidiDevice(device);           // stored under "KTLoadedMidiDevices"
//     KTMidiDevice::setMidiDeviceEnabled(device, true);  // runs it
//
// The preference "KTLoadedMidiDevices" holds a binary object archive of the
// device list, "KTEnabledMidiDevices" a list of the enabled devices' titles.
// A running device takes the events it maps away from other readers
// (isMidiEventMapped).
//
// Threads: main thread.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTList;
class KTMidiConnection;
class KTMidiEvent;
class KTMidiPort;
class KTMidiQueue;
class KTString;

class KTMidiDevice : public KTObject {
    KT_DECLARE_CLASS(KTMidiDevice)
public:
    void releaseObjects() override;
    // Binary: destination identifier, source identifier, title; keyed under
    // "destinationIdentifier", "sourceIdentifier", "title".
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;

    KTString* getTitle() const { return _title; }
    // An enabled device keeps its entry in "KTEnabledMidiDevices".
    void setTitle(KTString* title);
    KTString* getMidiSourceIdentifier() const { return _sourceIdentifier; }
    KTString* getMidiDestinationIdentifier() const { return _destinationIdentifier; }
    // Stops the device, stores the identifier (none allowed) and runs it again
    // when it is set, the device is enabled and autorun is on.
    void setMidiSourceIdentifier(KTString* identifier);
    void setMidiDestinationIdentifier(KTString* identifier);
    virtual KTString* getControllerClassname();

    virtual void run();
    virtual void stop();
    bool isRunning() const { return _isRunning; }
    virtual bool mapsMidiEvent(KTMidiEvent* event);
    KTMidiQueue* getSourceQueue() const { return _sourceQueue; }
    KTMidiPort* getDestinationPort() const { return _destinationPort; }

    //==============================================================================
    // The registry

    // True when a running device listening on port maps the event.
    static bool isMidiEventMapped(KTMidiEvent* event, KTMidiPort* port);
    static void setAutorunEnabled(bool enabled);
    static bool isAutorunEnabled();
    // Read from the preferences on the first call; with autorun the enabled
    // ones are started.
    static KTList* getMidiDevices();
    // Store the list and post "KTMidiDeviceListChangedNotification" (sender the list).
    static void addMidiDevice(KTMidiDevice* device);
    static void removeMidiDevice(KTMidiDevice* device);
    static bool isMidiDeviceEnabled(KTMidiDevice* device);
    // Posts "KTMidiDeviceEnabledNotification" or "KTMidiDeviceDisabledNotification".
    static void setMidiDeviceEnabled(KTMidiDevice* device, bool enabled);
    // Stores the list again: after editing a registered device's mappings directly.
    static void saveMidiDevices();
    // Forgets the loaded list (the next getMidiDevices reads the preferences again).
    static void _resetMidiDevices();

protected:
    // A queue after the source port and the destination port, when they exist.
    virtual void _connectMidiPorts();
    virtual void _disconnectMidiPorts();
    void restartAfterIdentifierChange(bool wasRunning);

    KTString* _sourceIdentifier = nullptr;
    KTString* _destinationIdentifier = nullptr;
    KTString* _title = nullptr;
    bool _isRunning = false;
    KTMidiQueue* _sourceQueue = nullptr;
    KTMidiConnection* _sourceConnection = nullptr;
    KTMidiPort* _destinationPort = nullptr;
};

KTObject* _KTNew_KTMidiDevice();
