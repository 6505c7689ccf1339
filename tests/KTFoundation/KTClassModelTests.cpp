/*
 * Builds class models in memory and checks how they are searched, merged, edited, undone and
 * stored in files. A model holds class descriptions and sub-models, and both point back to the
 * model that holds them. Look-ups by name cover the whole tree, whichever member is asked. The
 * _edit methods are the undoable form of the setters: they are recorded once the object is in an
 * editing context, and a new undo frame is started before undo is called. Files are read back
 * either into a new model or into an existing one, which keeps its contents when reading fails.
 */
#include "KTFileTestSupport.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Model/KTAttributeType.h"
#include "KTFoundation/Model/KTClassModel.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTProperty.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

namespace {
// Makes a description that is not in the registry. It is autoreleased, so it has to be held by a
// model or a context to outlive the pool. Without a second argument the superclass name is left as
// a new description has it.
KTClassDescription* describe(const char* classname, const char* superClassname = nullptr)
{
    KTClassDescription* d = KTNewObject<KTClassDescription>();
    d->autorelease();
    d->setClassname(str(classname));
    if (superClassname)
        d->setSuperClassname(str(superClassname));
    return d;
}

KTClassModel* newModel(const char* name)
{
    KTClassModel* model = KTNewObject<KTClassModel>();
    model->autorelease();
    model->setName(str(name));
    return model;
}

// Joins the names in a list with single spaces, which lets a test compare order and duplicates in
// one string. A null list gives an empty string. Members that are not descriptions are cast to
// strings without a check, so the list may hold nothing but these two kinds.
std::string names(KTList* list)
{
    std::string out;
    for (int i = 0; list && i < list->getCount(); ++i) {
        KTObject* member = list->getObjectAtIndex(i);
        auto* d = dynamic_cast<KTClassDescription*>(member);
        out += (out.empty() ? "" : " ") + textOf(d ? d->getClassname() : static_cast<KTString*>(member));
    }
    return out;
}

// Counts the notifications it hears and keeps the last user info.
class KTTestRenameListener : public KTObject {
public:
    int count = 0;
    KTDictionary* lastUserInfo = nullptr;
    void handleNotification(KTNotification* notification) override
    {
        ++count;
        // The user info is kept after the notification has been handled, so that the test can look
        // into it; releaseObjects lets it go.
        KTAssign(lastUserInfo, notification->getUserInfo());
    }
    void releaseObjects() override
    {
        KTReleaseAndClear(lastUserInfo);
        KTObject::releaseObjects();
    }
};

class ClassModelTest : public TemporaryFolderTest {};
} // namespace

TEST_F(ClassModelTest, LookupsSearchTheWholeTreeFromItsRoot)
{
    KTClassModel* root = newModel("R");
    KTClassModel* sub = newModel("S");
    root->addSubmodel(sub);
    // Adding a sub-model that is already there changes nothing; the count stays 1.
    root->addSubmodel(sub);
    EXPECT_EQ(root->getSubmodels()->getCount(), 1);
    EXPECT_EQ(sub->getSupermodel(), root);
    KTClassDescription* rootOnly = describe("QVRootOnly");
    KTClassDescription* subOnly = describe("QVSubOnly");
    // The same name is put in both models on purpose, to show which one a look-up prefers.
    KTClassDescription* rootBoth = describe("QVBoth");
    KTClassDescription* subBoth = describe("QVBoth");
    root->addClassDescription(rootOnly);
    root->addClassDescription(rootBoth);
    sub->addClassDescription(subOnly);
    sub->addClassDescription(subBoth);
    EXPECT_EQ(sub->getClassDescriptionNamed(str("QVRootOnly")), rootOnly);
    EXPECT_EQ(root->getClassDescriptionNamed(str("QVSubOnly")), subOnly);
    // The question goes to the sub-model, but the search begins at the root, so the root's
    // description wins over the sub-model's own.
    EXPECT_EQ(sub->getClassDescriptionNamed(str("QVBoth")), rootBoth);
    EXPECT_EQ(root->getClassDescriptionNamed(str("QVNone")), nullptr);
    // The root's descriptions come first, in the order they were added, and the sub-model's
    // follow. The duplicate name is kept, so it appears twice.
    EXPECT_EQ(names(root->getAllClassDescriptions()), "QVRootOnly QVBoth QVSubOnly QVBoth");
    EXPECT_EQ(names(root->getAllClassDescriptionNames()), "QVRootOnly QVBoth QVSubOnly QVBoth");
    // "QVRootOnly", "QVBoth" and "QVSubOnly" agree in their first two letters only. A model
    // without descriptions has no prefix and gives null, not an empty string.
    EXPECT_EQ(textOf(root->getCommonClassNamePrefix()), "QV");
    EXPECT_EQ(newModel("E")->getCommonClassNamePrefix(), nullptr);
    EXPECT_EQ(exceptionName(KTCatchException([&] { root->getClassDescriptionNamed(nullptr); })), "KTAssertionException");
    // The list of sub-model names is stored apart from the sub-models and is brought up to date by
    // this call.
    root->calculateSubmodelNames();
    EXPECT_EQ(names(root->getSubmodelNames()), "S");
}

