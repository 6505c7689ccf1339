// The Logic Control connection handshake over the Mackie Control protocol.
#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerLogic.h"

#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstring>

// Replaces the identity exchange of the base class with a challenge handshake. sendDeviceQuery
// asks, handleSysExEvent sorts the answers by command byte and exact length, a query is answered
// with a computed response, and the confirmation triggers the full display refresh. Switch, fader
// and v-pot traffic stays with QVRemoteMixerMackie.
KT_IMPLEMENT_CLASS(QVRemoteMixerLogic, QVRemoteMixerMackie)

namespace {
enum : int {
    kHostConnectionQuery = 0x01,
    kHostConnectionReply = 0x02,
    kHostConnectionConfirmation = 0x03,
    kHostConnectionError = 0x04,
    kQueryLength = 18,
    kConfirmationLength = 14,
};
} // namespace

KTString* QVRemoteMixerLogic::getControllerClassname() { return KTSTR("QVRemoteMixerLogicCtrl"); }

void QVRemoteMixerLogic::initSubclassSpecificValues()
{
    QVRemoteMixerMackie::initSubclassSpecificValues();
    // Set after the base call, which stores 0x14 here; the other order would lose 0x10.
    _deviceModelByte = 0x10;
}

void QVRemoteMixerLogic::sendDeviceQuery()
{
    const uint8_t query[] = {0xF0, 0x00, 0x00, 0x66, uint8_t(_deviceModelByte), 0x00, 0xF7};
    sendMidiSysexEvent(query, int(sizeof query));
}

// Does not call the base version, so identity replies (0x7E) are ignored for this surface.
void QVRemoteMixerLogic::handleSysExEvent(KTMidiEvent* event)
{
    if (!event || event->getLength() <= 6)
        return;
    const uint8_t* bytes = event->getBytes();
    if (bytes[1] != 0x00 || bytes[2] != 0x00 || bytes[3] != 0x66 || bytes[4] != _deviceModelByte)
        return;
    const int length = event->getLength();
    if (bytes[5] == kHostConnectionQuery && length == kQueryLength)
        handleHostConnectionQuery(event);
    else if (bytes[5] == kHostConnectionConfirmation && length == kConfirmationLength)
        handleHostConnectionConfirmation(event);
    else if (bytes[5] == kHostConnectionError && length == kConfirmationLength)
        handleHostConnectionError(event);
}

std::array<uint8_t, 4> QVRemoteMixerLogic::getResponseForChallenge(const uint8_t challenge[4])
{
    const int l1 = challenge[0];
    const int l2 = challenge[1];
    const int l3 = challenge[2];
    const int l4 = challenge[3];
    // The int differences may fall below zero; the 0x7F mask keeps each result a legal data byte.
    // Challenge 1, 2, 3, 4 gives 5, 5, 123, 47.
    return {
        uint8_t(0x7F & (l1 + (l2 ^ 0x0A) - l4)),
        uint8_t(0x7F & ((l3 >> 4) ^ (l1 + l4))),
        uint8_t(0x7F & ((l4 - (l3 << 2)) ^ (l1 | l2))),
        uint8_t(0x7F & (l2 - l3 + (0xF0 ^ (l4 << 4)))),
    };
}

void QVRemoteMixerLogic::handleHostConnectionQuery(KTMidiEvent* event)
{
    const uint8_t* bytes = event->getBytes();
    uint8_t reply[kQueryLength] = {0xF0, 0x00, 0x00, 0x66, uint8_t(_deviceModelByte), kHostConnectionReply};
    // Bytes 6 to 12 go back unchanged, the response fills 13 to 16 and the end byte sits at 17, 18
    // bytes in all.
    std::memcpy(reply + 6, bytes + 6, 7);
    const std::array<uint8_t, 4> response = getResponseForChallenge(bytes + 13);
    std::memcpy(reply + 13, response.data(), response.size());
    reply[17] = 0xF7;
    sendMidiSysexEvent(reply, kQueryLength);
}

void QVRemoteMixerLogic::handleHostConnectionConfirmation(KTMidiEvent*)
{
    initializeDisplays();
    updateAllDisplays();
}

// Only logs; no new query is sent.
void QVRemoteMixerLogic::handleHostConnectionError(KTMidiEvent*) { KTLog("QVRemoteMixerLogic: Host Connection Error"); }
