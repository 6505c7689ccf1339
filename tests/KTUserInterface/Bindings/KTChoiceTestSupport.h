// What the tests of the choosing associations share, beside the binding
// tests' folder-and-item model: a slot that holds choices (a chosen item, a
// folder, an operator and the list it is chosen from, lists of titles and of
// chosen identifiers, and a free target), an item answering a global
// identifier, an item and an operator equal by title, and an application
// whose icons are stand-ins.
#pragma once

#include "Bindings/KTBindingsTestSupport.h"

#include "KTFoundation/Model/KTGlobalID.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <string>

class TestOperator;

class TestSlot : public KTObject {
    KT_DECLARE_CLASS(TestSlot)
public:
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    static TestSlot* create(const char* title);

    KTString* _title = nullptr;
    TestItem* _choice = nullptr;
    TestFolder* _folder = nullptr;
    TestOperator* _operator = nullptr;
    KTList* _operators = nullptr;
    KTList* _titles = nullptr;
    KTList* _chosen = nullptr;
    KTList* _chosenIDs = nullptr;
    KTObject* _target = nullptr;
    int32_t _count = 0;
};

// An item with a global identifier of its own.
class TestIdentifiedItem : public TestItem {
    KT_DECLARE_CLASS(TestIdentifiedItem)
public:
    void releaseObjects() override;
    KTGlobalID* getGlobalID() override { return globalID; }
    static TestIdentifiedItem* create(const char* title);

    KTGlobalID* globalID = nullptr;
};

// A folder with a global identifier of its own.
class TestIdentifiedFolder : public TestFolder {
    KT_DECLARE_CLASS(TestIdentifiedFolder)
public:
    void releaseObjects() override;
    KTGlobalID* getGlobalID() override { return globalID; }
    static TestIdentifiedFolder* create(const char* name);

    KTGlobalID* globalID = nullptr;
};

// Equal to any item of the same title.
class TestEqualItem : public TestItem {
    KT_DECLARE_CLASS(TestEqualItem)
public:
    bool isEqualTo(KTObject* other) override;
    static TestEqualItem* create(const char* title);
};

// A find operator with a title, equal to any operator of the same title.
class TestOperator : public KTObject {
    KT_DECLARE_CLASS(TestOperator)
public:
    void releaseObjects() override;
    bool isEqualTo(KTObject* other) override;
    static void setUpClassDescription(KTClassDescription* d);
    static TestOperator* create(const char* title);

    KTString* _title = nullptr;
};

// Answers a stand-in icon (an 8 x 8 image of its own) for items and none
// for anything else.
class TestIconApplication : public TestRecordingApplication {
    KT_DECLARE_CLASS(TestIconApplication)
public:
    void releaseObjects() override;
    KTImage* getIconForObject(KTObject* object, _KTSize size) override;

    KTImage* itemIcon = nullptr;
    int iconRequests = 0;
};

// The titles of a pop-up's or combo box's items, for readable comparisons.
std::vector<std::string> stringsOf(KTList* strings);
