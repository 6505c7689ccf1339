// Attribute types, properties and relationships: shared default types, the
// source-code table, serial archives, cardinalities, renames and inverses.
#include "KTModelTestSupport.h"
#include "KTRecordingCoder.h"
#include "KTTestSupport.h"

#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Model/KTAttributeType.h"
#include "KTFoundation/Runtime/KTException.h"

#include <gtest/gtest.h>

namespace {

// Checks how the model layer describes itself. Attribute types are looked up by several routes
// that must end at one shared object, attributes and types pass through a recording coder and come
// back, and relationships take keys, titles and inverses from class names and cardinalities.
// Pointers are compared where sharing matters, text where it does not. The fixture registers the
// song and track classes before a test body runs, and its pool outlives the body's locals. Class
// descriptions are shared between tests, so a test that changes one has to put it back.
class ModelPropertyTest : public ::testing::Test {
protected:
    ModelPropertyTest() { KTRegisterModelTestClasses(); }
    ScopedPool pool;
};

TEST_F(ModelPropertyTest, DefaultTypesAreShared)
{
    KTAttributeType* byChar = KTAttributeType::getDefaultTypeForCType('b');
    EXPECT_EQ(byChar, KTAttributeType::getDefaultTypeForCType(KTString::createWithCString("b")));
    EXPECT_TRUE(byChar->getName()->isEqualToCString("b"));
    EXPECT_TRUE(byChar->getCType()->isEqualToCString("b"));
    EXPECT_EQ(byChar->getClassname(), nullptr);

    KTAttributeType* text = KTAttributeType::getDefaultTypeForClassname(KTSTR("KTString"));
    // The name is built afresh so that the look-up has to match by text and not by the address of
    // the KTSTR constant.
    EXPECT_EQ(text, KTAttributeType::getDefaultTypeForClassname(KTString::createWithCString("KTString")));
    EXPECT_TRUE(text->getCType()->isEqualToCString("@"));
    EXPECT_TRUE(text->hasMaxLength());
    EXPECT_FALSE(KTAttributeType::getDefaultTypeForClassname(KTSTR("KTNumber"))->hasMaxLength());
}

TEST_F(ModelPropertyTest, TheSourceCodeTable)
{
    EXPECT_EQ(KTAttributeType::getDefaultTypeForSourceCodeType(KTSTR("KTRect")), KTAttributeType::getDefaultTypeForCType('R'));
    KTAttributeType* date = KTAttributeType::getDefaultTypeForSourceCodeType(KTSTR("KTDate"));
    EXPECT_EQ(date, KTAttributeType::getDefaultTypeForClassname(KTSTR("KTDate")));
    EXPECT_EQ(KTAttributeType::getIndexForCType(KTSTR("@")), 6);
    EXPECT_EQ(KTAttributeType::getIndexForCType(KTSTR("x")), -1);
    EXPECT_TRUE(KTAttributeType::getSourceCodeTitleForIndex(15)->isEqualToCString("bool"));
    EXPECT_TRUE(KTAttributeType::getSourceCodeTitleForCType(KTSTR("C"))->isEqualToCString("KTRange"));
    EXPECT_EQ(KTAttributeType::getIndexForSourceCodeTitle(KTSTR("double")), 5);
    // C types and titles are parallel tables addressed by one index, so an entry added to one
    // needs its partner in the other.
    EXPECT_EQ(KTAttributeType::getCTypes()->getCount(), KTAttributeType::getSourceCodeTitles()->getCount());
}

TEST_F(ModelPropertyTest, AttributeTypesReadOlderSerialArchives)
{
    KTRef<KTAttributeType> type = KTRef<KTAttributeType>::retain(KTAttributeType::createAttributeTypeWithNameAndClassname(KTSTR("title"), KTSTR("KTString")));
    type->setMaxLength(32);
    type->setEnumName(KTSTR("Kind"));
    // One archive is read as three versions. Version 2 restores the classname, the maximum length
    // 32 and the enum name. Version 1 stops after the classname and leaves -1 and null. Version 0
    // has the name and the C type alone.
    struct Case {
        int version;
        bool hasClassname;
        int maxLength;
        bool hasEnumName;
    } cases[] = {{2, true, 32, true}, {1, true, -1, false}, {0, false, -1, false}};
    for (const Case& c : cases) {
        KTRef<KTRecordingCoder> coder = KTRef<KTRecordingCoder>::adopt(KTRecordingCoder::make());
        type->encodeWithCoder(coder.get());
        EXPECT_EQ(coder->versions["KTAttributeType"], 2);
        // Encoding has just noted version 2. Overwriting the number sends initWithCoder down the
        // older path over the same entries, whose later values it must not pick up.
        coder->versions["KTAttributeType"] = c.version;
        KTRef<KTAttributeType> copy = KTRef<KTAttributeType>::adopt(KTNewObject<KTAttributeType>());
        copy->initWithCoder(coder.get());
        EXPECT_TRUE(copy->getName()->isEqualToCString("title"));
        EXPECT_TRUE(copy->getCType()->isEqualToCString("@"));
        EXPECT_EQ(copy->getClassname() != nullptr, c.hasClassname) << c.version;
        EXPECT_EQ(copy->getMaxLength(), c.maxLength) << c.version;
        EXPECT_EQ(copy->getEnumName() != nullptr, c.hasEnumName) << c.version;
    }
}

TEST_F(ModelPropertyTest, AttributesCopyAndArchiveTheirParts)
{
    KTAttributeType* type = KTAttributeType::getDefaultTypeForCType('i');
    KTRef<KTNumberFormatter> held = KTRef<KTNumberFormatter>::adopt(KTNewObject<KTNumberFormatter>());
    KTFormatter* formatter = held.get();
    KTAttribute* attribute = KTAttribute::createTransientAttributeWithNameAndTypeAndDefaultFormatter(KTSTR("count"), type, formatter);
    KTAttribute* copy = KTAttribute::createWithAttribute(attribute);
    EXPECT_TRUE(copy->isTransient());
    EXPECT_EQ(copy->getType(), type);
    EXPECT_EQ(copy->getDefaultFormatter(), formatter);
    EXPECT_EQ(copy->getName(), attribute->getKey());

    // Others hold the shared type too, so the count is compared with its value just before and not
    // with a fixed number. Setting the type already in place must balance retain and release.
    const int count = type->getRetainCount();
    attribute->setType(type);
    EXPECT_EQ(type->getRetainCount(), count);

    KTRef<KTRecordingCoder> coder = KTRef<KTRecordingCoder>::adopt(KTRecordingCoder::make());
    attribute->encodeWithCoder(coder.get());
    // Entries are read back by position: the formatter is the third object and the transient flag
    // comes last. The next test replaces entry 2, so a change of order has to be made there as
    // well.
    EXPECT_EQ(coder->calls(), (std::vector<std::string>{"encodeObject", "encodeObject", "encodeObject", "encodeBool"}));
    KTRef<KTAttribute> read = KTRef<KTAttribute>::adopt(KTNewObject<KTAttribute>());
    read->initWithCoder(coder.get());
    EXPECT_TRUE(read->getKey()->isEqualToCString("count"));
    EXPECT_EQ(read->getType(), type);
    EXPECT_EQ(read->getDefaultFormatter(), formatter);
    EXPECT_TRUE(read->isTransient());
}

TEST_F(ModelPropertyTest, AnArchivedDefaultFormatterMustBeAFormatter)
{
    KTAttribute* attribute = KTAttribute::createAttributeWithNameAndType(KTSTR("count"), KTAttributeType::getDefaultTypeForCType('i'));
    KTRef<KTRecordingCoder> coder = KTRef<KTRecordingCoder>::adopt(KTRecordingCoder::make());
    attribute->encodeWithCoder(coder.get());
    // The formatter's place in the archive holds a string instead.
    coder->entries[2].object = KTString::createWithCString("not a formatter")->retain();
    KTRef<KTAttribute> read = KTRef<KTAttribute>::adopt(KTNewObject<KTAttribute>());
    read->initWithCoder(coder.get());
    // An object of the wrong class is dropped and leaves null, and reading goes on. Taken
    // unchecked, a KTString would later be called as a KTFormatter.
    EXPECT_EQ(read->getDefaultFormatter(), nullptr);
}

TEST_F(ModelPropertyTest, TransientKeysAreNotPersistent)
{
    // Keys are the member names without the underscore. setUpTrack marks _cache transient and
    // leaves _count alone, so the first is missing from the list and the second present.
    KTList* keys = KTModelTestTrack::getClassDescriptionOfClass()->getAllPersistentKeys();
    EXPECT_FALSE(keys->containsObject(KTSTR("cache")));
    EXPECT_TRUE(keys->containsObject(KTSTR("count")));
}

TEST_F(ModelPropertyTest, PropertyClassesDescribeTheirOwnMembers)
{
    KTClassDescription* relationship = KTRelationship::getClassDescriptionOfClass();
    for (const char* key : {"nameToSource", "sourceCardinality", "isDestinationListOrdered", "key", "isTransient"})
        EXPECT_TRUE(relationship->getPropertyForKey(KTString::createWithCString(key))) << key;
    // Flags are read and written through the registered one-byte members.
    KTRelationship* r = KTRelationship::createNamedToOneRelationshipToClassWithName(KTSTR("x"), KTSTR("KTObject"));
    r->setValueForKey(KTSTR("YES"), KTSTR("isDestinationListOrdered"));
    EXPECT_TRUE(r->isDestinationListOrdered());
    // Writing one flag must leave its neighbour as it was; a write wider than one byte could
    // change both.
    EXPECT_TRUE(r->sourceRetainsDestination());
    r->setValueForKey(KTSTR("no"), KTSTR("sourceRetainsDestination"));
    EXPECT_FALSE(r->sourceRetainsDestination());
    EXPECT_TRUE(r->isDestinationListOrdered());
    EXPECT_EQ(KTAttributeType::getClassDescriptionOfClass()->getAttributeForKey(KTSTR("maxLength"))->getType(),
        KTAttributeType::getDefaultTypeForCType('i'));
}

TEST_F(ModelPropertyTest, NamedRelationships)
{
    KTRelationship* one = KTRelationship::createNamedToOneRelationshipToClassWithName(KTSTR("song"), KTSTR("KTModelTestSong"));
    EXPECT_FALSE(one->isToMany());
    EXPECT_EQ(one->getDestinationCardinality().maximum, 1);
    EXPECT_TRUE(one->sourceOwnsDestination());
    EXPECT_TRUE(one->sourceRetainsDestination());
    EXPECT_TRUE(one->isDestinationNavigable());
    KTRelationship* many = KTRelationship::createNamedToManyRelationshipToClassWithName(KTSTR("tracks"), KTSTR("KTModelTestTrack"));
    EXPECT_TRUE(many->isToMany());
    // isToMany follows the maximum of the cardinality, not the method that created the
    // relationship: with {0, 1} the same object becomes to-one.
    many->setDestinationCardinality(KTCardinality{0, 1});
    EXPECT_FALSE(many->isToMany());

    // Without a given name the key comes from the class name: QVTrack loses its capital prefix and
    // becomes track, with an s for to-many. OVSOUNDBANK, in capitals throughout, yields no key, so
    // getKey returns null.
    struct KeyCase {
        const char* classname;
        const char* toOne;
        const char* toMany;
    } keys[] = {{"QVTrack", "track", "tracks"}, {"KTList", "list", "lists"}, {"OVSOUNDBANK", nullptr, nullptr}};
    for (const KeyCase& k : keys) {
        KTString* one = KTRelationship::createToOneRelationshipToClassWithName(KTString::createWithCString(k.classname))->getKey();
        KTString* many = KTRelationship::createToManyRelationshipToClassWithName(KTString::createWithCString(k.classname))->getKey();
        if (!k.toOne) {
            EXPECT_EQ(one, nullptr);
            EXPECT_EQ(many, nullptr);
            continue;
        }
        EXPECT_TRUE(one->isEqualToCString(k.toOne)) << one->getCString();
        EXPECT_TRUE(many->isEqualToCString(k.toMany)) << many->getCString();
    }

    KTRelationship* back = KTRelationship::createNamedToOneRelationshipToClassWithName(KTSTR("owner"), KTSTR("KTObject"));
    back->setSourceOwnsDestination(false);
    back->setSourceRetainsDestination(false);
    // Set to true here so that the last check has something to show: createWithRelationship
    // carries over the two source flags, while the copy's list ordering reads false.
    back->setIsDestinationListOrdered(true);
    KTRelationship* copy = KTRelationship::createWithRelationship(back);
    EXPECT_FALSE(copy->sourceOwnsDestination());
    EXPECT_FALSE(copy->sourceRetainsDestination());
    EXPECT_FALSE(copy->isDestinationListOrdered());
}

TEST_F(ModelPropertyTest, Cardinalities)
{
    // Four cardinalities have titles and survive the trip to text and back. {2, 5} has none: its
    // title is null, yet its index is 0, the same as for 0..1, so the index alone cannot tell the
    // two apart.
    struct Case {
        KTCardinality cardinality;
        const char* title;
        int index;
    } cases[] = {
        {{0, 1}, "0..1", 0}, {{0, kKTCardinalityAny}, "0..n", 1}, {{1, 1}, "1", 2}, {{1, kKTCardinalityAny}, "1..n", 3}, {{2, 5}, nullptr, 0},
    };
    for (const Case& c : cases) {
        KTString* title = KTRelationship::getTitleForCardinality(c.cardinality);
        EXPECT_EQ(KTRelationship::getCardinalityTitleIndex(c.cardinality), c.index);
        if (!c.title) {
            EXPECT_EQ(title, nullptr);
            continue;
        }
        ASSERT_TRUE(title);
        EXPECT_TRUE(title->isEqualToCString(c.title));
        KTCardinality back = KTRelationship::getCardinalityForTitle(KTString::createWithCString(c.title));
        EXPECT_EQ(back.minimum, c.cardinality.minimum);
        EXPECT_EQ(back.maximum, c.cardinality.maximum);
    }
    // A title outside the table gives {0, 0}, which none of the four titled cardinalities equals.
    KTCardinality unknown = KTRelationship::getCardinalityForTitle(KTSTR("2"));
    EXPECT_EQ(unknown.minimum, 0);
    EXPECT_EQ(unknown.maximum, 0);
}

TEST_F(ModelPropertyTest, InversesAndRenames)
{
    KTClassDescription* track = KTModelTestTrack::getClassDescriptionOfClass();
    KTRelationship* song = track->getRelationshipForKey(KTSTR("song"));
    ASSERT_TRUE(song);
    EXPECT_TRUE(song->getInverseRelationshipKey()->isEqualToCString("tracks"));
    // The candidates come from the destination class, KTModelTestSong, where _tracks is the one
    // registered relationship and leads back to KTModelTestTrack.
    KTList* possible = song->getPossibleInverseRelationshipKeys();
    EXPECT_EQ(possible->getCount(), 1);
    EXPECT_TRUE(static_cast<KTString*>(possible->getFirstObject())->isEqualToCString("tracks"));

    // A rename is found under the new key at once.
    song->setNameToDestination(KTSTR("album"));
    EXPECT_EQ(track->getRelationshipForKey(KTSTR("album")), song);
    EXPECT_EQ(track->getRelationshipForKey(KTSTR("song")), nullptr);
    // The description belongs to the class and outlives this test, so the old name goes back;
    // otherwise later look-ups of song would fail.
    song->setNameToDestination(KTSTR("song"));
    EXPECT_EQ(track->getRelationshipForKey(KTSTR("song")), song);
}

} // namespace
