// The find editor: its rows and their value inputs, the grid, the button
// images, the tab strip, presets (their qualifier, the preference record,
// preset files) and the binding to a display group.
#include "KTEditorsTestSupport.h"

#include "Bindings/KTBindingsTestSupport.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTQualifier.h"
#include "KTFoundation/Model/KTQualifierOperator.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Appearances/KTVectorAppearance.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Diagnostics/KTBugReport.h"
#include "KTUserInterface/Editors/KTDictionaryEditor.h"
#include "KTUserInterface/Editors/KTDictionaryEditorAssoc.h"
#include "KTUserInterface/Editors/KTQualifierEditor.h"
#include "KTUserInterface/Editors/KTQualifierEditorAssoc.h"
#include "KTUserInterface/Editors/KTQualifierEditorLayout.h"
#include "KTUserInterface/Editors/KTQualifierEditorPreset.h"
#include "KTUserInterface/Editors/KTQualifierEditorRowCtrl.h"
#include "KTUserInterface/Editors/KTQualifierEditorTabsView.h"
#include "KTUserInterface/Editors/KTQualifierValueCtrl.h"
#include "KTUserInterface/Editors/KTQualifierValueQualifiers.h"
#include "KTUserInterface/Bindings/KTCustomAssoc.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Inspectors/KTInspector.h"
#include "KTUserInterface/Inspectors/KTInspectorType.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Views/KTSplitView.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Tables/KTOutlineView.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Views/KTModuleView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTTabView.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <gtest/gtest.h>

namespace {

using Kind = Platform::InputEvent::Kind;

// The key path also serves as the second string, so the label pop-up shows it with a capital:
// "title" appears there as "Title".
KTQualifierEditorRowTemplate* songTemplate(const char* keyPath, bool isDefault = false)
{
    return KTQualifierEditorRowTemplate::createWithKeyPath(KTString::createWithCString(keyPath), KTString::createWithCString(keyPath),
        nullptr, isDefault);
}

// The class description picks the kind of qualifier, so one helper serves text and number rows
// alike. The result is autoreleased: a caller that needs it beyond the current pool has to retain
// it.
KTValueQualifier* valueQualifier(KTClassDescription* kind, const char* keyPath, const char* op, KTObject* value)
{
    auto* q = KTCast<KTValueQualifier>(kind->newObject());
    q->_initNewObject();
    q->autorelease();
    q->setKeyPath(KTString::createWithCString(keyPath));
    // Operators are shared objects looked up by their full identifier, such as
    // "KTHighLevelQualifierOperatorContains", not by a symbol.
    q->setFindOperator(KTHighLevelQualifierOperator::getOperatorForIdentifier(KTString::createWithCString(op)));
    q->setValue(value);
    return q;
}

// Builds an autoreleased group. groupJoin says how the group attaches to what stands before it in
// a preset (1 is "and", 0 is "or", 5 is "and not"); qualifierJoin says how its own rows combine (1
// is "all", 0 is "any", 5 is "none"). An empty list gives a group without rows, which some tests
// need.
KTGroupQualifier* groupOf(std::initializer_list<KTQualifier*> qualifiers, int groupJoin = 1, int qualifierJoin = 1)
{
    KTGroupQualifier* group = KTNewObject<KTGroupQualifier>();
    group->autorelease();
    for (KTQualifier* q : qualifiers)
        group->getQualifiers()->addObject(q);
    group->setGroupJoinOperator(groupJoin);
    group->setQualifierJoinOperator(qualifierJoin);
    return group;
}

// The order of the groups matters, because the preset joins them from left to right, using the
// join operator that each later group carries.
KTQualifierEditorPreset* presetOf(std::initializer_list<KTGroupQualifier*> groups)
{
    KTQualifierEditorPreset* preset = KTNewObject<KTQualifierEditorPreset>();
    preset->autorelease();
    for (KTGroupQualifier* g : groups)
        preset->addProxyGroup(g);
    return preset;
}

KTValueQualifier* titleContains(const char* text)
{
    return valueQualifier(KTStringValueQualifier::getClassDescriptionOfClass(), "title", "KTHighLevelQualifierOperatorContains",
        KTString::createWithCString(text));
}

// The bound itself does not pass: with 4.5 only Beta (rating 5) of the songs below gets through,
// with 3 both Beta (5) and Gamma (4).
KTValueQualifier* ratingAbove(double rating)
{
    return valueQualifier(KTNumberValueQualifier::getClassDescriptionOfClass(), "rating", "KTHighLevelQualifierOperatorGreaterThan",
        KTNumber::createWithDoubleValue(rating));
}

// Makes new objects on every call, so compare titles, not pointers. The titles are told apart by
// short fragments: "lph" finds Alpha, "Be" Beta, "mm" Gamma, and "ta" both Beta and Delta. The
// second argument is the rating, and the closing null ends the argument list.
KTList* songs()
{
    return KTList::createWithObjects(TestSong::create("Alpha", 1, 1), TestSong::create("Beta", 5, 2), TestSong::create("Gamma", 4, 40),
        TestSong::create("Delta", 2, 3), nullptr);
}

// Runs the qualifier over the list and returns the matching titles in list order, so expected
// values must follow that order. A null qualifier lets everything through, which turns the helper
// into a plain title listing. The cast is unchecked: the list may hold only TestSong objects.
std::vector<std::string> titlesPassing(KTQualifier* q, KTList* objects)
{
    std::vector<std::string> titles;
    for (int i = 0; i < objects->getCount(); i++) {
        auto* song = static_cast<TestSong*>(objects->getObjectAtIndex(i));
        if (!q || q->evaluateWithObject(song))
            titles.push_back(song->_title->getCString());
    }
    return titles;
}

// Every test starts with an editor in a window that knows five attributes of TestSong and shows
// one row, for "title", without a value. Tests that need more rows add them, so row(0) is the
// title row unless a test changes that.
class QualifierEditorTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        Platform::HeadlessFileDialogs::shared().reset();
        editor->setFrame(KTMakeRect(0, 0, 190, 60));
        editor->setObjectClassDescription(TestSong::getClassDescriptionOfClass());
        // The order of the key paths becomes the order of the label pop-up, and only "title" is
        // marked as default, which is why one row appears and not five.
        for (const char* keyPath : {"title", "created", "rating", "plays", "album"})
            editor->addTemplate(songTemplate(keyPath, std::string(keyPath) == "title"));
        // Needs the class description and the templates set above, since the rows are made from
        // them. The preset is then generated from these rows, so the two calls cannot be swapped.
        editor->generateDefaultInputControllers();
        editor->generateCurrentPresetFromItem();
        add(editor.get(), KTMakeRect(0, 0, 400, 60));
    }
    void TearDown() override
    {
        // Some tests leave a sheet open, as presetSaveNew does. It is stopped first because the
        // root view is reached through the editor, and that path is gone once the editor leaves
        // its superview.
        if (KTRootView* root = editor->getRootView())
            if (root->getSheetController())
                root->stopSheetController();
        // Also called on the editors that tests create themselves, before their last reference
        // goes.
        editor->responderHierarchyWillBeReleased();
        editor->removeFromSuperview();
        Platform::HeadlessFileDialogs::shared().reset();
        ControlTest::TearDown();
    }
    // Borrowed pointer with an unchecked cast; i must be below the count of active controllers.
    // Inserting or removing rows changes which row an index means.
    KTQualifierEditorRowCtrl* row(int i) { return static_cast<KTQualifierEditorRowCtrl*>(editor->getActiveControllers()->getObjectAtIndex(i)); }
    // Sets the value of row i's proxy as its input would.
    void setRowValue(int i, KTObject* value) { KTCast<KTValueQualifier>(row(i)->getQualifierProxy())->setValue(value); }
    // A new editor of the given class with one row for the key path; the row
    // is the editor's, and the editor is released by its caller.
    static KTQualifierEditorRowCtrl* addLoneRow(KTQualifierEditor* finder, KTClassDescription* description, const char* keyPath)
    {
        // The template has to be added before it can be looked up by key path, and the class
        // description has to be in place before the row is built, as it decides the row's input.
        finder->setFrame(KTMakeRect(0, 0, 190, 60));
        finder->setObjectClassDescription(description);
        finder->addTemplate(songTemplate(keyPath, true));
        finder->addInputControllerWithTemplate(finder->getTemplateForKeyPath(KTString::createWithCString(keyPath)));
        return static_cast<KTQualifierEditorRowCtrl*>(finder->getActiveControllers()->getLastObject());
    }

    // Declared before the editor, so it is constructed earlier and destroyed later than the editor
    // that reads and writes preferences.
    TemporaryPreferences preferences;
    // adopt takes over the reference that KTNewObject returns; retaining here instead would leave
    // one reference too many and the editor would not be freed.
    KTRef<KTQualifierEditor> editor = KTRef<KTQualifierEditor>::adopt(KTNewObject<KTQualifierEditor>());
};

