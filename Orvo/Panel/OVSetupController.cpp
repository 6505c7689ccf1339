// The set-up sheet: the bank list, the appearance colour and browser mode,
// the host-tempo switch and the parameter rows of the current program.
#include "Orvo/Panel/OVSetupController.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Appearances/KTBitmapAppearance.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTControlMatrix.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Tables/KTTableView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/Application/OVPreferences.h"
#include "Orvo/Browser/OVBrowser.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/Panel/OVAgreementController.h"
#include "Orvo/Panel/OVCentFormatter.h"
#include "Orvo/Panel/OVDecibelFormatter.h"
#include "Orvo/Panel/OVProcessorController.h"
#include "Orvo/Panel/OVScaledFormatter.h"
#include "Orvo/Programs/OVParameterMapping.h"
#include "Orvo/Programs/OVProgram.h"
#include "Orvo/Soundbanks/OVSoundbank.h"

#include <algorithm>
#include <vector>

// Shows the application's banks, the current program and some preferences in a sheet, and writes
// the user's changes back to them. updateControls is the central refresh; it needs both a view and
// a processor controller, so makeView and setProcessorController each call it and either may come
// first. Actions arrive by name in handleAction, while the bank group reports removals, moves and
// drops through the delegate methods. Adding, removing, moving and reassigning banks end in
// OVSoundbankConfigurationChangedNotification. Adding banks may replace this sheet with the
// agreement sheet.
KT_IMPLEMENT_CLASS_WITH_SETUP(OVSetupController, KTViewController, OVSetupController::setUpClassDescription)

KT_IMPLEMENT_METHOD_TABLE(OVSetupController, KTViewController,
    KT_SETTER(OVSetupController, "closeSheet", "KTAction *", closeSheet))

namespace {

// A null name matches nothing, so an action without a name falls through to the base class.
bool isSetupAction(KTString* name, const char* text) { return name && name->isEqualToCString(text); }

// Null when the running application is not an OVApplication; the callers test for that before they
// use it.
OVApplication* setupApplication() { return KTCast<OVApplication>(KTApplication::getApplication()); }

// The index is the cell's place among the matrix's subviews, and the callers pass a parameter
// index for it: cell 3 belongs to parameter 3. A missing matrix, an index out of range or a
// subview that is no control gives null.
KTControl* setupCellAtIndex(KTControlMatrix* matrix, int index)
{
    KTList* cells = matrix ? matrix->getSubviews() : nullptr;
    return cells && index >= 0 && index < cells->getCount() ? KTCast<KTControl>(cells->getObjectAtIndex(index)) : nullptr;
}

// The value cells' tool-tip formatters, made once for the process and shared
// by every sheet: parameter values 0 to 1 read as -1 to +1 where the target
// is centred.
struct SetupValueFormatters {
    OVDecibelFormatter* decibel = nullptr;
    KTPerCentFormatter* perCent = nullptr;
    OVCentFormatter* cent = nullptr;
    OVScaledFormatter* scaledPerCent = nullptr;
    OVScaledFormatter* scaledCent = nullptr;

    static const SetupValueFormatters& get()
    {
        // The lambda runs once, on the first call. The formatters are held by plain pointers and
        // not released here, so a cell may keep using one after its sheet is gone.
        static const SetupValueFormatters formatters = [] {
            SetupValueFormatters made;
            made.decibel = KTNewObject<OVDecibelFormatter>();
            made.decibel->setPositivePrefix(KTSTR("+"));
            made.perCent = KTNewObject<KTPerCentFormatter>();
            // The range covers what scaledPerCent passes on: a parameter of 0 arrives here as -1
            // and a parameter of 1 as 1.
            made.perCent->setMinFloatValue(-1.0f);
            made.perCent->setMaxFloatValue(1.0f);
            made.cent = KTNewObject<OVCentFormatter>();
            made.scaledPerCent = KTNewObject<OVScaledFormatter>();
            made.scaledPerCent->initWithNumberFormatter(made.perCent);
            // The second number is a length, not an end: location -1 and length 2 reach from -1 to
            // 1. A parameter of 0.5 becomes 0.5 * 2 - 1 = 0, the centre.
            made.scaledPerCent->setRanges(KTMakeFloatRange(0, 1), KTMakeFloatRange(-1, 2));
            made.scaledCent = KTNewObject<OVScaledFormatter>();
            made.scaledCent->initWithNumberFormatter(made.cent);
            made.scaledCent->setRanges(KTMakeFloatRange(0, 1), KTMakeFloatRange(-1, 2));
            return made;
        }();
        return formatters;
    }
};

// A null path still gives a string, because sorting and reassigning call methods on the result
// without a test.
KTString* lastComponentOfPosixPath(KTString* posixPath)
{
    return posixPath ? posixPath->getLastPathComponent() : KTSTR("");
}

} // namespace

