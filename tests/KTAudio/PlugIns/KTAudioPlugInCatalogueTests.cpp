// The plug-in catalogue: scans, remembered verdicts, missing and changed
// binaries, cancelling, look-ups, menu trees, the kinds' switches, the mixer
// slot's archive form, and a real plug-in from the system where one is
// installed.
#include "KTAudioPlugInTestSupport.h"

#include "../Mixer/KTAudioMixerTestSupport.h"
#include "KTAudio/Mixer/KTAudioMixerInsert.h"
#include "KTAudio/PlugIns/KTAppleAudioComponent.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Processors/KTSimpleReverb.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Model/KTSortOrdering.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Runtime/KTScopeExit.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"
#include "Platform/PlugIns/PlatformAudioComponents.h"

#include <sys/stat.h>
#include <utime.h>

#include <cmath>

namespace {
// The cast is unchecked, so the list must hold descriptions and the index must lie below its
// count.
KTAudioPlugInDescription* at(KTList* list, int index)
{
    return static_cast<KTAudioPlugInDescription*>(list->getObjectAtIndex(index));
}

// Asks for the catalogue afresh on each call, so it is also able to start the first scan. With two
// entries of the same title the one earlier in the catalogue wins, and null comes back when none
// matches, so a caller that uses the result directly relies on the title being there.
KTAudioPlugInDescription* withTitle(const char* title)
{
    KTList* catalogue = KTAudioPlugInDescription::getPlugInDescriptions();
    // An entry may carry no title, which is why the title is tested for null before it is
    // compared.
    for (int i = 0; i < catalogue->getCount(); ++i)
        if (at(catalogue, i)->getTitle() && at(catalogue, i)->getTitle()->isEqualToCString(title))
            return at(catalogue, i);
    return nullptr;
}

// Keeps the catalogue's own order, so a comparison with a list of names checks the sorting as well
// as the contents. Unlike withTitle() it takes for granted that each entry has a title.
std::vector<std::string> titles()
{
    std::vector<std::string> result;
    KTList* catalogue = KTAudioPlugInDescription::getPlugInDescriptions();
    for (int i = 0; i < catalogue->getCount(); ++i)
        result.push_back(at(catalogue, i)->getTitle()->getCString());
    return result;
}

// Gives a file a chosen age without touching its contents, so a test can make a binary look
// changed without waiting for the clock. Access and modification time get the same value, in whole
// seconds.
void setModificationTime(const std::string& path, time_t seconds)
{
    struct utimbuf times = {seconds, seconds};
    utime(path.c_str(), &times);
}
} // namespace

class CatalogueTest : public PlugInTest {
protected:
    // Has to come before the first request for the catalogue if that scan is to cover VST
    // binaries, because the request itself runs the scan with the switches as they stand.
    void enableVST() { KTAudioPlugInDescription::setPlugInKindEnabled(KTAudioPlugInKindVST, true); }
    // A fresh program: the catalogue comes back from the preferences file.
    void relaunch()
    {
        // The order matters: the preferences are written out first, then the catalogue and the
        // preferences object are dropped, and last the path is named again. Dropping them before
        // the store would lose the verdicts that the next catalogue is meant to read.
        prefs()->storeNow();
        KTAudioPlugInDescription::_releaseCatalogue();
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/Test Preferences.plist").c_str()));
    }
};

TEST_F(CatalogueTest, WithEmptyPreferencesOnlyTheInternalReverbIsCatalogued)
{
    // The module is placed in the scanned folder on purpose: the single entry below then comes
    // from the kind being off and not from an empty folder.
    install("effect", "Effect.so");
    KTList* catalogue = KTAudioPlugInDescription::getPlugInDescriptions();
    ASSERT_EQ(catalogue->getCount(), 1);
    KTAudioPlugInDescription* reverb = at(catalogue, 0);
    EXPECT_STREQ(reverb->getIdentifier()->getCString(), "Brevant Reverb");
    EXPECT_EQ(reverb->getKind(), KTAudioPlugInKindInternal);
    // One channel in and two out is the reverb's only pair, as the count of 1 on the next check
    // confirms.
    EXPECT_TRUE(reverb->supportsChannelFormats(1, 2));
    EXPECT_EQ(reverb->_getSupportedChannelFormats()->getCount(), 1);
    EXPECT_EQ(delegate.analysed, 0) << "no VST binary is tested while the kind is off";
    KTAudioProcessor* processor = reverb->createInstance();
    ASSERT_NE(KTCast<KTSimpleReverb>(processor), nullptr);
    // An instance refers back to the very description it was made from, so the comparison is by
    // pointer.
    EXPECT_EQ(processor->getPlugInDescription(), reverb);
    EXPECT_FALSE(KTAudioPlugInDescription::isPlugInKindEnabled(KTAudioPlugInKindAudioUnit));
    EXPECT_TRUE(KTAudioPlugInDescription::isPlugInKindEnabled(KTAudioPlugInKindInternal));
}