//==============================================================================
// Rows and layout

TEST_F(QualifierEditorTest, EachKindOfAttributeGetsItsValueInput)
{
    // A null input marks an attribute for which no default value input exists; "plays" is the one
    // such case here.
    const struct {
        const char* keyPath;
        const char* input;
    } cases[] = {
        {"title", "KTQualifierCaseSensitiveStringValueCtrl"},
        {"created", "KTQualifierDateValueCtrl"},
        {"rating", "KTQualifierNumberValueCtrl"},
        {"plays", nullptr},
        {"album", "KTQualifierComboBoxValueCtrl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyPath);
        // Rows pile up in the one editor over the loop. A new row goes to the end, so the last
        // active controller is the one just added.
        editor->addInputControllerWithTemplate(editor->getTemplateForKeyPath(KTString::createWithCString(c.keyPath)));
        KTQualifierEditorRowCtrl* added = static_cast<KTQualifierEditorRowCtrl*>(editor->getActiveControllers()->getLastObject());
        KTString* name = added->getDefaultInputFieldCtrlClassname();
        // A row without an input still exists and can be added, but it has neither controller nor
        // input area and adds no qualifier to the search.
        if (!c.input) {
            EXPECT_EQ(name, nullptr);
            EXPECT_EQ(added->getInputFieldController(), nullptr);
            EXPECT_EQ(added->getInputArea(), nullptr);
            EXPECT_EQ(added->getQualifier(), nullptr);
            continue;
        }
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name->getCString(), c.input);
        ASSERT_NE(added->getInputFieldController(), nullptr);
        // Checks the class of the object really created as well as the name the row announced,
        // since the two could drift apart.
        EXPECT_STREQ(added->getInputFieldController()->getClassDescription()->getClassname()->getCString(), c.input);
        ASSERT_NE(added->getQualifierProxy(), nullptr);
        EXPECT_STREQ(added->getQualifierProxy()->getKeyPath()->getCString(), c.keyPath);
    }
}


