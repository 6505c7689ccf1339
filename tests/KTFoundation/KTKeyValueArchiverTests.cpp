// Key-value archives: object graphs through the XML, ASCII and binary forms
// with shared and cyclic references, the archive's own layout, the scalar
// readings of strings, early ends of coding, delegates, compression, files and
// the parsed-file cache, and archives from outside that are malformed.
#include "KTFileTestSupport.h"
#include "KTModelTestSupport.h"

#include "KTFoundation/Archives/KTArchiveCycles.h"
#include "KTFoundation/Archives/KTBzip2Compressor.h"
#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

// What an archive holds under a key, when it is of the class the reader expects.
template <class T>
T* decodedAs(KTObject* object, const char* classname)
{
    // An archive may hold anything under a key, so the class is checked before the cast. Null and
    // objects of another class both come back as null, and the member then reads as absent.
    return object && object->isKindOfClassWithName(KTString::createWithCString(classname)) ? static_cast<T*>(object) : nullptr;
}

// A node that codes everything the keyed operations offer.
class KVNode : public KTObject {
    KT_DECLARE_CLASS(KVNode)
public:
    // The constructor and destructor keep the number of living nodes, so a test can compare it
    // before and after a read to see whether everything was freed.
    KVNode() { ++live; }
    ~KVNode() override { --live; }
    // Nodes not yet freed; archiving threads make and free them too.
    static inline std::atomic<int> live = 0;
    // The node of that name raises the next time it lets go, as a half-read
    // object may (empty: none does).
    static inline std::string raisesWhenLettingGo;
    void releaseObjects() override
    {
        // The name is cleared before the raise, so the node raises once and a second call lets go
        // normally. The raise comes before any member is released, so at that moment the node
        // still holds all of them.
        if (!raisesWhenLettingGo.empty() && name && textOf(name) == raisesWhenLettingGo) {
            raisesWhenLettingGo.clear();
            KTException::raise(KTSTR("KTAssertionException"));
        }
        KTReleaseAndClear(name);
        KTReleaseAndClear(child);
        KTReleaseAndClear(other);
        KTReleaseAndClear(parent);
        KTReleaseAndClear(extra);
        KTObject::releaseObjects();
    }
    void encodeWithCoder(KTCoder* coder) override
    {
        coder->encodeObjectForKey(name, KTSTR("name"));
        coder->encodeBoolForKey(flag, KTSTR("flag"));
        coder->encodeCharForKey(c, KTSTR("c"));
        coder->encodeIntForKey(count, KTSTR("count"));
        coder->encodeFloatForKey(ratio, KTSTR("ratio"));
        coder->encodeDoubleForKey(precise, KTSTR("precise"));
        coder->encodeRectForKey(frame, KTSTR("frame"));
        coder->encodeSizeForKey(size, KTSTR("size"));
        coder->encodePointForKey(point, KTSTR("point"));
        // The length is passed along, because the bytes may contain zeros and do not end at the
        // first one.
        coder->encodeBytesForKey(bytes.data(), int(bytes.size()), KTSTR("bytes"));
        coder->encodeObjectForKey(child, KTSTR("child"));
        coder->encodeObjectForKey(other, KTSTR("other"));
        // Writes only the number of the parent. Unlike the child above, a parent that is encoded
        // nowhere else gets no dictionary in the archive and reads back as null.
        coder->encodeObjectReferenceForKey(parent, KTSTR("parent"));
        coder->encodeObjectForKey(extra, KTSTR("extra"));
    }
    void initWithCoder(KTCoder* coder) override
    {
        // KTAssign retains what it stores, which matches the releases in releaseObjects.
        KTAssign(name, decodedAs<KTString>(coder->decodeObjectForKey(KTSTR("name")), "KTString"));
        flag = coder->decodeBoolForKey(KTSTR("flag"));
        c = coder->decodeCharForKey(KTSTR("c"));
        count = coder->decodeIntForKey(KTSTR("count"));
        ratio = coder->decodeFloatForKey(KTSTR("ratio"));
        precise = coder->decodeDoubleForKey(KTSTR("precise"));
        frame = coder->decodeRectForKey(KTSTR("frame"));
        size = coder->decodeSizeForKey(KTSTR("size"));
        point = coder->decodePointForKey(KTSTR("point"));
        int length = 0;
        const char* b = coder->decodeBytesWithReturnedLengthForKey(&length, KTSTR("bytes"));
        // The pointer is null when the archive has no such key. Assigning from a null pointer is
        // not allowed for a string, so an empty literal with length 0 takes its place.
        bytes.assign(b ? b : "", size_t(b ? length : 0));
        KTAssign(child, decodedAs<KVNode>(coder->decodeObjectForKey(KTSTR("child")), "KVNode"));
        KTAssign(other, decodedAs<KVNode>(coder->decodeObjectForKey(KTSTR("other")), "KVNode"));
        // After reading, the parent is retained like the other members. A graph that leads back to
        // its root therefore keeps itself alive until a test clears this member.
        KTAssign(parent, decodedAs<KVNode>(coder->decodeObjectForKey(KTSTR("parent")), "KVNode"));
        KTAssign(extra, coder->decodeObjectForKey(KTSTR("extra")));
    }
    void awakeAfterUsingCoder(KTCoder*) override { awakened = true; }

    KTString* name = nullptr;
    bool flag = false;
    char c = 0;
    int32_t count = 0;
    float ratio = 0;
    double precise = 0;
    _KTRect frame = {0, 0, 0, 0};
    _KTSize size = {0, 0};
    _KTPoint point = {0, 0};
    std::string bytes;
    KVNode* child = nullptr;
    KVNode* other = nullptr;
    KVNode* parent = nullptr;  // a reference: archived only if encoded elsewhere
    KTObject* extra = nullptr;  // any object
    bool awakened = false;
};
KT_IMPLEMENT_CLASS(KVNode, KTObject)

// Read through its class description: owns a part and a list of parts, and
// holds a link to another it does not own.
class KVMembered : public KTObject {
    KT_DECLARE_CLASS(KVMembered)
public:
    KVMembered() { ++live; }
    ~KVMembered() override { --live; }
    static inline std::atomic<int> live = 0;
    // Turns on coding by registered members, so the class needs no encodeWithCoder or
    // initWithCoder; what setUp registers decides what is read and written.
    bool _isDirectCodingEnabled() override { return true; }
    void initObject() override
    {
        KTObject::initObject();
        // Every object starts with an empty list, and a read that finds no usable list has to
        // leave this one in place.
        _parts = KTNewObject<KTList>();
    }
    void releaseObjects() override
    {
        KTReleaseAndClear(_part);
        KTReleaseAndClear(_parts);
        KTReleaseAndClear(_link);
        KTObject::releaseObjects();
    }
    static void setUp(KTClassDescription* d)
    {
        // The archive keys drop the underscore and mark a reference to another object with "@":
        // the member _part is read from "@part". The last argument tells a list of parts from a
        // single one.
        KT_RELATIONSHIP_MEMBER(d, KVMembered, _part, "KVMembered", false);
        KT_RELATIONSHIP_MEMBER(d, KVMembered, _parts, "KVMembered", true);
        // The link is marked as not owned, so a search for cycles among owned members does not
        // follow it. It is still released in releaseObjects, so it does hold its target.
        KT_RELATIONSHIP_MEMBER(d, KVMembered, _link, "KVMembered", false)->setSourceOwnsDestination(false);
    }
    KVMembered* _part = nullptr;
    KTList* _parts = nullptr;
    KVMembered* _link = nullptr;
};
KT_IMPLEMENT_CLASS_WITH_SETUP(KVMembered, KTObject, KVMembered::setUp)

