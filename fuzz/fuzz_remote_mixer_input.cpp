// What a control surface sends the program: arbitrary MIDI bytes reach a
// Mackie Control, Logic Control or Radikal SAC surface bound to an
// arrangement of three tracks. No input may raise, since every value the
// surfaces send back must be a valid MIDI byte whatever arrived.
#include "FuzzSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerLogic.h"
#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerMackie.h"
#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerSAC.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTUserInterface/Events/KTEventLoop.h"

#include <cstdlib>
#include <memory>

ZEPHRA_FUZZ_TARGET(fuzz_remote_mixer_input)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    if (size == 0)
        return 0;
    // The surfaces' display and fader timers need a loop to install into.
    KTMainLoop* previous = KTMainLoop::getMainLoop();
    std::unique_ptr<KTEventLoop> loop = KTEventLoop::createHeadless();
    loop->install();
    KTException* failure = KTCatchException([&] {
        KTRef<QVRemoteMixerCtrl> surface;
        switch (data[0] % 3) {
        case 0: surface = KTRef<QVRemoteMixerCtrl>::adopt(KTNewObject<QVRemoteMixerMackie>()); break;
        case 1: surface = KTRef<QVRemoteMixerCtrl>::adopt(KTNewObject<QVRemoteMixerLogic>()); break;
        default: surface = KTRef<QVRemoteMixerCtrl>::adopt(KTNewObject<QVRemoteMixerSAC>()); break;
        }
        KTRef<QVArrangement> arrangement = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
        for (int i = 0; i < 3; ++i)
            arrangement->addTrack();
        surface->setArrangement(arrangement.get());
        KTList* events = KTMidiEventPacket::createEventsWithBytes(data + 1, int(size - 1));
        for (int i = 0; i < events->getCount(); ++i)
            surface->handleMidiEvent(static_cast<KTMidiEvent*>(events->getObjectAtIndex(i)), 0.01 * i);
        surface->autoUpdateFader();
        surface->autoUpdateDisplay();
        surface->setArrangement(nullptr);
    });
    loop.reset();
    KTMainLoop::setMainLoop(previous);
    if (failure)
        std::abort();
    return 0;
}
