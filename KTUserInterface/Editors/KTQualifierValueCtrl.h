// The value inputs of the find editor's rows. A row asks for one by class
// name (chosen by the type of the searched attribute), gives it itself, and
// shows its view in the row's value column; the value controller edits the
// value of the row's qualifier proxy, an object of getProxyClassDescription.
//
//     KTQualifierValueCtrl* input = ...;   // "KTQualifierNumberValueCtrl"
//     input->setRowController(row);
//     input->makeView();
//     input->adjustContent();              // shows the proxy's value
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controllers/KTViewController.h"

class KTDisplayGroup;
class KTQualifierEditorRowCtrl;
class KTValueQualifier;

class KTQualifierValueCtrl : public KTViewController {
    KT_DECLARE_CLASS(KTQualifierValueCtrl)
public:
    void handleAction(KTAction* action) override;
    void makeView() override;

    // The row is not retained: it owns this controller.
    virtual void setRowController(KTQualifierEditorRowCtrl* row) { _rowController = row; }
    KTQualifierEditorRowCtrl* getRowController() const { return _rowController; }
    // Shows the proxy's value.
    virtual void adjustContent();
    virtual void removeAssociations() {}
    virtual void addKeyboardNavigationViewsToList(KTList* list);
    // The class of the proxy this input edits; nil here.
    virtual KTClassDescription* getProxyClassDescription() { return nullptr; }
    virtual void displayGroupDidUpdateAssociationsForKey(KTDisplayGroup*, KTString*) {}

protected:
    // The text as the value the proxy holds (nil when it does not parse).
    virtual KTObject* getValueForText(KTString* text);
    virtual KTString* getTextForValue(KTObject* value);
    KTObject* getProxy();

private:
    KTQualifierEditorRowCtrl* _rowController = nullptr;
};

class KTQualifierCaseSensitiveStringValueCtrl : public KTQualifierValueCtrl {
    KT_DECLARE_CLASS(KTQualifierCaseSensitiveStringValueCtrl)
public:
    KTClassDescription* getProxyClassDescription() override;
};

class KTQualifierNumberValueCtrl : public KTQualifierValueCtrl {
    KT_DECLARE_CLASS(KTQualifierNumberValueCtrl)
public:
    KTClassDescription* getProxyClassDescription() override;

protected:
    KTObject* getValueForText(KTString* text) override;
};

// Dates are typed day.month.year; "in the last/next" take a number of days.
class KTQualifierDateValueCtrl : public KTQualifierValueCtrl {
    KT_DECLARE_CLASS(KTQualifierDateValueCtrl)
public:
    KTClassDescription* getProxyClassDescription() override;

protected:
    KTObject* getValueForText(KTString* text) override;
    KTString* getTextForValue(KTObject* value) override;
};

// Related objects, offered by the row's objects association and chosen by
// their descriptions; the proxy keeps their global identifiers.
class KTQualifierComboBoxValueCtrl : public KTQualifierValueCtrl {
    KT_DECLARE_CLASS(KTQualifierComboBoxValueCtrl)
public:
    void handleAction(KTAction* action) override;
    void makeView() override;
    void adjustContent() override;
    KTClassDescription* getProxyClassDescription() override;

private:
    KTList* getChoices();
};

KTObject* _KTNew_KTQualifierValueCtrl();
KTObject* _KTNew_KTQualifierCaseSensitiveStringValueCtrl();
KTObject* _KTNew_KTQualifierNumberValueCtrl();
KTObject* _KTNew_KTQualifierDateValueCtrl();
KTObject* _KTNew_KTQualifierComboBoxValueCtrl();
