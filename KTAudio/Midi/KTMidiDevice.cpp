/*
 * Keeps a process-wide list of devices that is loaded from the preferences on first use and
 * written back when the list, or a listed device's title or identifiers, change. Which devices are
 * enabled is stored apart from them, by title, so being enabled is a lookup in a second preference
 * and not a field of the device. A running device looks up its ports by identifier and holds them
 * until it stops. The autorun flag decides whether loading, enabling and identifier changes start
 * a device, so it has to be set before the list is first read.
 */
#include "KTAudio/Midi/KTMidiDevice.h"

#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Midi/KTMidiQueue.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"

KT_IMPLEMENT_CLASS(KTMidiDevice, KTObject)

namespace {
KTList* gDevices = nullptr;
bool gAutorun = false;

// The result can be the shared empty list or the object the preferences returned, so callers copy
// it before editing. A value that is not a list reads as no enabled titles.
KTList* getEnabledTitles()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTList* titles = preferences ? KTCast<KTList>(preferences->getObjectForKey(KTSTR("KTEnabledMidiDevices"))) : nullptr;
    return titles ? titles : KTList::getEmptyList();
}

void setEnabledTitles(KTList* titles)
{
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
        preferences->setObjectForKey(titles, KTSTR("KTEnabledMidiDevices"));
}

bool listsTitle(KTList* titles, KTString* title)
{
    return title && titles->containsObject(title);
}

void storeDevices()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    if (!preferences)
        return;
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    // When the archiver returns no data, the previously stored list stays in place.
    if (KTData* data = archiver->getDataForRootObject(gDevices))
        preferences->setObjectForKey(data, KTSTR("KTLoadedMidiDevices"));
}

// A registered device's changes are stored at once, so that the stored list
// and "KTEnabledMidiDevices" never disagree after a restart.
void storeIfRegistered(KTMidiDevice* device)
{
    // Reads gDevices directly and not through getMidiDevices, so configuring a new device does not
    // load the registry. Devices are matched by identity, so one that merely equals a listed
    // device causes no write.
    if (gDevices && gDevices->containsObjectIdenticalTo(device))
        storeDevices();
}

bool sameText(KTString* a, KTString* b)
{
    // Two missing texts count as the same; one missing text differs from any present one.
    return a == b || (a && b && a->isEqualTo(b));
}
} // namespace

void KTMidiDevice::releaseObjects()
{
    if (_isRunning)
        stop();
    _disconnectMidiPorts();
    KTReleaseAndClear(_sourceIdentifier);
    KTReleaseAndClear(_destinationIdentifier);
    KTReleaseAndClear(_title);
    KTObject::releaseObjects();
}

void KTMidiDevice::encodeWithCoder(KTCoder* coder)
{
    if (coder->supportsKeyedEncoding()) {
        coder->encodeObjectForKey(_destinationIdentifier, KTSTR("destinationIdentifier"));
        coder->encodeObjectForKey(_sourceIdentifier, KTSTR("sourceIdentifier"));
        coder->encodeObjectForKey(_title, KTSTR("title"));
        return;
    }
    // Without keys the values are told apart by position alone, so this order must stay the same
    // as in initWithCoder. Swapping two of them would exchange the values of devices already
    // stored.
    coder->encodeObject(_destinationIdentifier);
    coder->encodeObject(_sourceIdentifier);
    coder->encodeObject(_title);
}

void KTMidiDevice::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    if (coder->supportsKeyedDecoding()) {
        KTAssign(_destinationIdentifier, KTCast<KTString>(coder->decodeObjectForKey(KTSTR("destinationIdentifier"))));
        KTAssign(_sourceIdentifier, KTCast<KTString>(coder->decodeObjectForKey(KTSTR("sourceIdentifier"))));
        KTAssign(_title, KTCast<KTString>(coder->decodeObjectForKey(KTSTR("title"))));
        return;
    }
    KTAssign(_destinationIdentifier, KTCast<KTString>(coder->decodeObject()));
    KTAssign(_sourceIdentifier, KTCast<KTString>(coder->decodeObject()));
    KTAssign(_title, KTCast<KTString>(coder->decodeObject()));
}