// The relationships are registered as not owning their destinations. That is separate from the
// reference counts: the setters below take a reference with KTAssign, and releaseObjects gives it
// back.
void OVSetupController::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, OVSetupController, _valueMatrix, "KTControlMatrix", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, OVSetupController, _targetMatrix, "KTControlMatrix", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, OVSetupController, _keyZoneMatrix, "KTControlMatrix", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, OVSetupController, _autosyncTempoButton, "KTSwitchButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, OVSetupController, _colorPopUpButton, "KTPopUpButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, OVSetupController, _displayModePopUpButton, "KTPopUpButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, OVSetupController, _soundBanks, "KTDisplayGroup", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, OVSetupController, _soundBanksTableView, "KTTableView", false)->setSourceOwnsDestination(false);
}

void OVSetupController::releaseObjects()
{
    // The group may outlive this controller if something else holds it, so it has to forget its
    // delegate before the reference is dropped.
    if (_soundBanks)
        _soundBanks->setDelegate(nullptr);
    KTReleaseAndClear(_valueMatrix);
    KTReleaseAndClear(_targetMatrix);
    KTReleaseAndClear(_keyZoneMatrix);
    KTReleaseAndClear(_autosyncTempoButton);
    KTReleaseAndClear(_colorPopUpButton);
    KTReleaseAndClear(_displayModePopUpButton);
    KTReleaseAndClear(_soundBanks);
    KTReleaseAndClear(_soundBanksTableView);
    KTReleaseAndClear(_processorController);
    KTReleaseAndClear(_droppedPaths);
    KTViewController::releaseObjects();
}

void OVSetupController::makeView()
{
    loadViewWithName(KTSTR("OVSetup"));
    if (_soundBanks)
        _soundBanks->setDelegate(this);
    // The bank list names its columns, which share the list's width whenever
    // the sheet is laid out: no sideways scrolling. A path wider than its
    // cell loses letters from its start behind an ellipsis, so that its file
    // name and the folders nearest to it stay in view, and the cell's tool
    // tip shows it whole.
    if (_soundBanksTableView) {
        _soundBanksTableView->setShowsHeaderView(true);
        _soundBanksTableView->setAutoresizesAllColumnsToFit(true);
        if (auto* scrollView = KTCast<KTScrollView>(_soundBanksTableView->getEnclosingScrollView()))
            scrollView->setHasHorizontalScroller(false);
        // Column 1, the second one, holds the file paths; the cropping is set on the column's
        // prototype cell.
        if (KTTableColumn* files = _soundBanksTableView->getTableColumnAtIndex(1))
            if (KTControl* cell = files->getDataPrototype())
                cell->setTextCropping(KTTextCroppingHead);
        _soundBanksTableView->sizeColumnsToFit();
    }
    // Fills the controls when the processor controller was set before the view was made; without a
    // controller it returns at once.
    updateControls();
}

void OVSetupController::installInView(KTView* superview, _KTRect frame)
{
    KTViewController::installInView(superview, frame);
    // Runs each time the sheet is installed, so banks that were added while the agreement sheet
    // had taken its place are selected when this sheet comes back.
    selectAddedSoundbanks();
}

//==============================================================================
// The panel and its model

void OVSetupController::setProcessorController(OVProcessorController* controller)
{
    if (controller != _processorController)
        KTAssign(_processorController, controller);
    // Refreshes even when the controller is the same one: the panel calls this before each
    // showing, and the program or the banks may have changed since the last.
    updateControls();
}

OVInstrument* OVSetupController::getInstrument() { return _processorController ? _processorController->getInstrument() : nullptr; }

// Looked up on each call and not kept, so the sheet follows a change of the current program. Null
// without a panel, an instrument or a program.
OVProgram* OVSetupController::getProgram()
{
    OVInstrument* instrument = getInstrument();
    return instrument ? instrument->getCurrentProgram() : nullptr;
}