// Reads its link by its own coding and declares that it retains it, as a
// menu item its submenu; the subclass inherits the declaration.
class KVRetainingLink : public KTObject {
    KT_DECLARE_CLASS(KVRetainingLink)
public:
    void releaseObjects() override
    {
        KTReleaseAndClear(_next);
        KTObject::releaseObjects();
    }
    static void setUp(KTClassDescription* d)
    {
        // The relationship alone does not tell the cycle search that _next holds its target; the
        // declaration does. The class named is KTObject, so the link may also lead to a list.
        KTArchiveDeclareRetainedReference(d, KT_RELATIONSHIP_MEMBER(d, KVRetainingLink, _next, "KTObject", false));
    }
    KTObject* _next = nullptr;
};
KT_IMPLEMENT_CLASS_WITH_SETUP(KVRetainingLink, KTObject, KVRetainingLink::setUp)

class KVRetainingLinkKind : public KVRetainingLink {
    KT_DECLARE_CLASS(KVRetainingLinkKind)
};
KT_IMPLEMENT_CLASS(KVRetainingLinkKind, KVRetainingLink)

// Codes one value, then ends its coding early; what follows must not be read.
class KVEarlyEnd : public KTObject {
    KT_DECLARE_CLASS(KVEarlyEnd)
public:
    void encodeWithCoder(KTCoder* coder) override
    {
        // Written before the signal, so this value must be in the archive and must read back as 7.
        coder->encodeIntForKey(7, KTSTR("kept"));
        KTException::raise(KTSTR("KTCodingDoneSignal"));
    }
    void initWithCoder(KTCoder* coder) override
    {
        kept = coder->decodeIntForKey(KTSTR("kept"));
        // The signal ends the decoding of this one object without failing the read, and kept has
        // its value by then.
        KTException::raise(KTSTR("KTCodingDoneSignal"));
    }
    int kept = 0;
};
KT_IMPLEMENT_CLASS(KVEarlyEnd, KTObject)

class KVFailing : public KTObject {
    KT_DECLARE_CLASS(KVFailing)
public:
    // Any exception other than the coding-done signal has to reach the caller, both when writing
    // and when reading.
    void encodeWithCoder(KTCoder*) override { KTException::raise(KTSTR("KVFailure")); }
    void initWithCoder(KTCoder*) override { KTException::raise(KTSTR("KVFailure")); }
};
KT_IMPLEMENT_CLASS(KVFailing, KTObject)

// Reads "title", which older archives held under "caption".
class KVRenamed : public KTObject {
    KT_DECLARE_CLASS(KVRenamed)
public:
    void releaseObjects() override
    {
        KTReleaseAndClear(title);
        KTObject::releaseObjects();
    }
    void initWithCoder(KTCoder* coder) override
    {
        // The old key has to be renamed before the decode call, which only looks under "title".
        // The cast holds as long as the class is read by a key-value unarchiver and no other
        // coder.
        static_cast<KTKeyValueUnarchiver*>(coder)->changeKeyFromKeyToKey(KTSTR("caption"), KTSTR("title"));
        KTAssign(title, decodedAs<KTString>(coder->decodeObjectForKey(KTSTR("title")), "KTString"));
    }
    KTString* title = nullptr;
};
KT_IMPLEMENT_CLASS(KVRenamed, KTObject)

KVNode* makeNode(const char* name)
{
    // The name also fills the bytes, so every node has some unless a test clears them. The node is
    // autoreleased; a test that keeps it past its pool must retain it.
    KVNode* node = KTNewObject<KVNode>();
    KTAssign(node->name, KTString::createWithCString(name));
    node->bytes = name;
    node->autorelease();
    return node;
}

KTObject* unarchiveKeyValue(KTData* data, KTKeyValueUnarchiverDelegate* delegate = nullptr)
{
    KTKeyValueUnarchiver* unarchiver = KTNewObject<KTKeyValueUnarchiver>();
    unarchiver->setKeyValueUnarchiverDelegate(delegate);
    KTObject* root = nullptr;
    // The exception is caught so that the unarchiver is released on failure as well, and is raised
    // again afterwards for the test to see.
    KTException* failure = KTCatchException([&] { root = unarchiver->getRootObjectForData(data); });
    // The root is kept beyond the unarchiver, which may be the only one holding it, and then left
    // to the caller's pool.
    if (root)
        root->retain()->autorelease();
    unarchiver->release();
    if (failure)
        failure->raise();
    return root;
}

KTData* archive(KTObject* root, int format, KTKeyValueArchiverDelegate* delegate = nullptr)
{
    KTKeyValueArchiver* archiver = KTNewObject<KTKeyValueArchiver>();
    archiver->setDataFormat(format);
    archiver->setKeyValueArchiverDelegate(delegate);
    KTData* data = nullptr;
    // The same order as for reading: catch, release the archiver, then raise again. A null result
    // without an exception means that the archiver refused, as it does for an unknown format.
    KTException* failure = KTCatchException([&] { data = archiver->getDataForRootObject(root); });
    archiver->release();
    if (failure)
        failure->raise();
    return data;
}

KTList* objectDictionaries(KTData* data)
{
    // Parses the data without making any objects, so a test can look at the plain dictionaries.
    // The answer is null if the data does not parse or has no "objects" entry.
    KTDictionary* top = KTKeyValueUnarchiver::_getDictionaryForData(data);
    return top ? static_cast<KTList*>(top->getObjectForKey(KTSTR("objects"))) : nullptr;
}

// Adds registration of the test classes to the temporary folder that the file tests need.
class KTKeyValueArchiverTest : public TemporaryFolderTest {
protected:
    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        // Asking for the description registers the class. An archive names its classes as text,
        // and one that is not registered by then ends the read with a KTCodingException.
        KVNode::getClassDescriptionOfClass();
        KVEarlyEnd::getClassDescriptionOfClass();
        KVFailing::getClassDescriptionOfClass();
        KVRenamed::getClassDescriptionOfClass();
    }
};

// The parameter is the data format, so each test written for this class runs once per form.
class KTKeyValueArchiveFormatTest : public KTKeyValueArchiverTest, public testing::WithParamInterface<int> {};

