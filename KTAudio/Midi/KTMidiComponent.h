// The MIDI graph: components (ports, queues, senders, sync receivers) joined
// by connections. A component hands every packet it sends to each of its
// destinations in connection order.
//
//     KTMidiConnection* c = KTMidiConnection::connect(clockSender, outputPort);
//     ...
//     c->disconnect();
//
// A connection retains both ends until it is disconnected, and each end keeps
// the connection in its list; disconnect (of the connection or of a component)
// undoes both.
//
// Threads: connecting and disconnecting on the main thread; sending on the
// thread that produces the packet.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTList;
class KTMidiConnection;
class KTMidiEventPacket;

class KTMidiComponent : public KTObject {
    KT_DECLARE_CLASS(KTMidiComponent)
public:
    void initObject() override;
    void releaseObjects() override;

    // Asserts a packet, then sends it on.
    virtual void receiveEventPacket(KTMidiEventPacket* packet);
    virtual void sendEventPacket(KTMidiEventPacket* packet);
    // Disconnects every connection, outgoing and incoming.
    virtual void disconnect();

    KTList* getConnections() const { return _connections; }
    KTList* getDestinations() const { return _destinations; }
    int getOutgoingConnectionCount();

    // Called by KTMidiConnection.
    virtual void _addConnection(KTMidiConnection* connection);
    virtual void _removeConnection(KTMidiConnection* connection);

protected:
    // The first outgoing connection was made; the last one was removed.
    virtual void didBecomeActive() {}
    virtual void didResignActive() {}

    KTList* _connections = nullptr;
    KTList* _destinations = nullptr; // not retained: the connections hold them
};

class KTMidiConnection : public KTObject {
    KT_DECLARE_CLASS(KTMidiConnection)
public:
    void releaseObjects() override;

    // Autoreleased; the destination becomes a destination of the source.
    static KTMidiConnection* connect(KTMidiComponent* source, KTMidiComponent* destination);
    KTMidiComponent* getSource() const { return _source; }
    KTMidiComponent* getDestination() const { return _destination; }
    // Does nothing once disconnected.
    void disconnect();

private:
    KTMidiComponent* _source = nullptr;
    KTMidiComponent* _destination = nullptr;
};

KTObject* _KTNew_KTMidiComponent();
KTObject* _KTNew_KTMidiConnection();