// Text members of the framework's own classes are text to the find editor as
// well: a row for one of them is typed into, not left without an input.
TEST_F(QualifierEditorTest, TextMembersOfFrameworkClassesGetTheTextInput)
{
    const struct {
        KTClassDescription* description;
        const char* keyPath;
    } cases[] = {
        {KTEvent::getClassDescriptionOfClass(), "keySequence"},
        {KTSplitView::getClassDescriptionOfClass(), "geometryPreferencesKey"},
        {KTCustomAssoc::getClassDescriptionOfClass(), "objectsValueKey"},
        {KTMenuItem::getClassDescriptionOfClass(), "title"},
        {KTNumberFormatter::getClassDescriptionOfClass(), "unit"},
        {KTNumberFormatter::getClassDescriptionOfClass(), "positivePrefix"},
        {KTNumberFormatter::getClassDescriptionOfClass(), "negativePrefix"},
        {KTNumberFormatter::getClassDescriptionOfClass(), "decimalSeparator"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyPath);
        // An editor searches objects of one class, so each case needs its own editor with its own
        // class description.
        KTRef<KTQualifierEditor> finder = KTRef<KTQualifierEditor>::adopt(KTNewObject<KTQualifierEditor>());
        KTQualifierEditorRowCtrl* added = addLoneRow(finder.get(), c.description, c.keyPath);
        ASSERT_NE(added, nullptr);
        KTString* name = added->getDefaultInputFieldCtrlClassname();
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name->getCString(), "KTQualifierCaseSensitiveStringValueCtrl");
        ASSERT_NE(added->getInputFieldController(), nullptr);
        // The content class is what ties the attribute to the text input: the member must be
        // described as KTString, not merely hold one at run time.
        KTString* content = added->getContentClassname();
        ASSERT_NE(content, nullptr);
        EXPECT_STREQ(content->getCString(), "KTString");
        finder->responderHierarchyWillBeReleased();
    }
}

// An object member's row is built for the class its attribute names, and
// only a text member gets the text input: a member registered with the plain
// object type names no class and gets none.
TEST_F(QualifierEditorTest, AnObjectMemberRowIsBuiltForTheClassItsAttributeNames)
{
    // A null contentClassname stands for an attribute that names no class. In the other cases the
    // class is known but still has no default input, so knowing the class alone is not enough to
    // get one.
    const struct {
        KTClassDescription* description;
        const char* keyPath;
        const char* contentClassname;
    } cases[] = {
        {KTModuleView::getClassDescriptionOfClass(), "uiName", nullptr},
        {KTInspector::getClassDescriptionOfClass(), "derivationPaths", "KTDictionary"},
        {KTInspectorType::getClassDescriptionOfClass(), "image", "KTImage"},
        {KTBugReport::getClassDescriptionOfClass(), "winCrashLog", "KTData"},
        {KTVectorAppearance::getClassDescriptionOfClass(), "blackColor", "KTColor"},
        {KTVectorAppearance::getClassDescriptionOfClass(), "buttonBackgroundColor", "KTColorGradient"},
        {KTVectorAppearance::getClassDescriptionOfClass(), "ballFillColor", "KTRadialColorGradient"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyPath);
        KTRef<KTQualifierEditor> finder = KTRef<KTQualifierEditor>::adopt(KTNewObject<KTQualifierEditor>());
        KTQualifierEditorRowCtrl* added = addLoneRow(finder.get(), c.description, c.keyPath);
        ASSERT_NE(added, nullptr);
        // Holds for all the cases, whether or not the content class is known.
        EXPECT_EQ(added->getDefaultInputFieldCtrlClassname(), nullptr);
        KTString* content = added->getContentClassname();
        if (c.contentClassname) {
            ASSERT_NE(content, nullptr);
            EXPECT_STREQ(content->getCString(), c.contentClassname);
        } else {
            EXPECT_EQ(content, nullptr);
        }
        finder->responderHierarchyWillBeReleased();
    }
}

// A row reaches its editor by key, as interface definitions and bindings do,
// but neither holds nor owns it: the editor owns its rows.
TEST_F(QualifierEditorTest, ARowNamesItsEditorByKeyWithoutHoldingIt)
{
    KTRef<KTQualifierEditor> finder = KTRef<KTQualifierEditor>::adopt(KTNewObject<KTQualifierEditor>());
    KTQualifierEditorRowCtrl* added = addLoneRow(finder.get(), TestSong::getClassDescriptionOfClass(), "title");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->getValueForKey(KTSTR("qualifierEditor")), finder.get());

    // Clearing the link through the key gives a clean starting point: the count read next cannot
    // already include a reference held by this row's link.
    added->setValueForKey(nullptr, KTSTR("qualifierEditor"));
    EXPECT_EQ(added->getQualifierEditor(), nullptr);
    // Compared with the count after the link is set again. If the row retained its editor, editor
    // and row would keep each other alive and neither would be freed.
    const int editorRetains = finder->getRetainCount();
    {
        KTScopedAutoreleasePool pool; // what the call itself holds for a moment
        added->setValueForKey(finder.get(), KTSTR("qualifierEditor"));
    }
    EXPECT_EQ(added->getQualifierEditor(), finder.get());
    // Must be read after the pool above has closed, because references that are only waiting for
    // autorelease would still be counted inside it.
    EXPECT_EQ(finder->getRetainCount(), editorRetains);
    // The list of owned objects may be null, hence the guard before it is searched.
    KTList* owned = added->getOwnedObjects();
    EXPECT_FALSE(owned && owned->containsObjectIdenticalTo(finder.get()));
    finder->responderHierarchyWillBeReleased();
}

TEST_F(QualifierEditorTest, LabelsAreCapitalisedAndAnUnknownLabelSelectsNothing)
{
    KTPopUpButton* labels = row(0)->getLabelPopup();
    ASSERT_EQ(labels->getItemCount(), 5);
    EXPECT_STREQ(labels->getItemTitleAtIndex(0)->getCString(), "Title");
    EXPECT_STREQ(labels->getItemTitleAtIndex(4)->getCString(), "Album");
    EXPECT_EQ(labels->getSelectedIndex(), 0);
    // None of the templates carries this label. The pop-up has to drop its selection to -1;
    // keeping "Title" selected would show an attribute the row no longer stands for.
    row(0)->setLabel(KTSTR("tempo"));
    row(0)->adjustLabelPopup();
    EXPECT_EQ(labels->getSelectedIndex(), -1);
}