TEST_F(CatalogueTest, AScanTestsNewBinariesOnceAndRemembersTheVerdicts)
{
    enableVST();
    install("effect", "Effect.so");
    install("crash", "Crasher.so");
    // Lies two folders deep, so its entry below also shows that the scan descends into subfolders.
    install("synth", "Instruments/Synth.vst/Synth.so");
    TestProgressPanel panel;
    // The delegate keeps a plain pointer, so the panel has to be set before the first scan and to
    // live as long as scans can reach it.
    delegate.panel = &panel;
    // This first request runs the scan. The order is by title and not by the order of
    // installation, with the internal reverb sorted in among the VST entries.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Crasher", "Effect", "Reverb", "Synth"}));
    EXPECT_EQ(delegate.analysed, 3);
    EXPECT_EQ(panel.opened, 1);
    EXPECT_FALSE(panel.visible) << "the scan closes the panel it opened";
    EXPECT_EQ(withTitle("Crasher")->getValidationState(), KTAudioPlugInFailed);
    EXPECT_FALSE(withTitle("Crasher")->isEnabled());
    EXPECT_TRUE(withTitle("Effect")->isEnabled());
    EXPECT_EQ(KTAudioPlugInDescription::getInstrumentPlugInDescriptions()->getCount(), 1);
    // The three are Crasher, Effect and Reverb: a binary that failed its test stays listed here as
    // a disabled effect, while Synth is counted only among the instruments.
    EXPECT_EQ(KTAudioPlugInDescription::getEffectPlugInDescriptions()->getCount(), 3);

    relaunch();
    // Set back to zero after the relaunch, so the count below belongs to the second catalogue
    // alone; without this it would still read 3.
    delegate.analysed = 0;
    EXPECT_EQ(titles(), (std::vector<std::string>{"Crasher", "Effect", "Reverb", "Synth"}));
    EXPECT_EQ(delegate.analysed, 0) << "a known binary is not tested again, a failed one neither";
    EXPECT_TRUE(withTitle("Effect")->isEnabled());
    // The entry restored from the preferences must still be able to load its module, not merely
    // show a title. The reference keeps the instance alive for the check.
    KTRef<KTAudioProcessor> effect = KTRef<KTAudioProcessor>::retain(withTitle("Effect")->createInstance());
    EXPECT_TRUE(KTCast<KTAudioVSTPlugIn>(effect.get()));
}

TEST_F(CatalogueTest, ChangedBinariesAreTestedAgainAndMissingOnesKeptDisabled)
{
    enableVST();
    const std::string changing = install("effect", "Changing.so");
    const std::string leaving = install("effect", "Leaving.so");
    // A fixed time in the past makes the later change certain: had the file kept its time of
    // installation, the test would depend on the clock and on the file system's resolution.
    setModificationTime(changing, 1000000000);
    KTAudioPlugInDescription::getPlugInDescriptions();
    ASSERT_EQ(delegate.analysed, 2);

    // The contents stay the same and only the time moves, from 1000000000 to 1100000000, so the
    // time alone is enough to have a binary tested again.
    setModificationTime(changing, 1100000000);
    // The file goes but its entry does not: the rescan marks it as missing, which keeps it in the
    // catalogue under its title.
    std::filesystem::remove(leaving);
    delegate.analysed = 0;
    KTAudioPlugInDescription::rescanPlugInDescriptions();
    EXPECT_EQ(delegate.analysed, 1) << "only the changed binary";
    EXPECT_EQ(delegate.messages.back(), "") << "the rescan ends with an empty message";
    EXPECT_EQ(titles(), (std::vector<std::string>{"Changing", "Leaving", "Reverb"})) << "the old entry was replaced, not kept beside";
    KTAudioPlugInDescription* gone = withTitle("Leaving");
    EXPECT_EQ(gone->getValidationState(), KTAudioPlugInMissing);
    EXPECT_FALSE(gone->isEnabled());
    EXPECT_EQ(gone->createInstance(), nullptr);

    // Changing.so has not been touched since the last rescan, so the single test counted below can
    // only be that of the binary that returned.
    install("effect", "Leaving.so");
    delegate.analysed = 0;
    KTAudioPlugInDescription::rescanPlugInDescriptions();
    EXPECT_EQ(delegate.analysed, 1) << "a missing binary found again is tested again";
    EXPECT_EQ(withTitle("Leaving")->getValidationState(), KTAudioPlugInPassed);
}