OVSoundbank* OVSetupController::getSelectedSoundbank()
{
    return _soundBanks ? KTCast<OVSoundbank>(_soundBanks->getSelectedObject()) : nullptr;
}

// This setter and the ones after it retain the new control and release the old one; releaseObjects
// balances the last.
void OVSetupController::setValueMatrix(KTControlMatrix* matrix) { KTAssign(_valueMatrix, matrix); }
void OVSetupController::setTargetMatrix(KTControlMatrix* matrix) { KTAssign(_targetMatrix, matrix); }
void OVSetupController::setKeyZoneMatrix(KTControlMatrix* matrix) { KTAssign(_keyZoneMatrix, matrix); }
void OVSetupController::setAutosyncTempoButton(KTSwitchButton* button) { KTAssign(_autosyncTempoButton, button); }
void OVSetupController::setColorPopUpButton(KTPopUpButton* button) { KTAssign(_colorPopUpButton, button); }
void OVSetupController::setDisplayModePopUpButton(KTPopUpButton* button) { KTAssign(_displayModePopUpButton, button); }

//==============================================================================
// Refreshing

void OVSetupController::updateControls()
{
    // Both halves are needed, and this is called while one may still be missing: from makeView
    // before a controller is set, or from setProcessorController before there is a view.
    if (!getView() || !_processorController)
        return;
    OVProgram* program = getProgram();
    // Fills the target and key-zone cells through the static method the panel uses for its own
    // rows; the value cells are filled by the two parameter methods further down.
    OVProcessorController::showParameterMappings(program, _targetMatrix, _keyZoneMatrix);
    showRegisteredSoundbanks();
    updateColorPopUpButton();
    updateParameterMappings();
    updateParameterValues();
    // Without a program the switch keeps the state it had.
    if (program && _autosyncTempoButton)
        _autosyncTempoButton->setIntValue(program->autosyncsTempoToHost() ? 1 : 0);
    if (_displayModePopUpButton)
        if (OVBrowser* browser = _processorController->getBrowser())
            _displayModePopUpButton->setIntValue(browser->getDisplayMode());
    // Has to follow updateColorPopUpButton, which makes the items anew and shows the application's
    // colour. A colour name stored by takeColor then takes the place of that choice; with none
    // stored, the application's colour stays.
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTString* colorName = preferences ? KTCast<KTString>(preferences->getObjectForKey(KTSTR("OVDefaultColorName"))) : nullptr;
    if (_colorPopUpButton && colorName)
        _colorPopUpButton->setStringValue(colorName);
}

void OVSetupController::updateParameterValues()
{
    for (int i = 0; i < OVInstrument::kParameterCount; ++i)
        updateControlsForChangeFlagAtIndex(i);
}

// Refreshes one value cell from the instrument. An index outside 0 to kParameterCount - 1 is
// ignored, so a caller need not check it first.
void OVSetupController::updateControlsForChangeFlagAtIndex(int32_t index)
{
    OVInstrument* instrument = getInstrument();
    if (index < 0 || index >= OVInstrument::kParameterCount || !instrument)
        return;
    if (KTControl* cell = setupCellAtIndex(_valueMatrix, index))
        cell->setFloatValue(instrument->getParameterAtIndex(index));
}

// Picks each value cell's tool-tip formatter by the target of its mapping; the values themselves
// come from updateParameterValues. It has to run again whenever a target changes, as handleAction
// does.
void OVSetupController::updateParameterMappings()
{
    OVProgram* program = getProgram();
    if (!getView() || !_processorController || !_valueMatrix || !program)
        return;
    const SetupValueFormatters& formatters = SetupValueFormatters::get();
    for (int i = 0; i < OVInstrument::kParameterCount; ++i) {
        KTControl* cell = setupCellAtIndex(_valueMatrix, i);
        OVParameterMapping* mapping = program->getParameterMappingAtIndex(i);
        // A missing cell or mapping skips just that parameter; the rest are still served.
        if (!cell || !mapping)
            continue;
        switch (mapping->getTarget()) {
        case OVParameterMapping::noTarget:
            // Cleared, so that the tool tip of an earlier target does not stay on a parameter that
            // now drives nothing.
            cell->setToolTipFormatter(nullptr);
            break;
        case OVParameterMapping::volumeTarget:
            // Volume is the one target whose formatter gets the parameter as it is, without the
            // map onto -1 to +1.
            cell->setToolTipFormatter(formatters.decibel);
            break;
        case OVParameterMapping::panoramaTarget:
            cell->setToolTipFormatter(formatters.scaledPerCent);
            break;
        case OVParameterMapping::pitchTarget:
        case OVParameterMapping::formantTarget:
            cell->setToolTipFormatter(formatters.scaledCent);
            break;
        default:
            break;
        }
    }
}

