// The pasteboard: types and flavours, items written call after call, promised
// data, objects through coders, in-process references, model objects of an
// editing context and reset.
#include "Pasteboard/KTPasteboardTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Pasteboard/KTPasteboardCoder.h"

#include <cstring>

namespace {

// A model class of the tests' own: registered, archivable, not a plain value.
class TestPasteboardModel : public KTObject {
    KT_DECLARE_CLASS(TestPasteboardModel)
};
KT_IMPLEMENT_CLASS(TestPasteboardModel, KTObject)

class TestPasteboardSubmodel : public TestPasteboardModel {
    // A subclass lets the editing context test ask for a class that only one of the stored objects
    // has.
    KT_DECLARE_CLASS(TestPasteboardSubmodel)
};
KT_IMPLEMENT_CLASS(TestPasteboardSubmodel, TestPasteboardModel)

// Supplies "item N" for promised items and records what it is told.
class TestDataSource : public KTObject, public KTPasteboardDataSource {
    KT_DECLARE_CLASS(TestDataSource)
public:
    // Records each request before answering, so a test can see when promises are called in and in
    // which order. The index counts from 0: index 2 is answered with "item 2", and the index held
    // in unanswered gets null.
    KTData* getPasteboardDataForTypeAndItem(KTPasteboard*, KTString*, int itemIndex) override
    {
        asked.push_back(itemIndex);
        if (itemIndex == unanswered)
            return nullptr;
        return dataOf("item " + std::to_string(itemIndex));
    }
    // Decides whether the pasteboard, when its sources are about to be released, asks this source
    // to write its data after all.
    bool providesPasteboardDatasOnSourceRelease(KTPasteboard*, KTString*) override { return provides; }
    void writePasteboardDatasForTypeToPasteboard(KTPasteboard*, KTString* type) override { written.push_back(utf8Of(type)); }
    void dragIsCanceled(KTPasteboard*, KTString* type) override { cancelled.push_back(utf8Of(type)); }

    std::vector<int> asked;
    // Indexes start at 0, so -1 matches none and every promise is answered.
    int unanswered = -1;
    bool provides = false;
    std::vector<std::string> written;
    std::vector<std::string> cancelled;
};
KT_IMPLEMENT_CLASS(TestDataSource, KTObject)

std::vector<std::string> flavorsOfItem(KTPasteboard* pasteboard, Platform::PasteboardItemIdentifier item)
{
    // Gives the names in the order the platform pasteboard reports them, which the tests compare
    // as well. Item identifiers count from 1 here, unlike the indexes a data source receives.
    std::vector<Platform::PasteboardFlavor> flavors;
    pasteboard->getPlatformPasteboard()->copyItemFlavors(item, flavors);
    std::vector<std::string> names;
    for (const Platform::PasteboardFlavor& flavor : flavors)
        names.push_back(flavor.name);
    return names;
}

size_t itemCount(KTPasteboard* pasteboard)
{
    size_t count = 0;
    pasteboard->getPlatformPasteboard()->getItemCount(count);
    return count;
}

} // namespace

//==============================================================================
// Types and items

