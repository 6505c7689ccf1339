/*
 * Builds a small class hierarchy and uses it to check the registry of class descriptions: creation
 * by name, superclass chains, relationships, key paths, titles and calls by method name. Setup
 * functions fill the descriptions of two classes, and those refer to each other by class name.
 * Registered descriptions last for the whole process, so tests share them and have to undo what
 * they change. Looking up an unknown name returns null and writes a log line, which is why such
 * tests capture the log.
 */
#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Model/KTClassModel.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTThread.h"

#include <gtest/gtest.h>

#include <thread>

// A small hierarchy: Q <- P <- A, and Q <- C; A has a to-many "parts" to C and
// C a back reference "owner" to A.
class KTTestQ : public KTObject { KT_DECLARE_CLASS(KTTestQ) };
class KTTestP : public KTTestQ { KT_DECLARE_CLASS(KTTestP) };
class KTTestA : public KTTestP { KT_DECLARE_CLASS(KTTestA) };
class KTTestC : public KTTestQ { KT_DECLARE_CLASS(KTTestC) };

// Fills in the description of KTTestA. The destination is given as a class name, so KTTestC need
// not be registered yet when this runs.
static void setUpA(KTClassDescription* d)
{
    d->addAttribute(KTAttribute::createAttributeWithNameAndType(KTSTR("title"), KTAttributeType::getDefaultTypeForCType('@')));
    d->addRelationship(KTRelationship::createNamedToManyRelationshipToClassWithName(KTSTR("parts"), KTSTR("KTTestC")));
    d->addActionName(KTSTR("play"));
}

static void setUpC(KTClassDescription* d)
{
    KTRelationship* owner = KTRelationship::createNamedToOneRelationshipToClassWithName(KTSTR("owner"), KTSTR("KTTestA"));
    // The back reference neither owns nor retains its target. With the to-many "parts" pointing
    // the other way, a retaining "owner" would describe a cycle that keeps both sides alive.
    owner->setSourceOwnsDestination(false);
    owner->setSourceRetainsDestination(false);
    d->addRelationship(owner);
    d->addAttribute(KTAttribute::createAttributeWithNameAndType(KTSTR("length"), KTAttributeType::getDefaultTypeForCType('i')));
}

// KTTestQ and KTTestP get no setup function and so declare no properties here. What the tests find
// along the chain of KTTestA comes from setUpA.
KT_IMPLEMENT_CLASS(KTTestQ, KTObject)
KT_IMPLEMENT_CLASS(KTTestP, KTTestQ)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTTestA, KTTestP, setUpA)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTTestC, KTTestQ, setUpC)

// Registers the test hierarchy whatever order the tests run in.
class KTClassDescriptionTest : public ::testing::Test {
protected:
    // Both ends of the "parts" and "owner" pair are requested, because each relationship finds its
    // destination through the class name.
    void SetUp() override
    {
        KTTestA::getClassDescriptionOfClass();
        KTTestC::getClassDescriptionOfClass();
    }
};

TEST_F(KTClassDescriptionTest, CreatesObjectsByClassName)
{
    ScopedPool pool;
    KTTestA::getClassDescriptionOfClass();
    KTClassDescription* d = KTClassDescription::getRegisteredClassDescriptionWithName(KTSTR("KTTestA"));
    ASSERT_NE(d, nullptr);
    KTObject* object = d->newObject();
    // newObject is followed by an explicit _initNewObject before the object is used. The caller
    // owns the result and releases it below.
    object->_initNewObject();
    EXPECT_TRUE(object->isMemberOfClassWithName(KTSTR("KTTestA")));
    EXPECT_TRUE(object->isKindOfClassWithName(KTSTR("KTTestQ")));
    EXPECT_TRUE(object->isKindOfClassWithName(KTSTR("KTObject")));
    EXPECT_FALSE(object->isKindOfClassWithName(KTSTR("KTTestC")));
    object->release();
    // A copy read from a model creates through the registered factory.
    KTClassDescription* copy = KTClassDescription::createWithClassDescription(d);
    // The copy has no factory of its own, yet newObject on it succeeds by way of the description
    // registered under the same name. The object made then reports the registered description, not
    // the copy.
    EXPECT_FALSE(copy->canCreateNewObjects());
    KTObject* made = copy->newObject();
    made->_initNewObject();
    EXPECT_EQ(made->getClassDescription(), d);
    made->release();
}