TEST_F(QualifierEditorTest, TheGridPlacesFiveColumnsAndLeavesRoomForFindInTheLastRowOnly)
{
    // A second row is needed to tell the last row from the others.
    editor->addInputControllerWithTemplate(editor->getTemplateForKeyPath(KTSTR("rating")));
    // Frames are only meaningful after this call, as adding a row does not by itself promise a
    // finished layout.
    editor->performLayout();
    auto* layout = KTCast<KTQualifierEditorLayout>(editor->getTabView()->getSelectedItem()->getView());
    // The grid is a flat list of subviews, five to a row, so row r starts at index 5 * r: row 0
    // has 0 to 4, row 1 has 5 to 9.
    ASSERT_EQ(layout->getSubviews()->getCount(), 10);
    auto frame = [&](int i) { return static_cast<KTView*>(layout->getSubviews()->getObjectAtIndex(i))->getFrame(); };
    for (int r = 0; r < 2; r++) {
        SCOPED_TRACE(r);
        const int first = 5 * r;
        EXPECT_EQ(frame(first).x, 0);
        // Column gaps are checked relative to the previous frame, 2 after the first column and 6
        // after the second, so the test does not depend on the widths the controls happen to have.
        EXPECT_EQ(frame(first + 1).x, frame(first).x + frame(first).width + 2);
        EXPECT_EQ(frame(first + 2).x, frame(first + 1).x + frame(first + 1).width + 6);
        EXPECT_GE(frame(first).height, 18);
    }
    // Indices 4 and 9 are the value inputs of row 0 and row 1. The last one is 68 narrower, so the
    // width has to move to the old last row whenever a row is added below it.
    EXPECT_EQ(frame(4).width - frame(9).width, 68) << "only the last value input makes room for the Find button";
    EXPECT_EQ(frame(5).y, frame(0).y + frame(0).height + 6);
    EXPECT_EQ(static_cast<KTControl*>(layout->getSubviews()->getObjectAtIndex(5))->getTag(), 1) << "row buttons carry their row";
}

// Reads single pixels instead of comparing whole images. Point 7,5 tells the two signs apart: it
// lies on the upright bar of the plus and is white there, but is plain red on the minus. Point 0,0
// lies outside the disc and must be fully transparent.
TEST_F(QualifierEditorTest, TheButtonImagesAreGreenPlusAndRedMinusDiscs)
{
    struct Probe {
        int x, y;
        int red, green, blue, alpha;
    };
    const struct {
        KTImage* image;
        std::vector<Probe> probes;
    } cases[] = {
        {KTQualifierEditor::getDefaultAddButtonImage(), {{4, 4, 0, 128, 0, 255}, {7, 5, 255, 255, 255, 255}, {0, 0, 0, 0, 0, 0}}},
        {KTQualifierEditor::getDefaultRemoveButtonImage(), {{4, 4, 255, 0, 0, 255}, {7, 5, 255, 0, 0, 255}, {5, 7, 255, 255, 255, 255}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.image->getSize().width, 13);
        EXPECT_EQ(c.image->getSize().height, 13);
        for (const Probe& p : c.probes) {
            SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
            uint8_t r = 0, g = 0, b = 0, a = 0;
            c.image->getRGBABytesAtPoint(p.x, p.y, &r, &g, &b, &a);
            // Two steps of slack per channel absorb rounding in drawing and colour conversion.
            EXPECT_NEAR(r, p.red, 2);
            EXPECT_NEAR(g, p.green, 2);
            EXPECT_NEAR(b, p.blue, 2);
            EXPECT_NEAR(a, p.alpha, 2);
        }
    }
}

//==============================================================================
// The editor

TEST_F(QualifierEditorTest, ANewEditorIsAtLeast250WideAnd58High)
{
    // No frame is set, so the size seen is the one the editor gives itself.
    KTRef<KTQualifierEditor> narrow = KTRef<KTQualifierEditor>::adopt(KTNewObject<KTQualifierEditor>());
    EXPECT_GE(narrow->getFrame().width, 250);
    EXPECT_EQ(narrow->getFrame().height, 58);
    EXPECT_EQ(narrow->getCurrentPreset()->getProxyGroups()->getCount(), 1) << "a preset of one group from the start";
    narrow->responderHierarchyWillBeReleased();
}

TEST_F(QualifierEditorTest, TheAddButtonOfARowInsertsItsCopyAboveIt)
{
    setRowValue(0, KTSTR("Al"));
    editor->addInputControllerWithTemplate(editor->getTemplateForKeyPath(KTSTR("rating")));
    KTQualifierEditorRowCtrl* second = row(1);
    // Copies the row at index 1 and puts the copy at index 1, which pushes the original to index
    // 2. Anything that remembers rows by index has to be renumbered after this.
    editor->addInputControllerFromControllerAtIndex(1);
    ASSERT_EQ(editor->getActiveControllers()->getCount(), 3);
    EXPECT_EQ(row(2), second) << "the copied row moves down";
    EXPECT_STREQ(row(1)->getKeyPath()->getCString(), "rating");
    EXPECT_NE(row(1)->getQualifierProxy(), second->getQualifierProxy()) << "a copy, not the same proxy";
    // The button finds its row by its tag. If the tag stayed 1 after the move, pressing the button
    // would act on the copy instead.
    EXPECT_EQ(row(2)->getAddButton()->getTag(), 2);

    // Rows close up after a removal, so index 0 names a different row each time. Three rows and
    // three calls leave one row, because the last call is refused.
    editor->removeInputControllerAtIndex(0);
    editor->removeInputControllerAtIndex(0);
    editor->removeInputControllerAtIndex(0);
    EXPECT_EQ(editor->getActiveControllers()->getCount(), 1) << "the last row stays";
}

TEST_F(QualifierEditorTest, TheQualifierIsTheRowsAndTheAdditionalOneTogether)
{
    KTList* all = songs();
    KTRef<TestRejectQualifier> notBeta = KTRef<TestRejectQualifier>::retain(TestRejectQualifier::create("Beta"));
    // A row without a value contributes nothing, so the result is null and not a qualifier that
    // matches everything.
    EXPECT_EQ(editor->getQualifier(), nullptr) << "neither";
    editor->setAdditionalQualifier(notBeta.get());
    // With only one part present the very same object comes back, without a group around it.
    EXPECT_EQ(editor->getQualifier(), notBeta.get()) << "the additional one alone";
    setRowValue(0, KTSTR("ta"));
    // "ta" finds Beta and Delta; the additional qualifier then rejects Beta, which leaves Delta.
    // Had the two been joined by "or", Alpha and Gamma would have passed as well.
    EXPECT_EQ(titlesPassing(editor->getQualifier(), all), (std::vector<std::string>{"Delta"}));
    editor->setAdditionalQualifier(nullptr);
    EXPECT_EQ(titlesPassing(editor->getQualifier(), all), (std::vector<std::string>{"Beta", "Delta"}));
}

TEST_F(QualifierEditorTest, PresetSaveIsOfferedOnlyForAStoredPreset)
{
    // The preset generated from the rows has not been stored yet, so there is nothing that a plain
    // save could overwrite.
    EXPECT_FALSE(editor->validateActionName(KTSTR("presetSave")));
    // Stores the current preset under "New Preset", after which it has an identifier, and leaves a
    // sheet open.
    editor->presetSaveNew();
    ASSERT_NE(editor->getCurrentPreset()->getIdentifier(), nullptr);
    EXPECT_TRUE(editor->validateActionName(KTSTR("presetSave")));
    EXPECT_EQ(keysOf(editor->getPresets()), std::vector<std::string>{"New Preset"});
    // The first save's sheet has to be closed before the next save can open its own.
    editor->getRootView()->stopSheetController();
    editor->presetSaveNew();
    EXPECT_EQ(keysOf(editor->getPresets()), std::vector<std::string>{"New Preset"}) << "the second replaces the first";
}

TEST_F(QualifierEditorTest, AnAutoSearchPresetSearchesAtOnce)
{
    editor->setActionName(KTSTR("found"));
    editor->setResponder(recorder.get());
    KTQualifierEditorPreset* preset = presetOf({groupOf({titleContains("a")})});
    // Setting a preset without the autoSearch flag must fill the rows silently, so no action may
    // have been sent yet.
    editor->setCurrentPreset(preset);
    EXPECT_TRUE(recorder->received.empty());
    preset->setValueForKey(KTNumber::createWithBoolValue(true), KTSTR("autoSearch"));
    // The preset has to be set again, because the editor works on its own copy and does not notice
    // a flag changed on the original.
    editor->setCurrentPreset(preset);
    EXPECT_EQ(recorder->received, std::vector<std::string>{"found"});
    EXPECT_NE(editor->getCurrentPreset(), preset) << "a private copy";
    // Detaches the recorder so that the editor no longer has it as a target when teardown starts.
    editor->setResponder(nullptr);
}

TEST_F(QualifierEditorTest, APresetThatCannotBeCopiedLeavesTheCurrentOne)
{
    KTQualifierEditorPreset* before = editor->getCurrentPreset();
    // Null has no copy, so setCurrentPreset raises. The helper returns the exception caught, or
    // null if none was raised, which is why it is checked before its name is read.
    KTException* raised = KTCatchException([&] { editor->setCurrentPreset(nullptr); });
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised->getName()->getCString(), "KTInternalInconsistencyException");
    EXPECT_STREQ(raised->getReason()->getCString(), "KTQualifierEditorPreset copy error");
    // The current preset may be replaced only after the copy has succeeded; replacing it earlier
    // would leave the editor without a preset after a failure.
    EXPECT_EQ(editor->getCurrentPreset(), before);
}