// root -> a (child) and b (other); a and b share c; c points back at root by
// reference; every scalar kind carries a value that a lossy form would change.
TEST_P(KTKeyValueArchiveFormatTest, GraphsRoundTripWithEveryValueAndSharedObjects)
{
    KVNode* root = makeNode("root");
    KVNode* a = makeNode("a");
    KVNode* b = makeNode("b");
    KVNode* c = makeNode("123");  // a string of digits stays a string
    KTAssign(root->child, a);
    KTAssign(root->other, b);
    KTAssign(a->child, c);
    KTAssign(b->child, c);
    KTAssign(c->parent, root);
    root->flag = true;
    // The char is negative, so a form that stores it as an unsigned number would give back 251.
    root->c = -5;
    root->count = -2147483647;
    root->ratio = 0.1f;
    // The sum is 0.30000000000000004 and not 0.3. It takes 17 significant digits to read back the
    // same double, and the check below compares exactly.
    root->precise = 0.1 + 0.2;
    root->frame = {1.5f, -2.25f, 300.0f, 0.125f};
    root->size = {640.5f, 480.25f};
    root->point = {-3.75f, 12.0f};
    // The length 4 is given because the bytes start with a zero, where a plain C string would end.
    // The "z" is no hexadecimal digit, so it is not taken into the escape before it.
    root->bytes = std::string("\x00\x01\xFFz", 4);

    KTData* data = archive(root, GetParam());
    ASSERT_NE(data, nullptr);
    auto* back = static_cast<KVNode*>(unarchiveKeyValue(data));
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->isMemberOfClassWithName(KTSTR("KVNode")));

    EXPECT_EQ(textOf(back->name), "root");
    EXPECT_TRUE(back->flag);
    EXPECT_EQ(back->c, -5);
    EXPECT_EQ(back->count, -2147483647);
    EXPECT_EQ(back->ratio, 0.1f);
    EXPECT_EQ(back->precise, 0.1 + 0.2);
    EXPECT_EQ(back->frame.x, 1.5f);
    EXPECT_EQ(back->frame.y, -2.25f);
    EXPECT_EQ(back->frame.width, 300.0f);
    EXPECT_EQ(back->frame.height, 0.125f);
    EXPECT_EQ(back->size.width, 640.5f);
    EXPECT_EQ(back->size.height, 480.25f);
    EXPECT_EQ(back->point.x, -3.75f);
    EXPECT_EQ(back->point.y, 12.0f);
    EXPECT_EQ(back->bytes, std::string("\x00\x01\xFFz", 4));
    EXPECT_TRUE(back->awakened);

    // The members are asserted before they are followed, so a missing one ends the test with a
    // message rather than a crash.
    ASSERT_NE(back->child, nullptr);
    ASSERT_NE(back->other, nullptr);
    EXPECT_EQ(textOf(back->child->name), "a");
    EXPECT_EQ(textOf(back->other->name), "b");
    ASSERT_NE(back->child->child, nullptr);
    EXPECT_EQ(back->child->child, back->other->child) << "a shared object must read back as one object";
    EXPECT_EQ(textOf(back->child->child->name), "123");
    // Text forms could take "123" for a number, so the class of the name is checked and not only
    // its text.
    EXPECT_EQ(back->child->child->name->getClassDescription(), KTString::getClassDescriptionOfClass());
    EXPECT_EQ(back->child->child->parent, back) << "the cycle through a reference closes on the root";
    EXPECT_FALSE(back->child->flag);

    // The shared object has one dictionary: root, a, b, c.
    KTList* objects = objectDictionaries(data);
    ASSERT_NE(objects, nullptr);
    // c is reached from a and from b, and the root again through c, yet each object is written
    // once.
    EXPECT_EQ(objects->getCount(), 4);

    // Breaking the cycle lets the graph go.
    KTReleaseAndClear(c->parent);
    KTReleaseAndClear(back->child->child->parent);
}

std::string formatName(const testing::TestParamInfo<int>& info)
{
    static const char* const names[] = {"XML", "ASCII", "Binary"};
    // The format constant is used as the index, so the names must stand in the order of the
    // constants' values.
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Forms, KTKeyValueArchiveFormatTest,
    testing::Values(KTKeyValueArchiveDataFormatXML, KTKeyValueArchiveDataFormatASCII, KTKeyValueArchiveDataFormatBinary),
    formatName);

// Two empty data objects in one binary object archive make the binary reader
// fail the whole archive ("KTTypedStream inconsistency: Char expected, b
// read."); enable once it reads them.
TEST_F(KTKeyValueArchiverTest, EmptyBytesSurviveTheBinaryForm)
{
    KVNode* root = makeNode("root");
    KTAssign(root->child, makeNode("a"));
    root->bytes.clear();
    root->child->bytes.clear();
    auto* back = static_cast<KVNode*>(unarchiveKeyValue(archive(root, KTKeyValueArchiveDataFormatBinary)));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->child, nullptr);
    EXPECT_TRUE(back->child->bytes.empty());
}

TEST_F(KTKeyValueArchiverTest, AnObjectWithoutValuesHasOnlyItsNumberAndClass)
{
    // The object raises the coding-done signal after its first value, so this also shows that what
    // was written up to then is kept.
    KTData* data = archive(KTNewObject<KVEarlyEnd>()->autorelease(), KTKeyValueArchiveDataFormatXML);
    KTList* objects = objectDictionaries(data);
    ASSERT_NE(objects, nullptr);
    ASSERT_EQ(objects->getCount(), 1);
    auto* only = static_cast<KTDictionary*>(objects->getObjectAtIndex(0));
    KTList* keys = only->getAllKeys();
    // The number and the class come first, followed by "kept", the one value written before the
    // signal. The root has the number 0.
    ASSERT_EQ(keys->getCount(), 3);
    EXPECT_EQ(textOf(static_cast<KTString*>(keys->getObjectAtIndex(0))), "@id");
    EXPECT_EQ(textOf(static_cast<KTString*>(keys->getObjectAtIndex(1))), "@isa");
    EXPECT_EQ(static_cast<KTNumber*>(only->getObjectForKey(KTSTR("@id")))->getIntValue(), 0);
    EXPECT_EQ(textOf(static_cast<KTString*>(only->getObjectForKey(KTSTR("@isa")))), "KVEarlyEnd");
}

TEST_F(KTKeyValueArchiverTest, ReferencesAndNilsFollowTheirOwnRules)
{
    KVNode* root = makeNode("root");
    KVNode* onlyReferenced = makeNode("ghost");
    // The parent is only encoded as a reference, so it gets the number 1 after the root's 0, but
    // nothing in the archive describes it.
    KTAssign(root->parent, onlyReferenced);  // never encoded itself
    KTData* data = archive(root, KTKeyValueArchiveDataFormatASCII);

    KTList* objects = objectDictionaries(data);
    ASSERT_EQ(objects->getCount(), 1) << "a referenced-only object gets a number, not a dictionary";
    auto* dictionary = static_cast<KTDictionary*>(objects->getObjectAtIndex(0));
    EXPECT_EQ(static_cast<KTNumber*>(dictionary->getObjectForKey(KTSTR("@parent")))->getIntValue(), 1);
    // A null member leaves no trace at all, neither under its plain key nor under the one for
    // references.
    EXPECT_FALSE(dictionary->containsKey(KTSTR("child")));
    EXPECT_FALSE(dictionary->containsKey(KTSTR("@child")));

    auto* back = static_cast<KVNode*>(unarchiveKeyValue(data));
    ASSERT_NE(back, nullptr);
    // The number 1 leads to no dictionary, so the reference reads as null and not as an error.
    EXPECT_EQ(back->parent, nullptr);
    EXPECT_EQ(back->child, nullptr);
}

TEST_F(KTKeyValueArchiverTest, ScalarsReadFromStringsAndAbsentKeys)
{
    // An archive written by hand, as another program might.
    const char* text = "{ objects = ( { \"@id\" = 0; \"@isa\" = KVNode; name = \"n\";"
                       " count = \"42.7\"; flag = YES; ratio = \"-1.5e1\"; c = \"x\"; } ); }";
    auto* node = static_cast<KVNode*>(unarchiveKeyValue(dataOfText(text)));
    ASSERT_NE(node, nullptr);
    // The reading of "42.7" stops at the point and gives 42, YES counts as true, and "-1.5e1" is
    // read with its exponent as -15. A char takes its value from a number, so "x" gives 0. Keys
    // that are absent give zero or empty values.
    EXPECT_EQ(node->count, 42);
    EXPECT_TRUE(node->flag);
    EXPECT_EQ(node->ratio, -15.0f);
    EXPECT_EQ(node->c, 0);
    EXPECT_EQ(node->precise, 0.0);
    EXPECT_EQ(node->size.width, 0.0f);
    EXPECT_TRUE(node->bytes.empty());

    const char* no = "{ objects = ( { \"@id\" = 0; \"@isa\" = KVNode; flag = NO; } ); }";
    node = static_cast<KVNode*>(unarchiveKeyValue(dataOfText(no)));
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(node->flag);
}