TEST(KTClassRegistry, UnregisteredNamesAreLoggedAndCannotCreate)
{
    ScopedPool pool;
    LogCapture log;
    EXPECT_EQ(KTClassDescription::getRegisteredClassDescriptionWithName(KTSTR("KTNoSuchClass")), nullptr);
    EXPECT_EQ(log.count("Class with name KTNoSuchClass not registered."), 1);
    // A description can exist without being registered. Having a name but no factory, it raises an
    // exception on newObject instead of returning null.
    KTClassDescription* ghost = KTNewObject<KTClassDescription>();
    ghost->setClassname(KTSTR("KTNoSuchClass"));
    KTException* e = KTCatchException([&] { ghost->newObject(); });
    EXPECT_EQ(exceptionName(e), "KTInvalidArgumentException");
    EXPECT_EQ(textOf(e->getReason()), "Cannot create new object of class KTNoSuchClass. No function available.");
    ghost->release();
}

// Fills the factory parameter of the registrations below; those tests do not create objects
// through it.
static KTObject* newTwin() { return new KTObject; }

// Two descriptions registered under one name both stay in the runtime model. Look-up by name
// answers with the newer one, while a class that names it as superclass is linked to the older
// one.
TEST(KTClassRegistry, ASecondRegistrationOfANameWinsTheMapButNotTheChain)
{
    ScopedPool pool;
    // Registrations last for the process: a name of each run's own.
    static int run = 0;
    // When the test is repeated in one process the names become KTTestTwin1, KTTestTwin2 and so
    // on. Without the counter, "first" would no longer be the first of its name and the last check
    // would fail.
    ++run;
    KTString* twin = KTString::createWithFormat("KTTestTwin%d", run);
    KTClassDescription* first = KTClassDescription::registerClassDescription(twin, &newTwin, KTSTR("KTObject"));
    KTClassDescription* second = KTClassDescription::registerClassDescription(twin, &newTwin, KTSTR("KTObject"));
    EXPECT_EQ(KTClassDescription::getRegisteredClassDescriptionWithName(twin), second);
    KTList* runtime = KTClassDescription::getRuntimeClassModel()->getClassDescriptions();
    EXPECT_TRUE(runtime->containsObjectIdenticalTo(first));
    EXPECT_TRUE(runtime->containsObjectIdenticalTo(second));
    KTClassDescription* child =
        KTClassDescription::registerClassDescription(KTString::createWithFormat("KTTestTwinChild%d", run), &newTwin, twin);
    EXPECT_EQ(child->getSuperClassDescription(), first);
}

TEST(KTClassRegistry, RegistrationOffTheMainThreadIsRefused)
{
    std::string name;
    std::thread other([&] {
        // The pool covers the objects made on this thread. The exception is caught in here as
        // well, since one that leaves a thread function ends the process. Only a std::string
        // crosses over, and it is read after join.
        ScopedPool pool;
        name = exceptionName(KTCatchException([] { KTClassDescription::registerClassDescription(KTSTR("KTTestLate"), &newTwin); }));
    });
    other.join();
    EXPECT_EQ(name, "KTAssertionException");
}

TEST(KTClassRegistry, AdditionalClassModelsAnswerMissingNames)
{
    ScopedPool pool;
    KTClassModel* model = KTNewObject<KTClassModel>();
    KTClassDescription* custom = KTNewObject<KTClassDescription>();
    custom->setClassname(KTSTR("KTTestCustom"));
    model->addClassDescription(custom);
    EXPECT_EQ(custom->getClassModel(), model);
    KTClassDescription::registerAdditionalClassModel(model);
    // Registering the same model twice counts once: the single unregister call below is enough to
    // make the name unknown again.
    KTClassDescription::registerAdditionalClassModel(model);
    EXPECT_EQ(KTClassDescription::getRegisteredClassDescriptionWithName(KTSTR("KTTestCustom")), custom);
    KTClassDescription::unregisterAdditionalClassModel(model);
    LogCapture log;
    EXPECT_EQ(KTClassDescription::getRegisteredClassDescriptionWithName(KTSTR("KTTestCustom")), nullptr);
    custom->release();
    model->release();
}

