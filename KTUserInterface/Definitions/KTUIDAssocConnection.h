// KTUIDAssocConnection: a binding of an interface definition. The inherited
// object is the display group, the target the user-interface object that the
// association drives; making the connection establishes the association (it
// binds its aspects to its groups), removing it unbinds the association from
// every group.
//
//     doc->addConnection(KTUIDAssocConnection::createWithAssociation(association, group, field));
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Definitions/KTUIDObjectConnection.h"

class KTAssociation;
class KTDisplayGroup;

class KTUIDAssocConnection : public KTUIDObjectConnection {
    KT_DECLARE_CLASS(KTUIDAssocConnection)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    // Binary archives: the inherited fields, then the association.
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;

    // A new autoreleased connection.
    static KTUIDAssocConnection* createWithAssociation(KTAssociation* association, KTDisplayGroup* displayGroup, KTObject* object);
    // Owns its target and needs establishing; no property name.
    virtual void initWithAssociation(KTAssociation* association, KTDisplayGroup* displayGroup, KTObject* object);
    virtual KTAssociation* getAssociation();
    void establishConnection() override;
    void willRemove() override;

private:
    KTAssociation* _association = nullptr;
};

KTObject* _KTNew_KTUIDAssocConnection();