TEST_F(ClassModelTest, AddingAndRemovingDescriptionsAndModels)
{
    KTClassModel* model = newModel("M");
    KTClassDescription* d = describe("KTZeta");
    model->addClassDescription(d);
    model->addClassDescription(d);
    EXPECT_EQ(model->getClassDescriptions()->getCount(), 1);
    EXPECT_EQ(d->getClassModel(), model);
    // Removing a description the model does not hold, or null, leaves the list as it was.
    model->removeClassDescription(describe("KTOther"));
    model->removeClassDescription(nullptr);
    EXPECT_EQ(model->getClassDescriptions()->getCount(), 1);
    model->addClassDescription(describe("KTAlpha"));
    model->sortClassDescriptions();
    EXPECT_EQ(names(model->getClassDescriptions()), "KTAlpha KTZeta");
    model->removeClassDescription(d);
    // Removal clears the back pointer too. The description can still be asked here because its
    // autorelease is pending.
    EXPECT_EQ(d->getClassModel(), nullptr);
    KTClassModel* sub = newModel("S");
    model->addSubmodel(sub);
    model->removeSubmodel(sub);
    EXPECT_EQ(sub->getSupermodel(), nullptr);
    EXPECT_EQ(model->getSubmodels()->getCount(), 0);
}

TEST_F(ClassModelTest, MergingReplacesOnlyTheMergingModelsOwnDescriptionOfAName)
{
    // The old "QVTrack" lies in the root, in the sub-model or in the model
    // merged into; the other models of the tree keep theirs.
    struct Case {
        const char* holder;
        const char* mergedInto;
        const char* foundFromTheSubModel; // superclass of what a look-up finds
        // Counts of each model's own descriptions after the merge. With the old one in S and the
        // merge into R, R gains a description and S keeps its own, hence 1 and 1. With the two
        // swapped the counts are the same, but the look-up meets the old one in R first and
        // reports KTObject.
        int rootCount, subCount;
    } cases[] = {
        {"R", "R", "QVItem", 1, 0},   // replaced where it was
        {"S", "R", "QVItem", 1, 1},   // the copy in the root comes first
        {"R", "S", "KTObject", 1, 1}, // the root's own still comes first
        {"S", "S", "QVItem", 0, 1},
    };
    for (const Case& c : cases) {
        KTClassModel* root = newModel("R");
        KTClassModel* sub = newModel("S");
        root->addSubmodel(sub);
        KTClassDescription* old = describe("QVTrack", "KTObject");
        (std::string(c.holder) == "R" ? root : sub)->addClassDescription(old);
        KTClassModel* other = newModel("O");
        KTClassDescription* incoming = describe("QVTrack", "QVItem");
        other->addClassDescription(incoming);
        KTClassModel* otherSub = newModel("OS");
        other->addSubmodel(otherSub);
        KTClassModel* target = std::string(c.mergedInto) == "R" ? root : sub;
        // The merge puts a copy of the incoming description into the target, as the check against
        // "incoming" shows. Sub-models are moved over instead: "otherSub" itself gets the target
        // as its supermodel.
        target->mergeModel(other);

        SCOPED_TRACE(std::string("held by ") + c.holder + ", merged into " + c.mergedInto);
        KTClassDescription* found = sub->getClassDescriptionNamed(str("QVTrack"));
        ASSERT_NE(found, nullptr);
        EXPECT_NE(found, incoming);
        EXPECT_EQ(textOf(found->getSuperClassname()), c.foundFromTheSubModel);
        EXPECT_EQ(root->getClassDescriptionNamed(str("QVTrack")), found);
        EXPECT_EQ(root->getClassDescriptions()->getCount(), c.rootCount);
        EXPECT_EQ(sub->getClassDescriptions()->getCount(), c.subCount);
        EXPECT_EQ(otherSub->getSupermodel(), target);
    }
}