void KTMidiDevice::setTitle(KTString* title)
{
    KTList* titles = getEnabledTitles();
    // The enabled entry is changed while _title still holds the old title, which is the only way
    // to find it. With A and B enabled, renaming A to C stores C and B; a null title removes A,
    // which leaves the device disabled.
    if (listsTitle(titles, _title)) {
        KTList* changed = KTList::createWithList(titles);
        if (title)
            changed->replaceObjectWithObject(_title, title);
        else
            changed->removeObject(_title);
        setEnabledTitles(changed);
    }
    KTAssign(_title, title);
    storeIfRegistered(this);
}

// Whether the device ran before does not count. An enabled device that was stopped is started here
// under autorun, and one started by hand without autorun stays stopped.
void KTMidiDevice::restartAfterIdentifierChange(bool wasRunning)
{
    (void)wasRunning;
    if (gAutorun && isMidiDeviceEnabled(this) && (_sourceIdentifier || _destinationIdentifier))
        run();
}

void KTMidiDevice::setMidiSourceIdentifier(KTString* identifier)
{
    const bool wasRunning = _isRunning;
    // run() does nothing on a running device, so without this stop the ports of the old identifier
    // would stay connected.
    if (_isRunning)
        stop();
    KTAssign(_sourceIdentifier, identifier);
    storeIfRegistered(this);
    if (identifier)
        restartAfterIdentifierChange(wasRunning);
}

void KTMidiDevice::setMidiDestinationIdentifier(KTString* identifier)
{
    const bool wasRunning = _isRunning;
    if (_isRunning)
        stop();
    KTAssign(_destinationIdentifier, identifier);
    storeIfRegistered(this);
    // Clearing the identifier leaves the device stopped, even when it still has a source.
    if (identifier)
        restartAfterIdentifierChange(wasRunning);
}

KTString* KTMidiDevice::getControllerClassname()
{
    return KTSTR("KTMidiDeviceConfigCtrl");
}

void KTMidiDevice::run()
{
    if (_isRunning)
        return;
    _connectMidiPorts();
    _isRunning = true;
}

void KTMidiDevice::stop()
{
    if (!_isRunning)
        return;
    _isRunning = false;
    _disconnectMidiPorts();
}

// The base class claims no event. A subclass overrides this to make isMidiEventMapped answer true
// for its events.
bool KTMidiDevice::mapsMidiEvent(KTMidiEvent*)
{
    return false;
}

void KTMidiDevice::_connectMidiPorts()
{
    // The queue below is stored without releasing an earlier one, so a second connect would leak
    // it if the old objects were not dropped first.
    _disconnectMidiPorts();
    // A port that cannot be found is no error: the device still counts as running, but
    // getSourceQueue or getDestinationPort then answers null.
    if (KTMidiPort* source = _sourceIdentifier ? KTMidiPort::getSourceWithIdentifier(_sourceIdentifier) : nullptr) {
        _sourceQueue = KTNewObject<KTMidiQueue>();
        KTAssign(_sourceConnection, KTMidiConnection::connect(source, _sourceQueue));
    }
    KTAssign(_destinationPort,
        _destinationIdentifier ? KTMidiPort::getDestinationWithIdentifier(_destinationIdentifier) : nullptr);
}

void KTMidiDevice::_disconnectMidiPorts()
{
    // The connection is cut before the queue it was made with is released.
    if (_sourceConnection)
        _sourceConnection->disconnect();
    KTReleaseAndClear(_sourceConnection);
    KTReleaseAndClear(_sourceQueue);
    KTReleaseAndClear(_destinationPort);
}

//==============================================================================
// The registry

bool KTMidiDevice::isMidiEventMapped(KTMidiEvent* event, KTMidiPort* port)
{
    // Before the registry has been loaded no event is mapped; this query does not load it.
    if (!gDevices || !event || !port)
        return false;
    for (int i = 0; i < gDevices->getCount(); ++i) {
        auto* device = static_cast<KTMidiDevice*>(gDevices->getObjectAtIndex(i));
        if (device->isRunning() && sameText(device->getMidiSourceIdentifier(), port->getIdentifier())
            && device->mapsMidiEvent(event))
            return true;
    }
    return false;
}

// Changes the flag only. Devices already loaded are neither started nor stopped.
void KTMidiDevice::setAutorunEnabled(bool enabled)
{
    gAutorun = enabled;
}

