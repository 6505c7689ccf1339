#include "KTMemoryCoder.h"
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"

#include <gtest/gtest.h>

// A subclass with the same entries is not an equal dictionary.
class KTDictionarySubclass : public KTDictionary {
    KT_DECLARE_CLASS(KTDictionarySubclass)
};
KT_IMPLEMENT_CLASS(KTDictionarySubclass, KTDictionary)

namespace {
KTString* text(const char* c) { return KTString::createWithCString(c); }

// Keys that are equal by name but all share one hash, so that every look-up
// through the index has to walk a run of equal hashes.
class CollidingKey : public KTObject {
public:
    explicit CollidingKey(const char* name) : name(name) {}
    std::string name;
    unsigned getHash() override { return 42; }
    bool isEqualTo(KTObject* other) override
    {
        auto* key = dynamic_cast<CollidingKey*>(other);
        return key && key->name == name;
    }
    static CollidingKey* create(const char* name)
    {
        auto* key = static_cast<CollidingKey*>((new CollidingKey(name))->_initNewObject());
        key->autorelease();
        return key;
    }
};

// A value whose description fails.
class FailingDescription : public KTObject {
public:
    KTString* getObjectDescription() override { KTException::raise(KTSTR("DescriptionFailed")); }
};


std::string keysOf(KTDictionary* dictionary)
{
    std::string out;
    KTList* keys = dictionary->getAllKeys();
    for (int i = 0; i < keys->getCount(); ++i)
        out += static_cast<KTString*>(keys->getObjectAtIndex(i))->getCString();
    return out;
}
} // namespace

class KTDictionaryBothWays : public ::testing::TestWithParam<bool> {
protected:
    KTDictionary* make()
    {
        KTDictionary* dictionary = KTDictionary::create();
        dictionary->setHashingEnabled(GetParam());
        return dictionary;
    }
    ScopedPool pool;
};

TEST_P(KTDictionaryBothWays, KeepsInsertionOrderAndTheFirstKeyObject)
{
    KTDictionary* dictionary = make();
    KTString* firstKey = text("b");
    dictionary->setObjectForKey(text("1"), firstKey);
    dictionary->setObjectForKey(text("2"), text("a"));
    dictionary->setObjectForKey(text("3"), text("c"));
    dictionary->setObjectForKey(text("4"), text("b"));
    EXPECT_EQ(keysOf(dictionary), "bac");
    EXPECT_EQ(dictionary->getAllKeys()->getObjectAtIndex(0), firstKey);
    EXPECT_STREQ(static_cast<KTString*>(dictionary->getObjectForKey(text("b")))->getCString(), "4");
    EXPECT_EQ(dictionary->getCount(), 3);
    EXPECT_EQ(dictionary->getObjectForKey(text("z")), nullptr);
}

TEST_P(KTDictionaryBothWays, CollidingHashesKeepTheirOwnValues)
{
    KTDictionary* dictionary = make();
    for (const char* name : {"p", "q", "r"})
        dictionary->setObjectForKey(text(name), CollidingKey::create(name));
    dictionary->setObjectForKey(text("plain"), text("k"));
    for (const char* name : {"p", "q", "r"})
        EXPECT_STREQ(static_cast<KTString*>(dictionary->getObjectForKey(CollidingKey::create(name)))->getCString(), name);
    dictionary->removeObjectForKey(CollidingKey::create("q"));
    EXPECT_EQ(dictionary->getObjectForKey(CollidingKey::create("q")), nullptr);
    EXPECT_STREQ(static_cast<KTString*>(dictionary->getObjectForKey(CollidingKey::create("r")))->getCString(), "r");
    EXPECT_STREQ(static_cast<KTString*>(dictionary->getObjectForKey(text("k")))->getCString(), "plain");
}

TEST_P(KTDictionaryBothWays, SettingFindsAKeyWhoseHashChanged)
{
    // A mutable key changed after it was stored: the index no longer finds
    // it, but setting must still find it the way getting does and not add a
    // second, equal key.
    KTDictionary* dictionary = make();
    KTString* key = KTNewObject<KTString>();
    key->autorelease();
    key->appendCString("old");
    dictionary->setObjectForKey(text("1"), key);
    key->setCString("new");
    dictionary->setObjectForKey(text("2"), text("new"));
    EXPECT_EQ(dictionary->getCount(), 1);
    EXPECT_STREQ(static_cast<KTString*>(dictionary->getObjectForKey(text("new")))->getCString(), "2");
}

