// The find editor: the searched class and the qualifier set from outside.
#include "KTUserInterface/Editors/KTQualifierEditor.h"

#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTQualifier.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(KTQualifierEditor, KTControl, KTQualifierEditor::setUpClassDescription)

void KTQualifierEditor::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTQualifierEditor, _objectClassDescription, "KTClassDescription", false);
    KT_RELATIONSHIP_MEMBER(d, KTQualifierEditor, _additionalQualifier, "KTQualifier", false);
}

void KTQualifierEditor::releaseObjects()
{
    KTReleaseAndClear(_objectClassDescription);
    KTReleaseAndClear(_additionalQualifier);
    KTControl::releaseObjects();
}

void KTQualifierEditor::setObjectClassDescription(KTClassDescription* description) { KTAssign(_objectClassDescription, description); }

KTClassDescription* KTQualifierEditor::getObjectClassDescription() { return _objectClassDescription; }

void KTQualifierEditor::setAdditionalQualifier(KTQualifier* qualifier) { KTAssign(_additionalQualifier, qualifier); }