TEST_F(KTKeyValueArchiverTest, MalformedArchivesGiveNilOrAClearException)
{
    // There are two kinds of failure. Without a usable list of objects the read answers null and
    // logs a line; text that does not parse also answers null, with no line required. Once there
    // is a first object, a missing or wrong "@id" or "@isa" raises, and an unknown class raises a
    // KTCodingException.
    struct Case {
        const char* text;
        const char* exception;  // nullptr: answers nil
        const char* log;        // a line expected in the log, or nullptr
    } cases[] = {
        {"{ other = 1; }", nullptr, "KTKeyValueUnarchiver: Archive does not contain an object."},
        {"{ objects = notalist; }", nullptr, "KTKeyValueUnarchiver: Archive does not contain an object."},
        {"{ objects = (); }", nullptr, "KTKeyValueUnarchiver: Archive does not contain an object."},
        {"{ objects = ( { \"@isa\" = KVNode; } ); }", "KTAssertionException", nullptr},
        {"{ objects = ( { \"@id\" = zero; \"@isa\" = KVNode; } ); }", "KTAssertionException", nullptr},
        {"{ objects = ( justAString ); }", "KTAssertionException", nullptr},
        {"{ objects = ( { \"@id\" = 0; } ); }", "KTAssertionException", nullptr},
        {"{ objects = ( { \"@id\" = 0; \"@isa\" = (KVNode); } ); }", "KTAssertionException", nullptr},
        {"{ objects = ( { \"@id\" = 0; \"@isa\" = KVNoSuchClass; } ); }", "KTCodingException", nullptr},
        {"not a property list", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        LogCapture log;
        KTObject* root = nullptr;
        // exceptionName gives "(none)" when nothing was raised, so one comparison covers both
        // kinds of row.
        KTException* failure = KTCatchException([&] { root = unarchiveKeyValue(dataOfText(c.text)); });
        EXPECT_EQ(root, nullptr) << c.text;
        EXPECT_EQ(exceptionName(failure), c.exception ? c.exception : "(none)") << c.text;
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log)) << c.text;
        }
    }

    // Read a second time to check the wording of the reason, which has to name the class so that
    // the missing registration can be found.
    KTException* unregistered = KTCatchException(
        [&] { unarchiveKeyValue(dataOfText("{ objects = ( { \"@id\" = 0; \"@isa\" = KVNoSuchClass; } ); }")); });
    ASSERT_NE(unregistered, nullptr);
    EXPECT_EQ(textOf(unregistered->getReason()), "Class KVNoSuchClass not registered.");
}

TEST_F(KTKeyValueArchiverTest, ReferencesOfTheWrongKindReadAsNil)
{
    const char* text = "{ objects = ("
                       " { \"@id\" = 0; \"@isa\" = KVNode; \"@child\" = 99; \"@other\" = \"1\"; \"@parent\" = 1; name = (1); },"
                       " { \"@id\" = 1; \"@isa\" = KVNode; } ); }";
    // Object 1 exists, yet "@other" does not reach it because its number is written as a string,
    // while "@parent" with the plain number does. The name is a list here, which decodedAs turns
    // into null.
    auto* node = static_cast<KVNode*>(unarchiveKeyValue(dataOfText(text)));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->child, nullptr) << "a number with no object";
    EXPECT_EQ(node->other, nullptr) << "a string where a number belongs";
    ASSERT_NE(node->parent, nullptr);
    EXPECT_TRUE(node->parent->isMemberOfClassWithName(KTSTR("KVNode")));
    KTReleaseAndClear(node->parent);
}

TEST_F(KTKeyValueArchiverTest, CodingDoneEndsOneObjectQuietlyAndOtherFailuresPassThrough)
{
    // Coding ends early on both sides: the archive holds only what came before the signal, and the
    // reader asks for no more than that.
    KTData* data = archive(KTNewObject<KVEarlyEnd>()->autorelease(), KTKeyValueArchiveDataFormatASCII);
    ASSERT_NE(data, nullptr);
    auto* back = static_cast<KVEarlyEnd*>(unarchiveKeyValue(data));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kept, 7);

    KVNode* root = makeNode("root");
    // The failing object sits below the root, so its exception has to pass through the coding of a
    // whole graph and not just of one object.
    KTAssign(root->extra, KTNewObject<KVFailing>()->autorelease());
    KTException* failure = KTCatchException([&] { archive(root, KTKeyValueArchiveDataFormatXML); });
    EXPECT_EQ(exceptionName(failure), "KVFailure");

    failure = KTCatchException([&] { unarchiveKeyValue(dataOfText("{ objects = ( { \"@id\" = 0; \"@isa\" = KVFailing; } ); }")); });
    EXPECT_EQ(exceptionName(failure), "KVFailure");
}

TEST_F(KTKeyValueArchiverTest, KeyedOperationsOutsideAnArchiveAreRefused)
{
    KTKeyValueArchiver* archiver = KTNewObject<KTKeyValueArchiver>();
    // Without a root being archived there is no current dictionary to write to, so the call raises
    // and does not drop the value.
    KTException* failure = KTCatchException([&] { archiver->encodeIntForKey(1, KTSTR("k")); });
    EXPECT_EQ(exceptionName(failure), "KTAssertionException");
    failure = KTCatchException([&] { archiver->getRootObjectForData(nullptr); });
    EXPECT_EQ(exceptionName(failure), "KTAssertionException");
    // 7 is none of the known formats. Setting it is accepted, and only the archiving shows it, by
    // answering null.
    archiver->setDataFormat(7);
    EXPECT_EQ(archiver->getDataForRootObject(makeNode("x")), nullptr);
    archiver->release();
}

struct RecordingDelegate : KTKeyValueArchiverDelegate, KTKeyValueUnarchiverDelegate {
    void keyValueArchiverDidEncodeObject(KTKeyValueArchiver*, KTObject* object, KTDictionary* dictionary) override
    {
        // The cast is valid only for graphs made of KVNode alone, so this delegate must not be
        // used with a graph that holds lists or other classes.
        encoded.push_back(textOf(static_cast<KVNode*>(object)->name));
        // The dictionary is complete when the delegate hears of it.
        EXPECT_TRUE(dictionary->containsKey(KTSTR("name")));
    }
    KTObject* keyValueUnarchiverWillCreateObject(KTKeyValueUnarchiver*, KTDictionary* dictionary) override
    {
        // Only the node named "b" is replaced. Null tells the unarchiver to make the object
        // itself.
        KTObject* name = dictionary->getObjectForKey(KTSTR("name"));
        if (name && textOf(static_cast<KTString*>(name)) == "b")
            return supplied;
        return nullptr;
    }
    void keyValueUnarchiverWillDecodeObject(KTKeyValueUnarchiver*, KTObject*, KTDictionary*) override { events.push_back("will"); }
    void keyValueUnarchiverDidDecodeObject(KTKeyValueUnarchiver*, KTObject*, KTDictionary*) override { events.push_back("did"); }