TEST_P(KTDictionaryBothWays, RemovingAndRearranging)
{
    KTDictionary* dictionary = make();
    KTString* shared = text("v");
    for (const char* key : {"a", "b", "c", "d"})
        dictionary->setObjectForKey(key[0] == 'c' ? text("other") : shared, text(key));
    dictionary->removeObjectForKey(text("absent"));
    dictionary->removeObjectForKey(text("a"));
    EXPECT_EQ(keysOf(dictionary), "bcd");
    EXPECT_EQ(dictionary->getKeysForObject(text("v"))->getCount(), 2);
    dictionary->removeKeysForObject(text("v"));
    EXPECT_EQ(keysOf(dictionary), "c");
    EXPECT_STREQ(static_cast<KTString*>(dictionary->getObjectForKey(text("c")))->getCString(), "other");
    dictionary->replaceKeyWithKey(text("c"), text("e"));
    EXPECT_EQ(dictionary->getObjectForKey(text("c")), nullptr);
    EXPECT_NE(dictionary->getObjectForKey(text("e")), nullptr);
    dictionary->removeAllObjects();
    EXPECT_EQ(dictionary->getCount(), 0);
    EXPECT_EQ(dictionary->getObjectForKey(text("e")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Hashing, KTDictionaryBothWays, ::testing::Bool());

TEST(KTDictionary, IdentityOperations)
{
    ScopedPool pool;
    KTString* key = text("k");
    KTDictionary* dictionary = KTDictionary::create();
    dictionary->setObjectForKeyIdenticalTo(text("1"), key);
    dictionary->setObjectForKeyIdenticalTo(text("2"), text("k"));
    EXPECT_EQ(dictionary->getCount(), 2);
    EXPECT_STREQ(static_cast<KTString*>(dictionary->getObjectForKeyIdenticalTo(key))->getCString(), "1");
    EXPECT_TRUE(dictionary->hasKeyIdenticalTo(key));
    EXPECT_TRUE(dictionary->hasKey(text("k")));
}

TEST(KTDictionary, NilValuesAreRefusedWithALogLine)
{
    ScopedPool pool;
    LogCapture log;
    KTDictionary* dictionary = KTDictionary::create();
    dictionary->setObjectForKey(nullptr, text("k"));
    EXPECT_EQ(dictionary->getCount(), 0);
    EXPECT_TRUE(log.contains("Attempt to insert 0 as an object into a dictionary"));
    dictionary->setAllowsNullValues(true);
    EXPECT_TRUE(dictionary->allowsNullValues());
    dictionary->setObjectForKey(nullptr, text("k"));
    EXPECT_EQ(dictionary->getCount(), 1);
    EXPECT_EQ(dictionary->getKeysForObject(nullptr)->getCount(), 0);
}

TEST(KTDictionary, CreationForms)
{
    ScopedPool pool;
    LogCapture log;
    KTDictionary* pairs = KTDictionary::createWithObjectsAndKeys(text("1"), text("a"), text("2"), text("b"), nullptr);
    EXPECT_EQ(keysOf(pairs), "ab");
    KTDictionary* odd = KTDictionaryWithObjectsAndKeys(text("1"), text("a"), text("2"), nullptr);
    EXPECT_EQ(keysOf(odd), "a");
    EXPECT_TRUE(log.contains("KTDictionary::createWithObjectsAndKeys(): Inconsistent number of objects and keys."));
    EXPECT_TRUE(KTDictionary::createWithDictionary(pairs)->isEqualTo(pairs));
    KTDictionary* lists = KTDictionary::createWithObjectsForKeys(KTList::createWithObjects(text("1"), nullptr),
        KTList::createWithObjects(text("z"), nullptr));
    EXPECT_EQ(keysOf(lists), "z");
    EXPECT_EQ(KTDictionary::createFromRegistryPath(text("x")), nullptr);
    EXPECT_FALSE(pairs->writeToRegistryPath(text("x")));
}

TEST(KTDictionary, EqualityIgnoresOrderButNotClass)
{
    ScopedPool pool;
    KTDictionary* a = KTDictionary::createWithObjectsAndKeys(text("1"), text("x"), text("2"), text("y"), nullptr);
    KTDictionary* b = KTDictionary::createWithObjectsAndKeys(text("2"), text("y"), text("1"), text("x"), nullptr);
    EXPECT_TRUE(a->isEqualTo(b));
    b->setObjectForKey(text("3"), text("y"));
    EXPECT_FALSE(a->isEqualTo(b));
    auto* sub = static_cast<KTDictionarySubclass*>((new KTDictionarySubclass)->_initNewObject());
    sub->autorelease();
    sub->takeValuesFrom(a);
    EXPECT_FALSE(a->isEqualTo(sub));
}

TEST(KTDictionary, MergingDescendsIntoNestedDictionaries)
{
    ScopedPool pool;
    KTDictionary* mine = KTDictionary::createWithObjectsAndKeys(
        KTDictionary::createWithObjectsAndKeys(text("1"), text("keep"), nullptr), text("nested"), text("old"), text("plain"), nullptr);
    KTDictionary* theirs = KTDictionary::createWithObjectsAndKeys(
        KTDictionary::createWithObjectsAndKeys(text("2"), text("add"), nullptr), text("nested"), text("new"), text("plain"),
        KTList::getEmptyList(), text("list"), nullptr);
    KTObject* nested = mine->getObjectForKey(text("nested"));
    mine->mergeDictionary(theirs);
    EXPECT_EQ(mine->getObjectForKey(text("nested")), nested);
    EXPECT_EQ(keysOf(static_cast<KTDictionary*>(nested)), "keepadd");
    EXPECT_STREQ(static_cast<KTString*>(mine->getObjectForKey(text("plain")))->getCString(), "new");
    EXPECT_EQ(mine->getObjectForKey(text("list")), KTList::getEmptyList());
}

TEST(KTDictionary, FindsTheDictionaryHoldingAnObject)
{
    ScopedPool pool;
    KTString* target = text("t");
    KTDictionary* inner = KTDictionary::createWithObjectsAndKeys(target, text("deep"), nullptr);
    KTDictionary* outer = KTDictionary::createWithObjectsAndKeys(text("x"), text("a"), inner, text("b"), nullptr);
    KTObject* key = nullptr;
    EXPECT_EQ(getDictionaryForObject(outer, target, &key), inner);
    EXPECT_STREQ(static_cast<KTString*>(key)->getCString(), "deep");
    EXPECT_EQ(getDictionaryForObject(outer, text("t"), nullptr), nullptr);
    EXPECT_EQ(getDictionaryForObject(nullptr, target, nullptr), nullptr);
}

TEST(KTDictionary, MovingAnEntryKeepsItsPair)
{
    ScopedPool pool;
    KTDictionary* dictionary = KTDictionary::createWithObjectsAndKeys(
        text("1"), text("a"), text("2"), text("b"), text("3"), text("c"), nullptr);
    EXPECT_EQ(assertedExpression(KTCatchException([&] { dictionary->moveObjectForKeyToIndex(text("a"), 4); })),
        "index <= _keys->getCount()");
    dictionary->moveObjectForKeyToIndex(text("a"), 3);
    EXPECT_EQ(keysOf(dictionary), "bca");
    EXPECT_STREQ(static_cast<KTString*>(dictionary->getAllObjects()->getObjectAtIndex(2))->getCString(), "1");
    dictionary->moveObjectForKeyToIndex(text("absent"), 0);
    EXPECT_EQ(keysOf(dictionary), "bca");
    dictionary->setHashingEnabled(true);
    KTException* caught = KTCatchException([&] { dictionary->moveObjectForKeyToIndex(text("a"), 0); });
    ASSERT_NE(caught, nullptr);
    EXPECT_STREQ(caught->getReason()->getCString(), "Function moveObjectForKeyToIndex not implemented yet in KTFoundation/KTDictionary.");
}

TEST(KTDictionary, DescriptionsNestWithTabs)
{
    ScopedPool pool;
    EXPECT_STREQ(KTDictionary::create()->getObjectDescription()->getCString(), "{\n}");
    KTDictionary* inner = KTDictionary::createWithObjectsAndKeys(text("two"), text("c"), nullptr);
    KTDictionary* outer = KTDictionary::createWithObjectsAndKeys(text("one"), text("a"), inner, text("b"), nullptr);
    EXPECT_STREQ(outer->getObjectDescription()->getCString(), "{\n\ta = one;\n\tb = \t{\n\t\tc = two;\n\t};\n}");
}

TEST(KTDictionary, ADescriptionThatRaisesRestoresTheDepth)
{
    ScopedPool pool;
    auto* failing = static_cast<FailingDescription*>((new FailingDescription)->_initNewObject());
    failing->autorelease();
    KTDictionary* broken = KTDictionary::createWithObjectsAndKeys(
        KTDictionary::createWithObjectsAndKeys(failing, text("bad"), nullptr), text("inner"), nullptr);
    LogCapture quiet;
    EXPECT_NE(KTCatchException([&] { broken->getObjectDescription(); }), nullptr);
    EXPECT_STREQ(KTDictionary::create()->getObjectDescription()->getCString(), "{\n}");
}

TEST(KTDictionary, ProcessWideSwitches)
{
    EXPECT_FALSE(KTDictionary::writesUntypedValueStringRepresentations());
    KTDictionary::setWritesUntypedValueStringRepresentations(true);
    EXPECT_TRUE(KTDictionary::writesUntypedValueStringRepresentations());
    KTDictionary::setWritesUntypedValueStringRepresentations(false);
    KTDictionary::setAllowWhiteSpacesInXML(true);
    EXPECT_FALSE(KTDictionary::_isCondensingWhiteSpaceInXML());
    KTDictionary::setAllowWhiteSpacesInXML(false);
    EXPECT_TRUE(KTDictionary::_isCondensingWhiteSpaceInXML());
}

TEST(KTDictionaryDeathTest, NilKeysEndTheProcess)
{
    EXPECT_EXIT(
        {
            ScopedPool pool;
            LogCapture log;
            KTDisableExit();
            KTDictionary* dictionary = KTDictionary::create();
            dictionary->getObjectForKey(nullptr);
            bool ok = log.contains("KTDictionary: key is 0");
            _KTResetExitInProgress();
            dictionary->setObjectForKey(text("v"), nullptr);
            _KTResetExitInProgress();
            dictionary->removeKeysForObject(nullptr);
            ok = ok && log.count("KTDictionary: key is 0") == 2 && log.contains("KTDictionary: object is 0");
            std::exit(ok && dictionary->getCount() == 0 ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST(KTDictionaryArchive, BothFormsWriteTheTwoLists)
{
    ScopedPool pool;
    KTDictionary* dictionary = KTDictionary::createWithObjectsAndKeys(text("1"), text("a"), nullptr);
    for (bool keyed : {false, true}) {
        KTMemoryCoder* coder = KTNewMemoryCoder(keyed);
        dictionary->encodeWithCoder(coder);
        if (keyed) {
            EXPECT_EQ(std::get<KTObject*>(coder->keyed["keys"]), dictionary->getAllKeys());
            EXPECT_EQ(std::get<KTObject*>(coder->keyed["objects"]), dictionary->getAllObjects());
        } else {
            ASSERT_EQ(coder->values.size(), 2u);
            EXPECT_EQ(std::get<KTObject*>(coder->values[0]), dictionary->getAllKeys());
        }
        EXPECT_TRUE(coder->versions.empty());
        KTDictionary* decoded = KTNewObject<KTDictionary>();
        decoded->initWithCoder(coder);
        EXPECT_TRUE(decoded->isEqualTo(dictionary));
        decoded->release();
        coder->release();
    }
}

TEST(KTDictionaryArchive, MismatchedListsAreRefused)
{
    ScopedPool pool;
    for (bool keyed : {false, true}) {
        KTMemoryCoder* coder = KTNewMemoryCoder(keyed);
        KTList* keys = KTList::createWithObjects(text("a"), text("b"), nullptr);
        KTList* values = KTList::createWithObjects(text("1"), nullptr);
        if (keyed) {
            coder->keyed["keys"] = static_cast<KTObject*>(keys);
            coder->keyed["objects"] = static_cast<KTObject*>(values);
        } else {
            coder->values = {keys, values};
        }
        KTDictionary* decoded = KTNewObject<KTDictionary>();
        KTException* caught = KTCatchException([&] { decoded->initWithCoder(coder); });
        ASSERT_NE(caught, nullptr) << keyed;
        EXPECT_STREQ(caught->getName()->getCString(), "KTCodingException");
        // Left empty, not half paired: a look-up after the failure is safe.
        EXPECT_EQ(decoded->getCount(), 0);
        EXPECT_EQ(decoded->getObjectForKey(text("b")), nullptr);
        decoded->release();
        coder->release();
    }
}

TEST(KTDictionaryArchive, PlacesHoldingNoListsAreRefused)
{
    ScopedPool pool;
    KTMemoryCoder* coder = KTNewMemoryCoder();
    coder->values = {text("not a list"), KTList::createWithObjects(text("1"), nullptr)};
    KTDictionary* decoded = KTNewObject<KTDictionary>();
    KTException* caught = KTCatchException([&] { decoded->initWithCoder(coder); });
    ASSERT_NE(caught, nullptr);
    EXPECT_STREQ(caught->getName()->getCString(), "KTCodingException");
    // The refused dictionary is still a usable, empty one.
    EXPECT_EQ(decoded->getCount(), 0);
    EXPECT_EQ(decoded->getObjectForKey(text("a")), nullptr);
    decoded->release();
    coder->release();
}
