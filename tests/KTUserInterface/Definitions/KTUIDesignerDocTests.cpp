// The designer document and its connections: names, custom classes, the
// key-value and binary archive forms, connection lookup and removal.
#include "Definitions/KTDefinitionTestSupport.h"
#include "Support/KTObjectTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Model/KTClassModel.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Definitions/KTUIDObjectConnection.h"
#include "KTUserInterface/Definitions/KTUIDesignerDoc.h"

#include <gtest/gtest.h>

namespace {

// A null result prints as "(nil)", so a missing name fails a comparison with readable text instead
// of being dereferenced. The cast is unchecked: pass only null or a real KTString.
std::string textOfObject(KTObject* string) { return string ? static_cast<KTString*>(string)->getCString() : "(nil)"; }

// The class name begins with KT on purpose: default naming strips that prefix, so instances become
// "TestKnob", "TestKnob 1" and so on.
class KTTestKnob : public KTObject {
    KT_DECLARE_CLASS(KTTestKnob)
};
KT_IMPLEMENT_CLASS(KTTestKnob, KTObject)

class PlainKnob : public KTObject {
    // The counterpart without the KT prefix, whose default name has to be the class name
    // unchanged.
    KT_DECLARE_CLASS(PlainKnob)
};
KT_IMPLEMENT_CLASS(PlainKnob, KTObject)

// Counts willRemove.
class TestCountingConnection : public KTUIDObjectConnection {
    KT_DECLARE_CLASS(TestCountingConnection)
public:
    void willRemove() override { ++removals; }
    // Kept per instance, so a test can tell which of several connections was notified and how
    // often.
    int removals = 0;
};
KT_IMPLEMENT_CLASS(TestCountingConnection, KTUIDObjectConnection)

// Counts the connections alive, to show that a refused read frees them.
class TestLiveConnection : public KTUIDObjectConnection {
    KT_DECLARE_CLASS(TestLiveConnection)
public:
    TestLiveConnection() { ++live; }
    ~TestLiveConnection() override { --live; }
    // One counter for the whole process. Tests therefore compare it with a value read at their
    // start and not with zero.
    static inline int live = 0;
};
KT_IMPLEMENT_CLASS(TestLiveConnection, KTUIDObjectConnection)

// Counts the documents alive, to show that a refused read frees them.
class TestLiveDoc : public KTUIDesignerDoc {
    KT_DECLARE_CLASS(TestLiveDoc)
public:
    TestLiveDoc() { ++live; }
    ~TestLiveDoc() override { --live; }
    // Shared by all instances, like the counter of TestLiveConnection, and likewise read as a
    // difference between start and end.
    static inline int live = 0;
};
KT_IMPLEMENT_CLASS(TestLiveDoc, KTUIDesignerDoc)

// Writes itself as a document of the first binary version: one extra
// object ahead of the five.
class TestVersionOneDoc : public KTUIDesignerDoc {
    KT_DECLARE_CLASS(TestVersionOneDoc)
public:
    // Makes the archive name KTUIDesignerDoc as the class, so reading it back yields a plain
    // document and runs that class's own decoding instead of looking for this test class.
    KTClassDescription* getEncodedClassDescription() override { return KTUIDesignerDoc::getClassDescriptionOfClass(); }
    void encodeWithCoder(KTCoder* coder) override
    {
        // The version is filed under the name the reader will meet, KTUIDesignerDoc. Without it
        // the extra leading object would be taken for the root objects and every later value would
        // shift by one place.
        coder->setVersionForClassname(KTSTR("KTUIDesignerDoc"), 1);
        coder->encodeObject(KTSTR("dropped"));
        // Binary values carry no keys here, so position alone identifies them. These five calls
        // have to stay in the order in which the document reads them; the last slot is written as
        // null.
        coder->encodeObject(getRootObjects());
        coder->encodeObject(getConnections());
        coder->encodeObject(getClassModel());
        coder->encodeObject(getObjectNames());
        coder->encodeObject(nullptr);
    }
};
KT_IMPLEMENT_CLASS(TestVersionOneDoc, KTUIDesignerDoc)

class KTUIDesignerDocTest : public testing::Test {
protected:
    // An editing context made by a test holds the document, which holds the
    // context, and runs on every event: its owner tears it down, as owners
    // do, so that neither stays behind for the tests after this one.
    void TearDown() override
    {
        // Covers only the fixture's own document, and only when a context exists. A test that
        // makes a context for another document has to tear that one down itself.
        if (KTEditingContext* context = doc->getEditingContext()) {
            context->responderHierarchyWillBeReleased();
            context->discardChanges();
            context->forgetObjects();
        }
    }

