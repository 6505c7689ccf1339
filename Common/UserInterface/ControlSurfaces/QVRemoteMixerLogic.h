// QVRemoteMixerLogic: a Logic Control surface, which speaks the Mackie
// Control protocol with its own device model byte (0x10) and accepts display
// and LED data only after the host answered its connection handshake:
// device query 00, host connection query 01, reply 02, confirmation 03 (then
// all state is sent), error 04. Offered as "Logic Control".
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerMackie.h"

#include <array>
#include <cstdint>

class QVRemoteMixerLogic : public QVRemoteMixerMackie {
    KT_DECLARE_CLASS(QVRemoteMixerLogic)
public:
    KTString* getControllerClassname() override;
    void initSubclassSpecificValues() override;
    void sendDeviceQuery() override;
    void handleSysExEvent(KTMidiEvent* event) override;

    void handleHostConnectionQuery(KTMidiEvent* event);
    void handleHostConnectionConfirmation(KTMidiEvent* event);
    void handleHostConnectionError(KTMidiEvent* event);

    // The surface's challenge-response rule: the four 7-bit response bytes
    // that the surface expects for its four challenge bytes.
    static std::array<uint8_t, 4> getResponseForChallenge(const uint8_t challenge[4]);
};

KTObject* _KTNew_QVRemoteMixerLogic();
