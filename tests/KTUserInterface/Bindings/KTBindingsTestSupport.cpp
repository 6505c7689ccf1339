// The binding tests' model, stand-ins and recorders.
#include "Bindings/KTBindingsTestSupport.h"

#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"

// The model classes also name a function that fills their class description, which is how their
// members become known as attributes and relationships. The other classes have no model members to
// register.
KT_IMPLEMENT_CLASS_WITH_SETUP(TestItem, KTObject, TestItem::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(TestFolder, KTObject, TestFolder::setUpClassDescription)
KT_IMPLEMENT_CLASS(TestEditingContext, KTEditingContext)
KT_IMPLEMENT_CLASS(TestObjectProvider, KTObjectProvider)
KT_IMPLEMENT_CLASS(TestGroupDelegate, KTObject)
KT_IMPLEMENT_CLASS(TestRejectQualifier, KTQualifier)
KT_IMPLEMENT_CLASS(TestCountingAssoc, KTAssociation)

namespace {

// Adapter for the method table. touch() takes no arguments and has no result, so the storage is
// ignored and 0 is returned. The cast holds because the function is listed only in TestItem's
// table.
intptr_t touchItem(KTObject* self, KTStorage*, const char*)
{
    static_cast<TestItem*>(self)->touch();
    return 0;
}

intptr_t touchFolder(KTObject* self, KTStorage*, const char*)
{
    static_cast<TestFolder*>(self)->touch();
    return 0;
}

} // namespace

// Unpacks a call made by name: arguments are numbered from 1, and the errors pointer travels as a
// void pointer that is cast back here. The result goes back through the same storage, labelled
// with its type.
static intptr_t validateItemValue(KTObject* self, KTStorage* arguments, const char*)
{
    auto* value = KTGetTypedArgument<KTObject*>("KTObject *", 1, arguments);
    auto* key = KTGetTypedArgument<KTString*>("KTString *", 2, arguments);
    auto** errors = reinterpret_cast<KTDictionary**>(KTGetTypedArgument<void*>("void *", 3, arguments));
    return KTSetTypedResult("bool", arguments, static_cast<TestItem*>(self)->validateValueForKey(value, key, errors));
}

// "negative" for a count below zero.
static intptr_t colorOfItemValue(KTObject* self, KTStorage* arguments, const char*)
{
    // A count of -3 gives "negative" for the key "count", while a count of 0, another key or a
    // null key gives a null identifier.
    auto* key = KTGetTypedArgument<KTString*>("KTString *", 1, arguments);
    const bool negative = key && key->isEqualToCString("count") && static_cast<TestItem*>(self)->_count < 0;
    return KTSetTypedResult("KTString *", arguments, negative ? KTSTR("negative") : static_cast<KTString*>(nullptr));
}

// These strings are the names by which callers reach the methods, so the selector "touch" set in a
// test ends in touchItem(). A renamed entry must be renamed in the tests too.
KT_IMPLEMENT_METHOD_TABLE(TestItem, KTObject, KT_METHOD("touch", touchItem), KT_METHOD("validateValueForKey", validateItemValue),
    KT_METHOD("getColorIdentifierForKey", colorOfItemValue))
KT_IMPLEMENT_METHOD_TABLE(TestFolder, KTObject, KT_METHOD("touch", touchFolder))

//==============================================================================
// Model

void TestItem::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, TestItem, _title);
    KT_ATTRIBUTE_MEMBER(d, TestItem, _enabled);
    KT_ATTRIBUTE_MEMBER(d, TestItem, _count);
    // The last argument makes this a to-one relationship. Owning and retaining are both switched
    // off to match the bare _folder pointer. The folder's list holds the items, so a retained
    // pointer back would form a cycle.
    KTRelationship* folder = KT_RELATIONSHIP_MEMBER(d, TestItem, _folder, "TestFolder", false);
    folder->setSourceOwnsDestination(false);
    folder->setSourceRetainsDestination(false);
}

