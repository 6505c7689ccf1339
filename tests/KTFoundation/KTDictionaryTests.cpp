#include "KTMemoryCoder.h"
#include "KTStringTestSupport.h"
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
    KTString* firstKey = str("b");
    dictionary->setObjectForKey(str("1"), firstKey);
    dictionary->setObjectForKey(str("2"), str("a"));
    dictionary->setObjectForKey(str("3"), str("c"));
    dictionary->setObjectForKey(str("4"), str("b"));
    EXPECT_EQ(keysOf(dictionary), "bac");
    EXPECT_EQ(dictionary->getAllKeys()->getObjectAtIndex(0), firstKey);
    EXPECT_STREQ(static_cast<KTString*>(dictionary->getObjectForKey(str("b")))->getCString(), "4");
    EXPECT_EQ(dictionary->getCount(), 3);
    EXPECT_EQ(dictionary->getObjectForKey(str("z")), nullptr);
}

TEST_P(KTDictionaryBothWays, CollidingHashesKeepTheirOwnValues)
{
    KTDictionary* dictionary = make();
    for (const char* name : {"p", "q", "r"})
        dictionary->setObjectForKey(str(name), CollidingKey::create(name));
    dictionary->setObjectForKey(str("plain"), str("k"));
    for (const char* name : {"p", "q", "r"})
        EXPECT_STREQ(static_cast<KTString*>(dictionary->getObjectForKey(CollidingKey::create(name)))->getCString(), name);
    dictionary->removeObjectForKey(CollidingKey::create("q"));
    EXPECT_EQ(dictionary->getObjectForKey(CollidingKey::create("q")), nullptr);
    EXPECT_STREQ(static_cast<KTString*>(dictionary->getObjectForKey(CollidingKey::create("r")))->getCString(), "r");
    EXPECT_STREQ(static_cast<KTString*>(dictionary->getObjectForKey(str("k")))->getCString(), "plain");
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
    dictionary->setObjectForKey(str("1"), key);
    key->setCString("new");
    dictionary->setObjectForKey(str("2"), str("new"));
    EXPECT_EQ(dictionary->getCount(), 1);
    EXPECT_STREQ(static_cast<KTString*>(dictionary->getObjectForKey(str("new")))->getCString(), "2");
}

