/*
 * Fills a pop-up row with MIDI port descriptions and keeps the list current as the MIDI
 * configuration changes. The setup methods start observing, set a follow flag and pass a fresh
 * port list to setMidiPorts, which rebuilds the values. A notification runs the setup of each
 * followed direction again, so the same path serves the first fill and later refreshes.
 */
#include "KTAudio/UserInterface/Preferences/KTMidiPortPrefCtrl.h"

#include "KTAudio/Midi/KTMidiPort.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

KT_IMPLEMENT_CLASS(KTMidiPortPrefCtrl, KTPopUpPrefCtrl)

namespace {

// The system's ports of one direction; none when MIDI cannot be opened, so
// that the row still offers "None" and "All".
KTList* systemPorts(bool sources)
{
    KTList* ports = nullptr;
    // An exception from the MIDI system ends here, and the null result becomes an empty list
    // below.
    if (KTCatchException([&] { ports = sources ? KTMidiPort::getSources() : KTMidiPort::getDestinations(); }))
        ports = nullptr;
    return KTList::createWithList(ports ? ports : KTList::createWithObjects(nullptr));
}

} // namespace

void KTMidiPortPrefCtrl::releaseObjects()
{
    KTReleaseAndClear(_ports);
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    _isObserving = false;
    KTPopUpPrefCtrl::releaseObjects();
}

void KTMidiPortPrefCtrl::observe()
{
    // Each followed notification comes back through the setup methods, so this guard prevents a
    // second registration.
    if (_isObserving)
        return;
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTMidiPortConfigurationDidChangeNotificationFunc(), nullptr);
    _isObserving = true;
}

void KTMidiPortPrefCtrl::setupWithMidiSoures()
{
    observe();
    _followsSources = true;
    setMidiPorts(systemPorts(true));
}

void KTMidiPortPrefCtrl::setupWithMidiDestinations()
{
    observe();
    _followsDestinations = true;
    setMidiPorts(systemPorts(false));
}

void KTMidiPortPrefCtrl::setMidiPorts(KTList* ports)
{
    KTAssign(_ports, ports);
    updateControls();
}

void KTMidiPortPrefCtrl::updateControls()
{
    // The two fixed entries come first, so with two ports the values number four and the first
    // port sits at index 2. A null port list leaves just these two.
    KTList* values = KTList::createWithObjects(KTLocale::getUserLocalizedCString("None", "MidiPreferences"),
        KTLocale::getUserLocalizedCString("All", "MidiPreferences"), nullptr);
    for (int i = 0; _ports && i < _ports->getCount(); ++i)
        if (auto* port = KTCast<KTMidiPort>(_ports->getObjectAtIndex(i)))
            values->addObject(port->getDescription());
    setValues(values);
}

void KTMidiPortPrefCtrl::handleNotification(KTNotification* notification)
{
    KTString* name = notification ? notification->getName() : nullptr;
    if (!name || !name->isEqualTo(KTMidiPortConfigurationDidChangeNotificationFunc()))
        return;
    if (_followsSources)
        setupWithMidiSoures();
    if (_followsDestinations)
        setupWithMidiDestinations();
}
