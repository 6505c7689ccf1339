// OVParameterMapping: accessors, class description and archive.
#include "Orvo/Programs/OVParameterMapping.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "Orvo/Programs/OVProgram.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(OVParameterMapping, KTObject, OVParameterMapping::setUpClassDescription)

KTObject* _KTNew_OVParameter() { return _KTNew_OVParameterMapping(); }

void OVParameterMapping::setUpClassDescription(KTClassDescription* d)
{
    // The set-up sheet and the panel edit zone and target by these keys.
    KT_ATTRIBUTE_MEMBER(d, OVParameterMapping, _target);
    KT_ATTRIBUTE_MEMBER(d, OVParameterMapping, _minKey);
    KT_ATTRIBUTE_MEMBER(d, OVParameterMapping, _maxKey);
    KTRelationship* program = KT_RELATIONSHIP_MEMBER(d, OVParameterMapping, _program, "OVProgram", false);
    program->setSourceOwnsDestination(false);
    program->setSourceRetainsDestination(false);
}

void OVParameterMapping::initObject()
{
    KTObject::initObject();
}

void OVParameterMapping::releaseObjects()
{
    KTObject::releaseObjects();
}

void OVParameterMapping::encodeWithCoder(KTCoder* coder)
{
    KTObject::encodeWithCoder(coder);
    coder->encodeInt(_target);
    coder->encodeInt(_minKey);
    coder->encodeInt(_maxKey);
    coder->encodeObjectReference(_program);
}

void OVParameterMapping::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    _target = coder->decodeInt();
    _minKey = coder->decodeInt();
    _maxKey = coder->decodeInt();
    // The reference is read for the format's sake: the mapping never keeps a
    // program an archive names, since nothing would keep that program alive.
    (void)coder->decodeObject();
}
