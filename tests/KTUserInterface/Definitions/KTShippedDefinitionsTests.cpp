// Every definition shipped in resources/ loads, with a stand-in owner of the
// class its loading code uses, into a window of its own.
#include "Definitions/KTDefinitionTestSupport.h"

#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Bindings/KTAssociation.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Bindings/KTTableColumnAssoc.h"
#include "KTUserInterface/Bindings/KTTableViewAssoc.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Definitions/KTUIDAssocConnection.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Definitions/KTUIDesignerDoc.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Tables/KTTableView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace {

// Definitions whose owner is more than a plain view controller, by name.
const std::map<std::string, std::string> kOwnerClasses = {
    {"KTVectorAppearanceEditor", "KTVectorAppearanceEditor"},
    {"InspectorPanel", "KTInspectorPanel"},
    {"GenericAudioFloatParamCtrl", "KTGenericAudioFloatParameterCtrl"},
    {"GenericAudioBoolParamCtrl", "KTGenericAudioBoolParameterCtrl"},
    {"GenericAudioIndexParamCtrl", "KTGenericAudioIndexParameterCtrl"},
    {"KTBugReportWindowController", "KTBugReportWindowController"},
    {"KTBugReportController", "KTBugReportController"},
    {"KTBetaChecklistEnvironmentController", "KTBetaChecklistEnvironmentController"},
    {"KTBetaChecklistController", "KTBetaChecklistController"},
    {"KTMidiCtrlDevConfigCtrl", "KTMidiCtrlDevConfigCtrl"},
    {"OpenSoundFileRegionPanel", "KTSoundFileRegionPanel"},
    {"AudioMixer", "KTAudioMixerController"},
    {"AudioMixerTrackEQ", "KTAudioMixerTrackEQController"},
    {"AudioMixerTrackInsert", "KTAudioMixerTrackInsertController"},
    {"AudioMixerTrackAux", "KTAudioMixerTrackAuxController"},
    {"AudioMixerTrackIO", "KTAudioMixerTrackIOController"},
    {"AudioMixerMasterAux", "KTAudioMixerMasterAuxController"},
    {"AudioMixerMasterIO", "KTAudioMixerMasterIOController"},
    {"QVFileBrowser", "QVFileBrowserController"},
    {"QVSetupAssistant", "QVSetupAssistant"},
    {"QVSoundbankController", "QVSoundbankController"},
    {"ImportPanel", "QVImportPanel"},
    {"AudioFolderPanel", "QVAudioFolderPanel"},
    {"Tivorn", "OVProcessorController"},
    {"TransportBar", "QVTransportBarViewController"},
    {"CorrectPitchPanel", "QVCorrectPitchPanel"},
    {"QuantizeTimePanel", "QVQuantizeTimePanel"},
    {"DetectSoundfileParameters", "QVDetectParametersController"},
    {"InspectorMidiSend", "QVInspectorMidiSend"},
    {"QVInspectorEditPitch", "QVInspectorEditPitch"},
    {"QVInspectorEditSelect", "QVInspectorEditSelect"},
    {"OVSetup", "OVSetupController"},
    {"OVAgreement", "OVAgreementController"},
    {"OVInfoPanel", "OVInfoPanelController"},
    {"ExportMidi", "OVExportMidiSheet"},
    {"QVInsertTrackPanel", "QVInsertTrackController"},
};

// Owners of the audio user interface, which is not linked here; its own tests
// load their definitions.
const std::set<std::string> kAudioUserInterfaceOwners = {"KTMidiCtrlDevConfigCtrl", "KTSoundFileRegionPanel",
    "QVFileBrowserController", "QVSetupAssistant", "QVSoundbankController", "QVImportPanel", "QVAudioFolderPanel",
    "OVProcessorController", "QVTransportBarViewController", "QVCorrectPitchPanel", "QVQuantizeTimePanel",
    "QVDetectParametersController", "QVInspectorMidiSend", "QVInspectorEditPitch", "QVInspectorEditSelect", "OVSetupController", "OVAgreementController",
    "OVInfoPanelController", "OVExportMidiSheet",
    "QVInsertTrackController"};