// Lists a colour only when it is both named, by a bank or as the built-in green, and backed by a
// registered bitmap appearance. A bank naming a colour without an appearance adds no item.
void OVSetupController::updateColorPopUpButton()
{
    if (!_colorPopUpButton)
        return;
    // Emptied first, because this runs on every refresh and would otherwise add each colour again.
    _colorPopUpButton->removeAllItems();
    // Green is a candidate even when no bank names it. The vector only borrows the strings and
    // does not outlive this call.
    std::vector<KTString*> names = {KTSTR("green")};
    OVApplication* application = setupApplication();
    KTList* banks = application ? application->getSoundbanks() : nullptr;
    for (int i = 0; banks && i < banks->getCount(); ++i)
        if (KTString* name = static_cast<OVSoundbank*>(banks->getObjectAtIndex(i))->getAppearanceColorName())
            names.push_back(name);
    KTList* appearances = KTAppearance::getRegisteredAppearances();
    for (int i = 0; appearances && i < appearances->getCount(); ++i) {
        auto* appearance = KTCast<KTBitmapAppearance>(appearances->getObjectAtIndex(i));
        KTString* identifier = appearance ? appearance->getIdentifier() : nullptr;
        KTList* parts = identifier ? identifier->getComponentsSeparatedByString(KTSTR(".")) : nullptr;
        if (!parts || parts->getCount() == 0)
            continue;
        // The colour is the last part of the dotted identifier: "a.b.red" splits into three parts,
        // and the part at index 2 is "red". An identifier without a dot is taken whole.
        auto* colour = KTCast<KTString>(parts->getObjectAtIndex(parts->getCount() - 1));
        // The appearances drive the loop, so the items come in their order, and a colour named by
        // two banks still gives one item per appearance.
        if (colour && std::any_of(names.begin(), names.end(), [&](KTString* name) { return name->isEqualTo(colour); }))
            _colorPopUpButton->addItemWithTitle(colour);
    }
    // The pop-up shows the colour the window has, also before one was ever
    // chosen (then green) and after its items were made anew.
    KTString* current = application ? application->getAppearanceColorName() : nullptr;
    _colorPopUpButton->setStringValue(current ? current : KTSTR("green"));
}

// Both the list and the colour choices derive from the application's banks, so they are refreshed
// together.
void OVSetupController::updateSoundbank()
{
    showRegisteredSoundbanks();
    updateColorPopUpButton();
}

bool OVSetupController::allowsColorWithName(KTString* name)
{
    OVApplication* application = setupApplication();
    // A null name leaves the list null, which skips the loop and returns false.
    KTList* banks = application && name ? application->getSoundbanks() : nullptr;
    for (int i = 0; banks && i < banks->getCount(); ++i) {
        KTString* colour = static_cast<OVSoundbank*>(banks->getObjectAtIndex(i))->getAppearanceColorName();
        if (colour && colour->isEqualTo(name))
            return true;
    }
    return false;
}

void OVSetupController::setPressedNoteNumbers(const uint8_t* keys)
{
    OVProcessorController::takeKeyZoneOfPressedNotes(_keyZoneMatrix, keys);
}

void OVSetupController::showRegisteredSoundbanks()
{
    OVApplication* application = setupApplication();
    if (!_soundBanks || !application)
        return;
    KTList* banks = application->getSoundbanks();
    // The group gets a list of its own, so its removals and moves do not touch the application's
    // banks directly; the delegate methods below carry them over.
    _soundBanks->setObjects(KTList::createWithList(banks));
}

//==============================================================================
// Banks

void OVSetupController::soundbankConfigurationChanged()
{
    // The preferences are brought up to date before the notification, so an observer that reads
    // them finds the new banks.
    if (OVApplication* application = setupApplication())
        if (OVPreferences* preferences = application->getInstrumentPreferences())
            preferences->updateSoundbankPreferences();
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("OVSoundbankConfigurationChangedNotification"), this);
}