TEST_F(PasteboardTest, FrameworkTypesMapToFlavoursAndPdfReadsBackAsItsFlavour)
{
    struct Case {
        const char* type;
        const char* flavor;
        const char* typeOfFlavor;
    };
    // The mapping of PDF goes one way: the framework type becomes "com.adobe.pdf", but that
    // flavour reads back under its own name. A type the framework does not know passes through
    // unchanged in both directions.
    const Case cases[] = {
        {"KTStringPboardType", "public.utf8-plain-text", "KTStringPboardType"},
        {"KTPosixPathPboardType", "public.file-url", "KTPosixPathPboardType"},
        {"KTPDFPboardType", "com.adobe.pdf", "com.adobe.pdf"},
        {"TZMelodyPboardType", "TZMelodyPboardType", "TZMelodyPboardType"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(utf8Of(KTPasteboard::getSystemTypeForKTType(ktString(c.type))), c.flavor);
        EXPECT_EQ(utf8Of(KTPasteboard::getKTTypeForSystemType(ktString(c.flavor))), c.typeOfFlavor);
    }

    KTPasteboard* pasteboard = KTPasteboard::getGeneralPasteboard();
    pasteboard->reset();
    pasteboard->setDataForType(dataOf("%PDF-1.4"), ktString("KTPDFPboardType"), 0);
    // The data was written as KTPDFPboardType but is listed under the flavour's name. Reading by
    // the framework type still finds it, because that type leads to the same flavour.
    EXPECT_EQ(stringsOf(pasteboard->getTypes()), std::vector<std::string>{"com.adobe.pdf"});
    EXPECT_EQ(bytesOf(pasteboard->getDataForType(ktString("KTPDFPboardType"))), "%PDF-1.4");
}

TEST_F(PasteboardTest, TypesWrittenOneAfterAnotherBecomeFlavoursOfTheSameItems)
{
    KTPasteboard* pasteboard = KTPasteboard::getGeneralPasteboard();
    pasteboard->reset();
    // Two datas make items 1 and 2. The next write brings one data of another type, which joins
    // item 1 as a second flavour instead of starting item 3.
    pasteboard->setDatasForType(KTList::createWithObjects(dataOf("one"), dataOf("two"), nullptr), ktString("KTStringPboardType"), 0);
    pasteboard->setDataForType(dataOf("file:///tmp/x"), ktString("KTPosixPathPboardType"), 0);

    ASSERT_EQ(itemCount(pasteboard), 2u);
    EXPECT_EQ(flavorsOfItem(pasteboard, 1), (std::vector<std::string>{"public.utf8-plain-text", "public.file-url"}));
    EXPECT_EQ(flavorsOfItem(pasteboard, 2), std::vector<std::string>{"public.utf8-plain-text"});
    // The types are listed item by item and repeats are kept: two from item 1, then one from item
    // 2.
    EXPECT_EQ(stringsOf(pasteboard->getTypes()),
        (std::vector<std::string>{"KTStringPboardType", "KTPosixPathPboardType", "KTStringPboardType"}));
    KTList* texts = pasteboard->getDatasForType(ktString("KTStringPboardType"));
    ASSERT_TRUE(texts);
    ASSERT_EQ(texts->getCount(), 2);
    EXPECT_EQ(bytesOf(KTCast<KTData>(texts->getObjectAtIndex(0))), "one");
    // With several items of a type, the getter for a single data answers the last one, here that
    // of item 2.
    EXPECT_EQ(bytesOf(pasteboard->getDataForType(ktString("KTStringPboardType"))), "two") << "the last data";
}

TEST_F(PasteboardTest, AbsentTypesAnswerNilAndTheFirstAvailableTypeFollowsTheListsOrder)
{
    KTPasteboard* pasteboard = KTPasteboard::getGeneralPasteboard();
    pasteboard->reset();
    EXPECT_EQ(pasteboard->getDatasForType(ktString("KTStringPboardType")), nullptr);
    EXPECT_EQ(pasteboard->getObjectsForType(ktString("KTStringPboardType")), nullptr);
    EXPECT_EQ(pasteboard->getObjectForType(ktString("KTStringPboardType")), nullptr);
    // A missing type is answered with null on reading, although the writers treat it as an
    // assertion.
    EXPECT_EQ(pasteboard->getObjectsForType(nullptr), nullptr);

    pasteboard->setObjectForType(ktString("text"), ktString("KTStringPboardType"), 0);
    pasteboard->setObjectForType(KTFilePath::createWithPosixPath(ktString("/tmp/a")), ktString("KTPosixPathPboardType"), 0);
    // The text was written first, but the path stands before it in this list, so the path is the
    // answer. The PDF type comes first of all and is passed over because the pasteboard has none.
    KTList* wanted = KTList::createWithObjects(ktString("KTPDFPboardType"), ktString("KTPosixPathPboardType"), ktString("KTStringPboardType"), nullptr);
    EXPECT_EQ(utf8Of(pasteboard->getAvailableTypeFromList(wanted)), "KTPosixPathPboardType");
    // A list of which nothing is present gives null; only a missing list raises.
    EXPECT_EQ(pasteboard->getAvailableTypeFromList(KTList::createWithObjects(ktString("KTPDFPboardType"), nullptr)), nullptr);
    EXPECT_EQ(raisedName(KTCatchException([&] { pasteboard->getAvailableTypeFromList(nullptr); })), "KTAssertionException");
}

TEST_F(PasteboardTest, MissingArgumentsOfTheWritersAreAssertions)
{
    KTPasteboard* pasteboard = KTPasteboard::getGeneralPasteboard();
    // The writers of raw data insist on both data and type, unlike the object writers at the end
    // of this test.
    EXPECT_EQ(raisedName(KTCatchException([&] { pasteboard->setDatasForType(nullptr, ktString("T"), 0); })), "KTAssertionException");
    EXPECT_EQ(raisedName(KTCatchException([&] { pasteboard->setDataForType(dataOf("x"), nullptr, 0); })), "KTAssertionException");
    EXPECT_EQ(raisedName(KTCatchException([&] { KTPasteboard::registerPasteboardCoderForType(nullptr, ktString("T")); })),
        "KTAssertionException");
    // Objects without object or type do nothing.
    pasteboard->setObjectForType(nullptr, ktString("T"), 0);
    // These calls stand outside any catch, so an exception here would fail the test.
    pasteboard->setObjectsForType(nullptr, ktString("T"), 0);
}

TEST_F(PasteboardTest, AnotherProgramsContentsAreNotOverwrittenWithoutReset)
{
    KTPasteboard* pasteboard = KTPasteboard::getGeneralPasteboard();
    Platform::PasteboardForeignItem item;
    item.flavors.push_back({"public.utf8-plain-text", {'t', 'h', 'e', 'i', 'r', 's'}});
    // From here on the contents belong to another program, and no reset follows that would claim
    // the pasteboard for this process.
    pasteboard->getPlatformPasteboard()->setForeignContents({item});
    // The capture has to exist before the write, since the refusals show only in the log and not
    // in a return value.
    LogCapture log;
    pasteboard->setDatasForType(KTList::createWithObjects(dataOf("a"), dataOf("b"), nullptr), ktString("KTStringPboardType"), 0);
    // Each of the two datas is tried and refused on its own, hence two messages, while the promise
    // keeper is refused as a separate step.
    EXPECT_EQ(log.count("PasteboardPutItemFlavor failed with error: -25135"), 2);
    EXPECT_TRUE(log.contains("PasteboardSetPromiseKeeper failed with error: -25135"));
    // The other program's text is still there, untouched by the failed write.
    EXPECT_EQ(utf8Of(KTCast<KTString>(pasteboard->getObjectForType(ktString("KTStringPboardType")))), "theirs");
}

//==============================================================================
// Promised data

TEST_F(PasteboardTest, EmptyDataArePromisesTheDataSourceAnswersForItemIndexMinusOne)
{
    KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
    pasteboard->reset();
    KTRef<TestDataSource> source = KTRef<TestDataSource>::adopt(KTNewObject<TestDataSource>());
    // Of the indexes 0, 1 and 2 the middle one stays unanswered, so the test can tell a skipped
    // item from a list cut short.
    source->unanswered = 1;
    // Promises three items without handing over any data; the source is asked only when somebody
    // reads.
    pasteboard->setDataSourceForType(source.get(), 3, ktString("TZMelodyPboardType"));
    EXPECT_EQ(pasteboard->getDataSourceForType(ktString("TZMelodyPboardType")), source.get());
    EXPECT_TRUE(source->asked.empty());
    // Listing the types must not call in the promises. The parentheses choose the vector
    // constructor that repeats the string three times.
    EXPECT_EQ(stringsOf(pasteboard->getTypes()), (std::vector<std::string>(3, "TZMelodyPboardType")));

    LogCapture log;
    KTList* datas = pasteboard->getDatasForType(ktString("TZMelodyPboardType"));
    // The platform items are 1, 2 and 3, and the source is asked for 0, 1 and 2, one less each
    // time.
    EXPECT_EQ(source->asked, (std::vector<int>{0, 1, 2}));
    ASSERT_TRUE(datas);
    ASSERT_EQ(datas->getCount(), 2) << "the unanswered promise gives no data, never an empty one";
    EXPECT_EQ(bytesOf(KTCast<KTData>(datas->getObjectAtIndex(0))), "item 0");
    // The data of the third item moves up to index 1, because the unanswered item leaves no gap in
    // the list. A reader therefore cannot take a position in the list for an item number.
    EXPECT_EQ(bytesOf(KTCast<KTData>(datas->getObjectAtIndex(1))), "item 2");
    EXPECT_TRUE(log.contains("PasteboardCopyItemFlavorData failed with error: -25137"));

    pasteboard->dragIsCanceled();
    // The source hears of the cancelled drag once for the type, not once for each of the three
    // items.
    EXPECT_EQ(source->cancelled, std::vector<std::string>{"TZMelodyPboardType"});
    // The source first declines to provide its data and is not asked to write. Once provides is
    // set, the same call makes it write, again once for the type.
    pasteboard->sourcesWillBeReleased();
    EXPECT_TRUE(source->written.empty());
    source->provides = true;
    pasteboard->sourcesWillBeReleased();
    EXPECT_EQ(source->written, std::vector<std::string>{"TZMelodyPboardType"});

    pasteboard->reset();
    EXPECT_EQ(pasteboard->getDataSourceForType(ktString("TZMelodyPboardType")), nullptr);
    // The one retain left is that of the KTRef in this test, so the pasteboard no longer holds the
    // source.
    EXPECT_EQ(source->getRetainCount(), 1) << "reset lets go of the source";
}

TEST_F(PasteboardTest, APromiseForAFolderOfFilesIsNotSupported)
{
    KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
    pasteboard->reset();
    KTRef<TestDataSource> source = KTRef<TestDataSource>::adopt(KTNewObject<TestDataSource>());
    pasteboard->setDataSourceForType(source.get(), 1, ktString("TZMelodyPboardType"));
    // A paste location turns the promise into a request for files in that folder. The read then
    // gives null and a log message naming the folder, and the source is never asked.
    pasteboard->getPlatformPasteboard()->setPasteLocation("file:///tmp/drop/");
    LogCapture log;
    EXPECT_EQ(pasteboard->getDatasForType(ktString("TZMelodyPboardType")), nullptr);
    EXPECT_TRUE(log.contains("file:///tmp/drop/"));
    EXPECT_TRUE(source->asked.empty());
}

//==============================================================================
// Objects and references

TEST_F(PasteboardTest, ArchivedObjectsOfOtherProgramsDecodeOnlyIntoAllowedClasses)
{
    KTPasteboard* pasteboard = KTPasteboard::getGeneralPasteboard();
    pasteboard->reset();
    KTRef<TestPasteboardModel> model = KTRef<TestPasteboardModel>::adopt(KTNewObject<TestPasteboardModel>());
    // One object of a model class and one plain string are stored, so that the later reads can
    // accept one and refuse the other.
    pasteboard->setObjectsForType(KTList::createWithObjects(model.get(), ktString("plain"), nullptr), ktString("TZModelPboardType"), 0);
    KTList* own = pasteboard->getObjectsForType(ktString("TZModelPboardType"));
    ASSERT_TRUE(own);
    ASSERT_EQ(own->getCount(), 2);
    EXPECT_TRUE(KTCast<TestPasteboardModel>(own->getObjectAtIndex(0))) << "this process's own data decodes freely";

    // The same bytes, put by another program.
    KTList* datas = pasteboard->getDatasForType(ktString("TZModelPboardType"));
    Platform::PasteboardForeignItem first, second;
    // The bytes are copied into strings of the test's own before the foreign contents take the
    // place of what this process wrote.
    std::string modelBytes = bytesOf(KTCast<KTData>(datas->getObjectAtIndex(0)));
    std::string plainBytes = bytesOf(KTCast<KTData>(datas->getObjectAtIndex(1)));
    first.flavors.push_back({"TZModelPboardType", {modelBytes.begin(), modelBytes.end()}});
    second.flavors.push_back({"TZModelPboardType", {plainBytes.begin(), plainBytes.end()}});
    pasteboard->getPlatformPasteboard()->setForeignContents({first, second});
    // Nothing but the owner has changed: the bytes and the type are the same as in the read above.
    KTList* foreign = pasteboard->getObjectsForType(ktString("TZModelPboardType"));
    ASSERT_TRUE(foreign);
    // A refused object is left out of the list; it neither leaves a null entry nor spoils the
    // objects beside it.
    ASSERT_EQ(foreign->getCount(), 1) << "the model object is refused, the string is read";
    EXPECT_EQ(utf8Of(KTCast<KTString>(foreign->getObjectAtIndex(0))), "plain");

    // The allowed class names are set on the coder kept for this type, the same one the pasteboard
    // uses when it reads objects.
    KTPasteboard::getPasteboardCoderForType(ktString("TZModelPboardType"))
        ->setAllowedClassnames(KTList::createWithObjects(ktString("TestPasteboardModel"), nullptr));
    foreign = pasteboard->getObjectsForType(ktString("TZModelPboardType"));
    ASSERT_TRUE(foreign);
    // The count is still 1, but the object is a different one: the model is now read and the
    // string is dropped. The given names replace the default set and do not add to it.
    ASSERT_EQ(foreign->getCount(), 1);
    EXPECT_TRUE(KTCast<TestPasteboardModel>(foreign->getObjectAtIndex(0))) << "a class the type allows";
}

TEST_F(PasteboardTest, ObjectReferencesResolveOnlyInThisProcessAndUntilReset)
{
    KTPasteboard* pasteboard = KTPasteboard::getGeneralPasteboard();
    pasteboard->reset();
    KTRef<TestPasteboardModel> model = KTRef<TestPasteboardModel>::adopt(KTNewObject<TestPasteboardModel>());
    pasteboard->setObjectReferenceForType(model.get(), ktString("TZSelectionPboardType"));
    EXPECT_EQ(pasteboard->getObjectReferenceForType(ktString("TZSelectionPboardType")), model.get());
    // One retain is the KTRef's and the other the pasteboard's, which keeps the object alive while
    // its handle can be used.
    EXPECT_EQ(model->getRetainCount(), 2) << "the pasteboard keeps the referenced object";
    std::vector<Platform::PasteboardFlavor> flavors;
    pasteboard->getPlatformPasteboard()->copyItemFlavors(1, flavors);
    ASSERT_EQ(flavors.size(), 1u);
    // The flag marks the flavour for the sending process only; the bytes would mean nothing to
    // another one.
    EXPECT_EQ(flavors[0].flags, Platform::PasteboardFlavorSenderOnly);

    // Another program writing the same four bytes gets nothing out of them.
    const std::string handle = bytesOf(pasteboard->getDataForType(ktString("TZSelectionPboardType")));
    ASSERT_EQ(handle.size(), 4u);
    Platform::PasteboardForeignItem item;
    item.flavors.push_back({"TZSelectionPboardType", {handle.begin(), handle.end()}});
    pasteboard->getPlatformPasteboard()->setForeignContents({item});
    // The bytes are the same, but the contents now come from another program, so the handle is not
    // looked up for them.
    EXPECT_EQ(pasteboard->getObjectReferenceForType(ktString("TZSelectionPboardType")), nullptr);

    // Nor does the old handle find anything once the pasteboard was reset.
    pasteboard->reset();
    // The reset gives up the pasteboard's retain, and only the KTRef of this test is left.
    EXPECT_EQ(model->getRetainCount(), 1);
    // This time the process owns the contents itself. The null below therefore comes from the
    // handle having been forgotten, not from foreign ownership.
    pasteboard->setDataForType(dataOf(handle), ktString("TZSelectionPboardType"), 1);
    EXPECT_EQ(pasteboard->getObjectReferenceForType(ktString("TZSelectionPboardType")), nullptr);
}

TEST_F(PasteboardTest, ObjectsOfAnEditingContextReadBackOnlyInThatContext)
{
    KTRef<KTEditingContext> context = KTRef<KTEditingContext>::adopt(KTNewObject<KTEditingContext>());
    // A second context that never held the objects, for the read that has to fail.
    KTRef<KTEditingContext> other = KTRef<KTEditingContext>::adopt(KTNewObject<KTEditingContext>());
    KTRef<TestPasteboardModel> a = KTRef<TestPasteboardModel>::adopt(KTNewObject<TestPasteboardModel>());
    KTRef<TestPasteboardSubmodel> b = KTRef<TestPasteboardSubmodel>::adopt(KTNewObject<TestPasteboardSubmodel>());
    KTRef<TestPasteboardModel> c = KTRef<TestPasteboardModel>::adopt(KTNewObject<TestPasteboardModel>());
    KTPasteboard* pasteboard = KTPasteboard::getGeneralPasteboard();
    pasteboard->reset();
    // The second object is of the subclass and stands between two of the base class, so the checks
    // below cover both the order and the filter by class.
    pasteboard->setObjectsOfEditingContext(KTList::createWithObjects(a.get(), b.get(), c.get(), nullptr), context.get());

    // The flavours stand in the order they are written, with the reference to the editing context
    // last.
    EXPECT_EQ(flavorsOfItem(pasteboard, 1), (std::vector<std::string>{"KTObjectClassnamesPboardType", "KTObjectReferencePboardType",
                                                "KTObjectIDsPboardType", "KTEditingContextReferencePboardType"}));
    // All three objects share a single item; they are not spread over one item each.
    EXPECT_EQ(itemCount(pasteboard), 1u);

    // Without a class description nothing is filtered. The pointers compared below show that the
    // very same objects come back, in their order, and not copies.
    KTList* objects = pasteboard->getObjectsInEditingContext(context.get(), nullptr);
    ASSERT_TRUE(objects);
    ASSERT_EQ(objects->getCount(), 3);
    EXPECT_EQ(objects->getObjectAtIndex(0), a.get());
    EXPECT_EQ(objects->getObjectAtIndex(1), b.get());
    EXPECT_EQ(objects->getObjectAtIndex(2), c.get());
    // The references are of no use in another context, even though it lives in the same process.
    EXPECT_EQ(pasteboard->getObjectsInEditingContext(other.get(), nullptr), nullptr) << "objects have no global IDs to fall back on";

    struct Case {
        KTClassDescription* description;
        bool expected;
    };
    // One matching object is enough: the subclass is accepted although only the second object
    // belongs to it. No stored object is a string, so the last case is refused.
    const Case cases[] = {
        {TestPasteboardModel::getClassDescriptionOfClass(), true},
        {TestPasteboardSubmodel::getClassDescriptionOfClass(), true},
        {KTString::getClassDescriptionOfClass(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8Of(c.description->getClassname()));
        EXPECT_EQ(pasteboard->canGetObjectsInEditingContext(context.get(), c.description), c.expected);
        // For each class, whether reading gives a list must agree with what
        // canGetObjectsInEditingContext answered just before.
        EXPECT_EQ(pasteboard->getObjectsInEditingContext(context.get(), c.description) != nullptr, c.expected);
    }
    // Reading copies is not implemented, and the call says so with an exception instead of a null
    // that could pass for an empty pasteboard.
    EXPECT_EQ(raisedName(KTCatchException([&] { pasteboard->getCopyOfObjectsInEditingContext(context.get(), nullptr); })),
        "KTNotImplementedException");
}

TEST_F(PasteboardTest, ObjectsWithoutEditingContextLeaveOutItsReference)
{
    KTRef<TestPasteboardModel> a = KTRef<TestPasteboardModel>::adopt(KTNewObject<TestPasteboardModel>());
    KTPasteboard* pasteboard = KTPasteboard::getGeneralPasteboard();
    pasteboard->reset();
    pasteboard->setObjectsOfEditingContext(KTList::createWithObjects(a.get(), nullptr), nullptr);
    // Without a context the fourth flavour is missing altogether; it is not written with an empty
    // value.
    EXPECT_EQ(stringsOf(pasteboard->getTypes()),
        (std::vector<std::string>{"KTObjectClassnamesPboardType", "KTObjectReferencePboardType", "KTObjectIDsPboardType"}));
    // The two answers differ here. The question whether objects can be read is answered with true,
    // but reading them gives null because there is no editing context to read them in.
    EXPECT_TRUE(pasteboard->canGetObjectsInEditingContext(nullptr, nullptr));
    EXPECT_EQ(pasteboard->getObjectsInEditingContext(nullptr, nullptr), nullptr);
}

//==============================================================================
// Reset

TEST_F(PasteboardTest, ResetClearsTheGeneralPasteboardAndRenewsTheDragPasteboard)
{
    KTPasteboard* general = KTPasteboard::getGeneralPasteboard();
    general->reset();
    general->setObjectForType(ktString("copied"), ktString("KTStringPboardType"), 0);
    // Kept across the reset to show that the general pasteboard goes on using the same platform
    // object and only loses its contents.
    Platform::Pasteboard* clipboard = general->getPlatformPasteboard();
    general->reset();
    EXPECT_EQ(general->getPlatformPasteboard(), clipboard) << "the clipboard stays the clipboard";
    EXPECT_EQ(general->getTypes()->getCount(), 0);

    KTPasteboard* drag = KTPasteboard::getDragPasteboard();
    drag->setObjectForType(ktString("dragged"), ktString("KTStringPboardType"), 0);
    Platform::Pasteboard* before = drag->getPlatformPasteboard();
    // The name is copied before the reset, since the platform pasteboard behind it is about to be
    // replaced. The names are compared afterwards because a new object could lie at the address of
    // the old one, which would make a comparison of pointers unreliable.
    const std::string beforeName = before->getName();
    drag->reset();
    // The renewed pasteboard has to be bound before its name can be asked for, so a failure ends
    // the test here.
    ASSERT_TRUE(drag->isBound());
    EXPECT_NE(drag->getPlatformPasteboard()->getName(), beforeName);
    EXPECT_EQ(drag->getTypes()->getCount(), 0);

    EXPECT_EQ(KTPasteboard::getPasteboardNamed(nullptr), nullptr);
    // The find pasteboard can be reached by its name as well, and both ways lead to the same
    // object.
    EXPECT_EQ(KTPasteboard::getPasteboardNamed(ktString("findClipboard")), KTPasteboard::getFindPasteboard());
    // An unknown name still gives a pasteboard, but one without a platform pasteboard behind it.
    // Its list of types is empty and not null, so callers can count it without a check.
    EXPECT_FALSE(KTPasteboard::getPasteboardNamed(ktString("elsewhere"))->isBound());
    EXPECT_EQ(KTPasteboard::getPasteboardNamed(ktString("elsewhere"))->getTypes()->getCount(), 0);
}