bool KTMidiDevice::isAutorunEnabled()
{
    return gAutorun;
}

KTList* KTMidiDevice::getMidiDevices()
{
    if (gDevices)
        return gDevices;
    // Set before loading and starting devices, so a nested getMidiDevices call, for example from
    // an override of run(), gets this list and does not load a second one.
    gDevices = KTNewObject<KTList>();
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTData* data = preferences ? KTCast<KTData>(preferences->getObjectForKey(KTSTR("KTLoadedMidiDevices"))) : nullptr;
    if (data) {
        KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
        KTObject* root = nullptr;
        // An archive that raises while being decoded leaves root null, so the registry starts
        // empty instead of passing the exception to the caller.
        KTCatchException([&] { root = unarchiver->getRootObjectForData(data); });
        // A stored list of anything but devices is not used.
        if (KTList* devices = KTCast<KTList>(root))
            for (int i = 0; i < devices->getCount(); ++i)
                if (KTMidiDevice* device = KTCast<KTMidiDevice>(devices->getObjectAtIndex(i)))
                    gDevices->addObject(device);
    }
    // Runs after the whole list is filled, and only on the call that loads it.
    if (gAutorun) {
        KTList* titles = getEnabledTitles();
        for (int i = 0; i < gDevices->getCount(); ++i) {
            auto* device = static_cast<KTMidiDevice*>(gDevices->getObjectAtIndex(i));
            if (listsTitle(titles, device->getTitle()))
                device->run();
        }
    }
    return gDevices;
}

void KTMidiDevice::addMidiDevice(KTMidiDevice* device)
{
    KTAssert(device);
    KTList* devices = getMidiDevices();
    // Adding a listed device again neither stores nor posts anything.
    if (devices->containsObjectIdenticalTo(device))
        return;
    devices->addObject(device);
    storeDevices();
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTMidiDeviceListChangedNotification"), devices);
}

void KTMidiDevice::removeMidiDevice(KTMidiDevice* device)
{
    KTList* devices = getMidiDevices();
    const int index = devices->getIndexOfObjectIdenticalTo(device);
    if (index < 0)
        return;
    // The list may hold the last reference, so this one keeps the device alive until observers
    // have been told.
    KTRef<KTMidiDevice> keep = KTRef<KTMidiDevice>::retain(device);
    device->stop();
    devices->removeObjectAtIndex(index);
    storeDevices();
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTMidiDeviceListChangedNotification"), devices);
}

bool KTMidiDevice::isMidiDeviceEnabled(KTMidiDevice* device)
{
    return device && listsTitle(getEnabledTitles(), device->getTitle());
}

void KTMidiDevice::setMidiDeviceEnabled(KTMidiDevice* device, bool enabled)
{
    KTAssert(device);
    // Leaving when nothing changes keeps a title from being listed twice and observers from
    // hearing of a change that did not happen. An untitled device has no key to store and cannot
    // be enabled.
    if (isMidiDeviceEnabled(device) == enabled || !device->getTitle())
        return;
    KTList* titles = KTList::createWithList(getEnabledTitles());
    if (enabled)
        titles->addObject(device->getTitle());
    else
        titles->removeObject(device->getTitle());
    setEnabledTitles(titles);
    // Without autorun only the preference changes. The notification follows, so observers see the
    // device already started or stopped.
    if (gAutorun) {
        if (enabled)
            device->run();
        else
            device->stop();
    }
    KTNotificationCenter::getDefaultCenter()->postNotification(
        enabled ? KTSTR("KTMidiDeviceEnabledNotification") : KTSTR("KTMidiDeviceDisabledNotification"), device);
}

void KTMidiDevice::saveMidiDevices()
{
    // Before loading there is nothing to save, and archiving the null list could replace the
    // stored devices.
    if (gDevices)
        storeDevices();
}

// Stops the devices first, since others may still hold them after the list is gone. Nothing is
// stored, so direct edits that were not saved are lost to the next load.
void KTMidiDevice::_resetMidiDevices()
{
    if (gDevices)
        for (int i = 0; i < gDevices->getCount(); ++i)
            static_cast<KTMidiDevice*>(gDevices->getObjectAtIndex(i))->stop();
    KTReleaseAndClear(gDevices);
}