// Adds the shipped resources to the scratch set-up of DefinitionTest, whose TearDown also takes
// the added search folder away again.
class KTShippedDefinitionsTest : public DefinitionTest {
protected:
    void addShippedSearchFolder() { KTUIDLoader::addSearchPath(KTFilePathForSystemPath(KT_SHIPPED_RESOURCES_DIR)); }
};

// Walks the resources folder, picks an owner class for each definition by its file name, loads the
// file with such an owner and looks for the resulting window. A definition is left out only when
// its owner class belongs to a layer that is not linked.
TEST_F(KTShippedDefinitionsTest, EveryShippedDefinitionLoadsWithAStandInOwner)
{
    // Module views load the definitions beside them.
    addShippedSearchFolder();
    // Counts real loads. Without the check at the end, an empty folder, or one whose definitions
    // were all skipped, would pass.
    int loaded = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(KT_SHIPPED_RESOURCES_DIR)) {
        if (entry.path().extension() != ".ktui")
            continue;
        SCOPED_TRACE(entry.path().string());
        // The stem is the key into the owner table: ".../AudioMixer.ktui" gives "AudioMixer",
        // which maps to KTAudioMixerController.
        const std::string name = entry.path().stem().string();
        auto found = kOwnerClasses.find(name);
        // A name missing from the table gets a plain KTViewController. A listed name is looked up
        // among the registered classes, which answers null if that class is not linked;
        // "InspectorPanel" asks for KTInspectorPanel.
        KTClassDescription* ownerClass = found == kOwnerClasses.end()
            ? KTViewController::getClassDescriptionOfClass()
            : KTClassDescription::getRegisteredClassDescriptionWithName(KTString::createWithCString(found->second.c_str()));
        // An owner of a later layer is not linked here; that layer's tests load its definitions.
        if (!ownerClass && found != kOwnerClasses.end()
            && (found->second.rfind("KTGenericAudio", 0) == 0 || found->second.rfind("KTAudioMixer", 0) == 0
                || kAudioUserInterfaceOwners.count(found->second)))
            continue;
        // A null class gets this far only if it is neither in the set of audio owners nor begins
        // with one of the two prefixes above (rfind from position 0 matches at the start only). So
        // a misspelt table entry fails here instead of being skipped.
        ASSERT_NE(ownerClass, nullptr);
        KTRef<KTObject> owner = KTRef<KTObject>::adopt(ownerClass->newObject());
        // An object made from a class description is initialised in a second step, which has to
        // come before the loader fills its outlets.
        owner->initNewObject();
        // The loader matches this key with the placeholder entry of the same name in the file. The
        // null ends the argument list.
        KTDictionary* objects = KTDictionary::createWithObjectsAndKeys(owner.get(), KTSTR("Files Owner"), nullptr);
        KTFilePath* path = KTFilePathForSystemPath(entry.path().c_str());
        bool ok = false;
        // A raised exception is caught so that the failure is reported with its reason and the
        // traced path. ok keeps its initial false in that case, which is why the exception is
        // checked first.
        KTException* failure = KTCatchException([&] { ok = KTUIDLoader::loadWithPathAndObjects(path, objects); });
        ASSERT_EQ(failure, nullptr) << (failure ? failure->getReason()->getCString() : "");
        EXPECT_TRUE(ok);
        EXPECT_NE(KTCast<KTWindow>(KTUIDLoader::findLoadedWindow(owner.get(), objects)), nullptr);
        // Not every owner has to be a view controller; the cast gives null for the others, which
        // have nothing to close here.
        if (auto* controller = KTCast<KTViewController>(owner.get()))
            controller->close();
        ++loaded;
    }
    EXPECT_GT(loaded, 0);
}

// Calls the function with the archived graph of every shipped definition:
// nothing is woken, connected or shown.
void forEachShippedDefinition(const std::function<void(KTUIDesignerDoc*)>& check)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(KT_SHIPPED_RESOURCES_DIR)) {
        if (entry.path().extension() != ".ktui")
            continue;
        // The trace is still in force while check runs, so failures inside the callback name the
        // definition too.
        SCOPED_TRACE(entry.path().string());
        KTFilePath* path = KTFilePathForSystemPath(entry.path().c_str());
        KTRef<KTKeyValueUnarchiver> unarchiver = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
        // Has to be set before the file is read: with waking on, decoding would run the objects'
        // own start-up code, and the graph would no longer be just what the file says.
        unarchiver->setAwakesObjectsAfterDecoding(false);
        auto* doc = KTCast<KTUIDesignerDoc>(unarchiver->getRootObjectWithContentsOfFile(path));
        // A fatal failure returns from this function, so an unreadable definition ends the walk
        // and the later ones are not visited.
        ASSERT_NE(doc, nullptr);
        // Holds the document, and with it the graph the callback walks through plain pointers,
        // until check has returned.
        KTRef<KTUIDesignerDoc> keep = KTRef<KTUIDesignerDoc>::retain(doc);
        check(doc);
    }
}

