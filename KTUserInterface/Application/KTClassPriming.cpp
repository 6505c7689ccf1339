// The table of classes the launch primes, in priming order.
#include "KTUserInterface/Application/KTClassPriming.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Formatters/KTFormatter.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTFoundation/Model/KTAttributeType.h"
#include "KTFoundation/Model/KTClassModel.h"
#include "KTFoundation/Model/KTProperty.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTValue.h"
#include "KTUserInterface/Bindings/KTComboBoxAssoc.h"
#include "KTUserInterface/Bindings/KTIconsViewAssoc.h"
#include "KTUserInterface/Bindings/KTMasterDetailAssoc.h"
#include "KTUserInterface/Bindings/KTOutlineViewAssoc.h"
#include "KTUserInterface/Bindings/KTTableColumnAssoc.h"
#include "KTUserInterface/Bindings/KTTableViewAssoc.h"
#include "KTUserInterface/Bindings/KTTextAssoc.h"
#include "KTUserInterface/Bindings/KTTitleAssoc.h"
#include "KTUserInterface/Browsers/KTBrowser.h"
#include "KTUserInterface/Browsers/KTBrowserColumn.h"
#include "KTUserInterface/Browsers/KTBrowserFileSystemDataSource.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTComboBox.h"
#include "KTUserInterface/Controls/KTComboBoxItem.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Controls/KTControlMatrix.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Controls/KTRadioButton.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTColorGradient.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTResponder.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Tables/KTTableDataField.h"
#include "KTUserInterface/Tables/KTTableHeaderField.h"
#include "KTUserInterface/Tables/KTTableHeaderView.h"
#include "KTUserInterface/Tables/KTTableView.h"
#include "KTUserInterface/Tables/KTOutlineView.h"
#include "KTUserInterface/Text/KTGeometryFormatter.h"
#include "KTUserInterface/Diagnostics/KTAllocationMonitorCtrl.h"
#include "KTUserInterface/Diagnostics/KTAllocationMonitorView.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklist.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklistDocument.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklistEnvironment.h"
#include "KTUserInterface/Diagnostics/KTBugReport.h"
#include "KTUserInterface/Diagnostics/KTBugReportWindowController.h"
#include "KTUserInterface/Views/KTBoxView.h"
#include "KTUserInterface/Views/KTIconsView.h"
#include "KTUserInterface/Views/KTSplitView.h"
#include "KTUserInterface/Views/KTTabView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "KTUserInterface/Windows/KTWindowController.h"
#include "KTUserInterface/Controls/KTHtmlView.h"
#include "KTUserInterface/Preferences/KTShortCutPrefCtrl.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklistController.h"
#include "KTUserInterface/Diagnostics/KTAllocationClassCtrl.h"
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
#include "KTUserInterface/Text/KTTextAutoCompleter.h"
#include "KTUserInterface/Bindings/KTAssociation.h"
#include "KTUserInterface/Bindings/KTControlAssoc.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Bindings/KTModuleViewAssoc.h"
#include "KTUserInterface/Controls/KTColorWell.h"
#include "KTUserInterface/Controls/KTCustomSlider.h"
#include "KTUserInterface/Controls/KTImageView.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Controls/KTTriangle.h"
#include "KTUserInterface/Definitions/KTUIDAssocConnection.h"
#include "KTUserInterface/Definitions/KTUIDCustomObject.h"
#include "KTUserInterface/Definitions/KTUIDObjectConnection.h"
#include "KTUserInterface/Definitions/KTUIDesignerDoc.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Tables/KTTablePopUpDataField.h"
#include "KTUserInterface/Text/KTCharacterFormat.h"
#include "KTUserInterface/Text/KTLayoutContainer.h"
#include "KTUserInterface/Text/KTParagraphFormat.h"
#include "KTUserInterface/Text/KTParagraphLayout.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Text/KTTextView.h"
#include "KTUserInterface/Text/KTTypographicLayout.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTModuleView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTRulerView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Views/KTView.h"

