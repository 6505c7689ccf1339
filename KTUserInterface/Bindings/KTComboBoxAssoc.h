// KTComboBoxAssoc: fills a combo box's items from the model and moves the
// choice both ways in the combo box's mode: free text (0) to and from
// "value" as a string, one item by index (1) as a number, one item by
// identifier (2) as the chosen model object, several items (3) as the list
// of their identifiers ("values") or of the identifiers' global identifiers
// ("globalIDs"). The items come from the first source bound:
//   "objects": the objects at the key path, titled by its last attribute;
//   "titles": the list of titles of the selected object, less
//     "unselectableTitle" (or, without a key, the group's objects);
//   "title" with "value": the values the model allows for "value" (else
//     the object provider's objects of its class), titled at "title";
//   "value" alone: the values the model allows for it.
//
//     association->setObject(tagsBox);                    // mode 3
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("objects"), KTSTR("title"), tags);
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("values"), KTSTR("tags"), sounds);
//     association->establishConnection();
//
// "enabled" governs whether the box may be edited; the association never
// enables or disables it. A value of the wrong class for a free-text box is
// reported in an alert and the box keeps its text.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Bindings/KTAssociation.h"

class KTComboBox;

class KTComboBoxAssoc : public KTAssociation {
    KT_DECLARE_CLASS(KTComboBoxAssoc)
public:
    void releaseObjects() override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    static void setUpClassDescription(KTClassDescription* d);
    // "KTComboBoxAssocAction": the choice into the model.
    void handleAction(KTAction* action) override;

    // "KTComboBox".
    KTString* getName() override;
    // Combo boxes.
    bool isValidForObject(KTObject* object) override;
    // "globalIDs", "unselectableTitle", "title", "titles", "objects",
    // "value", "values", "enabled".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    // Becomes the box's responder when "value", "values" or "globalIDs" is bound.
    void establishConnection() override;
    void breakConnection() override;
    // Items (when due), selection or text, and editability from the model.
    void subjectChanged() override;

    // Rebuilds the items from the first source bound; mode 1 keeps the
    // items the box was given. Raises "KTInternalInconsistencyException"
    // for an "objects" key path through two to-many relationships.
    void resetComboBox();
    void setShouldResetComboBoxOnSubjectChanged(bool flag) { _shouldResetComboBoxOnSubjectChanged = flag; }
    bool shouldResetComboBoxOnSubjectChanged() const { return _shouldResetComboBoxOnSubjectChanged; }
    void setIsLoaded(bool flag) { _isLoaded = flag; }

    KTComboBox* getComboBox() const;

private:
    bool addItemsFromObjects(KTComboBox* comboBox);
    bool addItemsFromTitles(KTComboBox* comboBox);
    bool addItemsFromPotentialValues(KTComboBox* comboBox);
    void showTypeMismatch();

    bool _shouldResetComboBoxOnSubjectChanged = true;
    bool _isLoaded = false;
};

KTObject* _KTNew_KTComboBoxAssoc();