    std::vector<std::string> encoded;
    std::vector<std::string> events;
    KVNode* supplied = nullptr;
};

TEST_F(KTKeyValueArchiverTest, DelegatesHearOfEveryObjectAndMaySupplyOne)
{
    KVNode* root = makeNode("root");
    KTAssign(root->child, makeNode("a"));
    KTAssign(root->other, makeNode("b"));
    RecordingDelegate delegate;
    KTData* data = archive(root, KTKeyValueArchiveDataFormatXML, &delegate);
    // The root is reported before its children. Its dictionary is finished first and the objects
    // it refers to follow, so the coding of one object is not nested in that of another.
    EXPECT_EQ(delegate.encoded, (std::vector<std::string>{"root", "a", "b"}));

    delegate.supplied = makeNode("supplied");
    auto* back = static_cast<KVNode*>(unarchiveKeyValue(data, &delegate));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->other, delegate.supplied);
    // The supplied node was named "supplied" and now has the name from the archive. A delegate
    // provides the object, not its contents.
    EXPECT_EQ(textOf(back->other->name), "b") << "a supplied object still decodes";
    // Each "will" is followed by its "did", three times for three nodes, so no object is decoded
    // in the middle of another. The supplied node is reported like the rest.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"will", "did", "will", "did", "will", "did"}));
}

TEST_F(KTKeyValueArchiverTest, CompressedArchivesReadBackThroughTheSameCompressor)
{
    KVNode* root = makeNode("compressed");
    root->count = 99;
    KTKeyValueArchiver* archiver = KTNewObject<KTKeyValueArchiver>();
    // The compressor stays with the archiver, which is used for both directions below. Reading has
    // to undo what writing did, so both need the same one.
    archiver->setCompressor(KTBzip2Compressor::getSharedCompressor());
    KTData* data = archiver->getDataForRootObject(root);
    ASSERT_NE(data, nullptr);
    // Every bzip2 stream begins with "BZh", which shows that the data was compressed and not
    // passed through.
    EXPECT_EQ(std::memcmp(data->getBytes(), "BZh", 3), 0);
    auto* back = static_cast<KVNode*>(archiver->getRootObjectForData(data));
    archiver->release();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count, 99);
    EXPECT_EQ(textOf(back->name), "compressed");
}

TEST_F(KTKeyValueArchiverTest, FilesAreReadThroughTheCacheWhileItIsOn)
{
    KVNode* root = makeNode("first");
    KTKeyValueArchiver* archiver = KTNewObject<KTKeyValueArchiver>();
    // The first version of the file is XML and is named "first". The file is written again further
    // down as ASCII, under the same path.
    ASSERT_TRUE(archiver->writeObjectToFile(root, filePath("graph.xml")));
    KTAssign(root->name, KTString::createWithCString("second"));
    archiver->setDataFormat(KTKeyValueArchiveDataFormatASCII);

    KTKeyValueUnarchiver* unarchiver = KTNewObject<KTKeyValueUnarchiver>();
    // The switch is static and applies to every unarchiver in the process, so it must be turned
    // off again before the test ends.
    KTKeyValueUnarchiver::setChachingEnabled(true);
    auto* first = static_cast<KVNode*>(unarchiver->getRootObjectWithContentsOfFile(filePath("graph.xml")));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(textOf(first->name), "first");
    // Replaces the file behind the cache, so that what the next read returns shows where it came
    // from.
    ASSERT_TRUE(archiver->writeObjectToFile(root, filePath("graph.xml")));
    auto* cached = static_cast<KVNode*>(unarchiver->getRootObjectWithContentsOfFile(filePath("graph.xml")));
    EXPECT_EQ(textOf(cached->name), "first") << "the parsed file is reused while caching is on";

    // With the cache off the file is parsed again. It is now an ASCII list in a file that ends in
    // .xml, so the form is found from the content and not from the name.
    KTKeyValueUnarchiver::setChachingEnabled(false);
    auto* fresh = static_cast<KVNode*>(unarchiver->getRootObjectWithContentsOfFile(filePath("graph.xml")));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(textOf(fresh->name), "second");

    write("broken.xml", "<plist><dict><key>objects</key>");
    LogCapture log;
    // A file that does not parse and a file that does not exist both answer null without raising.
    // For the first one the log has to name the path.
    EXPECT_EQ(unarchiver->getRootObjectWithContentsOfFile(filePath("broken.xml")), nullptr);
    EXPECT_TRUE(log.contains("KTKeyValueUnarchiver: parsing XML from " + path("broken.xml") + " failed."));
    EXPECT_EQ(unarchiver->getRootObjectWithContentsOfFile(filePath("missing.xml")), nullptr);
    unarchiver->release();
    archiver->release();
}

TEST_F(KTKeyValueArchiverTest, OldKeysAreReadUnderTheirNewName)
{
    const char* text = "{ objects = ( { \"@id\" = 0; \"@isa\" = KVRenamed; caption = \"Old title\"; } ); }";
    auto* renamed = static_cast<KVRenamed*>(unarchiveKeyValue(dataOfText(text)));
    // The archive has no "title", so the text can only have come from "caption" through the
    // renaming in initWithCoder.
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(textOf(renamed->title), "Old title");
}

TEST_F(KTKeyValueArchiverTest, DictionariesAndListsArchiveAsObjects)
{
    KTDictionary* settings = KTDictionary::create();
    settings->setObjectForKey(KTNumber::createWithBoolValue(true), KTSTR("KTLoggingEnabled"));
    settings->setObjectForKey(KTString::createWithCString("Built-in Output"), KTSTR("KTDefaultAudioDeviceName"));
    // A list inside the dictionary makes the graph more than one level deep, and the bool and the
    // string cover the plain values.
    settings->setObjectForKey(KTList::createWithObjects(KTSTR("a.bank"), KTSTR("b.bank"), nullptr), KTSTR("registeredSoundbanks"));
    for (int format : {KTKeyValueArchiveDataFormatXML, KTKeyValueArchiveDataFormatASCII, KTKeyValueArchiveDataFormatBinary}) {
        KTObject* back = unarchiveKeyValue(archive(settings, format));
        ASSERT_NE(back, nullptr) << format;
        EXPECT_TRUE(back->isMemberOfClassWithName(KTSTR("KTDictionary"))) << format;
        // The equality of the dictionary covers its values too, so one comparison checks the bool,
        // the string and the nested list in every form.
        EXPECT_TRUE(settings->isEqualTo(back)) << format;
    }
}

TEST_F(KTKeyValueArchiverTest, PlainPropertyListsMakeObjectsOnlyOfRegisteredClasses)
{
    LogCapture log;
    KTDictionary* noClass = KTDictionary::create();
    noClass->setObjectForKey(KTSTR("v"), KTSTR("title"));
    // A plain property list names its class under "class", where an archive uses "@isa". Without
    // that key no object is made.
    EXPECT_EQ(KTKeyValueUnarchiver::createObjectWithPropertyList(noClass), nullptr);
    // Works on a copy, so the first dictionary stays without a class.
    KTDictionary* unknown = KTDictionary::createWithDictionary(noClass);
    unknown->setObjectForKey(KTSTR("KVNoSuchClass"), KTSTR("class"));
    EXPECT_EQ(KTKeyValueUnarchiver::createObjectWithPropertyList(unknown), nullptr);
    int notFound = 0, notRegistered = 0;
    for (const std::string& line : log.lines()) {
        // rfind with position 0 tests whether the line starts with the text, and each match adds
        // 1. The two causes have separate messages, and each must appear once.
        notFound += line.rfind("class not found in plist:", 0) == 0;
        notRegistered += line.rfind("class not registered from plist:", 0) == 0;
    }
    EXPECT_EQ(notFound, 1);
    EXPECT_EQ(notRegistered, 1);

    KTDictionary* node = KTDictionary::create();
    node->setObjectForKey(KTSTR("KVNode"), KTSTR("class"));
    KTObject* made = KTKeyValueUnarchiver::createObjectWithPropertyList(node);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isMemberOfClassWithName(KTSTR("KVNode")));
}