TEST_F(CatalogueTest, TheEarlierFolderWinsATitleAndWellKnownBinariesCountAsPresent)
{
    enableVST();
    const std::string second = folder + "/second";
    std::filesystem::create_directories(second);
    std::filesystem::copy_file(fakeVSTPath("effect"), second + "/Same.so");
    // Known.so exists only in the second folder, while Same.so is in both, so one name tests the
    // search order and the other tests the well-known list.
    std::filesystem::copy_file(fakeVSTPath("effect"), second + "/Known.so");
    install("effect", "Same.so");
    // Replaces the folder the fixture had set. The entries are separated by colons and searched
    // from left to right, so vstFolder comes before the second folder.
    setenv("VST_PATH", (vstFolder + ":" + second).c_str(), 1);
    // No file exists at this path. The binary is known by its record alone, which is what sets it
    // apart from a binary that a scan once found and then lost.
    KTAudioPlugInBinary* known = binaryAt(folder + "/elsewhere/Known.so");
    KTAudioPlugInDescription::setWellKnownBinaries(KTList::createWithObjects(known, nullptr));
    TestProgressPanel panel;
    delegate.panel = &panel;
    KTList* catalogue = KTAudioPlugInDescription::getPlugInDescriptions();
    // Same appears once, taken from the first folder. Known appears twice, once for the file in
    // the second folder and once for the well-known record, because their paths differ.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Known", "Known", "Reverb", "Same"}));
    EXPECT_EQ(std::string(withTitle("Same")->getBinary()->getIdentifier()->getCString()), vstFolder + "/Same.so");
    // Counts over the whole catalogue: the copies of the effect module pass, so the one failure
    // has to be the well-known record. Had it been taken for missing, the count would be 0.
    int failedKnown = 0;
    for (int i = 0; i < catalogue->getCount(); ++i)
        if (at(catalogue, i)->getValidationState() == KTAudioPlugInFailed)
            ++failedKnown;
    EXPECT_EQ(failedKnown, 1) << "the well-known binary that is nowhere fails its test but is not missing";
    // The two texts belong to Same.so of the first folder and Known.so of the second; the later
    // Same.so and the well-known record add none.
    EXPECT_EQ(panel.texts.size(), 2u) << "a well-known binary is tested without the panel";
}

TEST_F(CatalogueTest, CancellingLeavesTheRestAsFailures)
{
    enableVST();
    for (const char* name : {"A.so", "C.so", "D.so", "E.so"})
        install("effect", name);
    // B's test never ends by itself: the stop lands while it runs.
    install("hang", "B.so");
    // The delegate counts a test when its message begins with "Analysing" and reports a stop once
    // the count reaches stopAt. A raises it to 1 and may finish, B raises it to 2, so the stop is
    // seen while B is still running.
    delegate.stopAt = 2;
    KTAudioPlugInDescription::getPlugInDescriptions();
    std::vector<KTAudioPlugInValidationState> states;
    for (const char* title : {"A", "B", "C", "D", "E"})
        states.push_back(withTitle(title)->getValidationState());
    // 3 is a passed entry and 2 a failed one. A keeps the verdict it had earned before the stop, B
    // is failed by it, and C to E are listed as failures too instead of being left out of the
    // catalogue.
    EXPECT_EQ(states, (std::vector<KTAudioPlugInValidationState>{3, 2, 2, 2, 2}));
}