TEST_F(ClassModelTest, RenamingAClassRenamesItsReferencesAsOneUndoableStep)
{
    KTClassModel* model = newModel("M");
    KTClassDescription* base = describe("QVItem");
    KTClassDescription* derived = describe("QVNote", "QVItem");
    KTRelationship* toBase = KTRelationship::createNamedToOneRelationshipToClassWithName(str("item"), str("QVItem"));
    // The source name is set as well, so that the relationship mentions QVItem at both ends and
    // the rename has to reach three places besides the class itself.
    toBase->setSourceClassname(str("QVItem"));
    derived->addRelationship(toBase);
    model->addClassDescription(base);
    model->addClassDescription(derived);

    KTEditingContext* context = KTNewObject<KTEditingContext>();
    // A description brings the relationships it owns along.
    context->addObject(base);
    // The context is filled after the relationship was added to its description; "toBase" is found
    // in it without having been added by hand.
    context->addObject(derived);
    EXPECT_TRUE(context->containsObject(toBase));
    KTTestRenameListener* listener = new KTTestRenameListener;
    listener->_initNewObject();
    // The model is given as the sender to listen to, although the edit below is made on a
    // description.
    KTNotificationCenter::getDefaultCenter()->registerObserver(listener, str("KTClassModelClassnameDidEditFromToNotification"), model);

    base->_editClassname(str("QVElement"));
    EXPECT_EQ(textOf(derived->getSuperClassname()), "QVElement");
    EXPECT_EQ(textOf(toBase->getSourceClassname()), "QVElement");
    EXPECT_EQ(textOf(toBase->getDestinationClassname()), "QVElement");
    // One rename posts one notification, however many references it changes along the way.
    EXPECT_EQ(listener->count, 1);
    ASSERT_NE(listener->lastUserInfo, nullptr);
    EXPECT_EQ(listener->lastUserInfo->getObjectForKey(str("classDescription")), base);
    EXPECT_EQ(textOf(static_cast<KTString*>(listener->lastUserInfo->getObjectForKey(str("oldName")))), "QVItem");
    EXPECT_EQ(textOf(static_cast<KTString*>(listener->lastUserInfo->getObjectForKey(str("newName")))), "QVElement");

    KTUndoManager* undo = context->getUndoManager();
    // Closes the group of edits made so far, so that the single undo below takes back the class
    // name and the three references together.
    undo->newUndoFrame();
    undo->undo();
    EXPECT_EQ(textOf(base->getClassname()), "QVItem");
    EXPECT_EQ(textOf(derived->getSuperClassname()), "QVItem");
    EXPECT_EQ(textOf(toBase->getSourceClassname()), "QVItem");
    EXPECT_EQ(textOf(toBase->getDestinationClassname()), "QVItem");

    // The listener is unregistered before it is released, so the centre does not refer to it once
    // it is gone.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(listener, nullptr, nullptr);
    listener->release();
    // The context is told of its end before the last reference is dropped. The other tests that
    // use a context follow the same order.
    context->responderHierarchyWillBeReleased();
    context->release();
}

TEST_F(ClassModelTest, RenamingARelationshipRenamesTheInverseNames)
{
    KTClassModel* model = newModel("M");
    KTClassDescription* song = describe("QVSong");
    KTClassDescription* track = describe("QVTrack");
    KTRelationship* tracks = KTRelationship::createNamedToManyRelationshipToClassWithName(str("tracks"), str("QVTrack"));
    KTRelationship* back = KTRelationship::createNamedToOneRelationshipToClassWithName(str("song"), str("QVSong"));
    // This name ties the to-one relationship to its inverse. The rename below has to find it in
    // another class of the same model and change it there.
    back->setNameToSource(str("tracks"));
    song->addRelationship(tracks);
    track->addRelationship(back);
    model->addClassDescription(song);
    model->addClassDescription(track);
    tracks->_editNameToDestination(str("parts"));
    EXPECT_EQ(textOf(back->getNameToSource()), "parts");
}