void OVSetupController::addSoundbanksFromOpenPanel()
{
    OVApplication* application = setupApplication();
    if (!application)
        return;
    // The flag is meant for this one panel and has to be off again afterwards, however the panel
    // ends.
    application->setValidateOpenPanel(true);
    KTList* chosen = nullptr;
    // An exception is caught so that the flag can be cleared first, and raised again after that.
    KTException* failure = KTCatchException([&] {
        chosen = application->runOpenPanel(nullptr, KTList::createWithObjects(OVSoundbank::getFileType(), nullptr), false, false);
    });
    application->setValidateOpenPanel(false);
    if (failure)
        failure->raise();
    // A cancelled panel leaves nothing chosen, and the banks are then left as they are.
    if (chosen && chosen->getCount() > 0)
        addSoundbanks(KTList::createWithList(chosen));
}

// Each path ends in one of four ways: skipped because no bank could be made from it, refused with
// an alert as already registered, handed to the agreement controller, or registered at once. One
// bad path does not stop the others.
void OVSetupController::addSoundbanks(KTList* paths)
{
    OVApplication* application = setupApplication();
    if (!application || !paths)
        return;
    // Keep this sheet while the agreement sheet may take its place.
    KTRef<OVSetupController> keep = KTRef<OVSetupController>::retain(this);
    OVAgreementController* agreement = _processorController ? _processorController->getAgreementPanel() : nullptr;
    KTView* panelView = _processorController ? _processorController->getView() : nullptr;
    KTRootView* rootView = panelView ? panelView->getRootView() : nullptr;
    // Starts an empty list, so that selectAddedSoundbanks does not pick up banks left from an
    // earlier call.
    application->setAddedSoundbanks(KTList::createWithObjects(nullptr));

    for (int i = 0; i < paths->getCount(); ++i) {
        auto* path = KTCast<KTFilePath>(paths->getObjectAtIndex(i));
        OVSoundbank* bank = path ? OVSoundbank::createWithFilePath(path) : nullptr;
        if (!bank)
            continue;
        // Banks are compared by identifier, not by path: a copy of a registered bank in another
        // folder is refused too, and so is the second of two equal banks in this call once the
        // first is registered.
        if (application->getSoundBankForIdentifier(bank->getIdentifier())) {
            KTString* format = KTLocale::getUserLocalizedCString("The soundbank '%@' is already registered !", "Preferences");
            KTRunAlertPanel(KTSTR(""), KTString::createWithFormat(format->getCString(), path->getPosixPath()),
                KTLocale::getUserLocalizedCString("OK", "Preferences"), nullptr, nullptr);
            continue;
        }
        // A bank with an agreement is not registered here; it waits with the agreement controller,
        // whose sheet is shown after the loop.
        if (bank->getAgreement() && agreement)
            agreement->addSoundBank(bank);
        else
            application->addSoundbank(bank);
    }

    if (agreement && agreement->hasSoundbanksToAgree() && rootView) {
        // The root view takes one sheet at a time, so the one showing, usually this one, has to go
        // first. That may drop the last outside reference to this controller, which is why keep
        // was taken above.
        if (rootView->getSheetController())
            rootView->stopSheetController();
        rootView->runSheetController(agreement);
    }

    // Runs whatever became of the paths. The order matters: updateSoundbank gives the group its
    // new objects, and only then can the added ones be selected among them.
    soundbankConfigurationChanged();
    updateSoundbank();
    selectAddedSoundbanks();
}

void OVSetupController::selectAddedSoundbanks()
{
    OVApplication* application = setupApplication();
    if (!application || !_soundBanks)
        return;
    KTList* added = application->getAddedSoundbanks();
    if (added && added->getCount() > 0) {
        // The selection gets its own list, because the application's list of added banks is
        // emptied on the next line. Emptying it keeps a later showing from selecting the same
        // banks again.
        _soundBanks->setSelectedObjects(KTList::createWithList(added));
        added->removeAllObjects();
        return;
    }
    // With nothing newly added the first bank is selected; with no banks at all the selection is
    // left alone.
    KTList* banks = application->getSoundbanks();
    if (banks && banks->getCount() > 0)
        _soundBanks->setSelectedObject(banks->getObjectAtIndex(0));
}