TEST_F(CatalogueTest, LookUpsPreferAPassedEntryAndMenusGroupByManufacturer)
{
    // This is the catalogue's own list and not a copy, so entries added to it below are seen by
    // the look-ups and the menu tree. The VST kind is not switched on here, hence no scan adds
    // others.
    KTList* catalogue = KTAudioPlugInDescription::getPlugInDescriptions();
    // Builds an entry by hand, without a module or a test. The default identifier is shared on
    // purpose, so that several entries compete in the look-up.
    auto add = [&](const char* title, const char* manufacturer, KTAudioPlugInValidationState state, bool enabled,
                   const char* identifier = "vst00000001-00000000") {
        KTAudioPlugInDescription* d = KTNewObject<KTAudioPlugInDescription>();
        d->setBinary(binaryAt(std::string("/x/") + title + ".so"));
        d->_setIdentifier(KTString::createWithCString(identifier));
        d->_setTitle(KTString::createWithCString(title));
        d->_setManufacturer(manufacturer ? KTString::createWithCString(manufacturer) : nullptr);
        d->setValidationState(state);
        d->setIsEnabled(enabled);
        catalogue->addObject(d);
        // The list holds its own reference from here on, which is why the pointer can still be
        // returned after the release.
        d->release();
        return d;
    };
    // Broken, Good and Later share one identifier, and Good stands between the two failures. A
    // look-up that took the first or the last match would therefore return the wrong entry.
    add("Broken", "zeta", KTAudioPlugInFailed, false);
    KTAudioPlugInDescription* good = add("Good", "Alpha", KTAudioPlugInPassed, true);
    add("Nameless", nullptr, KTAudioPlugInPassed, true, "vst00000003-00000000");
    add("Later", "beta", KTAudioPlugInFailed, false);
    EXPECT_EQ(KTAudioPlugInDescription::getPlugInDescriptionWithIdentifier(KTSTR("vst00000001-00000000")), good);
    // No entry carries this identifier, and the look-up answers null instead of settling for a
    // near match.
    EXPECT_EQ(KTAudioPlugInDescription::getPlugInDescriptionWithIdentifier(KTSTR("vst00000002-00000000")), nullptr);

    // The tree is nested by kind, then by manufacturer, then by the plug-ins themselves; the keys
    // are read in order here because menus show them in that order.
    KTDictionary* tree = KTAudioPlugInDescription::getHierarchicalEffectPlugInDescriptions();
    KTList* kinds = tree->getAllKeys();
    ASSERT_EQ(kinds->getCount(), 3);
    EXPECT_STREQ(static_cast<KTString*>(kinds->getObjectAtIndex(0))->getCString(), "VST");
    auto* vst = static_cast<KTDictionary*>(tree->getObjectForKey(KTSTR("VST")));
    KTList* manufacturers = vst->getAllKeys();
    // Of the four entries only Good and Nameless are enabled, so zeta and beta disappear along
    // with their plug-ins. Nameless has no manufacturer and is filed under "Others".
    ASSERT_EQ(manufacturers->getCount(), 2) << "disabled entries are left out";
    EXPECT_STREQ(static_cast<KTString*>(manufacturers->getObjectAtIndex(0))->getCString(), "Alpha");
    EXPECT_STREQ(static_cast<KTString*>(manufacturers->getObjectAtIndex(1))->getCString(), "Others");

    KTAudioPlugInDescription::setPlugInKindEnabled(KTAudioPlugInKindVST, false);
    // A kind without entries is answered with null and not with an empty list, so callers have to
    // test the result before they count it.
    EXPECT_EQ(KTAudioPlugInDescription::getPlugInDescriptionsOfKind(KTAudioPlugInKindVST), nullptr)
        << "disabling the kind removes its entries at once";
}