TEST_F(KTClassDescriptionTest, PropertiesAlongTheChain)
{
    ScopedPool pool;
    KTClassDescription* a = KTTestA::getClassDescriptionOfClass();
    KTClassDescription* c = KTTestC::getClassDescriptionOfClass();
    EXPECT_EQ(a->getAllAttributes()->getCount(), 1);
    EXPECT_TRUE(a->hasSuperClassWithName(KTSTR("KTTestQ")));
    EXPECT_FALSE(a->hasSuperClassWithName(KTSTR("KTTestA")));
    // Attributes come before relationships in the persistent keys, so "title" has index 0 and
    // "parts" index 1.
    EXPECT_EQ(textOf(static_cast<KTString*>(a->getAllPersistentKeys()->getObjectAtIndex(1))), "parts");
    // Compares pointers: a repeated call returns the same list object instead of building a new
    // one.
    EXPECT_EQ(a->getAllPersistentKeys(), a->getAllPersistentKeys());
    KTRelationship* parts = a->getRelationshipForKey(KTSTR("parts"));
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(parts->getDestinationClassDescription(), c);
    // Neither setup function states an inverse, yet each relationship finds the other, from
    // KTTestA to KTTestC and back.
    EXPECT_EQ(a->getInverseRelationshipForKey(KTSTR("parts")), c->getRelationshipForKey(KTSTR("owner")));
    EXPECT_EQ(c->getInverseRelationshipForKey(KTSTR("owner")), parts);
    EXPECT_EQ(textOf(static_cast<KTString*>(a->getAllActionNames()->getObjectAtIndex(0))), "play");
    // A renamed relationship is found under its new key at once.
    parts->setNameToDestination(KTSTR("pieces"));
    EXPECT_EQ(a->getRelationshipForKey(KTSTR("pieces")), parts);
    EXPECT_EQ(a->getRelationshipForKey(KTSTR("parts")), nullptr);
    // The description is shared by the whole process, and other tests look up "parts", so the old
    // name has to return.
    parts->setNameToDestination(KTSTR("parts"));
}

TEST_F(KTClassDescriptionTest, KeyPaths)
{
    ScopedPool pool;
    KTClassDescription* a = KTTestA::getClassDescriptionOfClass();
    EXPECT_TRUE(a->isAttributePath(KTSTR("title.length")));
    // The path holds one property, not two: it ends at the attribute "title", and ".length" is
    // left over for the value itself.
    EXPECT_EQ(a->getPropertyPathForKeyPath(KTSTR("title.length"))->getCount(), 1);
    // "length" is an attribute of KTTestC, but the path crosses "parts" to get there. That makes
    // it a relationship path, and a to-many one although a single length is just a number.
    EXPECT_TRUE(a->isRelationshipPath(KTSTR("parts.length")));
    EXPECT_TRUE(a->isToMany(KTSTR("parts.length")));
    EXPECT_EQ(textOf(a->getKeyPathIncludingFirstRelationship(KTSTR("parts.length"), true)), "parts");
    // The rest is what follows the prefix and its dot, so "group.member.name" after "group.member"
    // gives "name". "(nil)" stands for no result and differs from an empty rest: "g." after "g"
    // has a dot with nothing behind it, while "g" after "g" has no dot at all. A path shorter than
    // the prefix, such as "gr" after "group", gives no result either.
    struct AfterCase { const char* path; const char* prefix; const char* rest; } afterCases[] = {
        {"group.member.name", "group", "member.name"},
        {"group.member.name", "group.member", "name"},
        {"group.member.name", "group.member.name", "(nil)"},
        {"g.", "g", ""},
        {"g", "g", "(nil)"},
        {"group.name", "other", "(nil)"},
        {"gr", "group", "(nil)"},
    };
    for (const AfterCase& c : afterCases)
        EXPECT_EQ(textOf(a->getKeyPathAfterKeyPath(KTString::createWithCString(c.path), KTString::createWithCString(c.prefix))), c.rest)
            << c.path << " after " << c.prefix;
    // "parts" leads to KTTestC, so the missing key is reported against that class and not against
    // KTTestA. Registering a bad path raises an exception, while asking for the same path returns
    // null.
    KTException* e = KTCatchException([&] { a->registerPropertyPath(KTSTR("parts.nothing")); });
    EXPECT_EQ(exceptionName(e), "KTInternalInconsistencyException");
    EXPECT_EQ(textOf(e->getReason()), "initWithClassDescriptionAndPath: failed for key:nothing in classdescription:KTTestC");
    EXPECT_EQ(a->getPropertyPathForKeyPath(KTSTR("parts.nothing")), nullptr);
}