TEST_F(QualifierEditorTest, GroupsAreAddedAsCopiesAndTheLastOneIsNeverRemoved)
{
    setRowValue(0, KTSTR("Al"));
    // Copies the selected group with its values and selects the copy, so the new tab at index 1
    // starts with the same "Al" row.
    editor->addItem();
    KTQualifierEditorPreset* preset = editor->getCurrentPreset();
    ASSERT_EQ(preset->getProxyGroups()->getCount(), 2);
    EXPECT_EQ(editor->getTabView()->getNumberOfItems(), 2);
    EXPECT_EQ(editor->getTabView()->getSelectedItemIndex(), 1);
    // Only Alpha contains "Al", which shows that the value came along with the copied row.
    EXPECT_EQ(titlesPassing(preset->getSelectedProxyGroup()->getPrimitiveQualifier(), songs()), std::vector<std::string>{"Alpha"});
    editor->removeItem();
    // The pointer taken before the removal still shows the new count: groups are added to and
    // removed from the preset in place. The tab items must change in step with them.
    EXPECT_EQ(preset->getProxyGroups()->getCount(), 1);
    EXPECT_EQ(editor->getTabView()->getSelectedItemIndex(), 0);
    editor->removeItem();
    EXPECT_EQ(preset->getProxyGroups()->getCount(), 1) << "the last group stays";
    EXPECT_EQ(editor->getTabView()->getNumberOfItems(), 1);
}

//==============================================================================
// The tab strip