TEST_F(ClassModelTest, FilesRoundTripDescriptionsNamesAndUserInfo)
{
    // The loaded model is called "Things" after its file, so this name does not come back.
    KTClassModel* model = newModel("ignored");
    KTClassDescription* custom = describe("QVCustomThing", "KTObject");
    custom->addAttribute(KTAttribute::createAttributeWithNameAndType(str("title"), KTAttributeType::getDefaultTypeForCType('@')));
    model->addClassDescription(custom);
    // Sub-models are recorded by name. No model called "Sub" has to exist for the name to be
    // written and read.
    model->setSubmodelNames(KTList::createWithObjects(str("Sub"), nullptr));
    model->getUserInfo()->setObjectForKey(str("v"), str("k"));
    LogCapture log;
    ASSERT_TRUE(model->writeToFile(filePath("Things.omodel")));

    KTClassModel* loaded = KTClassModel::createWithContentsOfFile(filePath("Things.omodel"));
    EXPECT_EQ(textOf(loaded->getName()), "Things");
    ASSERT_EQ(loaded->getClassDescriptions()->getCount(), 1);
    auto* copy = static_cast<KTClassDescription*>(loaded->getClassDescriptions()->getFirstObject());
    EXPECT_NE(copy, custom);
    EXPECT_EQ(textOf(copy->getClassname()), "QVCustomThing");
    EXPECT_EQ(textOf(copy->getSuperClassname()), "KTObject");
    EXPECT_EQ(copy->getAttributes()->getCount(), 1);
    EXPECT_EQ(copy->getClassModel(), loaded);
    EXPECT_EQ(names(loaded->getSubmodelNames()), "Sub");
    EXPECT_EQ(textOf(static_cast<KTString*>(loaded->getUserInfo()->getObjectForKey(str("k")))), "v");
    // An unregistered class is logged and kept as the file describes it.
    EXPECT_TRUE(log.contains("Class with name QVCustomThing not registered."));

    KTClassModel* plain = newModel("P");
    plain->addClassDescription(describe("QVPlain"));
    ASSERT_TRUE(plain->writeToFile(filePath("Plain.omodel")));
    // The user info is left out of the file when the model has none, so the key does not occur in
    // the text.
    EXPECT_EQ(read("Plain.omodel").find("userInfo"), std::string::npos);
}

TEST_F(ClassModelTest, ARegisteredClassInAFileStandsForItself)
{
    KTClassDescription* registered = KTClassDescription::getRegisteredClassDescriptionWithName(str("KTList"));
    // Taken before the file is read, to show that the extra attribute does not reach the
    // registered description.
    const int attributes = registered->getAttributes()->getCount();
    KTClassModel* model = newModel("M");
    // Shares its name with a registered class but differs in superclass and attributes. On
    // reading, the name alone decides: the registered description itself takes the place of what
    // the file says.
    KTClassDescription* forged = describe("KTList", "KTForged");
    forged->addAttribute(KTAttribute::createAttributeWithNameAndType(str("extra"), KTAttributeType::getDefaultTypeForCType('i')));
    model->addClassDescription(forged);
    ASSERT_TRUE(model->writeToFile(filePath("Runtime.omodel")));
    KTClassModel* read = KTClassModel::createWithContentsOfFile(filePath("Runtime.omodel"));
    ASSERT_EQ(read->getClassDescriptions()->getCount(), 1);
    EXPECT_EQ(read->getClassDescriptions()->getFirstObject(), registered);
    EXPECT_EQ(registered->getAttributes()->getCount(), attributes);
    EXPECT_EQ(textOf(registered->getSuperClassname()), "KTObject");
    // The loaded model has taken the registered description as its own. The back pointer does not
    // retain, and the loaded model goes away with its pool, so the description is handed back to
    // the runtime model that other tests rely on.
    registered->setClassModel(KTClassDescription::getRuntimeClassModel());
}

TEST_F(ClassModelTest, AFileWhoseRootIsAListIsReadAsTheDescriptions)
{
    // KTNewObject returns a reference the caller owns. Adopting it lets the KTRef release it at
    // the end of the scope, even when an ASSERT leaves the test early.
    KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    ASSERT_TRUE(archiver->writeObjectToFile(KTList::createWithObjects(describe("QVListed"), nullptr), filePath("List.omodel")));
    LogCapture log;
    KTClassModel* read = KTClassModel::createWithContentsOfFile(filePath("List.omodel"));
    EXPECT_EQ(names(read->getClassDescriptions()), "QVListed");
    // A bare list has no place for sub-model names, and the model then answers with an empty list
    // and not with null.
    EXPECT_EQ(read->getSubmodelNames()->getCount(), 0);
}

