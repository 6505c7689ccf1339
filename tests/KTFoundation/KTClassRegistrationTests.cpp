// Self-registration of classes, the checked cast and by-name dispatch through
// one method table per class.
#include "KTFoundation/Archives/KTPropertyListParser.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Model/KTProperty.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Every class a source file of the layer implements, read from the sources
// themselves, so that a class no start-up list names cannot hide.
std::set<std::string> implementedClassesUnder(const std::string& folder)
{
    // Using a set means a class matched twice counts once, and the size checked by the test below
    // is a number of distinct names.
    std::set<std::string> names;
    // The macro has to stand first on its line apart from blanks, so a commented-out use or the
    // macro's own #define is not taken for a class. The optional groups accept the ROOT_ form and
    // the two suffixes, and the one capturing group holds the class name:
    // "KT_IMPLEMENT_ROOT_CLASS(KTObject" yields "KTObject".
    const std::regex implement(R"(^\s*KT_IMPLEMENT_(?:ROOT_)?CLASS(?:_WITH_SETUP|_WITH_FACTORY)?\((\w+))");
    // The iterator throws when the folder does not exist, so a wrong KT_SOURCE_DIR fails the test
    // instead of yielding an empty set.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(KT_SOURCE_DIR) + "/" + folder)) {
        if (entry.path().extension() != ".cpp")
            continue;
        std::ifstream file(entry.path());
        std::string line;
        std::smatch match;
        // Lines are matched one at a time, so macro and class name must share a line to be found.
        while (std::getline(file, line))
            if (std::regex_search(line, match, implement))
                names.insert(match[1]);
    }
    return names;
}

} // namespace

TEST(KTClassRegistration, StartUpRegisteredEveryImplementedFoundationClass)
{
    const std::set<std::string> implemented = implementedClassesUnder("KTFoundation");
    // Without a lower bound, a scan that found nothing would leave the loop below with no work and
    // the test would pass empty-handed.
    ASSERT_GT(implemented.size(), 20u);
    EXPECT_TRUE(implemented.count("KTPropertyListParser"));
    std::set<std::string> recorded;
    // The records form a linked list that ends in null. Checking it separately from the look-up
    // tells two failures apart: a class whose record is absent, and one that has a record but no
    // registered description.
    for (const _KTClassRecord* record = KTGetFirstClassRecord(); record; record = record->next)
        recorded.insert(record->classname);
    for (const std::string& name : implemented) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(recorded.count(name)) << "not linked into the program";
        // A look-up by name registers nothing: only start-up can have done it.
        KTString* classname = KTString::createStaticWithConstCString(name.c_str());
        KTClassDescription* description = KTClassDescription::getRegisteredClassDescriptionWithName(classname);
        // The next line dereferences the description, so this has to stop the test rather than
        // carry on to the next name.
        ASSERT_NE(description, nullptr);
        EXPECT_TRUE(description->getClassname()->isEqualTo(classname));
    }
}

// Parsing on a new thread checks that the classes the parser needs do not depend on work the main
// thread did first. Only a plain bool leaves the worker; it is written before join() returns and
// read afterwards, so it needs no lock.
TEST(KTClassRegistration, APropertyListReadFirstOnAWorkerThreadParses)
{
    bool parsed = false;
    std::thread worker([&] {
        ScopedPool pool;
        const char text[] = "{ name = Zephra; count = 3; }";
        // One is taken off sizeof so that the literal's terminating zero does not become part of
        // the property list.
        KTData* data = KTData::createWithBytes(text, int(sizeof(text) - 1));
        // The cast gives null both for a failed parse and for a root object of another class, so
        // the next line covers either case with one test.
        auto* dictionary = KTCast<KTDictionary>(KTPropertyListParser::createDictionaryWithData(data));
        parsed = dictionary && dictionary->getCount() == 2;
    });
    worker.join();
    EXPECT_TRUE(parsed);
}

TEST(KTClassRegistration, AnAbstractClassFactoryMakesItsConcreteSubclass)
{
    KTClassDescription* description = KTFilePath::getClassDescriptionOfClass();
    // The request goes to the description of KTFilePath, yet the object has to pass the cast to
    // KTHFSFilePath as well. newObject() leaves initialisation to the caller, which is why
    // _initNewObject() follows before the object is used.
    KTObject* made = description->newObject();
    made->_initNewObject();
    EXPECT_NE(KTCast<KTHFSFilePath>(made), nullptr);
    EXPECT_NE(KTCast<KTFilePath>(made), nullptr);
    made->release();
}

//==============================================================================
// Checked cast