TEST_F(KTClassDescriptionTest, Titles)
{
    ScopedPool pool;
    KTClassDescription* d = KTClassDescription::getClassDescriptionOfClass();
    // Titles break before a capital that follows a small letter and raise the first letter:
    // "superClassname" becomes "Super Classname". "URLPath" begins with a run of capitals and
    // stays whole.
    struct Case { const char* key; const char* title; } cases[] = {
        {"superClassname", "Super Classname"}, {"isAttributeClass", "Is Attribute Class"}, {"URLPath", "URLPath"}, {"x", "X"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(d->getTitleForKey(KTString::createWithCString(c.key))), c.title);
    EXPECT_EQ(textOf(KTClassModel::getClassDescriptionOfClass()->getTitle()), "Class Model");
    // The title of a key path is that of its last key; "parts" does not appear in it.
    EXPECT_EQ(textOf(KTTestA::getClassDescriptionOfClass()->getTitleForKeyPath(KTSTR("parts.owner"))), "Owner");
}

TEST_F(KTClassDescriptionTest, CommonAncestors)
{
    ScopedPool pool;
    // Expects freshly created objects. It autoreleases each one after adding it to a list that is
    // itself autoreleased, so callers release nothing.
    auto list = [](std::initializer_list<KTObject*> objects) {
        KTList* l = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
        for (KTObject* o : objects)
            l->addObject(static_cast<KTObject*>(o->autorelease()));
        return l;
    };
    EXPECT_EQ(KTClassDescription::getCommonClassDescriptionForObjects(list({KTNewObject<KTTestA>()})), KTTestA::getClassDescriptionOfClass());
    EXPECT_EQ(KTClassDescription::getCommonClassDescriptionForObjects(list({KTNewObject<KTTestA>(), KTNewObject<KTTestC>()})),
        KTTestQ::getClassDescriptionOfClass());
    // The common class may be the class of one of the objects: KTTestP is itself the superclass of
    // KTTestA, so the answer is KTTestP and not KTTestQ.
    EXPECT_EQ(KTClassDescription::getCommonClassDescriptionForObjects(list({KTNewObject<KTTestP>(), KTNewObject<KTTestA>()})),
        KTTestP::getClassDescriptionOfClass());
    EXPECT_EQ(KTClassDescription::getCommonClassDescriptionForObjects(nullptr), nullptr);
}

TEST(KTClassDescription, ItsOwnDescriptionListsItsMembers)
{
    ScopedPool pool;
    KTClassDescription* d = KTClassDescription::getClassDescriptionOfClass();
    // The count is tied to the members KTClassDescription registers, so registering another one
    // means changing this number.
    EXPECT_EQ(d->getRegisteredMemberVariables()->getCount(), 7);
    KTMemberVariableInfo* info = d->getMemberVariableInfoForKey(KTSTR("isAttributeClass"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->size, 1);
    KTClassDescription* probe = KTNewObject<KTClassDescription>();
    probe->setIsAttributeClass(true);
    // Reads the flag through the recorded offset, counted in bytes from the start of the object. A
    // wrong offset would read some other member.
    EXPECT_TRUE(*reinterpret_cast<bool*>(reinterpret_cast<char*>(probe) + info->offset));
    probe->release();
    KTRelationship* model = d->getRelationshipForKey(KTSTR("classModel"));
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->isToMany());
    // The link to the model is a plain back pointer. Whoever drops a model has to see that no
    // description still points to it.
    EXPECT_FALSE(model->sourceRetainsDestination());
    EXPECT_TRUE(d->getRelationshipForKey(KTSTR("attributes"))->isToMany());
}

TEST(KTClassDescription, AnswersByName)
{
    ScopedPool pool;
    KTClassDescription* d = KTNewObject<KTClassDescription>();
    // The type string gives the return type first and then the arguments: "v@" takes an object and
    // returns nothing, "@" takes nothing and returns an object.
    KTMethodInvocation::createWithParameters(d, "setClassname", "v@", KTSTR("KTTestNamed"))->invoke();
    KTString* name = reinterpret_cast<KTString*>(KTMethodInvocation::createWithParameters(d, "getClassname", "@", nullptr)->invoke());
    EXPECT_EQ(textOf(name), "KTTestNamed");
    EXPECT_TRUE(d->respondsToSelector("setActionNames"));
    // Being a method of the class is not enough: a selector is answered only if the class makes it
    // available by name.
    EXPECT_FALSE(d->respondsToSelector("getAllRelationshipNames"));
    EXPECT_EQ(exceptionName(KTCatchException([&] {
        KTMethodInvocation::createWithParameters(d, "setOutlets", "v@", nullptr)->invoke();
    })), "KTNotImplementedException");
    d->release();
}