namespace {

// The framework's order, then the classes this framework adds.
const KTPrimedClass gPrimedClasses[] = {
    KT_PRIMED(KTClassDescription),
    KT_PRIMED(KTClassModel),
    KT_PRIMED(KTNotification),
    KT_PRIMED(KTString),
    KT_PRIMED(KTList),
    KT_PRIMED(KTData),
    KT_PRIMED(KTDictionary),
    KT_PRIMED(KTNumber),
    KT_PRIMED(KTValue),
    KT_PRIMED(KTFilePath),
    KT_PRIMED(KTStorage),
    KT_PRIMED(KTColor),
    KT_PRIMED(KTColorGradient),
    KT_PRIMED(KTRadialColorGradient),
    KT_PRIMED(KTButton),
    KT_PRIMED(KTSlider),
    KT_PRIMED(KTCustomCircularSlider),
    KT_PRIMED(KTCustomSlider),
    KT_PRIMED(KTPopUpButton),
    KT_PRIMED(KTPullDownButton),
    KT_PRIMED(KTSwitchButton),
    KT_PRIMED(KTRadioButton),
    KT_PRIMED(KTEvent),
    KT_PRIMED(KTTextField),
    KT_PRIMED(KTTextView),
    KT_PRIMED(KTTriangle),
    KT_PRIMED(KTLabel),
    KT_PRIMED(KTRelationship),
    KT_PRIMED(KTAttribute),
    KT_PRIMED(KTAttributeType),
    KT_PRIMED(KTUIDesignerDoc),
    KT_PRIMED(KTWindow),
    KT_PRIMED(KTDisplayGroup),
    KT_PRIMED(KTAssociation),
    KT_PRIMED(KTAssociationBinding),
    KT_PRIMED(KTControl),
    KT_PRIMED(KTControlAssoc),
    KT_PRIMED(KTUIDObjectConnection),
    KT_PRIMED(KTUIDAssocConnection),
    KT_PRIMED(KTUIDCustomView),
    KT_PRIMED(KTUIDCustomObject),
    KT_PRIMED(KTDecibelFormatter),
    KT_PRIMED(KTRootView),
    KT_PRIMED(KTProperty),
    KT_PRIMED(KTView),
    KT_PRIMED(KTClipView),
    KT_PRIMED(KTScroller),
    KT_PRIMED(KTResponder),
    KT_PRIMED(KTObject),
    KT_PRIMED(KTMenu),
    KT_PRIMED(KTMenuItem),
    KT_PRIMED(KTComboBox),
    KT_PRIMED(KTComboBoxItem),
    KT_PRIMED(KTWindowController),
    KT_PRIMED(KTBoxView),
    KT_PRIMED(KTViewController),
    KT_PRIMED(KTImage),
    KT_PRIMED(KTTabView),
    KT_PRIMED(KTTabViewItem),
    KT_PRIMED(KTSplitView),
    KT_PRIMED(KTSplitViewItem),
    KT_PRIMED(KTScrollView),
    KT_PRIMED(KTFormatter),
    KT_PRIMED(KTNumberFormatter),
    KT_PRIMED(KTGeometryFormatter),
    KT_PRIMED(KTTableView),
    KT_PRIMED(KTTableColumn),
    KT_PRIMED(KTTableHeaderField),
    KT_PRIMED(KTTableDataField),
    KT_PRIMED(KTTableBoolDataField),
    KT_PRIMED(KTTablePullDownDataField),
    KT_PRIMED(KTTablePopUpDataField),
    KT_PRIMED(KTTableTextDataField),
    KT_PRIMED(KTComboBoxDataField),
    KT_PRIMED(KTRulerView),
    KT_PRIMED(KTTableHeaderView),
    KT_PRIMED(KTImageView),
    KT_PRIMED(KTControlMatrix),
    KT_PRIMED(KTTableViewAssoc),
    KT_PRIMED(KTTableColumnAssoc),
    KT_PRIMED(KTMasterDetailAssoc),
    KT_PRIMED(KTBrowser),
    KT_PRIMED(KTModuleView),
    KT_PRIMED(KTModuleViewAssoc),
    KT_PRIMED(KTComboBoxAssoc),
    KT_PRIMED(KTTypographicLayout),
    KT_PRIMED(KTParagraphTab),
    KT_PRIMED(KTParagraphLayout),
    KT_PRIMED(KTLayoutContainer),
    KT_PRIMED(KTLayoutLine),
    KT_PRIMED(KTParagraphFormat),
    KT_PRIMED(KTCharacterFormat),
    KT_PRIMED(KTIconsView),
    KT_PRIMED(KTIconsViewAssoc),
    KT_PRIMED(KTIconsViewItem),
    KT_PRIMED(KTColorWell),
    KT_PRIMED(KTFormattedTitleAssoc),
    KT_PRIMED(KTPerCentFormatter),
    KT_PRIMED(KTOutlineView),
    KT_PRIMED(KTOutlineViewAssoc),
    KT_PRIMED(KTTableColumnSelectionAssoc),
    KT_PRIMED(KTBrowserColumn),
    KT_PRIMED(KTBrowserColumnScroller),
    KT_PRIMED(KTBrowserDataField),
    KT_PRIMED(KTBrowserFileSystemDataSource),
    KT_PRIMED(KTBugReport),
    KT_PRIMED(KTBugReportDocument),
    KT_PRIMED(KTBugReportWindowController),
    KT_PRIMED(KTBugReportController),
    KT_PRIMED(KTBetaChecklistState),
    KT_PRIMED(KTBetaChecklistObjectPool),
    KT_PRIMED(KTBetaChecklistLineTemplate),
    KT_PRIMED(KTBetaChecklistChapterTemplate),
    KT_PRIMED(KTBetaChecklistChapter),
    KT_PRIMED(KTBetaChecklistLine),
    KT_PRIMED(KTBetaChecklist),
    KT_PRIMED(KTBetaChecklistDocument),
    KT_PRIMED(KTBetaChecklistEnvironment),
    KT_PRIMED(KTBetaChecklistEnvironmentController),
    KT_PRIMED(KTAllocationMonitorCtrl),
    KT_PRIMED(KTAllocationMonitorView),
    KT_PRIMED(KTHtmlView),
    KT_PRIMED(KTDisplayGroupAssoc),
    KT_PRIMED(KTTextAssoc),
    KT_PRIMED(KTDictionaryTextAssoc),
    KT_PRIMED(KTTitleAssoc),
    KT_PRIMED(KTTitlesAssoc),
    KT_PRIMED(KTShortCutTableView),
    KT_PRIMED(KTShortCutPrefCtrl),
    KT_PRIMED(KTBetaChecklistController),
    KT_PRIMED(KTAllocationClassCtrl),
    KT_PRIMED(KTDictionaryEditor),
    KT_PRIMED(KTDictionaryEditorAssoc),
    KT_PRIMED(KTDictionaryEditorAssocItem),
    KT_PRIMED(KTValueComparisonQualifier),
    KT_PRIMED(KTStringValueQualifier),
    KT_PRIMED(KTNumberValueQualifier),
    KT_PRIMED(KTDateValueQualifier),
    KT_PRIMED(KTQualifierValueCtrl),
    KT_PRIMED(KTQualifierCaseSensitiveStringValueCtrl),
    KT_PRIMED(KTQualifierNumberValueCtrl),
    KT_PRIMED(KTQualifierDateValueCtrl),
    KT_PRIMED(KTQualifierComboBoxValueCtrl),
    KT_PRIMED(KTQualifierEditorRowTemplate),
    KT_PRIMED(KTQualifierEditorRowCtrl),
    KT_PRIMED(KTQualifierEditorItem),
    KT_PRIMED(KTQualifierEditorLayout),
    KT_PRIMED(KTQualifierEditorTabsView),
    KT_PRIMED(KTQualifierEditorPreset),
    KT_PRIMED(KTQualifierEditorAssoc),
    KT_PRIMED(KTQualifierEditorRowCtrlAssoc),
    KT_PRIMED(KTQualifierEditor),
    KT_PRIMED(KTTextAutoCompleterItem),
    KT_PRIMED(KTTextAutoCompleter),
    KT_PRIMED(KTTextSingleWordAutoCompleter),
    KT_PRIMED(KTTextMultiWordAutoCompleter),
    KT_PRIMED(KTHFSFilePath),
};

#undef KT_PRIMED

} // namespace