// The title and the enabled value are owned and released. _folder was never retained, so it is
// only set to null, and releasing it would take a reference the item does not have.
void TestItem::releaseObjects()
{
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_enabled);
    _folder = nullptr;
    KTObject::releaseObjects();
}

// Only a string equal to "invalid" is refused, so a null value or a value of another class passes.
// The error dictionary is left untouched even on refusal.
bool TestItem::validateValueForKey(KTObject* value, KTString*, KTDictionary**)
{
    auto* text = KTCast<KTString>(value);
    return !(text && text->isEqualToCString("invalid"));
}

// The item keeps its own reference to the title, but is itself handed out autoreleased. A caller
// that needs it beyond the current pool must retain it or put it in a collection that does.
TestItem* TestItem::create(const char* title)
{
    auto* item = KTNewObject<TestItem>();
    item->_title = KTString::createWithCString(title);
    item->_title->retain();
    item->autorelease();
    return item;
}

void TestFolder::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, TestFolder, _name);
    // Here the last argument is true, for a to-many relationship, and its order is marked as
    // significant.
    KT_RELATIONSHIP_MEMBER(d, TestFolder, _items, "TestItem", true)->setIsDestinationListOrdered(true);
}

// The list exists from initialization on, so addItem() can use it without a check. KTNewObject()
// already gives the reference that releaseObjects() later drops, so no retain is needed.
void TestFolder::initObject()
{
    KTObject::initObject();
    _items = KTNewObject<KTList>();
}

void TestFolder::releaseObjects()
{
    KTReleaseAndClear(_name);
    KTReleaseAndClear(_items);
    KTObject::releaseObjects();
}

TestFolder* TestFolder::create(const char* name)
{
    auto* folder = KTNewObject<TestFolder>();
    folder->_name = KTString::createWithCString(name);
    folder->_name->retain();
    folder->autorelease();
    return folder;
}

// Sets both sides of the relationship. An item added to _items directly would be listed in the
// folder without pointing back to it.
void TestFolder::addItem(TestItem* item)
{
    _items->addObject(item);
    item->_folder = this;
}

//==============================================================================
// Stand-ins

void TestEditingContext::willEditObject(KTObject* object) { editedObjects.push_back(object); }

// The object plays no part: the one refused key is refused for every object, and a null key is
// allowed.
bool TestEditingContext::isAllowedToEditValueOfObjectForKey(KTObject*, KTString* key)
{
    return !(key && key->isEqualToCString(refusedEditKey.c_str()));
}

bool TestEditingContext::isAllowedToMakeObjectPerformSelector(KTObject*, KTString* methodName)
{
    return !(methodName && methodName->isEqualToCString(refusedSelector.c_str()));
}

// Answers nullptr to every fetch, so a test learns only from fetchCount whether the context was
// asked.
KTList* TestEditingContext::getObjectsForClassDescriptionNameAndQualifier(KTString*, KTQualifier*, KTList*)
{
    ++fetchCount;
    return nullptr;
}

void TestObjectProvider::releaseObjects()
{
    KTReleaseAndClear(answer);
    KTObjectProvider::releaseObjects();
}

KTList* TestObjectProvider::getObjectsForClassDescriptionNameAndQualifier(KTString* className, KTQualifier* qualifier, KTList*)
{
    ++fetchCount;
    lastClassName = className ? className->getCString() : "";
    // The qualifier is kept as a borrowed pointer, unlike the class name, which is copied. It must
    // not be used after its owner has let it go. The answer is released with the provider, so a
    // test must store a reference it owns.
    lastQualifier = qualifier;
    return answer;
}

void TestGroupDelegate::displayGroupDidChangeSelection(KTDisplayGroup*) { journal.push_back("didChangeSelection"); }
void TestGroupDelegate::displayGroupDidChangeDisplayedObjects(KTDisplayGroup*) { journal.push_back("didChangeDisplayedObjects"); }
void TestGroupDelegate::displayGroupDidUpdateAssociation(KTDisplayGroup*) { journal.push_back("didUpdateAssociation"); }