// Orders the application's banks by file name alone, so a bank "b" in folder "1" comes after a
// bank "a" in folder "2".
void OVSetupController::sortSoundbanks()
{
    OVApplication* application = setupApplication();
    if (!application)
        return;
    KTList* banks = application->getSoundbanks();
    std::vector<OVSoundbank*> sorted;
    for (int i = 0; i < banks->getCount(); ++i)
        sorted.push_back(static_cast<OVSoundbank*>(banks->getObjectAtIndex(i)));
    // A stable sort keeps banks with equal file names in the order they had, so sorting twice
    // changes nothing.
    std::stable_sort(sorted.begin(), sorted.end(), [](OVSoundbank* a, OVSoundbank* b) {
        return lastComponentOfPosixPath(a->getSourceFilePosixPath())->compareTo(lastComponentOfPosixPath(b->getSourceFilePosixPath())) < 0;
    });
    KTList* order = KTList::createWithObjects(nullptr);
    for (OVSoundbank* bank : sorted)
        order->addObject(bank);
    // The application takes the new order first, since updateSoundbank reads the banks back from
    // it to fill the group.
    application->setSoundbanks(order);
    updateSoundbank();
    if (_soundBanks)
        _soundBanks->updateAssociations();
}

// Finds banks whose files have moved. The user picks one bank file, and its whole folder is
// searched, so a single choice can restore every unloaded bank whose file lies there.
void OVSetupController::reassignSoundbanks()
{
    OVApplication* application = setupApplication();
    if (!application || !application->hasUnloadedSoundbanks())
        return;
    KTFileType* bankType = OVSoundbank::getFileType();
    KTList* chosen = application->runOpenPanel(nullptr, KTList::createWithObjects(bankType, nullptr), false, false);
    // Only the folder of the first chosen file counts; a cancelled panel ends here with no
    // contents to search.
    auto* first = chosen && chosen->getCount() > 0 ? KTCast<KTFilePath>(chosen->getObjectAtIndex(0)) : nullptr;
    KTFilePath* folder = first ? first->getDirectory() : nullptr;
    KTList* contents = folder ? folder->getDirectoryContent() : nullptr;
    if (!contents)
        return;
    contents = KTList::createWithList(contents);
    KTList* banks = application->getSoundbanks();
    for (int i = 0; i < contents->getCount(); ++i) {
        auto* file = KTCast<KTFilePath>(contents->getObjectAtIndex(i));
        KTString* extension = file ? file->getFileExtension() : nullptr;
        // The extension is compared first, which spares opening unrelated files. The bank made
        // from the file only shows that the file can be read as one and is not used further.
        if (!extension || !extension->isEqualTo(bankType->getExtension()) || !OVSoundbank::createWithFilePath(file))
            continue;
        KTString* name = file->getLastPathComponent();
        for (int b = 0; b < banks->getCount(); ++b) {
            auto* bank = static_cast<OVSoundbank*>(banks->getObjectAtIndex(b));
            // Loaded banks keep their paths. The others match by file name alone: a bank last seen
            // as "old/Strings" takes "new/Strings" when the chosen folder is "new".
            if (bank->isLoaded() || !lastComponentOfPosixPath(bank->getSourceFilePosixPath())->isEqualTo(name))
                continue;
            // The new path has to be in place before the archive is asked for.
            bank->setSourceFilePosixPath(file->getPosixPath());
            bank->getFileArchive();
        }
    }
    soundbankConfigurationChanged();
    if (_soundBanks)
        _soundBanks->updateAssociations();
}

//==============================================================================
// The bank group's delegate

bool OVSetupController::displayGroupWillRemoveObjects(KTDisplayGroup*, KTList*)
{
    // Only the answer 1, the second button, returns true and lets the group remove the banks.
    KTString* question = KTLocale::getUserLocalizedCString("Do you want really delete the selected soundbanks ?", "Preferences");
    // Escape and the close box answer "Cancel" and keep the banks: the second
    // button, which a dismissal used to press, is "Delete" here.
    return KTRunAlertPanel(KTSTR(""), question, KTLocale::getUserLocalizedCString("Cancel", "Preferences"),
               KTLocale::getUserLocalizedCString("Delete", "Preferences"), nullptr, KTAlertDefaultAnswer)
        == 1;
}

