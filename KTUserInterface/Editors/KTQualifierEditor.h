// KTQualifierEditor: the find editor, a control with which the user composes
// a search over one class of model objects and hands the resulting qualifier
// to a display group. A qualifier set from outside (the binding layer's
// qualifier association restricts the editor to the objects related to
// another group's selection) is always combined with the user's criteria.
//
//     editor->setObjectClassDescription(trackDescription);
//     editor->setAdditionalQualifier(onlyTheSelectedBanksTracks);
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Views/KTTabView.h"

class KTClassDescription;
class KTQualifier;

class KTQualifierEditor : public KTControl, public KTTabViewDelegate {
    KT_DECLARE_CLASS(KTQualifierEditor)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    // The class of the objects searched; retained.
    virtual void setObjectClassDescription(KTClassDescription* description);
    virtual KTClassDescription* getObjectClassDescription();

    // ANDed with the editor's own qualifier; retained, nil removes it.
    void setAdditionalQualifier(KTQualifier* qualifier);
    KTQualifier* getAdditionalQualifier() const { return _additionalQualifier; }

private:
    KTClassDescription* _objectClassDescription = nullptr;
    KTQualifier* _additionalQualifier = nullptr;
};

KTObject* _KTNew_KTQualifierEditor();