// A group refreshes, and on closing disconnects, only the associations it
// lists; one it does not know never shows the model and keeps its control
// (and a text field's delegate, itself) alive after the window is gone.
TEST_F(KTShippedDefinitionsTest, EveryBoundGroupListsTheAssociationsBoundToIt)
{
    // Counts bindings, not files, so the test cannot pass merely because no definition had any.
    int checked = 0;
    // A fatal assertion in the callback leaves only the callback: the walk goes on with the next
    // definition.
    forEachShippedDefinition([&](KTUIDesignerDoc* doc) {
        KTList* connections = doc->getConnections();
        for (int i = 0; connections && i < connections->getCount(); ++i) {
            // The connections are of mixed kinds. For a plain object connection the cast gives
            // null, and the null then passes through association and bindings, so the inner loop
            // does not run.
            auto* connection = KTCast<KTUIDAssocConnection>(connections->getObjectAtIndex(i));
            KTAssociation* association = connection ? connection->getAssociation() : nullptr;
            KTList* bindings = association ? association->getBindings() : nullptr;
            for (int b = 0; bindings && b < bindings->getCount(); ++b) {
                auto* binding = static_cast<KTAssociationBinding*>(bindings->getObjectAtIndex(b));
                ASSERT_NE(binding->_displayGroup, nullptr);
                KTList* listed = binding->_displayGroup->getAssociations();
                // The search is by identity, since an equal but different association would not be
                // the one that drives the control. Any index from 0 up means listed; a group
                // without a list fails as well.
                EXPECT_TRUE(listed && listed->getIndexOfObjectIdenticalTo(association) >= 0)
                    << "the group does not list the association bound to "
                    << (binding->getKey() ? binding->getKey()->getCString() : "(no key)");
                ++checked;
            }
        }
    });
    EXPECT_GT(checked, 0);
}

// A table whose columns show keys of a group's objects is itself bound to the
// group: without its table association it has no rows to show.
TEST_F(KTShippedDefinitionsTest, EveryTableWithBoundColumnsIsBoundToo)
{
    // Counts tables with bound columns over all definitions; zero would mean that nothing was
    // compared.
    int checked = 0;
    forEachShippedDefinition([&](KTUIDesignerDoc* doc) {
        // Sets, so a table with five bound columns is checked once. They are made anew for each
        // document because the pointers are good only while that document is held.
        std::set<KTObject*> tablesWithBoundColumns, boundTables;
        KTList* connections = doc->getConnections();
        for (int i = 0; connections && i < connections->getCount(); ++i) {
            auto* connection = KTCast<KTUIDAssocConnection>(connections->getObjectAtIndex(i));
            KTAssociation* association = connection ? connection->getAssociation() : nullptr;
            // The object of a column association is the column, not the table, so the table is
            // reached through the column. A column that is in no table is passed over.
            if (auto* columns = KTCast<KTTableColumnAssoc>(association))
                if (auto* column = KTCast<KTTableColumn>(columns->getObject()); column && column->getTableView())
                    tablesWithBoundColumns.insert(column->getTableView());
            // Here the associated object is the table itself, the same pointer the columns lead
            // to, so the two sets can be compared directly.
            if (auto* table = KTCast<KTTableViewAssoc>(association))
                boundTables.insert(table->getObject());
        }
        // Compared only after all connections were read, because a column's connection may stand
        // before its table's in the file.
        for (KTObject* table : tablesWithBoundColumns) {
            EXPECT_TRUE(boundTables.count(table)) << "a table whose columns are bound has no table association";
            ++checked;
        }
    });
    EXPECT_GT(checked, 0);
}

} // namespace