// The group has already dropped the banks from its own list; this makes the application and the
// preferences follow.
void OVSetupController::displayGroupDidRemoveObjects(KTDisplayGroup*, KTList* objects)
{
    OVApplication* application = setupApplication();
    if (!application || !objects)
        return;
    // Going backwards keeps the remaining indexes valid should the list shrink during the loop.
    for (int i = objects->getCount() - 1; i >= 0; --i) {
        auto* bank = KTCast<OVSoundbank>(objects->getObjectAtIndex(i));
        if (!bank)
            continue;
        // The application's list may hold the last reference, and the bank has to live until this
        // pass is over.
        KTRef<OVSoundbank> keep = KTRef<OVSoundbank>::retain(bank);
        bank->unloadFileArchive();
        // Removes this very object, not another bank that merely compares equal.
        application->getSoundbanks()->removeObjectIdenticalTo(bank);
        if (OVPreferences* preferences = application->getInstrumentPreferences())
            preferences->updateSoundbankPreferences();
    }
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("OVSoundbankConfigurationChangedNotification"), this);
}

void OVSetupController::displayGroupDidReorderByMovingObjectsToIndex(KTDisplayGroup* group, KTList*, int)
{
    // The group's order becomes the application's order, the reverse of showRegisteredSoundbanks.
    if (OVApplication* application = setupApplication())
        application->setSoundbanks(group->getObjects());
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("OVSoundbankConfigurationChangedNotification"), this);
}

bool OVSetupController::displayGroupWillPerformDragging(KTDisplayGroup*, KTPasteboard* pasteboard, int, KTView*)
{
    KTList* paths = pasteboard ? pasteboard->getObjectsForType(KTSTR("KTPosixPathPboardType")) : nullptr;
    // Returning false declines the drop when the pasteboard carries no file paths.
    if (!paths || paths->getCount() == 0)
        return false;
    // The banks are added after the drop has finished, when no drag session
    // is open any more (an alert or sheet may follow).
    KTAssign(_droppedPaths, KTList::createWithList(paths));
    // The timer holds only a plain pointer, and the sheet may close before it fires. This
    // reference keeps the controller alive until addDroppedSoundbanks releases it.
    retain();
    KTTimer::createWithFunction(&OVSetupController::addDroppedSoundbanks, this, 0, false);
    return true;
}

void OVSetupController::addDroppedSoundbanks(void* controller)
{
    auto* setup = static_cast<OVSetupController*>(controller);
    // Takes over the field's reference without adding one; the field is cleared next, so that
    // releaseObjects cannot release the same list again.
    KTRef<KTList> paths = KTRef<KTList>::adopt(setup->_droppedPaths);
    setup->_droppedPaths = nullptr;
    // The exception is held back so that the release below happens in either case; otherwise the
    // reference taken at the drop would leak.
    KTException* failure = KTCatchException([&] {
        if (paths)
            setup->addSoundbanks(paths.get());
    });
    // This may be the last reference, so nothing after this line may touch the controller.
    setup->release();
    if (failure)
        failure->raise();
}

//==============================================================================
// Actions

void OVSetupController::takeColor()
{
    // The item's title is itself the colour name, so it is both applied at once and stored for
    // updateControls to show later.
    KTString* title = _colorPopUpButton ? _colorPopUpButton->getTitle() : nullptr;
    if (!title)
        return;
    if (OVApplication* application = setupApplication())
        application->setAppearanceColorName(title);
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
        preferences->setObjectForKey(title, KTSTR("OVDefaultColorName"));
}

void OVSetupController::takeDisplayMode()
{
    // Without the pop-up, index 0 is applied and stored.
    const int index = _displayModePopUpButton ? _displayModePopUpButton->getSelectedIndex() : 0;
    if (_processorController)
        if (OVBrowser* browser = _processorController->getBrowser())
            browser->setDisplayMode(index);
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
        preferences->setObjectForKey(KTNumber::createWithIntValue(index), KTSTR("OVDefaultBrowserDisplayMode"));
}