    // Declared before the document because members are destroyed in reverse order: the document is
    // released while the pool still exists.
    ScopedPool pool;
    KTRef<KTUIDesignerDoc> doc = make<KTUIDesignerDoc>();
};

TEST_F(KTUIDesignerDocTest, DefaultNamesDropThePrefixAndCountUpUntilFree)
{
    KTRef<KTTestKnob> knobs[] = {make<KTTestKnob>(), make<KTTestKnob>(), make<KTTestKnob>()};
    // The order of the loop decides the names: the first knob finds "TestKnob" free, the second
    // has to take "TestKnob 1" and the third "TestKnob 2".
    for (auto& knob : knobs)
        doc->setDefaultNameForObject(knob.get());
    EXPECT_EQ(textOfObject(doc->getNameForObject(knobs[0].get())), "TestKnob");
    EXPECT_EQ(textOfObject(doc->getNameForObject(knobs[1].get())), "TestKnob 1");
    EXPECT_EQ(textOfObject(doc->getNameForObject(knobs[2].get())), "TestKnob 2");
    // A removed name is free again.
    doc->setNameForObject(nullptr, knobs[0].get());
    // This knob already has the name "TestKnob 2". Asking again searches from the bare name, which
    // the first knob has just given up.
    doc->setDefaultNameForObject(knobs[2].get());
    EXPECT_EQ(textOfObject(doc->getNameForObject(knobs[2].get())), "TestKnob");
    // Renaming replaces the old entry. If it stayed, the knob would have two names and
    // getNameForObject would answer null.
    EXPECT_EQ(doc->getObjectWithName(KTSTR("TestKnob 2")), nullptr);
    KTRef<PlainKnob> plain = make<PlainKnob>();
    doc->setDefaultNameForObject(plain.get());
    EXPECT_EQ(textOfObject(doc->getNameForObject(plain.get())), "PlainKnob");
}

TEST_F(KTUIDesignerDocTest, SeveralNamesForOneObjectAreReportedAndANilNameRemovesThemAll)
{
    KTRef<KTTestKnob> knob = make<KTTestKnob>();
    // The arguments alternate object and key up to the closing null, so this gives the table two
    // entries, "a" and "b", for the same knob.
    doc->_editObjectNames(KTDictionary::createWithObjectsAndKeys(knob.get(), KTSTR("a"), knob.get(), KTSTR("b"), nullptr));
    {
        LogCapture log;
        // With two candidates the lookup picks neither: it returns null and logs, so callers can't
        // tell this case from an unnamed object by the result alone.
        EXPECT_EQ(doc->getNameForObject(knob.get()), nullptr);
        EXPECT_TRUE(log.contains("KTUIDesignerDoc: multiple names for one object defined."));
    }
    doc->setNameForObject(nullptr, knob.get());
    // One call has to clear both "a" and "b"; stopping at the first match would leave a count of
    // 1.
    EXPECT_EQ(doc->getObjectNames()->getCount(), 0);
    doc->setCustomClassNameForObject(KTSTR("Special"), knob.get());
    EXPECT_EQ(textOfObject(doc->getCustomClassNameForObject(knob.get())), "Special");
    doc->setCustomClassNameForObject(nullptr, knob.get());
    EXPECT_EQ(doc->getCustomClassNameForObject(knob.get()), nullptr);
}

TEST_F(KTUIDesignerDocTest, TheKeyValueFormLeavesNamesToTheEntriesAndAcceptsThemWhenPresent)
{
    KTRef<KTTestKnob> knob = make<KTTestKnob>();
    doc->addRootObject(knob.get());
    doc->setNameForObject(KTSTR("Knob"), knob.get());
    doc->setCustomClassNameForObject(KTSTR("Special"), knob.get());
    KTRef<KTKeyValueArchiver> archiver = make<KTKeyValueArchiver>();
    // The archive is parsed as an ordinary dictionary, so the test sees the keys that were really
    // written and not what the unarchiver makes of them.
    KTDictionary* archive = KTDictionary::createWithXMLData(archiver->getDataForRootObject(doc.get()));
    ASSERT_NE(archive, nullptr);
    // The root object is the first entry of the "objects" list, so index 0 is the document.
    auto* entry = static_cast<KTDictionary*>(static_cast<KTList*>(archive->getObjectForKey(KTSTR("objects")))->getObjectAtIndex(0));
    EXPECT_TRUE(entry->containsKey(KTSTR("@rootObjects")));
    // Each name is tried plain and with the "@" that marks a reference to another entry by id, so
    // neither spelling can slip through.
    for (const char* key : {"objectNames", "@objectNames", "objectCustomClassNames", "@objectCustomClassNames"})
        EXPECT_FALSE(entry->containsKey(KTString::createWithCString(key))) << key;

    // Entry 0 is the document, entry 1 its name dictionary and entry 2 an empty list. Entry 2 is
    // used three times: as the keys and the objects of the dictionary, which gives zero pairs, and
    // as the class descriptions.
    const std::string withNames = "{ objects = ( { \"@id\" = 0; \"@isa\" = KTUIDesignerDoc; \"@objectNames\" = 1; "
        "\"@classDescriptions\" = 2; }, { \"@id\" = 1; \"@isa\" = KTDictionary; \"@keys\" = 2; \"@objects\" = 2; },"
        " { \"@id\" = 2; \"@isa\" = KTList; count = 0; } ); }";
    KTRef<KTKeyValueUnarchiver> unarchiver = make<KTKeyValueUnarchiver>();
    KTObject* root = unarchiver->getRootObjectForData(KTData::createWithBytes(withNames.data(), int64_t(withNames.size())));
    auto* decoded = KTCast<KTUIDesignerDoc>(root);
    ASSERT_NE(decoded, nullptr);
    // A comparison of pointers: the document has to hold the very dictionary decoded from entry 1,
    // not an equal one.
    EXPECT_EQ(decoded->getObjectNames(), static_cast<KTList*>(unarchiver->getDecodedObjects())->getObjectAtIndex(1));
    ASSERT_NE(unarchiver->getUserInfo(), nullptr);
    // The class descriptions are handed on through the unarchiver's user info, which has to exist
    // once the document has been read.
    EXPECT_NE(unarchiver->getUserInfo()->getObjectForKey(KTSTR("KTUIDesignerDocClassDescriptions")), nullptr);
}

TEST_F(KTUIDesignerDocTest, BinaryArchivesKeepTheDocumentAndTheFirstVersionDropsItsLeadingObject)
{
    KTRef<KTTestKnob> knob = make<KTTestKnob>();
    KTRef<KTTestKnob> other = make<KTTestKnob>();
    // Both rounds face the same checks, so a version one archive has to give the same document as
    // a current one.
    for (bool versionOne : {false, true}) {
        KTRef<KTUIDesignerDoc> source = versionOne ? KTRef<KTUIDesignerDoc>::adopt(KTNewObject<TestVersionOneDoc>()) : make<KTUIDesignerDoc>();
        source->addRootObject(knob.get());
        // The two flags are "object owns target" and "needs to be established"; they are read back
        // below as false and true.
        source->addConnection(KTUIDObjectConnection::createWithParameters(knob.get(), KTSTR("peer"), other.get(), false, true));
        source->setNameForObject(KTSTR("Knob"), knob.get());
        KTRef<KTArchiver> archiver = make<KTArchiver>();
        KTData* data = archiver->getDataForRootObject(source.get());
        ASSERT_NE(data, nullptr);
        KTRef<KTUnarchiver> unarchiver = make<KTUnarchiver>();
        auto* copy = KTCast<KTUIDesignerDoc>(unarchiver->getRootObjectForData(data));
        ASSERT_NE(copy, nullptr) << versionOne;
        // In the second round the source is a TestVersionOneDoc, yet the copy has to be a plain
        // KTUIDesignerDoc.
        EXPECT_EQ(copy->getClassDescription(), KTUIDesignerDoc::getClassDescriptionOfClass());
        ASSERT_EQ(copy->getRootObjects()->getCount(), 1) << versionOne;
        // Decoding makes a new knob, so the lookups below have to use this one. Finding its name
        // and its connection through it shows that all three places refer to a single copy.
        KTObject* copiedKnob = copy->getRootObjects()->getObjectAtIndex(0);
        EXPECT_EQ(textOfObject(copy->getNameForObject(copiedKnob)), "Knob");
        ASSERT_EQ(copy->getConnections()->getCount(), 1);
        auto* connection = static_cast<KTUIDObjectConnection*>(copy->getConnections()->getObjectAtIndex(0));
        EXPECT_EQ(connection->getObject(), copiedKnob);
        EXPECT_EQ(textOfObject(connection->getPropertyName()), "peer");
        EXPECT_FALSE(connection->objectOwnsTarget());
        EXPECT_TRUE(connection->needsToBeEstablished());
    }
}

// A connection retains both its ends: one whose end is the connection
// itself, in either archive form, would keep itself alive. The read is
// refused and frees what it made.
TEST_F(KTUIDesignerDocTest, AConnectionThatIsItsOwnEndIsRefusedAndFreed)
{
    const int before = TestLiveConnection::live;
    for (const char* end : {"target", "object"}) {
        {
            // The pool has to end before the live count is read, since objects still waiting in it
            // would count as alive.
            ScopedPool inner;
            // For "target" the text is
            // {objects=({"@id"=0;"@isa"=TestLiveConnection;propertyName=peer;"@target"=0})}: entry
            // 0 names itself as its target.
            const std::string text = std::string("{objects=({\"@id\"=0;\"@isa\"=TestLiveConnection;propertyName=peer;\"@")
                + end + "\"=0})}";
            KTRef<KTKeyValueUnarchiver> unarchiver = make<KTKeyValueUnarchiver>();
            // Starts as null because a raised exception skips the assignment.
            KTObject* read = nullptr;
            KTException* raised = KTCatchException(
                [&] { read = unarchiver->getRootObjectForData(KTData::createWithBytes(text.data(), int64_t(text.size()))); });
            EXPECT_EQ(read, nullptr) << end;
            EXPECT_NE(raised, nullptr) << end;
        }
        EXPECT_EQ(TestLiveConnection::live, before) << end << ": the key-value read freed what it made";
        {
            ScopedPool inner;
            KTRef<TestLiveConnection> ring = make<TestLiveConnection>();
            const bool target = std::string(end) == "target";
            // Only the end under test points back at the connection; the other is null. For
            // "object" the ring is its own object and has no target.
            ring->initWithParameters(target ? nullptr : ring.get(), KTSTR("peer"), target ? ring.get() : nullptr, false, true);
            KTRef<KTArchiver> archiver = make<KTArchiver>();
            KTData* data = archiver->getDataForRootObject(ring.get());
            ASSERT_NE(data, nullptr);
            KTRef<KTUnarchiver> unarchiver = make<KTUnarchiver>();
            // The binary reader refuses by returning null, whereas the key-value reader above
            // raises.
            EXPECT_EQ(unarchiver->getRootObjectForData(data), nullptr) << end;
            // The ring built for writing also retains itself. Unless it lets go of its ends here,
            // it outlives its KTRef and the count below is one too high.
            ring->releaseObjects();
        }
        EXPECT_EQ(TestLiveConnection::live, before) << end << ": the binary read freed what it made";
    }
}

// A file whose ids make the document one of its own root objects or
// connections (an entry sharing the document's id) is refused and freed.
TEST_F(KTUIDesignerDocTest, ADocumentAmongItsOwnObjectsIsRefusedAndFreed)
{
    const int before = TestLiveDoc::live;
    for (const char* list : {"rootObjects", "connections"}) {
        {
            ScopedPool inner;
            // Id 5 is used twice, by the document and by a connection. The document refers to list
            // 1, whose single element "@0" is 5, so the list can resolve to the document itself.
            const std::string text = std::string("{objects=({\"@id\"=5;\"@isa\"=TestLiveDoc;\"@") + list
                + "\"=1},{\"@id\"=1;\"@isa\"=KTList;count=1;\"@0\"=5},"
                  "{\"@id\"=5;\"@isa\"=KTUIDObjectConnection;propertyName=window})}";
            KTRef<KTKeyValueUnarchiver> unarchiver = make<KTKeyValueUnarchiver>();
            KTObject* read = nullptr;
            KTException* raised = KTCatchException(
                [&] { read = unarchiver->getRootObjectForData(KTData::createWithBytes(text.data(), int64_t(text.size()))); });
            EXPECT_EQ(read, nullptr) << list;
            EXPECT_NE(raised, nullptr) << list;
        }
        EXPECT_EQ(TestLiveDoc::live, before) << list << ": the read freed what it made";
    }
}

TEST_F(KTUIDesignerDocTest, ConnectionsAreFoundByAnyOfTheirEndsAndToldBeforeTheyAreRemoved)
{
    KTRef<KTTestKnob> a = make<KTTestKnob>();
    KTRef<KTTestKnob> b = make<KTTestKnob>();
    KTRef<TestCountingConnection> ab = make<TestCountingConnection>();
    ab->initWithParameters(a.get(), KTSTR("peer"), b.get(), false, true);
    KTRef<TestCountingConnection> ba = make<TestCountingConnection>();
    ba->initWithParameters(b.get(), KTSTR("other"), a.get(), false, true);
    doc->addConnection(ab.get());
    doc->addConnection(ba.get());
    doc->addConnectionForObjectAndTarget(a.get(), KTSTR("owned"), b.get());

    // A null object matches any object, so the key "other" alone finds this connection.
    EXPECT_EQ(doc->getConnectionForObjectAndKey(nullptr, KTSTR("other")), ba.get());
    // Here the key is left open. Both ab and the "owned" connection run from a to b, and the one
    // added first is returned.
    EXPECT_EQ(doc->getConnectionForObjectAndTarget(a.get(), nullptr, b.get()), ab.get());
    // The ends given have to match together: the only connection starting at b has the key
    // "other", so "peer" finds nothing.
    EXPECT_EQ(doc->getConnectionForObjectAndTarget(b.get(), KTSTR("peer"), nullptr), nullptr);
    // Counts ab and "owned", which start at a; ba only ends there and is what the next line
    // counts.
    EXPECT_EQ(doc->getConnectionsWithObject(a.get())->getCount(), 2);
    EXPECT_EQ(doc->getConnectionsWithTarget(a.get())->getCount(), 1);
    auto* owned = static_cast<KTUIDObjectConnection*>(doc->getConnectionForObjectAndKey(a.get(), KTSTR("owned")));
    // Connections made from an object and a target own the target and are not to be established,
    // the reverse of the flags passed for ab and ba.
    EXPECT_TRUE(owned->objectOwnsTarget());
    EXPECT_FALSE(owned->needsToBeEstablished());

    // Clears connections at either end: b is the target of ab and "owned" and the object of ba, so
    // all three go, each counted one told once.
    doc->removeConnectionsForObject(b.get());
    EXPECT_EQ(ab->removals, 1);
    EXPECT_EQ(ba->removals, 1);
    EXPECT_EQ(doc->getConnections()->getCount(), 0);
    // Removing what is not there changes nothing.
    doc->removeConnection(ab.get());
    EXPECT_EQ(ab->removals, 1);
}

TEST_F(KTUIDesignerDocTest, ObsoleteConnectionsGoWhenAnEndIsOutsideTheEditingContext)
{
    KTRef<KTTestKnob> inside = make<KTTestKnob>();
    KTRef<KTTestKnob> outside = make<KTTestKnob>();
    doc->addRootObject(inside.get());
    // Only "inside" is a root object, so this connection has one end the editing context will not
    // contain.
    doc->addConnection(KTUIDObjectConnection::createWithParameters(inside.get(), KTSTR("peer"), outside.get(), false, true));
    doc->addConnection(KTUIDObjectConnection::createWithParameters(doc.get(), KTSTR("peer"), inside.get(), false, true));
    {
        LogCapture log;
        KTRef<KTUIDesignerDoc> bare = make<KTUIDesignerDoc>();
        bare->addConnection(KTUIDObjectConnection::createWithParameters(inside.get(), KTSTR("peer"), nullptr, false, true));
        // With no context to check against, the call logs a message and the connection is still
        // dropped.
        bare->removeObsoleteConnections();
        EXPECT_EQ(bare->getConnections()->getCount(), 0);
        EXPECT_TRUE(log.contains("KTUIDesignerDoc::removeObsoleteConnections() called without editing context."));
    }
    KTEditingContext* context = doc->makeEditingContext();
    // Asking again returns the existing context instead of building a second one.
    EXPECT_EQ(doc->makeEditingContext(), context);
    EXPECT_TRUE(context->containsObject(inside.get()));
    doc->removeObsoleteConnections();
    ASSERT_EQ(doc->getConnections()->getCount(), 1);
    // The survivor runs from the document to "inside", so the document itself is accepted as an
    // end.
    EXPECT_EQ(static_cast<KTUIDObjectConnection*>(doc->getConnections()->getObjectAtIndex(0))->getObject(), doc.get());
}

TEST_F(KTUIDesignerDocTest, OutletsSetTheirKeyAndRefuseAKeyTheObjectLacks)
{
    KTRef<TestDefinitionRecorder> recorder = make<TestDefinitionRecorder>();
    KTRef<TestDefinitionOwner> owner = make<TestDefinitionOwner>();
    // Establishing sets the target on the object under the property name, here "peer", which ends
    // up in the owner's _peer.
    KTUIDObjectConnection::createWithParameters(owner.get(), KTSTR("peer"), recorder.get(), false, true)->establishConnection();
    EXPECT_EQ(owner->_peer, recorder.get());
    // Nothing happens without an object.
    KTUIDObjectConnection::createWithParameters(nullptr, KTSTR("peer"), recorder.get(), false, true)->establishConnection();
    KTException* failure = KTCatchException([&] {
        KTUIDObjectConnection::createWithParameters(owner.get(), KTSTR("noSuchOutlet"), recorder.get(), false, true)->establishConnection();
    });
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(textOfObject(failure->getName()), "KTKeyValueCodingException");
}

TEST_F(KTUIDesignerDocTest, TheUnfinishedOperationsRaiseAndByNameCallsReachTheDocument)
{
    KTException* failure = KTCatchException([&] { doc->getObjects(); });
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(textOfObject(failure->getName()), "KTNotImplementedException");
    EXPECT_EQ(textOfObject(failure->getReason()), "Function getObjects not implemented yet in KTUserInterface/KTUserInterfaceDesignerAdds.");
    EXPECT_NE(KTCatchException([&] { doc->setConnections(nullptr); }), nullptr);
    EXPECT_TRUE(doc->respondsToSelector("addRootObject"));
    // The method can be called from C++, as an earlier test does, but it is not reachable by name.
    EXPECT_FALSE(doc->respondsToSelector("_editObjectNames"));
    KTRef<KTTestKnob> knob = make<KTTestKnob>();
    // The key "rootObjects" leads to the document's own list, so key-value coding can replace the
    // root objects.
    doc->setValueForKey(KTList::createWithObjects(knob.get(), nullptr), KTSTR("rootObjects"));
    EXPECT_EQ(doc->getRootObjects()->getObjectAtIndex(0), knob.get());
}

TEST_F(KTUIDesignerDocTest, AdditionalResourceFoldersAreTheExistingOnesTheProjectNames)
{
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array and not
    // a pointer to a literal.
    char name[] = "/tmp/zephra-project-XXXXXX";
    const std::string root = mkdtemp(name);
    std::filesystem::create_directories(root + "/Shared");
    KTFilePath* rootPath = KTFilePathForSystemPath(root.c_str());
    // No ProjectInfo.plist exists yet, and the answer is null, not an empty list.
    EXPECT_EQ(KTUIDesignerDoc::getAdditionalResourceDirectoriesForResourceRoot(rootPath), nullptr);
    // Names two folders, of which only "Shared" was created; "Missing" has to be left out, giving
    // a count of 1.
    KTDictionary::createWithObjectsAndKeys(KTList::createWithObjects(KTSTR("Shared"), KTSTR("Missing"), nullptr),
        KTSTR("additionalResourceRoots"), nullptr)->getXMLData()->writeToFile((root + "/ProjectInfo.plist").c_str());
    KTList* folders = KTUIDesignerDoc::getAdditionalResourceDirectoriesForResourceRoot(rootPath);
    ASSERT_NE(folders, nullptr);
    ASSERT_EQ(folders->getCount(), 1);
    EXPECT_EQ(textOfObject(static_cast<KTFilePath*>(folders->getObjectAtIndex(0))->getLastPathComponent()), "Shared");
    std::filesystem::remove_all(root);
    EXPECT_EQ(textOfObject(KTUIDesignerDoc::getFileType()->getExtension()), "ktui");
}

} // namespace