// Model objects that register their members code themselves directly: the
// owned tracks are archived, the tracks' back pointer to the song is a reference.
TEST_P(KTKeyValueArchiveFormatTest, DirectlyCodedModelObjectsRoundTrip)
{
    KTModelTestSong* song = KTNewObject<KTModelTestSong>();
    for (int i = 0; i < 2; i++) {
        KTModelTestTrack* track = KTNewObject<KTModelTestTrack>();
        KTAssign(track->_title, KTString::createWithFormat("Track %d", i + 1));
        // 0.75 and 1.75 are exact as floats, while a third is not exact as a double, so the ratio
        // shows whether a text form writes enough digits. The count is negative, and only the
        // second track is muted, so swapped tracks would show up.
        track->_volume = 0.75f + float(i);
        track->_ratio = 1.0 / 3.0;
        track->_count = -40 - i;
        track->_muted = i == 1;
        // Set without a retain, so the song holds its tracks but they do not hold the song.
        // Releasing the song at the end is therefore enough.
        track->_song = song;
        song->_tracks->addObject(track);
        // The list holds the track from here on, so the reference from its creation is given up.
        track->release();
    }
    KTData* data = archive(song, GetParam());
    ASSERT_NE(data, nullptr);
    auto* back = static_cast<KTModelTestSong*>(unarchiveKeyValue(data));
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->isMemberOfClassWithName(KTSTR("KTModelTestSong")));
    ASSERT_NE(back->_tracks, nullptr);
    ASSERT_EQ(back->_tracks->getCount(), 2);
    for (int i = 0; i < 2; i++) {
        auto* track = static_cast<KTModelTestTrack*>(back->_tracks->getObjectAtIndex(i));
        ASSERT_TRUE(track->isMemberOfClassWithName(KTSTR("KTModelTestTrack")));
        EXPECT_EQ(textOf(track->_title), "Track " + std::to_string(i + 1));
        EXPECT_EQ(track->_volume, 0.75f + float(i));
        EXPECT_EQ(track->_ratio, 1.0 / 3.0);
        EXPECT_EQ(track->_count, -40 - i);
        EXPECT_EQ(track->_muted, i == 1);
        // The back pointer is only a number in the archive, and it has to lead to the song that
        // was read and not to a second one.
        EXPECT_EQ(track->_song, back);
    }
    song->release();
}

//==============================================================================
// Damaged archives from outside: the read fails, nothing reads past a list

KTObject* readArchiveText(const char* text, KTException** raised)
{
    // Hands the exception to the caller instead of raising it again, so a test can check the null
    // result and the error together. The text is measured up to its first zero byte.
    KTKeyValueUnarchiver* unarchiver = KTNewObject<KTKeyValueUnarchiver>();
    KTObject* root = nullptr;
    *raised = KTCatchException([&] { root = unarchiver->getRootObjectForData(KTData::createWithBytes(text, int(std::strlen(text)))); });
    unarchiver->release();
    return root;
}

// A read that fails after it made nodes that hold each other in a cycle:
// each node lets go of what it holds, and one that raises while it does so
// neither replaces the read's own error nor keeps the others from letting go.
TEST_F(KTKeyValueArchiverTest, ANodeRaisingWhileAFailedReadLetsGoEndsOnlyItsOwnCleanUp)
{
    // The root refers to node 1, and nodes 1 and 2 are each other's child. Object 3 fails when its
    // turn comes, after the nodes before it have been read and hold each other, so plain releases
    // could not free them.
    const char* text = "{objects=({\"@id\"=0;\"@isa\"=KVNode;name=root;\"@child\"=1;\"@extra\"=3},"
                       "{\"@id\"=1;\"@isa\"=KVNode;name=a;\"@child\"=2},{\"@id\"=2;\"@isa\"=KVNode;name=b;\"@child\"=1},"
                       "{\"@id\"=3;\"@isa\"=KVFailing})}";
    // The empty string is the run in which no node raises. The other two let either member of the
    // cycle raise, since which one is asked first should not matter.
    for (const char* raising : {"", "a", "b"}) {
        SCOPED_TRACE(std::string("raising: ") + raising);
        // Counted outside the inner block, so that the comparison after it sees the state once the
        // pool has let go of everything.
        const int before = KVNode::live;
        {
            ScopedPool pool;
            LogCapture log;
            KVNode::raisesWhenLettingGo = raising;
            KTException* raised = nullptr;
            EXPECT_EQ(readArchiveText(text, &raised), nullptr);
            EXPECT_EQ(exceptionName(raised), "KVFailure");
            // A node clears this name when it raises, so an empty string here shows that the
            // clean-up reached it.
            EXPECT_TRUE(KVNode::raisesWhenLettingGo.empty()) << "the node was asked to let go";
            // The node's own exception must not replace KVFailure; it is only found in the log,
            // with the class of the node.
            if (*raising) {
                const std::vector<std::string> lines = log.lines();
                EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
                    return line.find("KTKeyValueUnarchiver: a half-read KVNode raised while it let go") != std::string::npos;
                }));
            }
        }
        // If the node never raised, the name would still be set and could make a node in a later
        // test raise, so it is cleared in any case.
        KVNode::raisesWhenLettingGo.clear();
        EXPECT_EQ(KVNode::live.load(), before) << "the nodes of the failed read are freed";
    }
}