void OVSetupController::closeSheet(KTAction*)
{
    KTRootView* rootView = getView() ? getView()->getRootView() : nullptr;
    // Acts only while this is the sheet on show, so a second close, or one that comes when another
    // sheet has replaced it, does nothing.
    if (!rootView || rootView->getSheetController() != this)
        return;
    // Held in a local reference, because this controller gives up its own when it is released, and
    // the panel is still called after the sheet is gone.
    KTRef<OVProcessorController> controller = KTRef<OVProcessorController>::retain(_processorController);
    // The root view lets go of its sheet: this controller lives until the event ends.
    retain();
    autorelease();
    rootView->stopSheetController();
    // Called once the root view has let the sheet go; it refreshes the panel's parameter rows and
    // starts the play cursor again.
    if (controller)
        controller->sheetDidClose(this);
}

// Dispatches by action name; a name not known here goes to the base class. The program may be
// null, so each branch that uses it tests it first.
void OVSetupController::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    OVProgram* program = getProgram();
    if (isSetupAction(name, "performAddSoundbanks")) {
        addSoundbanksFromOpenPanel();
    } else if (isSetupAction(name, "performSortSoundbanks")) {
        sortSoundbanks();
    } else if (isSetupAction(name, "performDeleteSoundbanks")) {
        // The removal goes through the group, which asks displayGroupWillRemoveObjects before and
        // reports to displayGroupDidRemoveObjects after.
        if (_soundBanks)
            _soundBanks->performRemove();
    } else if (isSetupAction(name, "performReassignSoundbanks")) {
        reassignSoundbanks();
    } else if (isSetupAction(name, "OVTakeColor")) {
        takeColor();
    } else if (isSetupAction(name, "OVTakeDisplayModeAction")) {
        takeDisplayMode();
    } else if (isSetupAction(name, "OVTakeAutosyncTempoAction")) {
        if (program)
            program->setAutosyncsTempoToHost(action->getSenderValue() != 0);
    } else if (isSetupAction(name, "OVTakeParameterValueAction")) {
        // The sender's tag is the parameter index. The value goes through the panel's controller
        // and not straight to the instrument.
        if (_processorController)
            _processorController->setProcessorParameterAtIndex(action->getSenderFloatValue(), action->getSenderTag(), 0);
    } else if (isSetupAction(name, "OVTakeParameterTargetAction")) {
        // The tag picks the parameter and the sender's value is the target itself, so the items'
        // values have to agree with the target constants of OVParameterMapping.
        if (OVParameterMapping* mapping = program ? program->getParameterMappingAtIndex(action->getSenderTag()) : nullptr)
            mapping->setTarget(action->getSenderValue());
        // The tool tip depends on the target: a parameter moved from volume to pitch changes from
        // decibels to cents.
        updateParameterMappings();
    } else if (isSetupAction(name, "OVTakeParameterKeyZoneAction")) {
        KTControl* sender = action->getSendingControl();
        // No program or no sending control leaves the mapping null; the entry is then dropped, and
        // the cells are still shown anew below.
        if (OVParameterMapping* mapping = program && sender ? program->getParameterMappingAtIndex(sender->getTag()) : nullptr)
            OVProcessorController::setKeyZoneOfParameterMapping(mapping, sender->getStringValue());
        // The cell shows the zone in effect, also after a text that set none
        // or a key wrapped into a byte: a refused or altered entry must not
        // stay in the cell as if it had been taken.
        OVProcessorController::showParameterMappings(program, _targetMatrix, _keyZoneMatrix);
    } else if (isSetupAction(name, "OVUpdateSoundbankAction")) {
        updateSoundbank();
    } else {
        KTViewController::handleAction(action);
    }
}

bool OVSetupController::validateActionName(KTString* name)
{
    if (isSetupAction(name, "performAddSoundbanks") || isSetupAction(name, "performSortSoundbanks"))
        return true;
    // Deleting needs a selection, as performRemove works on the selected banks.
    if (isSetupAction(name, "performDeleteSoundbanks"))
        return _soundBanks && _soundBanks->getSelectedObjects() && _soundBanks->getSelectedObjects()->getCount() > 0;
    if (isSetupAction(name, "performReassignSoundbanks")) {
        OVApplication* application = setupApplication();
        KTList* shown = _soundBanks ? _soundBanks->getDisplayedObjects() : nullptr;
        // Asks for an unloaded bank, the same condition under which reassignSoundbanks goes on,
        // and also for at least one bank on show.
        return shown && shown->getCount() > 0 && application && application->hasUnloadedSoundbanks();
    }
    return KTViewController::validateActionName(name);
}