// The call is journalled whatever the answer, so a test sees the question even while takesValues
// is false.
bool TestGroupDelegate::displayGroupWillTakeValueForKey(KTDisplayGroup*, KTObject*, KTString* keyPath, KTObject*)
{
    journal.push_back(std::string("willTakeValue ") + keyPath->getCString());
    return takesValues;
}

void TestGroupDelegate::displayGroupDidTakeValueForKey(KTDisplayGroup*, KTObject*, KTString* keyPath, KTObject*)
{
    journal.push_back(std::string("didTakeValue ") + keyPath->getCString());
}

// Without an answer of its own the delegate passes the common value through unchanged, null
// included. multipleSelectionAnswer is not released by this class, so the test that sets it must
// keep it alive.
KTObject* TestGroupDelegate::displayGroupWillReturnValueForMultipleSelection(KTDisplayGroup*, KTList*, KTString*, KTList*,
    KTObject* commonValue)
{
    return multipleSelectionAnswer ? multipleSelectionAnswer : commonValue;
}

bool TestGroupDelegate::isDisplayGroupAllowedToMakeObjectPerformSelector(KTDisplayGroup*, KTObject*, KTString*)
{
    return !refusesSelectors;
}

// Records the selector and always answers false, while refusals are controlled separately through
// refusesSelectors.
bool TestGroupDelegate::displayGroupWillMakeObjectPerformSelector(KTDisplayGroup*, KTObject*, KTString* selector)
{
    journal.push_back(std::string("perform ") + selector->getCString());
    return false;
}

void TestRejectQualifier::releaseObjects()
{
    KTReleaseAndClear(rejected);
    KTQualifier::releaseObjects();
}

// Two qualifiers are equal when both reject equal titles. One without a title equals nothing, not
// even itself.
bool TestRejectQualifier::isEqualTo(KTObject* other)
{
    auto* qualifier = KTCast<TestRejectQualifier>(other);
    return qualifier && qualifier->rejected && rejected && qualifier->rejected->isEqualTo(rejected);
}

// With "b" rejected, an item titled "a" passes and one titled "b" does not. An object whose title
// is missing or not a string passes.
bool TestRejectQualifier::evaluateWithObject(KTObject* object)
{
    auto* title = KTCast<KTString>(object->getValueForKey(KTSTR("title")));
    return !(title && title->isEqualTo(rejected));
}

TestRejectQualifier* TestRejectQualifier::create(const char* rejectedTitle)
{
    auto* qualifier = KTNewObject<TestRejectQualifier>();
    qualifier->rejected = KTString::createWithCString(rejectedTitle);
    qualifier->rejected->retain();
    qualifier->autorelease();
    return qualifier;
}

KTList* TestCountingAssoc::getAspects()
{
    return KTList::createWithObjects(KTSTR("value"), KTSTR("enabled"), KTSTR("action"), KTSTR("objects"), nullptr);
}

void TestCountingAssoc::subjectChanged() { ++refreshCount; }

// An unconnected association never asks for a refresh. A connected one does when the key concerns
// a binding, and also for any key at all when some binding uses a key that is no property, such as
// the path "x.y.z".
bool TestCountingAssoc::needsUpdateForKey(KTString* keyPath)
{
    return isEstablished() && (hasBindingForKey(keyPath) || hasBindingForNonePropertyKey());
}

// A null list gives an empty vector. An item without a string title still adds "<nil>", so
// positions in the result match those in the list.
std::vector<std::string> titlesOf(KTList* items)
{
    std::vector<std::string> titles;
    for (int i = 0; items && i < items->getCount(); ++i) {
        auto* title = KTCast<KTString>(items->getObjectAtIndex(i)->getValueForKey(KTSTR("title")));
        titles.emplace_back(title ? title->getCString() : "<nil>");
    }
    return titles;
}
