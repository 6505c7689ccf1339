/*
 * Builds a routing graph in which each connection is entered in the lists of both its ends, and
 * its source also lists the destination for sending. Packets run synchronously: sendEventPacket
 * calls receiveEventPacket on each destination, whose default passes the packet further along.
 * Connecting and disconnecting go through the connection, which has both ends update their lists
 * before it drops its references to them.
 */
#include "KTAudio/Midi/KTMidiComponent.h"

#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"

KT_IMPLEMENT_CLASS(KTMidiComponent, KTObject)
KT_IMPLEMENT_CLASS(KTMidiConnection, KTObject)

//==============================================================================
// KTMidiComponent

void KTMidiComponent::initObject()
{
    KTObject::initObject();
    _connections = KTNewObject<KTList>();
    _destinations = KTNewObject<KTList>();
    _destinations->disableRetainCounting();
}

void KTMidiComponent::releaseObjects()
{
    KTReleaseAndClear(_connections);
    KTReleaseAndClear(_destinations);
    KTObject::releaseObjects();
}

void KTMidiComponent::receiveEventPacket(KTMidiEventPacket* packet)
{
    KTAssert(packet);
    sendEventPacket(packet);
}

void KTMidiComponent::sendEventPacket(KTMidiEventPacket* packet)
{
    const int count = _destinations->getCount();
    for (int i = 0; i < count; ++i)
        static_cast<KTMidiComponent*>(_destinations->getObjectAtIndex(i))->receiveEventPacket(packet);
}

void KTMidiComponent::disconnect()
{
    // The connections retain this component, so dropping the last of them could release it in the
    // middle of the loop.
    KTRef<KTMidiComponent> keep = KTRef<KTMidiComponent>::retain(this);
    // Each pass removes the connection from this list through _removeConnection, which is what
    // ends the loop.
    while (_connections->getCount() > 0)
        static_cast<KTMidiConnection*>(_connections->getLastObject())->disconnect();
}

int KTMidiComponent::getOutgoingConnectionCount()
{
    int outgoing = 0;
    for (int i = 0; i < _connections->getCount(); ++i)
        outgoing += static_cast<KTMidiConnection*>(_connections->getObjectAtIndex(i))->getSource() == this;
    return outgoing;
}

void KTMidiComponent::_addConnection(KTMidiConnection* connection)
{
    _connections->addObject(connection);
    if (connection->getSource() == this) {
        // Two connections to the same component list it twice, so it gets each packet twice.
        _destinations->addObject(connection->getDestination());
        // The new connection is already counted here, so 1 means it is the first; incoming
        // connections do not activate a component.
        if (getOutgoingConnectionCount() == 1)
            didBecomeActive();
    }
}

void KTMidiComponent::_removeConnection(KTMidiConnection* connection)
{
    // The list may hold the last reference, and the connection is still asked for its ends after
    // its removal.
    KTRef<KTMidiConnection> keep = KTRef<KTMidiConnection>::retain(connection);
    const int index = _connections->getIndexOfObjectIdenticalTo(connection);
    if (index < 0)
        return;
    _connections->removeObjectAtIndex(index);
    if (connection->getSource() == this) {
        // Just one entry goes, so a second connection to the same destination keeps its own.
        const int destination = _destinations->getIndexOfObjectIdenticalTo(connection->getDestination());
        if (destination >= 0)
            _destinations->removeObjectAtIndex(destination);
        if (getOutgoingConnectionCount() == 0)
            didResignActive();
    }
}

//==============================================================================
// KTMidiConnection

void KTMidiConnection::releaseObjects()
{
    KTReleaseAndClear(_source);
    KTReleaseAndClear(_destination);
    KTObject::releaseObjects();
}

KTMidiConnection* KTMidiConnection::connect(KTMidiComponent* source, KTMidiComponent* destination)
{
    KTAssert(source);
    KTAssert(destination);
    KTMidiConnection* connection = KTNewObject<KTMidiConnection>();
    KTAssign(connection->_source, source);
    KTAssign(connection->_destination, destination);
    source->_addConnection(connection);
    // A component connected to itself enters the connection once, not twice.
    if (destination != source)
        destination->_addConnection(connection);
    connection->autorelease();
    return connection;
}

void KTMidiConnection::disconnect()
{
    if (!_source)
        return;
    KTRef<KTMidiConnection> keep = KTRef<KTMidiConnection>::retain(this);
    KTMidiComponent* source = _source;
    KTMidiComponent* destination = _destination;
    source->_removeConnection(this);
    if (destination != source)
        destination->_removeConnection(this);
    // The ends are let go last, because _removeConnection compares getSource and looks up
    // getDestination.
    KTReleaseAndClear(_source);
    KTReleaseAndClear(_destination);
}