// The catalogue through key-value coding, as sort orderings, qualifiers and
// bindings reach it: every registered key answers its member, a sort by key
// orders the entries, and the switch written by key tells the menus.
TEST_F(CatalogueTest, DescriptionsAndBinariesAnswerEveryKeyOfTheirClass)
{
    enableVST();
    install("effect", "Effect.so");
    install("crash", "Crasher.so");
    install("synth", "Instruments/Synth.vst/Synth.so");
    KTList* catalogue = KTAudioPlugInDescription::getPlugInDescriptions();
    ASSERT_EQ(catalogue->getCount(), 4);
    // Gives -1 for a value that is missing or is no number. The isEnabled check expects 0 or 1, so
    // a key that answers nothing cannot pass there as false.
    auto number = [](KTObject* value) { return KTCast<KTNumber>(value) ? KTCast<KTNumber>(value)->getIntValue() : -1; };
    for (int i = 0; i < catalogue->getCount(); ++i) {
        KTAudioPlugInDescription* d = at(catalogue, i);
        SCOPED_TRACE(textOf(d->getTitle()));
        // The object checks compare pointers: a key has to hand out the member itself, and a
        // member that is null has to be answered with null. Numbers have no such identity and are
        // compared by value.
        EXPECT_EQ(d->getValueForKey(KTSTR("title")), d->getTitle());
        EXPECT_EQ(d->getValueForKey(KTSTR("identifier")), d->getIdentifier());
        EXPECT_EQ(d->getValueForKey(KTSTR("manufacturer")), d->getManufacturer());
        EXPECT_EQ(d->getValueForKey(KTSTR("userDictionary")), d->getUserDictionary());
        EXPECT_EQ(d->getValueForKey(KTSTR("binary")), d->getBinary());
        EXPECT_EQ(d->getValueForKey(KTSTR("supportedChannelFormats")), d->_getSupportedChannelFormats());
        EXPECT_EQ(number(d->getValueForKey(KTSTR("kind"))), d->getKind());
        EXPECT_EQ(number(d->getValueForKey(KTSTR("type"))), d->getType());
        EXPECT_EQ(number(d->getValueForKey(KTSTR("validationState"))), d->getValidationState());
        EXPECT_EQ(number(d->getValueForKey(KTSTR("isEnabled"))), d->isEnabled() ? 1 : 0);
        KTAudioPlugInBinary* binary = d->getBinary();
        // The path goes through the description to its binary, so both classes have to answer
        // their part of it.
        EXPECT_EQ(d->getValueForKeyPath(KTSTR("binary.title")), binary->getTitle());
        EXPECT_EQ(binary->getValueForKey(KTSTR("identifier")), binary->getIdentifier());
        EXPECT_EQ(binary->getValueForKey(KTSTR("version")), binary->getVersion());
        EXPECT_EQ(number(binary->getValueForKey(KTSTR("kind"))), binary->getKind());
    }

    // Sorts a copy, because the catalogue's own list is used again further down and should keep
    // its order.
    KTList* sorted = KTList::createWithList(catalogue);
    KTList* orderings = KTList::createWithObjects(
        KTSortOrdering::createWithKeyAndDirection(KTSTR("validationState"), KTSortAscending),
        KTSortOrdering::createWithKeyAndDirection(KTSTR("title"), KTSortDescending), nullptr);
    sorted->sortByFunction(compareUsingSortOrderings, orderings);
    std::vector<std::string> order;
    for (int i = 0; i < sorted->getCount(); ++i)
        order.push_back(textOf(at(sorted, i)->getTitle()));
    // Crasher comes first, as failed has a lower value than passed. The other three tie on passed,
    // so the second ordering decides, by title from the end of the alphabet: Synth, Reverb,
    // Effect.
    EXPECT_EQ(order, (std::vector<std::string>{"Crasher", "Synth", "Reverb", "Effect"}));

    // Observing starts before the switch is written, so that the notification is recorded.
    observe("KTAudioPlugInEnabledNotification");
    KTAudioPlugInDescription* effect = withTitle("Effect");
    ASSERT_TRUE(effect->isEnabled());
    // The tree is requested once while the plug-in is still enabled. If that tree were kept and
    // handed out again after the switch, the last count below would still be 1.
    ASSERT_NE(KTAudioPlugInDescription::getHierarchicalEffectPlugInDescriptions()->getObjectForKey(KTSTR("VST")), nullptr);
    // Adds up the plug-ins over all manufacturers below VST. A tree without the VST key counts as
    // 0, so the helper also works once the last enabled plug-in has gone.
    auto listed = [] {
        auto* vst = KTCast<KTDictionary>(KTAudioPlugInDescription::getHierarchicalEffectPlugInDescriptions()->getObjectForKey(KTSTR("VST")));
        KTList* manufacturers = vst ? vst->getAllKeys() : nullptr;
        int count = 0;
        for (int i = 0; manufacturers && i < manufacturers->getCount(); ++i)
            count += static_cast<KTDictionary*>(vst->getObjectForKey(manufacturers->getObjectAtIndex(i)))->getCount();
        return count;
    };
    // Of the three VST entries only Effect is counted: Crasher is disabled and Synth is an
    // instrument, not an effect.
    EXPECT_EQ(listed(), 1);
    effect->setValueForKey(KTNumber::createWithBoolValue(false), KTSTR("isEnabled"));
    EXPECT_FALSE(effect->isEnabled());
    // Lets the idle work run before the count, as the notification may wait for it instead of
    // being sent inside the setter.
    idle();
    EXPECT_EQ(recorder->count("KTAudioPlugInEnabledNotification"), 1);
    EXPECT_EQ(listed(), 0) << "the menu no longer offers the plug-in the user disabled";
}

