// The operators of the find editor's rows. A find operator
// (KTHighLevelQualifierOperator: "contains", "is before", "is not set", ...)
// says how a row compares; a component operator (KTComponentQualifierOperator:
// "or" shown as "some", "and" shown as "all") says whether some or all of a
// row's several values must match. Both are shared: the registries hand out one
// object per identifier, and qualifiers keep only the identifiers, which so
// reach archives. Identifiers, titles, tags and list orders are therefore
// fixed.
//
//     KTList* choices = KTHighLevelQualifierOperator::getSupportedOperatorsForClassname(KTSTR("KTString"));
//     int tag = KTHighLevelQualifierOperator::getTagForIdentifier(KTSTR("KTHighLevelQualifierOperatorNotSet"));  // 6
//
// Threads: main thread only; the shared tables are built on first use without a lock.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Runtime/KTObject.h"
#include "KTFoundation/Strings/KTString.h"

class KTHighLevelQualifierOperator : public KTObject {
    KT_DECLARE_CLASS(KTHighLevelQualifierOperator)
    KT_DECLARE_METHOD_TABLE()
public:
    void releaseObjects() override;

    //==============================================================================
    // The shared registry

    // A new operator that is not registered (autoreleased).
    static KTHighLevelQualifierOperator* createWithIdentifierAndDefaultTitle(KTString* identifier, KTString* title);
    // The registered operator of an equal identifier, else a new one that is
    // registered (and so gets the next tag); an existing operator keeps its
    // default title.
    static KTHighLevelQualifierOperator* getOperatorForIdentifier(KTString* identifier, KTString* defaultTitle);
    // The registered operator or nil; never builds the tables.
    static KTHighLevelQualifierOperator* getOperatorForIdentifier(KTString* identifier);
    // Registers the fixed operators and the per-class lists, once.
    static void initializeOperators();
    // The operators that suit a value class (or an editor row kind), in the
    // editor's order; nil for nil or a name without a list.
    static KTList* getSupportedOperatorsForClassname(KTString* classname);
    // The identifier's position in the registry, -1 when it is not there.
    static int getTagForIdentifier(KTString* identifier);
    // The operator at that position; a tag out of range ends the program.
    static KTHighLevelQualifierOperator* getOperatorForTag(int tag);

    //==============================================================================
    // One operator

    virtual void setIdentifier(KTString* identifier) { KTAssign(_identifier, identifier); }
    virtual KTString* getIdentifier() { return _identifier; }
    virtual void setDefaultTitle(KTString* title) { KTAssign(_defaultTitle, title); }
    virtual KTString* getDefaultTitle() { return _defaultTitle; }
    // The identifier formatted as a format string, or the default title when
    // that gives the identifier back; kept as the title.
    virtual KTString* getTitle();
    // Replaced by the next getTitle.
    virtual void setTitle(KTString* title) { KTAssign(_title, title); }
    virtual int getTag();

private:
    static void setUpClassDescription(KTClassDescription* d);

    KTString* _identifier = nullptr;
    KTString* _defaultTitle = nullptr;
    KTString* _title = nullptr;
};

class KTComponentQualifierOperator : public KTObject {
    KT_DECLARE_CLASS(KTComponentQualifierOperator)
public:
    void releaseObjects() override;

    static KTComponentQualifierOperator* createWithIdentifierAndTitle(KTString* identifier, KTString* title);
    // "or" (titled "some") and "and" (titled "all"), built on first use with
    // the titles translated in the context "Qualifier".
    static KTList* getOperators();
    // Nil for nil or an identifier other than "or" and "and".
    static KTComponentQualifierOperator* getOperatorForIdentifier(KTString* identifier);

    virtual void setIdentifier(KTString* identifier) { KTAssign(_identifier, identifier); }
    virtual KTString* getIdentifier() { return _identifier; }
    virtual void setTitle(KTString* title) { KTAssign(_title, title); }
    virtual KTString* getTitle() { return _title; }

private:
    static void setUpClassDescription(KTClassDescription* d);

    KTString* _identifier = nullptr;
    KTString* _title = nullptr;
};

KTObject* _KTNew_KTHighLevelQualifierOperator();
KTObject* _KTNew_KTComponentQualifierOperator();
// The factory names the class registry has always used for the two classes.
KTObject* _KTNew_KTFindOperator();
KTObject* _KTNew_KTEditableQualifierComponentOperator();

// Registers a member holding a string as an attribute of class type "KTString".
void KTAddStringAttributeMember(KTClassDescription* d, int32_t offset, const char* member);