TEST_F(KTKeyValueArchiverTest, ListsAndDictionariesThatDoNotAddUpFailTheRead)
{
    // A null in the last member means that no particular log line is required for that row.
    struct Case {
        const char* what;
        const char* archive;
        const char* logged;
    };
    // A list reads as many members as its count says and fails at the first one that is missing.
    // With a count of two billion and one member, that is at index 1, so the read ends at once.
    // For dictionaries the two lists must have the same length, whichever is the longer.
    const Case cases[] = {
        {"count beyond the members", "{objects=({\"@id\"=0;\"@isa\"=KTList;count=4})}",
            "KTList::addObject(): Cannot add nil object to KTList"},
        {"count of two billion", "{objects=({\"@id\"=0;\"@isa\"=KTList;count=2000000000;\"0\"=a})}",
            "KTList::addObject(): Cannot add nil object to KTList"},
        {"a member missing in the middle", "{objects=({\"@id\"=0;\"@isa\"=KTList;count=3;\"0\"=a;\"2\"=c})}",
            "KTList::addObject(): Cannot add nil object to KTList"},
        // The dictionary comes before its lists, so they are not decoded yet
        // when it reads them in archive order.
        {"more keys than values",
            "{objects=({\"@id\"=0;\"@isa\"=KTDictionary;\"@keys\"=1;\"@objects\"=2},"
            "{\"@id\"=1;\"@isa\"=KTList;count=2;\"0\"=a;\"1\"=b},{\"@id\"=2;\"@isa\"=KTList;count=1;\"0\"=x})}",
            nullptr},
        {"more values than keys",
            "{objects=({\"@id\"=0;\"@isa\"=KTDictionary;\"@keys\"=1;\"@objects\"=2},"
            "{\"@id\"=1;\"@isa\"=KTList;count=0},{\"@id\"=2;\"@isa\"=KTList;count=1;\"0\"=x})}",
            nullptr},
    };
    for (const Case& c : cases) {
        LogCapture log;
        KTException* raised = nullptr;
        EXPECT_EQ(readArchiveText(c.archive, &raised), nullptr) << c.what;
        EXPECT_EQ(exceptionName(raised), "KTCodingException") << c.what;
        if (c.logged) {
            auto lines = log.lines();
            // Only the beginning of the line is compared, so text after the message does not
            // matter.
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(c.logged, 0) == 0; })) << c.what;
        }
    }
    // The same dictionary with lists that pair up reads, and finds its key.
    KTException* raised = nullptr;
    // Serves as the counterpart to the failing rows: the same layout with one key and one value
    // must read, which shows that those rows fail because of their lengths.
    KTObject* good = readArchiveText("{objects=({\"@id\"=0;\"@isa\"=KTDictionary;\"@keys\"=1;\"@objects\"=2},"
                                     "{\"@id\"=1;\"@isa\"=KTList;count=1;\"0\"=a},{\"@id\"=2;\"@isa\"=KTList;count=1;\"0\"=x})}",
        &raised);
    ASSERT_EQ(raised, nullptr);
    auto* dictionary = decodedAs<KTDictionary>(good, "KTDictionary");
    ASSERT_NE(dictionary, nullptr);
    EXPECT_TRUE(dictionary->getObjectForKey(KTSTR("a"))->isEqualTo(KTSTR("x")));
}

TEST_F(KTKeyValueArchiverTest, CollectionsThatHoldThemselvesAreRefusedAndFreed)
{
    struct Case {
        const char* what;
        const char* archive;
    };
    // In the first archive the list with number 1 has itself as member 0. In the second the
    // dictionary has list 2 as its values, and that list has the dictionary as its first member.
    // Each also holds a KVNode, whose count tells whether the refused collections were freed.
    const Case cases[] = {
        {"a list in itself", "{objects=({\"@id\"=0;\"@isa\"=KVNode;name=root;\"@extra\"=1},"
                             "{\"@id\"=1;\"@isa\"=KTList;count=2;\"@0\"=1;\"@1\"=2},{\"@id\"=2;\"@isa\"=KVNode;name=inside})}"},
        {"a dictionary in its own value list",
            "{objects=({\"@id\"=0;\"@isa\"=KTDictionary;\"@keys\"=1;\"@objects\"=2},"
            "{\"@id\"=1;\"@isa\"=KTList;count=2;\"0\"=a;\"1\"=b},{\"@id\"=2;\"@isa\"=KTList;count=2;\"@0\"=0;\"@1\"=3},"
            "{\"@id\"=3;\"@isa\"=KVNode;name=inside})}"},
    };
    for (const Case& c : cases) {
        const int before = KVNode::live;
        {
            ScopedPool pool;
            LogCapture log;
            KTException* raised = nullptr;
            EXPECT_EQ(readArchiveText(c.archive, &raised), nullptr) << c.what;
            EXPECT_EQ(exceptionName(raised), "KTCodingException") << c.what;
        }
        // A collection that still held itself would keep the node inside it alive, and the count
        // would stay one above the start.
        EXPECT_EQ(KVNode::live.load(), before) << c.what << ": what the refused read made is freed";
    }
}

// Objects read through their class description: a member of another class
// than its relationship names reads as absent, and a link it does not own may
// lead back, as its owner breaks it.
TEST_F(KTKeyValueArchiverTest, MembersOfAnotherClassThanTheirRelationshipReadAsAbsent)
{
    struct Case {
        const char* what;
        const char* archive;
    };
    // In the first row the list holds the root, so accepting it as a part would close a cycle. In
    // the second the string is no KVMembered, and the list is left empty. The third is allowed,
    // because the way back is a link that is not owned.
    const Case cases[] = {
        {"a list in the place of a part",
            "{objects=({\"@id\"=0;\"@isa\"=KVMembered;\"@part\"=1},{\"@id\"=1;\"@isa\"=KTList;count=1;\"@0\"=0})}"},
        {"a list of parts holding a string",
            "{objects=({\"@id\"=0;\"@isa\"=KVMembered;\"@parts\"=1},{\"@id\"=1;\"@isa\"=KTList;count=1;\"0\"=x})}"},
        {"a part linked back to its owner",
            "{objects=({\"@id\"=0;\"@isa\"=KVMembered;\"@part\"=1},{\"@id\"=1;\"@isa\"=KVMembered;\"@link\"=0})}"},
    };
    // Registered before the archives name it.
    KVMembered::getClassDescriptionOfClass();
    for (const Case& c : cases) {
        const int before = KVMembered::live;
        {
            ScopedPool pool;
            LogCapture log;
            KTException* raised = nullptr;
            // The wrong member does not fail the read: the root itself must still arrive, with
            // that member absent.
            auto* root = KTCast<KVMembered>(readArchiveText(c.archive, &raised));
            ASSERT_NE(root, nullptr) << c.what << ": " << exceptionName(raised);
            // Nothing of another class and nothing that holds the root.
            if (root->_part) {
                EXPECT_EQ(root->_part->_link, root) << c.what;
                // The root holds the part and the part's link holds the root. The reader leaves
                // this cycle to the user of the objects, so the test opens it; otherwise the count
                // below would not return to its start.
                KTReleaseAndClear(root->_part->_link);
            }
            EXPECT_EQ(root->_parts->getCount(), 0) << c.what;
        }
        EXPECT_EQ(KVMembered::live.load(), before) << c.what << ": what the read made is freed";
    }
}

// A reference that names no object of the archive, or is no number, reads as
// absent: the member keeps what the object made for it, so that a to-many
// relationship keeps its list.
TEST_F(KTKeyValueArchiverTest, ReferencesToObjectsTheArchiveDoesNotHaveLeaveTheMembersAsMade)
{
    // Neither row has a second object, so no reference in it can be resolved, whether it is a
    // number, a string or a list.
    const struct {
        const char* what;
        const char* archive;
    } cases[] = {
        {"a number with no object", "{objects=({\"@id\"=0;\"@isa\"=KVMembered;\"@parts\"=7;\"@part\"=9})}"},
        {"a string where a number belongs", "{objects=({\"@id\"=0;\"@isa\"=KVMembered;\"@parts\"=\"1\";\"@part\"=(1)})}"},
    };
    KVMembered::getClassDescriptionOfClass();
    for (const auto& c : cases) {
        const int before = KVMembered::live;
        {
            ScopedPool pool;
            KTException* raised = nullptr;
            auto* root = KTCast<KVMembered>(readArchiveText(c.archive, &raised));
            ASSERT_NE(root, nullptr) << c.what << ": " << exceptionName(raised);
            // This is the list made by initObject. Had the failed reference been stored as null,
            // code that adds a part would have no list to add to.
            ASSERT_NE(root->_parts, nullptr) << c.what;
            EXPECT_EQ(root->_parts->getCount(), 0) << c.what;
            EXPECT_EQ(root->_part, nullptr) << c.what;
        }
        EXPECT_EQ(KVMembered::live, before) << c.what << ": what the read made is freed";
    }
}