TEST_F(ClassModelTest, UnreadableOrForeignFilesLeaveTheModelUnchanged)
{
    KTClassModel* model = newModel("Keep");
    model->addClassDescription(describe("QVKept"));
    // The files fail at different depths: one is absent, one cannot be parsed, one has a string
    // where the list of descriptions belongs, and one has a list that holds a string instead of
    // descriptions.
    write("garbage.omodel", "this is not a property list");
    KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    ASSERT_TRUE(archiver->writeObjectToFile(
        KTDictionary::createWithObjectsAndKeys(str("not a list"), str("classdescriptions"), nullptr), filePath("foreign.omodel")));
    ASSERT_TRUE(archiver->writeObjectToFile(
        KTDictionary::createWithObjectsAndKeys(KTList::createWithObjects(str("x"), nullptr), str("classdescriptions"), nullptr),
        filePath("strings.omodel")));
    for (const char* file : {"missing.omodel", "garbage.omodel", "foreign.omodel", "strings.omodel"}) {
        LogCapture log;
        // Reads into a model that already has a name and a description. A successful read would
        // replace both, so a failing one must not touch either before the contents have been
        // checked.
        model->initWithContentsOfFile(filePath(file));
        EXPECT_EQ(textOf(model->getName()), "Keep") << file;
        EXPECT_EQ(names(model->getClassDescriptions()), "QVKept") << file;
        // The capture is created anew for each file, so each failure has to log something of its
        // own.
        EXPECT_FALSE(log.lines().empty()) << file;
    }
}

TEST_F(ClassModelTest, AFailedSaveIsReportedAsSuch)
{
    KTClassModel* model = newModel("M");
    LogCapture log;
    // The folders in this path do not exist. The failure shows in the return value, so a caller
    // has to check it.
    EXPECT_FALSE(model->writeToFile(filePath("no/such/folder/M.omodel")));
}

TEST_F(ClassModelTest, TheFileTypeAndCallsByName)
{
    KTFileType* type = KTClassModel::getFileType();
    // Repeated calls return the same file type object, so it can be compared by pointer.
    EXPECT_EQ(type, KTClassModel::getFileType());
    EXPECT_EQ(textOf(type->getTitle()), "Class Model");
    EXPECT_EQ(textOf(type->getExtension()), "omodel");
    KTClassModel* model = newModel("M");
    // The value comes first and the key second.
    model->setValueForKey(str("Renamed"), str("name"));
    EXPECT_EQ(textOf(model->getName()), "Renamed");
    EXPECT_TRUE(model->respondsToSelector("_editIsEditable"));
    KTEditingContext* context = KTNewObject<KTEditingContext>();
    // The model joins the context before the edit; that is how the change reaches the undo manager
    // asked below.
    context->addObject(model);
    model->_editIsEditable(false);
    EXPECT_FALSE(model->isEditable());
    context->getUndoManager()->newUndoFrame();
    context->getUndoManager()->undo();
    EXPECT_TRUE(model->isEditable());
    context->responderHierarchyWillBeReleased();
    context->release();
}

TEST_F(ClassModelTest, ClassDescriptionEditsUndoThroughTheirOwnNames)
{
    KTClassDescription* d = describe("QVEdited", "KTObject");
    // The version and the action name are set with plain setters before the context exists. They
    // are the state that undo has to return to, not steps of their own.
    d->setVersion(3);
    d->addActionName(str("play"));
    KTEditingContext* context = KTNewObject<KTEditingContext>();
    context->addObject(d);
    d->_editVersion(4);
    d->_editIsAttributeClass(true);
    // Replaces the whole list instead of adding to it: "play" is gone after the edit and returns
    // with undo.
    d->_editActionNames(KTList::createWithObjects(str("stop"), nullptr));
    d->_editAttributes(KTList::createWithObjects(
        KTAttribute::createAttributeWithNameAndType(str("gain"), KTAttributeType::getDefaultTypeForCType('f')), nullptr));
    d->_editSuperClassname(str("QVBase"));
    EXPECT_EQ(d->getVersion(), 4);
    EXPECT_TRUE(d->isAttributeClass());
    EXPECT_EQ(names(d->getActionNames()), "stop");
    // Five edits of different kinds fall into one frame, so one undo restores them all: version 4
    // goes back to 3, the attribute list becomes empty again and the superclass is KTObject once
    // more.
    context->getUndoManager()->newUndoFrame();
    context->getUndoManager()->undo();
    EXPECT_EQ(d->getVersion(), 3);
    EXPECT_FALSE(d->isAttributeClass());
    EXPECT_EQ(names(d->getActionNames()), "play");
    EXPECT_EQ(d->getAttributes()->getCount(), 0);
    EXPECT_EQ(textOf(d->getSuperClassname()), "KTObject");
    context->responderHierarchyWillBeReleased();
    context->release();
}
