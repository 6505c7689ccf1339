// KTTextAssoc: binds a multi-line text view to a display group: the "value"
// of the selected object shows as text, and the edited text goes back as a
// string when the view gives up the keyboard focus (or after every valid
// change with takeValuesContinuously). A bound "enabled" decides whether the
// view may be edited; unbound, the view keeps its own setting. The
// association is the view's delegate while connected, follows every edit,
// validates the text against the model and marks invalid text.
//
//     association->setObject(notesView);
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("notes"), items);
//     association->establishConnection();
//
// KTDictionaryTextAssoc edits a dictionary (or any property-list value) as
// old-style property-list text and writes back the object the text
// describes; text that does not parse is invalid.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Bindings/KTAssociation.h"
#include "KTUserInterface/Text/KTTextView.h"

class KTTextAssoc : public KTAssociation, public KTTextViewDelegate {
    KT_DECLARE_CLASS(KTTextAssoc)
public:
    // Multiple selection is on.
    void initObject() override;
    // Lets go of the view's delegate pointer to this association.
    void releaseObjects() override;

    // "Text".
    KTString* getName() override;
    // Text views.
    bool isValidForObject(KTObject* object) override;
    // "value", "enabled".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    // Takes the view's editable state as the initial editability and becomes
    // the view's delegate when "value" is bound.
    void establishConnection() override;
    void breakConnection() override;
    void subjectChanged() override;
    bool canEdit() override;
    void startEditing() override;

    // Non-continuous: a pending edit, marked when invalid. Continuous: a
    // valid text is written at once.
    void textViewDidReplaceString(KTTextView* textView) override;
    // A pending valid text is written; an invalid one keeps the focus.
    bool textViewWillResignFirstResponder(KTTextView* textView, KTDictionary** errorInfo) override;
    virtual void updateInvalidIndicator();

    KTTextView* getTextView() const;
    void setTakesValuesContinuously(bool flag) { _takeValuesContinuously = flag; }
    bool takesValuesContinuously() const { return _takeValuesContinuously; }

    static void setUpClassDescription(KTClassDescription* d);

protected:
    // The "value" part of subjectChanged for one selected object; answers
    // nothing, the view shows what it is given.
    virtual void showSingleValue(KTTextView* view, KTObject* value);
    // What the view's text writes into "value": a copy of the text here.
    virtual KTObject* getValueForText(KTString* text);

    bool _initialEditability = false;
    bool _takeValuesContinuously = false;
};

class KTDictionaryTextAssoc : public KTTextAssoc {
    KT_DECLARE_CLASS(KTDictionaryTextAssoc)
public:
    void initObject() override;
    void releaseObjects() override;

    // "Dictionary Text".
    KTString* getName() override;
    // Drops a pending edit: the model's value wins.
    void subjectChanged() override;
    // The model's validation, then for "value": the text must parse.
    bool validateValueForAspect(KTObject* value, KTString* aspect, KTDictionary** errors) override;
    void textViewDidReplaceString(KTTextView* textView) override;
    bool textViewWillResignFirstResponder(KTTextView* textView, KTDictionary** errorInfo) override;

    // The object that property-list text describes, nil when it describes
    // nothing or does not parse; read as Unicode text, never raises.
    static KTObject* getObjectForPropertyListText(KTString* text);

protected:
    void showSingleValue(KTTextView* view, KTObject* value) override;
    KTObject* getValueForText(KTString* text) override;
};

KTObject* _KTNew_KTTextAssoc();
KTObject* _KTNew_KTDictionaryTextAssoc();