TEST_F(QualifierEditorTest, TheStripMeasuresItsTabsAsASentence)
{
    editor->addItem();
    KTQualifierEditorTabsView* strip = editor->getTabsView();
    // Measures the words again; getGeometry only returns the result of the last measurement.
    strip->updateGeometry();
    const auto& geometry = strip->getGeometry();
    ASSERT_EQ(geometry.size(), 2u);
    KTFont* font = KTAppearance::getCurrentAppearance()->getSystemFont();
    // Expected widths come from the same system font the strip uses, so the test checks the added
    // margins and not the font's own metrics.
    auto width = [&](const char* text) { return font->getSizeOfString(KTString::createWithCString(text)).width; };
    EXPECT_EQ(geometry[0].tab.x, 34);
    EXPECT_FLOAT_EQ(geometry[0].tab.width, width("this") + 10);
    // The 18 added to the word is spelled out in its parts. If "and" measured 20, the join area
    // would be 38 wide.
    EXPECT_FLOAT_EQ(geometry[1].join.width, width("and") + 2 + 6 + 10);
    EXPECT_FLOAT_EQ(geometry[1].join.x, geometry[0].tab.x + geometry[0].tab.width);
    EXPECT_FLOAT_EQ(geometry[1].qualifierJoinWidth, width("all") + 4 + 6);
    // The first tab reads "this", later ones "of this" preceded by their own "all", "any" or
    // "none". That word lies inside the tab, so its width counts towards the tab's width.
    EXPECT_FLOAT_EQ(geometry[1].tab.width, width("of this") + 10 + geometry[1].qualifierJoinWidth);
    EXPECT_EQ(geometry[0].join.width, 0) << "the first tab has no join";

    const struct {
        int op;
        const char* word;
    } words[] = {{0, "any"}, {1, "all"}, {5, "none"}, {2, "???"}};
    for (const auto& w : words)
        EXPECT_STREQ(KTQualifierEditorTabsView::getTitleForQualifierJoinOperator(w.op)->getCString(), w.word);
    EXPECT_STREQ(KTQualifierEditorTabsView::getTitleForGroupJoinOperator(2)->getCString(), "not or");
}

TEST_F(QualifierEditorTest, ClicksSelectTabsAndTheJoinPopUpSetsTheOperator)
{
    editor->addItem();
    KTQualifierEditorTabsView* strip = editor->getTabsView();
    strip->updateGeometry();
    // A copy, not a reference, because clicks may make the strip measure itself again while the
    // old rectangles are still in use.
    const auto geometry = strip->getGeometry();
    // Clicks dx from the left edge of the rectangle at half its height. Strip coordinates are
    // turned into screen coordinates because the input records carry those.
    auto clickAt = [&](_KTRect rect, float dx) {
        const _KTPoint p = strip->transformPointToScreen(KTMakePoint(rect.x + dx, rect.y + rect.height / 2));
        // The release is queued before the press is delivered. Handling the press may wait for the
        // release in a loop of its own, and that loop would find nothing if the release came
        // later.
        headless()->postInputEvent(mouseRecord(Kind::MouseUp, window.get(), p.x, p.y));
        headless()->deliverInputEvent(mouseRecord(Kind::MouseDown, window.get(), p.x, p.y));
    };
    // The added group's tab was selected, so reaching index 0 proves that the click did it.
    clickAt(geometry[0].tab, 5);
    EXPECT_EQ(editor->getTabView()->getSelectedItemIndex(), 0);

    KTGroupQualifier* second = editor->getCurrentPreset()->getProxyGroupAtIndex(1);
    using namespace Platform::KeySymbol;
    // The keys are queued before the click for the same reason: the pop-up reads them while it is
    // open, inside the handling of the press. Down moves from "and" to "and not", and Return
    // chooses it.
    headless()->postInputEvent(keyRecord(Kind::KeyDown, window.get(), Down, 0, 0));
    headless()->postInputEvent(keyRecord(Kind::KeyDown, window.get(), Return, 13, 13));
    // Asks for the geometry again, since selecting the other tab may have changed the layout.
    clickAt(strip->getGeometry()[1].join, 3);
    EXPECT_EQ(second->getGroupJoinOperator(), 5) << "from and to and not";
    EXPECT_EQ(editor->getTabView()->getSelectedItemIndex(), 0) << "the join word does not select";

    // Tab titles are not rewritten when an operator changes, so they are refreshed here. The title
    // gives the group join first, then the row join, where 1 reads "and" rather than the strip's
    // "all".
    editor->updateTabViewItemNames();
    EXPECT_STREQ(editor->getTabView()->getItemAtIndex(1)->getTitle()->getCString(), "and not/and");
}

//==============================================================================
// Presets

TEST_F(QualifierEditorTest, GroupsFoldFromTheLeftSkippingEmptyOnes)
{
    KTList* all = songs();
    // The first group finds Alpha, the third finds Beta (5 is above 4.5) and is joined by "or".
    // The empty group between them is joined by "and"; if it counted as matching nothing, Alpha
    // would be lost.
    KTQualifierEditorPreset* three = presetOf({groupOf({titleContains("lph")}), groupOf({}, 1), groupOf({ratingAbove(4.5)}, 0)});
    EXPECT_EQ(titlesPassing(three->getQualifier(), all), (std::vector<std::string>{"Alpha", "Beta"})) << "g1 or g3";
    KTQualifierEditorPreset* one = presetOf({groupOf({titleContains("a"), ratingAbove(3)})});
    EXPECT_EQ(titlesPassing(one->getQualifier(), all), (std::vector<std::string>{"Beta", "Gamma"}));
    // With no rows at all there is no qualifier. Callers have to treat null as no restriction.
    EXPECT_EQ(presetOf({groupOf({})})->getQualifier(), nullptr);
    EXPECT_EQ(presetOf({})->getQualifier(), nullptr);
}

