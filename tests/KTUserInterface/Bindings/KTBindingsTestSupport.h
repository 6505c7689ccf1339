// What the binding tests share: a small registered model (a folder with a
// name and an ordered to-many "items"; an item with "title", "enabled",
// "count" and a to-one "folder"), an editing context that records edits and
// refuses what a test tells it to, an object provider that counts fetches, a
// delegate that records what the group tells it, a qualifier that rejects one
// title, and an association kind that counts its refreshes.
#pragma once

#include "KTUITestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTObjectProvider.h"
#include "KTFoundation/Model/KTQualifier.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Bindings/KTAssociation.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"

#include <string>
#include <vector>

class TestFolder;

class TestItem : public KTObject {
    KT_DECLARE_CLASS(TestItem)
    KT_DECLARE_METHOD_TABLE()
public:
    void releaseObjects() override;
    // Answered by name: refuses a value equal to the string "invalid" for any key.
    bool validateValueForKey(KTObject* value, KTString* key, KTDictionary** errors);

    static TestItem* create(const char* title);
    static void setUpClassDescription(KTClassDescription* d);
    // The model method that groups perform by name.
    void touch() { ++touchCount; }

    KTString* _title = nullptr;
    KTObject* _enabled = nullptr;
    int32_t _count = 0;
    // Not retained: the folder owns its items.
    TestFolder* _folder = nullptr;
    int touchCount = 0;
};

class TestFolder : public KTObject {
    KT_DECLARE_CLASS(TestFolder)
    KT_DECLARE_METHOD_TABLE()
public:
    void initObject() override;
    void releaseObjects() override;

    static TestFolder* create(const char* name);
    void addItem(TestItem* item);
    static void setUpClassDescription(KTClassDescription* d);
    void touch() { ++touchCount; }

    KTString* _name = nullptr;
    KTList* _items = nullptr;
    int touchCount = 0;
};

// Records willEditObject and refuses editing of one key and performing of
// one selector when told; as a fetch handler it answers fetchResult.
class TestEditingContext : public KTEditingContext {
    KT_DECLARE_CLASS(TestEditingContext)
public:
    void willEditObject(KTObject* object) override;
    bool isAllowedToEditValueOfObjectForKey(KTObject* object, KTString* key) override;
    bool isAllowedToMakeObjectPerformSelector(KTObject* object, KTString* methodName) override;
    KTList* getObjectsForClassDescriptionNameAndQualifier(KTString* className, KTQualifier* qualifier, KTList* keys) override;

    std::vector<KTObject*> editedObjects;
    std::string refusedEditKey;
    std::string refusedSelector;
    int fetchCount = 0;
};

// Counts fetches and answers its list (nil until set).
class TestObjectProvider : public KTObjectProvider {
    KT_DECLARE_CLASS(TestObjectProvider)
public:
    void releaseObjects() override;
    KTList* getObjectsForClassDescriptionNameAndQualifier(KTString* className, KTQualifier* qualifier, KTList* keys) override;

    KTList* answer = nullptr;
    int fetchCount = 0;
    std::string lastClassName;
    KTQualifier* lastQualifier = nullptr;
};

// Writes "<operation>" lines to its own journal; its answers are set by tests.
class TestGroupDelegate : public KTObject, public KTDisplayGroupDelegate {
    KT_DECLARE_CLASS(TestGroupDelegate)
public:
    void displayGroupDidChangeSelection(KTDisplayGroup* group) override;
    void displayGroupDidChangeDisplayedObjects(KTDisplayGroup* group) override;
    void displayGroupDidUpdateAssociation(KTDisplayGroup* group) override;
    bool displayGroupWillTakeValueForKey(KTDisplayGroup* group, KTObject* object, KTString* keyPath, KTObject* value) override;
    void displayGroupDidTakeValueForKey(KTDisplayGroup* group, KTObject* object, KTString* keyPath, KTObject* value) override;
    KTObject* displayGroupWillReturnValueForMultipleSelection(KTDisplayGroup* group, KTList* selectedObjects, KTString* key,
        KTList* values, KTObject* commonValue) override;
    bool isDisplayGroupAllowedToMakeObjectPerformSelector(KTDisplayGroup* group, KTObject* object, KTString* selector) override;
    bool displayGroupWillMakeObjectPerformSelector(KTDisplayGroup* group, KTObject* object, KTString* selector) override;

    std::vector<std::string> journal;
    bool takesValues = false;
    bool refusesSelectors = false;
    // Answered for a multiple selection when set.
    KTObject* multipleSelectionAnswer = nullptr;
};

// Rejects the items whose title is the given one.
class TestRejectQualifier : public KTQualifier {
    KT_DECLARE_CLASS(TestRejectQualifier)
public:
    void releaseObjects() override;
    bool isEmpty() override { return false; }
    bool isEqualTo(KTObject* other) override;
    bool evaluateWithObject(KTObject* object) override;
    static TestRejectQualifier* create(const char* rejectedTitle);

    KTString* rejected = nullptr;
};

// An association kind with the aspects "value", "enabled", "action" and
// "objects" that counts its refreshes.
class TestCountingAssoc : public KTAssociation {
    KT_DECLARE_CLASS(TestCountingAssoc)
public:
    KTList* getAspects() override;
    void subjectChanged() override;
    bool needsUpdateForKey(KTString* keyPath) override;
    bool canEdit() override { return editable; }
    void startEditing() override { ++startEditingCount; }

    int refreshCount = 0;
    int startEditingCount = 0;
    bool editable = false;
};

// The titles of a list of TestItems, for readable comparisons.
std::vector<std::string> titlesOf(KTList* items);