TEST_P(KTDictionaryBothWays, RemovingAndRearranging)
{
    KTDictionary* dictionary = make();
    KTString* shared = str("v");
    for (const char* key : {"a", "b", "c", "d"})
        dictionary->setObjectForKey(key[0] == 'c' ? str("other") : shared, str(key));
    dictionary->removeObjectForKey(str("absent"));
    dictionary->removeObjectForKey(str("a"));
    EXPECT_EQ(keysOf(dictionary), "bcd");
    EXPECT_EQ(dictionary->getKeysForObject(str("v"))->getCount(), 2);
    dictionary->removeKeysForObject(str("v"));
    EXPECT_EQ(keysOf(dictionary), "c");
    EXPECT_STREQ(static_cast<KTString*>(dictionary->getObjectForKey(str("c")))->getCString(), "other");
    dictionary->replaceKeyWithKey(str("c"), str("e"));
    EXPECT_EQ(dictionary->getObjectForKey(str("c")), nullptr);
    EXPECT_NE(dictionary->getObjectForKey(str("e")), nullptr);
    dictionary->removeAllObjects();
    EXPECT_EQ(dictionary->getCount(), 0);
    EXPECT_EQ(dictionary->getObjectForKey(str("e")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Hashing, KTDictionaryBothWays, ::testing::Bool());

TEST(KTDictionary, IdentityOperations)
{
    ScopedPool pool;
    KTString* key = str("k");
    KTDictionary* dictionary = KTDictionary::create();
    dictionary->setObjectForKeyIdenticalTo(str("1"), key);
    dictionary->setObjectForKeyIdenticalTo(str("2"), str("k"));
    EXPECT_EQ(dictionary->getCount(), 2);
    EXPECT_STREQ(static_cast<KTString*>(dictionary->getObjectForKeyIdenticalTo(key))->getCString(), "1");
    EXPECT_TRUE(dictionary->hasKeyIdenticalTo(key));
    EXPECT_TRUE(dictionary->hasKey(str("k")));
}

TEST(KTDictionary, NilValuesAreRefusedWithALogLine)
{
    ScopedPool pool;
    LogCapture log;
    KTDictionary* dictionary = KTDictionary::create();
    dictionary->setObjectForKey(nullptr, str("k"));
    EXPECT_EQ(dictionary->getCount(), 0);
    EXPECT_TRUE(log.contains("Attempt to insert 0 as an object into a dictionary"));
    dictionary->setAllowsNullValues(true);
    EXPECT_TRUE(dictionary->allowsNullValues());
    dictionary->setObjectForKey(nullptr, str("k"));
    EXPECT_EQ(dictionary->getCount(), 1);
    EXPECT_EQ(dictionary->getKeysForObject(nullptr)->getCount(), 0);
}

TEST(KTDictionary, CreationForms)
{
    ScopedPool pool;
    LogCapture log;
    KTDictionary* pairs = KTDictionary::createWithObjectsAndKeys(str("1"), str("a"), str("2"), str("b"), nullptr);
    EXPECT_EQ(keysOf(pairs), "ab");
    KTDictionary* odd = KTDictionaryWithObjectsAndKeys(str("1"), str("a"), str("2"), nullptr);
    EXPECT_EQ(keysOf(odd), "a");
    EXPECT_TRUE(log.contains("KTDictionary::createWithObjectsAndKeys(): Inconsistent number of objects and keys."));
    EXPECT_TRUE(KTDictionary::createWithDictionary(pairs)->isEqualTo(pairs));
    KTDictionary* lists = KTDictionary::createWithObjectsForKeys(KTList::createWithObjects(str("1"), nullptr),
        KTList::createWithObjects(str("z"), nullptr));
    EXPECT_EQ(keysOf(lists), "z");
    EXPECT_EQ(KTDictionary::createFromRegistryPath(str("x")), nullptr);
    EXPECT_FALSE(pairs->writeToRegistryPath(str("x")));
}

TEST(KTDictionary, EqualityIgnoresOrderButNotClass)
{
    ScopedPool pool;
    KTDictionary* a = KTDictionary::createWithObjectsAndKeys(str("1"), str("x"), str("2"), str("y"), nullptr);
    KTDictionary* b = KTDictionary::createWithObjectsAndKeys(str("2"), str("y"), str("1"), str("x"), nullptr);
    EXPECT_TRUE(a->isEqualTo(b));
    b->setObjectForKey(str("3"), str("y"));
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
        KTDictionary::createWithObjectsAndKeys(str("1"), str("keep"), nullptr), str("nested"), str("old"), str("plain"), nullptr);
    KTDictionary* theirs = KTDictionary::createWithObjectsAndKeys(
        KTDictionary::createWithObjectsAndKeys(str("2"), str("add"), nullptr), str("nested"), str("new"), str("plain"),
        KTList::getEmptyList(), str("list"), nullptr);
    KTObject* nested = mine->getObjectForKey(str("nested"));
    mine->mergeDictionary(theirs);
    EXPECT_EQ(mine->getObjectForKey(str("nested")), nested);
    EXPECT_EQ(keysOf(static_cast<KTDictionary*>(nested)), "keepadd");
    EXPECT_STREQ(static_cast<KTString*>(mine->getObjectForKey(str("plain")))->getCString(), "new");
    EXPECT_EQ(mine->getObjectForKey(str("list")), KTList::getEmptyList());
}

TEST(KTDictionary, FindsTheDictionaryHoldingAnObject)
{
    ScopedPool pool;
    KTString* target = str("t");
    KTDictionary* inner = KTDictionary::createWithObjectsAndKeys(target, str("deep"), nullptr);
    KTDictionary* outer = KTDictionary::createWithObjectsAndKeys(str("x"), str("a"), inner, str("b"), nullptr);
    KTObject* key = nullptr;
    EXPECT_EQ(getDictionaryForObject(outer, target, &key), inner);
    EXPECT_STREQ(static_cast<KTString*>(key)->getCString(), "deep");
    EXPECT_EQ(getDictionaryForObject(outer, str("t"), nullptr), nullptr);
    EXPECT_EQ(getDictionaryForObject(nullptr, target, nullptr), nullptr);
}

TEST(KTDictionary, MovingAnEntryKeepsItsPair)
{
    ScopedPool pool;
    KTDictionary* dictionary = KTDictionary::createWithObjectsAndKeys(
        str("1"), str("a"), str("2"), str("b"), str("3"), str("c"), nullptr);
    EXPECT_EQ(assertedExpression(KTCatchException([&] { dictionary->moveObjectForKeyToIndex(str("a"), 4); })),
        "index <= _keys->getCount()");
    dictionary->moveObjectForKeyToIndex(str("a"), 3);
    EXPECT_EQ(keysOf(dictionary), "bca");
    EXPECT_STREQ(static_cast<KTString*>(dictionary->getAllObjects()->getObjectAtIndex(2))->getCString(), "1");
    dictionary->moveObjectForKeyToIndex(str("absent"), 0);
    EXPECT_EQ(keysOf(dictionary), "bca");
    dictionary->setHashingEnabled(true);
    KTException* caught = KTCatchException([&] { dictionary->moveObjectForKeyToIndex(str("a"), 0); });
    ASSERT_NE(caught, nullptr);
    EXPECT_STREQ(caught->getReason()->getCString(), "Function moveObjectForKeyToIndex not implemented yet in KTFoundation/KTDictionary.");
}

TEST(KTDictionary, DescriptionsNestWithTabs)
{
    ScopedPool pool;
    EXPECT_STREQ(KTDictionary::create()->getObjectDescription()->getCString(), "{\n}");
    KTDictionary* inner = KTDictionary::createWithObjectsAndKeys(str("two"), str("c"), nullptr);
    KTDictionary* outer = KTDictionary::createWithObjectsAndKeys(str("one"), str("a"), inner, str("b"), nullptr);
    EXPECT_STREQ(outer->getObjectDescription()->getCString(), "{\n\ta = one;\n\tb = \t{\n\t\tc = two;\n\t};\n}");
}

TEST(KTDictionary, ADescriptionThatRaisesRestoresTheDepth)
{
    ScopedPool pool;
    auto* failing = static_cast<FailingDescription*>((new FailingDescription)->_initNewObject());
    failing->autorelease();
    KTDictionary* broken = KTDictionary::createWithObjectsAndKeys(
        KTDictionary::createWithObjectsAndKeys(failing, str("bad"), nullptr), str("inner"), nullptr);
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
            dictionary->setObjectForKey(str("v"), nullptr);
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
    KTDictionary* dictionary = KTDictionary::createWithObjectsAndKeys(str("1"), str("a"), nullptr);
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
        KTList* keys = KTList::createWithObjects(str("a"), str("b"), nullptr);
        KTList* values = KTList::createWithObjects(str("1"), nullptr);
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
        EXPECT_EQ(decoded->getObjectForKey(str("b")), nullptr);
        decoded->release();
        coder->release();
    }
}

TEST(KTDictionaryArchive, PlacesHoldingNoListsAreRefused)
{
    ScopedPool pool;
    KTMemoryCoder* coder = KTNewMemoryCoder();
    coder->values = {str("not a list"), KTList::createWithObjects(str("1"), nullptr)};
    KTDictionary* decoded = KTNewObject<KTDictionary>();
    KTException* caught = KTCatchException([&] { decoded->initWithCoder(coder); });
    ASSERT_NE(caught, nullptr);
    EXPECT_STREQ(caught->getName()->getCString(), "KTCodingException");
    // The refused dictionary is still a usable, empty one.
    EXPECT_EQ(decoded->getCount(), 0);
    EXPECT_EQ(decoded->getObjectForKey(str("a")), nullptr);
    decoded->release();
    coder->release();
}
