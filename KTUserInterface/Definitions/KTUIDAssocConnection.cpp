// Association (binding) connections of interface definitions.
#include "KTUserInterface/Definitions/KTUIDAssocConnection.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTUserInterface/Bindings/KTAssociation.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"

// Lets the connections of an interface definition carry a binding: the connection retains one
// association and hands establishing and removal on to it. It is filled either by
// initWithAssociation or from an archive by initWithCoder. The association may be null, and both
// calls then do nothing.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTUIDAssocConnection, KTUIDObjectConnection, KTUIDAssocConnection::setUpClassDescription)

void KTUIDAssocConnection::setUpClassDescription(KTClassDescription* d)
{
    // The document's lists hold the association as one of the file's objects.
    KT_RELATIONSHIP_MEMBER(d, KTUIDAssocConnection, _association, "KTAssociation", false)->setSourceOwnsDestination(false);
}

void KTUIDAssocConnection::releaseObjects()
{
    KTReleaseAndClear(_association);
    KTUIDObjectConnection::releaseObjects();
}

void KTUIDAssocConnection::encodeWithCoder(KTCoder* coder)
{
    KTUIDObjectConnection::encodeWithCoder(coder);
    coder->encodeObject(_association);
}

void KTUIDAssocConnection::initWithCoder(KTCoder* coder)
{
    // The reading order must match encodeWithCoder: inherited fields first, then the association.
    KTUIDObjectConnection::initWithCoder(coder);
    // An archived object of another kind becomes null here, which leaves a connection without
    // effect.
    KTAssign(_association, KTCast<KTAssociation>(coder->decodeObject()));
}

KTUIDAssocConnection* KTUIDAssocConnection::createWithAssociation(KTAssociation* association, KTDisplayGroup* displayGroup, KTObject* object)
{
    KTUIDAssocConnection* connection = KTNewObject<KTUIDAssocConnection>();
    connection->initWithAssociation(association, displayGroup, object);
    connection->autorelease();
    return connection;
}

void KTUIDAssocConnection::initWithAssociation(KTAssociation* association, KTDisplayGroup* displayGroup, KTObject* object)
{
    KTAssign(_association, association);
    // Being marked as in need of establishing is what makes KTUIDLoader call establishConnection;
    // it skips connections that are not.
    initWithParameters(displayGroup, nullptr, object, true, true);
}

KTAssociation* KTUIDAssocConnection::getAssociation() { return _association; }

void KTUIDAssocConnection::establishConnection()
{
    if (_association)
        _association->establishConnection();
}

void KTUIDAssocConnection::willRemove()
{
    if (_association)
        _association->unbind();
}