TEST_F(QualifierEditorTest, ThePreferenceRecordRoundTrips)
{
    // The name becomes part of the preference key, here "KTQualifierEditor.songs", so editors with
    // different names keep separate records.
    editor->setPresetsPreferencesName(KTSTR("songs"));
    KTQualifierEditorPreset* stored = presetOf({groupOf({titleContains("Be")})});
    stored->setTitle(KTSTR("Bees"));
    // A folder in the preset list is simply a nested dictionary, so loading has to restore values
    // of two kinds: presets and dictionaries.
    KTDictionary* folder = KTDictionary::createWithObjectsAndKeys(stored, KTSTR("Bees"), nullptr);
    editor->getPresets()->setObjectForKey(folder, KTSTR("Insects"));
    editor->getRecentFinds()->addObject(KTSTR("last"));
    // This value belongs to the current preset and not to a stored one; the record has to carry
    // both.
    setRowValue(0, KTSTR("mm"));
    editor->savePresets();
    ASSERT_NE(KTPreferences::getDefaultPreferences()->getObjectForKey(KTSTR("KTQualifierEditor.songs")), nullptr);

    KTRef<KTQualifierEditor> again = KTRef<KTQualifierEditor>::adopt(KTNewObject<KTQualifierEditor>());
    again->setObjectClassDescription(TestSong::getClassDescriptionOfClass());
    // Templates must be in place before loadPresets, because a loaded row whose key path has no
    // template is left out.
    again->addTemplatesFromList(editor->getTemplates());
    again->setPresetsPreferencesName(KTSTR("songs"));
    again->loadPresets();
    EXPECT_TRUE(again->arePresetsLoaded());
    auto* loadedFolder = KTCast<KTDictionary>(again->getPresets()->getObjectForKey(KTSTR("Insects")));
    ASSERT_NE(loadedFolder, nullptr);
    auto* loaded = KTCast<KTQualifierEditorPreset>(loadedFolder->getObjectForKey(KTSTR("Bees")));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(titlesPassing(loaded->getQualifier(), songs()), std::vector<std::string>{"Beta"});
    EXPECT_EQ(titlesPassing(again->getQualifier(), songs()), std::vector<std::string>{"Gamma"}) << "the current preset's rows";
    ASSERT_EQ(again->getRecentFinds()->getCount(), 1);
    EXPECT_STREQ(static_cast<KTString*>(again->getRecentFinds()->getObjectAtIndex(0))->getCString(), "last");
    again->responderHierarchyWillBeReleased();
}

TEST_F(QualifierEditorTest, UnarchivedPresetsGetDistinctIdentifiers)
{
    // Two presets that are alike in content, so a difference between the copies' identifiers
    // cannot come from their groups.
    KTList* two = KTList::createWithObjects(presetOf({groupOf({})}), presetOf({groupOf({})}), nullptr);
    auto* copies = KTCast<KTList>(KTQualifierEditorPreset::createCopyOfObject(two));
    ASSERT_NE(copies, nullptr);
    KTString* first = static_cast<KTQualifierEditorPreset*>(copies->getObjectAtIndex(0))->getIdentifier();
    KTString* second = static_cast<KTQualifierEditorPreset*>(copies->getObjectAtIndex(1))->getIdentifier();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(first->isEqualTo(second));
}

// Builds the shape loadPresets expects: a dictionary whose "presets" entry is a dictionary of
// presets by name. The name "p" must not show up among the editor's presets if the record is
// refused.
KTDictionary* recordWithPreset(KTQualifierEditorPreset* preset)
{
    return KTDictionary::createWithObjectsAndKeys(KTDictionary::createWithObjectsAndKeys(preset, KTSTR("p"), nullptr), KTSTR("presets"), nullptr);
}

TEST_F(QualifierEditorTest, ABadPreferenceValueIsIgnored)
{
    editor->setPresetsPreferencesName(KTSTR("songs"));
    // Lives only in the editor and not in the preferences, so finding it afterwards shows that a
    // refused record leaves the existing presets as they were.
    editor->getPresets()->setObjectForKey(presetOf({groupOf({})}), KTSTR("Kept"));
    KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    KTRef<TestSong> song = KTRef<TestSong>::retain(TestSong::create("x", 1, 1));
    // A group inside itself would fold forever.
    KTGroupQualifier* ring = groupOf({});
    ring->getQualifiers()->addObject(ring);
    // The data must be made while the group still contains itself; that is the fault being tested.
    KTData* ringData = archiver->getDataForRootObject(recordWithPreset(presetOf({ring})));
    // Opens the cycle once it has been archived, since a reference-counted group that holds itself
    // would not be freed.
    ring->getQualifiers()->removeAllObjects();
    // The values go wrong one level deeper each time after the ring: no data at all, data that is
    // no archive, a root that is no dictionary, "presets" that is no dictionary, and finally an
    // entry that is no preset.
    KTObject* values[] = {
        ringData,
        KTSTR("not data"),
        KTData::createWithBytes("garbage", 7),
        archiver->getDataForRootObject(KTList::createWithObjects(KTSTR("x"), nullptr)),
        archiver->getDataForRootObject(KTDictionary::createWithObjectsAndKeys(song.get(), KTSTR("presets"), nullptr)),
        archiver->getDataForRootObject(KTDictionary::createWithObjectsAndKeys(
            KTDictionary::createWithObjectsAndKeys(KTSTR("not a preset"), KTSTR("p"), nullptr), KTSTR("presets"), nullptr)),
    };
    for (KTObject* value : values) {
        KTPreferences::getDefaultPreferences()->setObjectForKey(value, KTSTR("KTQualifierEditor.songs"));
        editor->loadPresets();
        // A refused record still counts as loaded, so arePresetsLoaded says that loading was
        // attempted, not that anything was found.
        EXPECT_TRUE(editor->arePresetsLoaded());
        EXPECT_EQ(keysOf(editor->getPresets()), std::vector<std::string>{"Kept"});
    }
}