// An object that owns itself, by a member or through its list of parts, is a
// cycle for a reader that follows owned members; a link it does not own is not.
TEST_F(KTKeyValueArchiverTest, OwnedMembersThatLeadBackAreCycles)
{
    // The function builds the links between two fresh objects, and the flag tells whether a search
    // that follows owned members must report a cycle.
    struct Case {
        const char* what;
        std::function<void(KVMembered* a, KVMembered* b)> link;
        bool cycle;
    };
    const Case cases[] = {
        {"its own part", [](KVMembered* a, KVMembered*) { KTAssign(a->_part, a); }, true},
        {"among its own parts", [](KVMembered* a, KVMembered*) { a->_parts->addObject(a); }, true},
        {"two that own each other", [](KVMembered* a, KVMembered* b) { KTAssign(a->_part, b); KTAssign(b->_part, a); }, true},
        {"a part linked back", [](KVMembered* a, KVMembered* b) { KTAssign(a->_part, b); KTAssign(b->_link, a); }, false},
    };
    for (const Case& c : cases) {
        KVMembered* a = KTNewObject<KVMembered>();
        KVMembered* b = KTNewObject<KVMembered>();
        c.link(a, b);
        KTList* objects = KTList::createWithObjects(a, b, nullptr);
        // With true the search goes through owned members as well as collections. With false it
        // only looks at what collections hold, so even an object among its own parts is not found.
        EXPECT_EQ(KTArchiveContainsCycle(objects, true), c.cycle) << c.what;
        EXPECT_FALSE(KTArchiveContainsCycle(objects, false)) << c.what << ": no collection holds itself";
        // An object that is its own part has two references, one from its creation and one from
        // itself. Letting go of the members first removes the second, so the release below can
        // free it. Without this step the cycles would stay in memory.
        a->releaseObjects();
        b->releaseObjects();
        a->release();
        b->release();
    }
}

// A reference a class declares retained leads back like an owned member, for
// objects that read themselves and in either search.
TEST_F(KTKeyValueArchiverTest, DeclaredRetainedReferencesThatLeadBackAreCycles)
{
    struct Case {
        const char* what;
        std::function<void(KVRetainingLink* a, KVRetainingLink* b, KTList* list)> link;
        bool cycle;
    };
    // A retained reference counts as a way back whether it leads to an object directly or through
    // a list. In the last row the list is reached twice, but nothing leads from it to its holders,
    // so a second visit alone must not count as a cycle.
    const Case cases[] = {
        {"its own link", [](KVRetainingLink* a, KVRetainingLink*, KTList*) { KTAssign(a->_next, a); }, true},
        {"two linked in a ring", [](KVRetainingLink* a, KVRetainingLink* b, KTList*) { KTAssign(a->_next, b); KTAssign(b->_next, a); }, true},
        {"a ring through a list", [](KVRetainingLink* a, KVRetainingLink*, KTList* list) { KTAssign(a->_next, list); list->addObject(a); }, true},
        {"a chain", [](KVRetainingLink* a, KVRetainingLink* b, KTList*) { KTAssign(a->_next, b); }, false},
        {"both to one list", [](KVRetainingLink* a, KVRetainingLink* b, KTList* list) { KTAssign(a->_next, list); KTAssign(b->_next, list); }, false},
    };
    for (const Case& c : cases) {
        KVRetainingLink* a = KTNewObject<KVRetainingLink>();
        // This one is of the subclass, which declares nothing itself. The ring of two is only
        // found if the declaration of the base class applies to it.
        KVRetainingLink* b = KTNewObject<KVRetainingLinkKind>();
        KTList* list = KTNewObject<KTList>();
        c.link(a, b, list);
        // The list is always among the objects searched, even in rows that do not use it. The
        // subclass object comes first, so the search does not begin at the object that holds
        // itself.
        KTList* objects = KTList::createWithObjects(b, a, list, nullptr);
        // Both searches give the same answer here, unlike for owned members, since a declared
        // reference is followed in either.
        EXPECT_EQ(KTArchiveContainsCycle(objects, false), c.cycle) << c.what;
        EXPECT_EQ(KTArchiveContainsCycle(objects, true), c.cycle) << c.what;
        // In the ring through the list, the list holds the object and the object holds the list.
        // Emptying the list first opens that ring, and the calls below open the others.
        list->removeAllObjects();
        a->releaseObjects();
        b->releaseObjects();
        a->release();
        b->release();
        list->release();
    }
}

TEST_F(KTKeyValueArchiverTest, TheParsedFileCacheServesSeveralThreads)
{
    KTKeyValueArchiver* archiver = KTNewObject<KTKeyValueArchiver>();
    // Four files with the same content, so that the threads meet both on the same cache entry and
    // on different ones.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(archiver->writeObjectToFile(makeNode("shared"), filePath("graph" + std::to_string(i) + ".xml")));
    archiver->release();
    KTKeyValueUnarchiver::setChachingEnabled(true);
    // Both threads count here. The threads make no test assertions of their own; the result is
    // checked once they have ended.
    std::atomic<int> wrong = 0;
    auto reader = [&] {
        for (int round = 0; round < 50; ++round) {
            // A pool for each round keeps the objects of 50 rounds from piling up, and they are
            // released on the thread that made them.
            KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
            KTKeyValueUnarchiver* unarchiver = KTNewObject<KTKeyValueUnarchiver>();
            // round % 4 goes through the files in turn, so each is read 12 or 13 times by each
            // thread, mostly after it has been parsed already.
            auto* node = static_cast<KVNode*>(unarchiver->getRootObjectWithContentsOfFile(filePath("graph" + std::to_string(round % 4) + ".xml")));
            if (!node || textOf(node->name) != "shared")
                ++wrong;
            unarchiver->release();
            pool->release();
        }
    };
    std::thread a(reader), b(reader);
    // Both threads must have ended before the cache is switched off and the count is read; both
    // also use local variables of this test by reference.
    a.join();
    b.join();
    KTKeyValueUnarchiver::setChachingEnabled(false);
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

TEST_F(KTKeyValueArchiverTest, AnAllowListRefusesArchivesNamingOtherClasses)
{
    KTData* data = archive(makeNode("root"), KTKeyValueArchiveDataFormatXML);
    // No list at all means no limit, while an empty list allows nothing. A list has to name every
    // class that the archive uses, so naming only KTDictionary refuses a node.
    const struct {
        KTList* allowed;
        bool accepted;
    } cases[] = {
        {nullptr, true},
        {KTList::createWithObjects(KTSTR("KVNode"), KTSTR("KTString"), nullptr), true},
        {KTList::createWithObjects(KTSTR("KTDictionary"), nullptr), false},
        {KTList::createWithObjects(nullptr), false},
    };
    for (const auto& c : cases) {
        KTKeyValueUnarchiver* unarchiver = KTNewObject<KTKeyValueUnarchiver>();
        unarchiver->setAllowedClassnames(c.allowed);
        KTObject* root = nullptr;
        // The unarchiver is released before the checks, so a failing assertion does not leave it
        // behind.
        KTException* failure = KTCatchException([&] { root = unarchiver->getRootObjectForData(data); });
        unarchiver->release();
        EXPECT_EQ(root != nullptr, c.accepted);
        if (!c.accepted) {
            ASSERT_NE(failure, nullptr);
            EXPECT_EQ(textOf(failure->getName()), "KTCodingException");
            // The reason names the class that was refused, and it differs from the one for a class
            // that is not registered: KVNode is registered here and refused all the same.
            EXPECT_EQ(textOf(failure->getReason()), "Class KVNode not allowed.");
        }
    }
}