TEST_F(CatalogueTest, ADescriptionSurvivesBothArchiveFormsAndRefusesToGoWithoutBinary)
{
    // A crash description needs a binary record but no file, so the test can fill one in without
    // loading a module. It starts out as failed, and that state must survive the round trip as
    // well.
    KTAudioPlugInDescription* description = KTAudioPlugInDescription::createCrashDescription(binaryAt("/x/Arch.so"));
    description->_setIdentifier(KTSTR("vst01020304-00000000"));
    description->_addSupportedChannelFormat(1, 2);
    // The object comes first and the key second: "blue" is stored under "colour" and looked up
    // that way in the copy.
    description->getUserDictionary()->setObjectForKey(KTSTR("blue"), KTSTR("colour"));
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTRef<KTKeyValueArchiver> keyed = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    // Both archivers are used through their common base class, so the same checks hold for either
    // form.
    for (KTCoder* coder : {static_cast<KTCoder*>(archiver.get()), static_cast<KTCoder*>(keyed.get())}) {
        KTData* data = coder->getDataForRootObject(description);
        ASSERT_NE(data, nullptr);
        auto* copy = KTCast<KTAudioPlugInDescription>(coder->getRootObjectForData(data));
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->isEqualTo(description));
        EXPECT_STREQ(copy->getBinary()->getIdentifier()->getCString(), "/x/Arch.so");
        EXPECT_EQ(copy->getValidationState(), KTAudioPlugInFailed);
        EXPECT_TRUE(copy->supportsChannelFormats(1, 2));
        EXPECT_STREQ(KTCast<KTString>(copy->getUserDictionary()->getObjectForKey(KTSTR("colour")))->getCString(), "blue");
    }
    // Made without a binary, which a description needs before it can be archived. Encoding raises
    // an assertion that names the absent member, so no archive is written that could not be used
    // on reading.
    KTAudioPlugInDescription* bare = KTNewObject<KTAudioPlugInDescription>();
    EXPECT_EQ(assertionRaisedBy([&] { keyed->getDataForRootObject(bare); }), "_binary");
    bare->release();
}

TEST_F(CatalogueTest, AHostedPlugInInAMixerSlotIsArchivedByIdentifierAndState)
{
    enableVST();
    install("effect", "Slot Effect.so");
    KTAudioPlugInDescription* description = withTitle("Slot Effect");
    ASSERT_NE(description, nullptr);
    KTRef<KTAudioProcessor> processor = KTRef<KTAudioProcessor>::retain(description->createInstance());
    ASSERT_TRUE(processor);
    static_cast<KTAudioVSTPlugIn*>(processor.get())->setProgramWithIndex(2);
    // Program 2 and the value 0.375 are the marks sought in the restored plug-in. 0.375 is 3/8,
    // which a float holds exactly, so it can be compared without a tolerance.
    processor->setParameterAtIndex(0.375f, 1);
    // A hosted plug-in refuses to be encoded directly. The slot archives it instead, which is why
    // the rest of the test goes through a slot.
    EXPECT_EQ(KTCatchException([&] { processor->encodeWithCoder(KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>()).get()); })
                  ->getName()->getCString(), std::string("KTCodingException"));

    KTRef<KTAudioMixerInsert> slot = KTRef<KTAudioMixerInsert>::adopt(KTNewObject<KTAudioMixerInsert>());
    slot->setProcessor(processor.get());
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    // In a list, as slots are archived inside their track: the identifier
    // and the state are read before the slot that refers to them.
    KTData* data = archiver->getDataForRootObject(KTList::createWithObjects(slot.get(), nullptr));
    ASSERT_NE(data, nullptr);
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    KTList* root = KTCast<KTList>(unarchiver->getRootObjectForData(data));
    ASSERT_NE(root, nullptr);
    auto* copy = KTCast<KTAudioMixerInsert>(root->getObjectAtIndex(0));
    ASSERT_NE(copy, nullptr);
    auto* restored = KTCast<KTAudioVSTPlugIn>(copy->getProcessor());
    ASSERT_NE(restored, nullptr);
    // The slot has to hold a newly made instance. Were it the same object, the program and the
    // parameter would match without having been archived at all.
    EXPECT_NE(restored, processor.get());
    EXPECT_EQ(restored->getIndexOfCurrentProgram(), 2);
    EXPECT_EQ(restored->getParameterAtIndex(1), 0.375f);
}

