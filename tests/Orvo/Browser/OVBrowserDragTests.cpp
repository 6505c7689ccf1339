// Phrases and folders dragged from the browser onto keys, and keys dragged
// onto keys of the key table: what goes on the pasteboard, the feedback and
// highlights while hovering, and what a drop does to the program.
#include "BrowserTestSupport.h"

#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"

namespace {

// The tests call the controller's drag methods directly, without a pointer, in the order of a real
// drag: fill the pasteboard, optionally hover, then drop. One drag pasteboard serves all of them,
// so a drop acts on whatever the latest drag left there.
class BrowserDragTest : public BrowserTest {
protected:
    void TearDown() override
    {
        // The current event is static state that dragKey() sets. It is cleared before the base
        // class tears down, so no later code finds the modifier keys still held.
        KTEvent::setCurrentEvent(nullptr);
        BrowserTest::TearDown();
    }
    KTPasteboard* pasteboard() { return KTPasteboard::getDragPasteboard(); }
    // Rows run against the keys, and a key above the table's top edge gives a negative row: key 70
    // is row 2, key 74 is row -2.
    static int rowOf(int key) { return OVProcessorController::getTableViewRowForKey(key); }
    // Starts a drag of the key's row with the modifier keys held.
    bool dragKey(int key, int keyFlags)
    {
        // The controller is handed neither the key nor the modifiers: it has to find them in the
        // table's selection and the current event, so both must be set before it is asked. False
        // means that the drag is refused.
        table->selectRow(rowOf(key), false);
        KTEvent::setCurrentEvent(KTEvent::createMouseEventWith(KTMouseDownEvent, KTMakePoint(0, 0), 1, KTPrimaryMouseButton, keyFlags));
        return controller->tableViewWillProvideSelectedObjects(table, pasteboard());
    }
    bool dragBrowserItems(std::initializer_list<KTObject*> items)
    {
        KTList* list = KTList::createWithObjects(nullptr);
        for (KTObject* item : items)
            list->addObject(item);
        return controller->browserWillProvideItems(browser, list, pasteboard());
    }
    bool drop(int key) { return controller->tableViewWillPerformDragging(table, pasteboard(), rowOf(key)); }
    std::string titleOnKey(int key)
    {
        OVKeyMapping* mapping = program()->getMappingForKey(uint8_t(key));
        return mapping ? textOf(mapping->getTitle()) : "(none)";
    }
    // The phrase names from key on upward, as many as are mapped without a gap.
    std::vector<std::string> phraseNamesFrom(int key)
    {
        std::vector<std::string> names;
        // The bound is tested before the lookup, so key 128 is never asked for. A phrase without
        // sound files gives "?", which keeps the later names in their places.
        for (; key <= 127 && program()->getArrangementForKey(uint8_t(key)); ++key) {
            KTList* files = program()->getArrangementForKey(uint8_t(key))->getAllSoundFilePaths();
            names.push_back(files->getCount() ? textOf(static_cast<KTFilePath*>(files->getObjectAtIndex(0))->getLastPathComponentWithoutExtension()) : "?");
        }
        return names;
    }
    void pressKey(int key)
    {
        // No note-off follows, so the key counts as held for the rest of the test.
        instrument->enqueueEvent(KTAudioProcessorEvent::createWithMidiEvent(KTMidiEvent::createNoteOnEvent(0, key, 100), 0));
        ping();
    }
};

TEST_F(BrowserDragTest, CommandDragMovesAKeyWithItsSettingsAndOptionOrCommandShiftCopiesIt)
{
    // The feedback is the number the hover call returns: 4 where the source key is emptied, 1
    // where it keeps its mapping.
    const struct {
        int flags;
        int feedback;
        bool sourceStays;
    } cases[] = {{KTCommandKeyFlag, 4, false}, {KTOptionKeyFlag, 1, true}, {KTCommandKeyFlag | KTOptionKeyFlag, 1, true},
        // Ctrl+Shift copies where the window manager takes Alt-drags.
        {KTCommandKeyFlag | KTShiftKeyFlag, 1, true}};
    for (const auto& c : cases) {
        // Without the reset, key 64 would still hold the mapping dropped there by the case before.
        program()->resetMappings();
        OVKeyMapping* source = mapPhrase(60);
        // Both numbers differ from each other and are exact in binary, so the landed values can be
        // compared with EXPECT_EQ.
        source->setGain(0.5f);
        source->setPanorama(-0.25f);
        source->setTitle(KTSTR("Sixty"));
        ASSERT_TRUE(dragKey(60, c.flags)) << c.flags;
        // The presence of this type tells a copy from a move. Its content is a mere placeholder.
        EXPECT_EQ(pasteboard()->getObjectForType(KTSTR("OVArrangementCopyPboardType")) != nullptr, c.sourceStays);
        if (c.sourceStays) {
            EXPECT_EQ(textOf(KTCast<KTString>(pasteboard()->getObjectForType(KTSTR("OVArrangementCopyPboardType")))), "dummy");
        }
        EXPECT_EQ(controller->tableViewWillUpdateDraging(table, pasteboard(), rowOf(64)), c.feedback) << c.flags;
        // Hovering moves the table's selection along to the row under the pointer.
        EXPECT_EQ(table->getLastSelectedRow(), rowOf(64));
        ASSERT_TRUE(drop(64)) << c.flags;
        OVKeyMapping* landed = program()->getMappingForKey(64);
        ASSERT_NE(landed, nullptr);
        EXPECT_EQ(landed->getGain(), 0.5f);
        EXPECT_EQ(landed->getPanorama(), -0.25f);
        EXPECT_EQ(program()->getMappingForKey(60) != nullptr, c.sourceStays) << c.flags;
        EXPECT_EQ(controller->getSelectedKeyMapping(), landed);
    }
}

TEST_F(BrowserDragTest, WithoutModifiersOrAPhraseNoKeyDragStartsAndAKeyIsNotDroppedOnItself)
{
    mapPhrase(60);
    EXPECT_FALSE(dragKey(60, 0));
    EXPECT_FALSE(dragKey(61, KTCommandKeyFlag));
    ASSERT_TRUE(dragKey(60, KTCommandKeyFlag));
    // The mapping object itself is compared, so a refused drop may neither remove the mapping nor
    // put an equal one in its place.
    OVKeyMapping* before = program()->getMappingForKey(60);
    EXPECT_FALSE(drop(60));
    EXPECT_EQ(program()->getMappingForKey(60), before);
}

TEST_F(BrowserDragTest, AHeldKeyKeepsItsMappingWhenMovedSoTheMoveBecomesACopy)
{
    mapPhrase(60);
    pressKey(60);
    // The same Command drag empties key 60 in the move case above. Here only the sounding note
    // differs, and both keys end up mapped.
    ASSERT_TRUE(dragKey(60, KTCommandKeyFlag));
    ASSERT_TRUE(drop(64));
    EXPECT_NE(program()->getMappingForKey(60), nullptr);
    EXPECT_NE(program()->getMappingForKey(64), nullptr);
}

TEST_F(BrowserDragTest, AFolderOfFivePhrasesMapsUpwardFromTheDropKeyAndLightsTheirRows)
{
    OVSoundbank* bank = addBank("five", {{"/Five/p1.wav", 220.0}, {"/Five/p2.wav", 230.0}, {"/Five/p3.wav", 240.0},
                                            {"/Five/p4.wav", 250.0}, {"/Five/p5.wav", 260.0}});
    ASSERT_NE(bank, nullptr);
    ASSERT_TRUE(dragBrowserItems({member(bank, "/Five")}));
    // The pasteboard carries the number of phrases, the bank's identifier and the folder's path
    // inside the archive, "/Five", rather than a path on disk.
    EXPECT_EQ(KTCast<KTNumber>(pasteboard()->getObjectForType(KTSTR("count")))->getIntValue(), 5);
    EXPECT_EQ(textOf(KTCast<KTString>(pasteboard()->getObjectForType(KTSTR("archiveIdentifier")))), "org.zephra.test.five");
    KTFilePath* carried = controller->getFilePathFromPasteboard(pasteboard());
    ASSERT_TRUE(KTCast<KTFileArchiveFilePath>(carried));
    EXPECT_EQ(textOf(carried->getPosixPath()), "/Five");

    // Key 70 is row 2: the five keys 70 to 74 are rows 2 down to -2, of which 0 to 2 are shown.
    EXPECT_EQ(controller->tableViewWillUpdateDraging(table, pasteboard(), rowOf(70)), 4);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(table->isRowHighlighted(row), row <= 2) << row;
    ASSERT_TRUE(drop(70));
    EXPECT_EQ(phraseNamesFrom(70), (std::vector<std::string>{"p1", "p2", "p3", "p4", "p5"}));
    EXPECT_EQ(program()->getMappingForKey(69), nullptr);
    EXPECT_EQ(controller->getSelectedKeyMapping(), program()->getMappingForKey(70));
    EXPECT_FALSE(table->isRowHighlighted(2));

    // Near the top of the key range nothing is mapped above 127.
    program()->resetMappings();
    // Keys 125, 126 and 127 take p1 to p3, while p4 and p5 find no key. The drop still counts as
    // performed.
    ASSERT_TRUE(dragBrowserItems({member(bank, "/Five")}));
    ASSERT_TRUE(controller->tableViewWillPerformDragging(table, pasteboard(), OVProcessorController::getTableViewRowForKey(125)));
    EXPECT_EQ(phraseNamesFrom(125), (std::vector<std::string>{"p1", "p2", "p3"}));
}

TEST_F(BrowserDragTest, ASortListAboveTheFolderOrdersThePhrasesByNamePrefix)
{
    OVSoundbank* bank = addFixtureBank();
    ASSERT_NE(bank, nullptr);
    ASSERT_TRUE(dragBrowserItems({member(bank, "/Phrases")}));
    ASSERT_TRUE(drop(48));
    // The browser lists this folder as A1, B1, C1, so B1 coming first shows the sort list at work.
    EXPECT_EQ(phraseNamesFrom(48), (std::vector<std::string>{"B1", "A1", "C1"}));

    KTList* prefixes = KTList::createWithObjects(KTSTR("B"), KTSTR("A"), nullptr);
    auto compare = [&](const char* a, const char* b, KTList* list) {
        return OVProcessorController::compareUsingFileNamePrefix(posixFilePath(a), posixFilePath(b), list);
    };
    // The place of the matching prefix decides. With B, A the file B1 ranks 0 and A1 ranks 1, so
    // A1 sorts after B1. C1 matches nothing and follows the listed ones, and two files without a
    // match are equal, as are all files when the list is empty or null.
    EXPECT_EQ(compare("/x/A1", "/x/B1", prefixes), 1);
    EXPECT_EQ(compare("/x/B1", "/x/C1", prefixes), -1);
    EXPECT_EQ(compare("/x/C1", "/x/D1", prefixes), 0);
    EXPECT_EQ(compare("/x/A1", "/x/B1", KTList::createWithObjects(nullptr)), 0);
    EXPECT_EQ(compare("/x/A1", "/x/B1", nullptr), 0);
}

TEST_F(BrowserDragTest, ABrowserPhraseIsDraggedFittedAndASingleItemOnly)
{
    OVSoundbank* bank = addFixtureBank();
    ASSERT_NE(bank, nullptr);
    ASSERT_TRUE(dragBrowserItems({member(bank, "/Phrases/A1.wav")}));
    EXPECT_NE(pasteboard()->getObjectForType(KTSTR("OVArrangementPboardType")), nullptr);
    EXPECT_EQ(controller->tableViewWillUpdateDraging(table, pasteboard(), rowOf(64)), 4);
    ASSERT_TRUE(drop(64));
    EXPECT_EQ(phraseNamesFrom(64), std::vector<std::string>{"A1"});

    // Refused: a bank, a folder holding a folder, an unreadable file, two items.
    EXPECT_FALSE(dragBrowserItems({bank}));
    EXPECT_FALSE(dragBrowserItems({member(bank, "/")}));
    EXPECT_FALSE(dragBrowserItems({member(bank, "/Phrases/notes.txt")}));
    // The capture starts just before the drag of two items, so the exact comparison covers the log
    // of that refusal alone.
    LogLines log;
    EXPECT_FALSE(dragBrowserItems({member(bank, "/Phrases/A1.wav"), member(bank, "/Phrases/B1.wav")}));
    EXPECT_EQ(log.lines, std::vector<std::string>{"Function browserWillProvideItems not implemented yet in Orvo/OVProcessorController."});

    // A pasteboard of anything else is refused and gets no feedback.
    pasteboard()->reset();
    pasteboard()->setObjectForType(KTSTR("text"), KTSTR("KTStringPboardType"), 0);
    EXPECT_EQ(controller->tableViewWillUpdateDraging(table, pasteboard(), rowOf(60)), 0);
    EXPECT_FALSE(drop(60));
}

} // namespace