TEST_F(QualifierEditorTest, APresetRowWithoutATemplateIsLeftOutWithALogLine)
{
    LogCapture log;
    // "tempo" is not among the key paths given templates in SetUp. It is placed first, so the test
    // also shows that leaving a row out does not stop the rows after it.
    KTValueQualifier* tempo = valueQualifier(KTNumberValueQualifier::getClassDescriptionOfClass(), "tempo",
        "KTHighLevelQualifierOperatorGreaterThan", KTNumber::createWithIntValue(100));
    editor->setCurrentPreset(presetOf({groupOf({tempo, titleContains("a")})}));
    ASSERT_EQ(editor->getActiveControllers()->getCount(), 1);
    EXPECT_STREQ(row(0)->getKeyPath()->getCString(), "title");
    EXPECT_TRUE(log.contains("KTQualifierEditor: a preset row on 'tempo' has no template and is left out"));
}

TEST_F(QualifierEditorTest, APresetFileExportedFromTheListImportsIntoAnotherEditor)
{
    KTQualifierEditorPreset* stored = presetOf({groupOf({titleContains("lph")}), groupOf({ratingAbove(4.5)}, 0)});
    editor->getPresets()->setObjectForKey(stored, KTSTR("Mine"));
    // Opens the list of presets as a sheet on the editor's window.
    editor->presetSelect();
    KTDictionaryEditor* list = editor->getPresetListEditor();
    ASSERT_EQ(editor->getRootView()->getSheetController(), list);
    KTOutlineView* outline = list->getOutlineView();
    outline->setSelectedItems(KTList::createWithObjects(outline->getItemForRow(0), nullptr));
    // Passes the selection made in code on to the display group that the association maintains, so
    // that the export works on the selected preset.
    KTCast<KTDictionaryEditorAssoc>(outline->getOutlineViewDataSource())->updateMaintainedDisplayGroup(true);
    const std::string path = (preferences.folder() / "mine.wqpreset").string();
    // Answers are queued beforehand because the dialog is asked from within performExport and must
    // find its answer there.
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(path);
    list->performExport();
    list->ok();
    EXPECT_EQ(editor->getRootView()->getSheetController(), nullptr);

    KTRef<KTQualifierEditor> other = KTRef<KTQualifierEditor>::adopt(KTNewObject<KTQualifierEditor>());
    // This editor is in no window and does not open its list as a sheet, so the list is given its
    // dictionary by hand.
    other->getPresetListEditor()->setRootObject(other->getPresets());
    // Called for its effect: it makes the list editor build its view, and the result is not
    // needed.
    other->getPresetListEditor()->getView();
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({path});
    other->getPresetListEditor()->performImport();
    // The preset arrives under "Mine" although the file is called "mine", so the name comes from
    // the file's contents.
    auto* imported = KTCast<KTQualifierEditorPreset>(other->getPresets()->getObjectForKey(KTSTR("Mine")));
    ASSERT_NE(imported, nullptr);
    // Needs both groups and the "or" between them to survive: Alpha comes from the title, Beta
    // from the rating.
    EXPECT_EQ(titlesPassing(imported->getQualifier(), songs()), (std::vector<std::string>{"Alpha", "Beta"}));
    other->responderHierarchyWillBeReleased();
}

//==============================================================================
// The binding to a display group

TEST_F(QualifierEditorTest, FilterModeFiltersAndFetchModeFetches)
{
    // Mode 0 hands the editor's qualifier to the group for a fetch; mode 1 uses it to filter the
    // objects the group already has.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        KTRef<KTDisplayGroup> group = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
        KTRef<TestObjectProvider> provider = KTRef<TestObjectProvider>::adopt(KTNewObject<TestObjectProvider>());
        KTAssign(provider->answer, songs());
        group->setObjectClassDescription(TestSong::getClassDescriptionOfClass());
        group->setFetchHandler(provider.get());
        group->setObjects(songs());
        KTRef<KTQualifierEditorAssoc> association = KTRef<KTQualifierEditorAssoc>::adopt(KTNewObject<KTQualifierEditorAssoc>());
        // The object, mode and binding are set before the connection is established. The key is
        // null because the aspect is bound to the display group as a whole and not to one of its
        // keys.
        association->setObject(editor.get());
        association->setMode(mode);
        association->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, group.get());
        association->establishConnection();
        setRowValue(0, KTSTR("ta"));
        editor->find();
        if (mode == 0) {
            // Exactly one fetch: connecting must not cause one, only find() does. The filter stays
            // null, or the fetched objects would be narrowed a second time.
            EXPECT_EQ(provider->fetchCount, 1);
            EXPECT_NE(group->getFetchQualifier(), nullptr);
            EXPECT_EQ(group->getFilterQualifier(), nullptr);
        } else {
            EXPECT_EQ(provider->fetchCount, 0);
            // Filtering changes the displayed objects only; the group keeps its four, so another
            // search can bring the hidden ones back.
            EXPECT_EQ(titlesPassing(nullptr, group->getDisplayedObjects()), (std::vector<std::string>{"Beta", "Delta"}));
            EXPECT_EQ(group->getObjects()->getCount(), 4) << "the objects stay";
        }
        // The editor lives on into the next pass, so it is disconnected here; otherwise the next
        // find() could still reach this pass's display group.
        association->breakConnection();
        association->unbind();
    }
}

TEST_F(QualifierEditorTest, AnEditorAssociationOnAnotherObjectStaysUnconnected)
{
    LogCapture log;
    KTRef<KTQualifierEditorAssoc> association = KTRef<KTQualifierEditorAssoc>::adopt(KTNewObject<KTQualifierEditorAssoc>());
    KTRef<KTButton> button = KTRef<KTButton>::adopt(KTNewObject<KTButton>());
    association->setObject(button.get());
    // A wrong kind of object raises no exception: the association logs a line and stays
    // unestablished, so callers must check isEstablished to learn of it.
    association->establishConnection();
    EXPECT_FALSE(association->isEstablished());
    EXPECT_TRUE(log.contains("KTQualifierEditorAssoc requires a KTQualifierEditor"));
    EXPECT_FALSE(association->isValidForObject(button.get()));
    EXPECT_TRUE(association->isValidForObject(editor.get()));
}

} // namespace