// Runs the table above through the same routine that an application uses for its own classes. To
// add a class, include its header and put a KT_PRIMED entry in the table, above the #undef. The
// class must be complete there, must not be abstract, and needs a constructor without arguments
// and a destructor that KTPrimeClass can reach, or the entry does not compile. Since initObject is
// never called, the constructor alone must leave the object fit to answer getClassDescription()
// and to be deleted. Nothing here remembers an earlier call: a second one makes and deletes every
// instance again.
int KTPrimeClassRegistry()
{
    // The count is taken from the array itself, so adding or removing an entry needs no change
    // here. std::size gives a size_t, hence the cast to the int that KTPrimeClasses takes.
    return KTPrimeClasses(gPrimedClasses, int(std::size(gPrimedClasses)));
}

// Reads the same table that the priming walks, so the name at index i belongs to the class primed
// at step i: index 0 is KTClassDescription, and the last index is KTHFSFilePath. The names are the
// macro arguments turned into string literals, spelled as in the table. They tell what the table
// holds and not what has been registered, so the answer is the same before and after priming.
const char* const* KTGetPrimedClassNames(int* count)
{
    // Static because the array outlives the call: the caller gets a pointer into it and must
    // neither free it nor expect a copy of its own. Its length is fixed at compile time by the
    // table, so the two cannot drift apart. The strings are literals and last as long as the
    // program.
    static const char* names[std::size(gPrimedClasses)];
    // Filled again on every call. The table is constant, so each pass writes the same pointers,
    // and an array handed out earlier still reads the same afterwards. The writes are not
    // synchronised, which is one reason to keep to the main thread, as the header asks.
    for (size_t i = 0; i < std::size(gPrimedClasses); ++i)
        names[i] = gPrimedClasses[i].name;
    // The count may be left out by passing null. The array has no null entry at its end, so a
    // caller that means to walk it needs this number; without it, only indexes known by other
    // means can be read.
    if (count)
        *count = int(std::size(gPrimedClasses));
    // The return type makes the entries read-only for callers, who all share this one array.
    return names;
}

// Takes any table, the framework's or an application's, and keeps no pointer to it, so a local
// array will do. The count must not exceed the number of entries, since nothing marks the end of
// the table. With the header's example of KTMelody-like entries, two in all, count is 2: prime()
// runs for index 0, then for index 1, and the answer is 2. With a count of 0 the table is not
// touched, so it may even be null, and the answer is 0.
int KTPrimeClasses(const KTPrimedClass* table, int count)
{
    // Strictly one after another: each prime() makes its instance, asks for the description and
    // deletes the instance before the next class begins, so a class can count on the descriptions
    // requested by the entries above it. The pointer is called without a test, so every entry
    // needs a function; KT_PRIMED supplies it along with the name. An exception out of one entry
    // ends the walk and leaves the later classes unprimed.
    for (int i = 0; i < count; ++i)
        table[i].prime();
    // This is the number passed in and not a tally of distinct classes. A table with one class
    // listed twice and another once has a count of 3, makes three instances and answers 3,
    // although it names two classes.
    return count;
}