//==============================================================================
// A real plug-in of the system

class RealPlugInTest : public MixerTest {
protected:
    // Builds on the mixer fixture, since a tail can only be heard through a running track. The
    // catalogue is released after the delegate is set, so the next scan starts from nothing and
    // asks this delegate.
    void SetUp() override
    {
        MixerTest::SetUp();
        KTAudioPlugInHostDelegate::setDelegate(&delegate);
        KTAudioPlugInDescription::_releaseCatalogue();
    }
    void TearDown() override
    {
        // The catalogue goes while the delegate is still in place. The delegate is a member of
        // this fixture and has to be taken back before the fixture is destroyed, or a later test
        // would reach a dead object.
        KTAudioPlugInDescription::_releaseCatalogue();
        unsetenv("VST_PATH");
        KTAudioPlugInHostDelegate::setDelegate(nullptr);
        MixerTest::TearDown();
    }
    TestHostDelegate delegate;
};

TEST_F(RealPlugInTest, DragonflyHallReverbLeavesATailAfterTheSoundStops)
{
    const char* plugIn = "/usr/lib/lxvst/DragonflyHallReverb-vst.so";
    struct stat info;
    // Skips instead of failing, because the plug-in depends on what the machine has installed.
    if (stat(plugIn, &info) != 0)
        GTEST_SKIP() << "dragonfly-reverb-vst is not installed (scripts/install-deps installs it)";
    // A folder with one link in it keeps the scan to this single plug-in. Scanning the system's
    // own folder would test whatever else is installed, and the count of 1 below would not hold.
    const std::string scanned = folder + "/system-vst";
    std::filesystem::create_directories(scanned);
    std::filesystem::create_symlink(plugIn, scanned + "/DragonflyHallReverb-vst.so");
    setenv("VST_PATH", scanned.c_str(), 1);
    KTAudioPlugInDescription::setPlugInKindEnabled(KTAudioPlugInKindVST, true);

    KTList* vst = KTAudioPlugInDescription::getPlugInDescriptionsOfKind(KTAudioPlugInKindVST);
    ASSERT_NE(vst, nullptr);
    ASSERT_EQ(vst->getCount(), 1);
    KTAudioPlugInDescription* description = at(vst, 0);
    EXPECT_EQ(description->getValidationState(), KTAudioPlugInPassed) << description->getLastTestResults()->getCString();
    EXPECT_TRUE(description->isEnabled());
    EXPECT_TRUE(description->supportsChannelFormats(2, 2));
    EXPECT_TRUE(description->getIdentifier()->hasPrefix(KTSTR("vst")));
    EXPECT_EQ(KTAudioPlugInDescription::getEffectPlugInDescriptions()->getCount(), 2) << "the hall and the internal reverb";

    KTRef<KTAudioProcessor> reverb = KTRef<KTAudioProcessor>::retain(description->createInstance());
    ASSERT_TRUE(reverb);
    KTAudioMixerTrack* track = addTrack(KTAudioChannelFormatStereo, 0.5f, 0.5f);
    // The slot has to exist before the track is asked for its insert at index 0.
    mixer->addNewInsert();
    start();
    // Placed while the engine is already running, so the reverb has to be switched on by the slot
    // itself, as the next check confirms.
    track->getInsertAtIndex(0)->setProcessor(reverb.get());
    ASSERT_TRUE(reverb->isRunning());
    // The plug-in is outside code that allocates when its processing is
    // switched off and on again: the host's own real-time work is checked with
    // the tests' own plug-ins, this one runs without the check.
    KTSetRealTimeCheckEnabled(false);
    KTScopeExit checkAgain([] { KTSetRealTimeCheckEnabled(true); });
    // Forty blocks of constant sound fill the hall before the input is cut.
    for (int i = 0; i < 40; ++i)
        device->ping();
    sourceOf(track)->values = {0.0f, 0.0f};
    // These blocks pass unmeasured, so that sound still on its way when the source fell silent is
    // not mistaken for a tail.
    for (int i = 0; i < 8; ++i)
        device->ping();
    // Sums the absolute samples of both channels over 16 blocks. The input is zero throughout, so
    // a processor without a tail would leave the sum at about nothing.
    double energy = 0.0;
    for (int i = 0; i < 16; ++i) {
        device->ping();
        for (int frame = 0; frame < kFrames; ++frame)
            energy += std::fabs(out(0, frame)) + std::fabs(out(1, frame));
    }
    EXPECT_GT(energy, 1e-4) << "the hall still sounds after its input fell silent";
    // Takes the plug-in out while the real-time check is still off; checkAgain switches it on only
    // when the test returns.
    track->getInsertAtIndex(0)->setProcessor(nullptr);
}