TEST(KTCast, NarrowsOnlyToTheClassOrAnAncestor)
{
    ScopedPool pool;
    // The variables are declared with base types on purpose: the casts below must be decided by
    // the class of the object at run time, not by what the compiler knows.
    KTObject* string = KTString::createWithCString("text");
    KTObject* number = KTNumber::createWithIntValue(3);
    // This object belongs to the test and is released at its end, whereas the string and the
    // number come from create functions and are left to the pool.
    KTAttribute* attribute = KTNewObject<KTAttribute>();
    struct Case {
        const char* label;
        bool answer;
        bool expected;
    };
    // The answers are worked out while this array is built. Successful casts are compared with the
    // original pointer rather than with null, so a cast that returned some other object would fail
    // too.
    const Case cases[] = {
        {"string as string", KTCast<KTString>(string) == string, true},
        {"string as object", KTCast<KTObject>(string) == string, true},
        {"number as string", KTCast<KTString>(number) != nullptr, false},
        {"string as number", KTCast<KTNumber>(string) != nullptr, false},
        {"attribute as property", KTCast<KTProperty>(attribute) == attribute, true},
        {"property as relationship", KTCast<KTRelationship>(attribute) != nullptr, false},
        {"nil", KTCast<KTString>(nullptr) != nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, c.expected) << c.label;
    attribute->release();
}

//==============================================================================
// Method tables

namespace {

// Written the old way: its own overrides, the rest left to the tables above.
class OldStyleAttribute : public KTAttribute {
public:
    // Answers its own selector first and hands the others to the base class, whose tables do the
    // rest. A subclass that left out the final call would lose every inherited method.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override
    {
        if (std::string(selector) == "getAnswer")
            return KTSetTypedResult("int", arguments, 42);
        return KTAttribute::invokeMethodWithArguments(selector, arguments);
    }
    // This list is kept by hand and must name the same selectors as invokeMethodWithArguments(),
    // or the question and the call would disagree.
    bool respondsToSelector(const char* selector) override
    {
        return std::string(selector) == "getAnswer" || KTAttribute::respondsToSelector(selector);
    }
};

} // namespace

// Compares respondsToSelector() with a direct look-up in the method table. The two differ on
// purpose: a name can be dispatched without being announced.
TEST(KTMethodTable, OneTableAnswersBothTheCallAndTheQuestion)
{
    ScopedPool pool;
    KTAttribute* attribute = KTNewObject<KTAttribute>();
    struct Case {
        const char* selector;
        bool responds;
    };
    // Announced names, dispatched-only names, names of an ancestor's table,
    // and names no table has.
    const Case cases[] = {
        {"setName", true},       {"getKey", true},           {"_editName", false},
        {"_editKey", false},     {"getObjectDescription", true}, {"getClassDescription", false},
        {"noSuchOperation", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        EXPECT_EQ(attribute->respondsToSelector(c.selector), c.responds);
        const bool dispatched = attribute->getMethodTable()->find(c.selector) != nullptr;
        // The table must hold the announced names plus the dispatched-only ones. rfind with
        // position 0 is a prefix test, so "_editKey" is expected in the table although responds is
        // false, while "noSuchOperation" and the empty name are expected in neither place.
        EXPECT_EQ(dispatched, c.responds || std::string(c.selector).rfind("_edit", 0) == 0
                || std::string(c.selector) == "getClassDescription");
    }

    // The type string matches the method: "v@" for a setter that takes one object, "@" for a
    // getter that returns one.
    KTMethodInvocation* setKey = KTMethodInvocation::createWithParameters(attribute, "setKey", "v@", KTSTR("tempo"));
    setKey->invoke();
    EXPECT_TRUE(attribute->getKey()->isEqualTo(KTSTR("tempo")));
    KTMethodInvocation* getKey = KTMethodInvocation::createWithParameters(attribute, "getKey", "@", nullptr);
    getKey->invoke();
    KTObject* answer = nullptr;
    // The result is written through the pointer, so the variable must have the type the invocation
    // returns, here an object pointer and in the next test an int.
    getKey->getReturnValue(&answer);
    EXPECT_EQ(answer, attribute->getKey());

    LogCapture quiet;
    // Creating and invoking both happen inside the lambda, so the exception is caught whichever
    // step raises it.
    KTException* failure = KTCatchException([&] {
        KTMethodInvocation::createWithParameters(attribute, "noSuchOperation", "v")->invoke();
    });
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(std::string(failure->getName()->getCString()), "KTKeyValueCodingException");
    EXPECT_EQ(std::string(failure->getReason()->getCString()), "KTAttribute does not respond to selector noSuchOperation");
    attribute->release();
}

TEST(KTMethodTable, AClassWithItsOwnOverridesStillReachesTheTables)
{
    ScopedPool pool;
    // The object is made with plain new, so _initNewObject() is called by hand, and its result is
    // cast back to the subclass.
    auto* attribute = static_cast<OldStyleAttribute*>((new OldStyleAttribute)->_initNewObject());
    EXPECT_TRUE(attribute->respondsToSelector("getAnswer"));
    EXPECT_TRUE(attribute->respondsToSelector("setName"));
    EXPECT_TRUE(attribute->respondsToSelector("getKey"));
    KTMethodInvocation* getAnswer = KTMethodInvocation::createWithParameters(attribute, "getAnswer", "i", 0);
    getAnswer->invoke();
    int answer = 0;
    getAnswer->getReturnValue(&answer);
    EXPECT_EQ(answer, 42);
    // OldStyleAttribute does not know setKey, so the call runs through its override into
    // KTAttribute and shows that the fall-through sets the key.
    KTMethodInvocation::createWithParameters(attribute, "setKey", "v@", KTSTR("pitch"))->invoke();
    EXPECT_TRUE(attribute->getKey()->isEqualTo(KTSTR("pitch")));
    attribute->release();
}