//==============================================================================
// Audio Units: none exist on Linux; the discovery rules run on components
// the test registers.

TEST_F(CatalogueTest, AudioUnitComponentsAreListedAndDescribedByTheirCodesAndNames)
{
    // Checked before anything is registered, so the counts further down come from this test's
    // components alone.
    EXPECT_EQ(KTAppleAudioComponent::getAudioPlugInBinariesForType(KTAppleAudioComponent::kTypeEffect)->getCount(), 0)
        << "the system has none";
    // The components share their subtype and manufacturer codes and differ only in type and name.
    // The bridge below can thus be told from the delay only by its name.
    auto component = [](uint32_t type, const char* name) {
        PlatformAudioComponent c;
        c.type = type;
        c.subtype = 0x64656C79; // 'dely'
        c.manufacturer = 0x41636D65; // 'Acme'
        c.name = name;
        // Read as a 16-bit major number followed by two single bytes: 0x0001, 0x02 and 0x03 give
        // "1.2.3".
        c.version = 0x00010203;
        return c;
    };
    PlatformRegisterAudioComponent(component(KTAppleAudioComponent::kTypeEffect, "Acme: Tape Delay"));
    PlatformRegisterAudioComponent(component(KTAppleAudioComponent::kTypeEffect, "Brevant: HarmovaBridge"));
    PlatformRegisterAudioComponent(component(KTAppleAudioComponent::kTypeInstrument, "Plain Synth"));
    // The registration outlives the test body, so it is undone on every way out, a failed ASSERT
    // included; otherwise later tests would find these components.
    KTScopeExit forget([] { PlatformRemoveAudioComponents(); });

    KTList* effects = KTAppleAudioComponent::getAudioPlugInBinariesForType(KTAppleAudioComponent::kTypeEffect);
    ASSERT_EQ(effects->getCount(), 1) << "the family's bridge is never listed";
    auto* binary = static_cast<KTAudioPlugInBinary*>(effects->getObjectAtIndex(0));
    // The identifier consists of the type, subtype and manufacturer codes in that order, each
    // written as four characters.
    EXPECT_STREQ(binary->getIdentifier()->getCString(), "aufx dely Acme");
    // The registered name is split at its colon: "Acme: Tape Delay" gives the manufacturer Acme
    // and the title Tape Delay.
    EXPECT_STREQ(binary->getTitle()->getCString(), "Tape Delay");
    EXPECT_STREQ(binary->getVersion()->getCString(), "1.2.3");
    KTList* descriptions = KTAppleAudioComponent::getPlugInDescriptionsForPlugInBinary(binary);
    ASSERT_EQ(descriptions->getCount(), 1);
    KTAudioPlugInDescription* delay = at(descriptions, 0);
    EXPECT_STREQ(delay->getIdentifier()->getCString(), "Acme aufx dely Acme: Tape Delay");
    EXPECT_STREQ(delay->getManufacturer()->getCString(), "Acme");
    EXPECT_EQ(delay->getType(), KTAudioPlugInTypeEffect);
    EXPECT_EQ(delay->_getSupportedChannelFormats()->getCount(), 0) << "no component opens here, so no pairs";

    KTAudioPlugInBinary* synth = static_cast<KTAudioPlugInBinary*>(
        KTAppleAudioComponent::getAudioPlugInBinariesForType(KTAppleAudioComponent::kTypeInstrument)->getObjectAtIndex(0));
    KTAudioPlugInDescription* plain = at(KTAppleAudioComponent::getPlugInDescriptionsForPlugInBinary(synth), 0);
    // A name without a colon is taken whole as the title, and the manufacturer stays null instead
    // of being made up from the code.
    EXPECT_STREQ(plain->getTitle()->getCString(), "Plain Synth");
    EXPECT_EQ(plain->getManufacturer(), nullptr);
    EXPECT_EQ(plain->getType(), KTAudioPlugInTypeInstrument);
}
