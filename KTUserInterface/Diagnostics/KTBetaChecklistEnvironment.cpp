/*
 * Keeps the tester's set-up as one record per process, decoded from the preferences on first use
 * and shared by every caller. The setters change the record in memory alone; it is archived back
 * when a new record has to be made and when the editing window closes. The window's display group
 * works on that same shared record, so edits are visible to other users of it before they are
 * stored.
 */
#include "KTUserInterface/Diagnostics/KTBetaChecklistEnvironment.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(KTBetaChecklistEnvironment, KTObject, KTBetaChecklistEnvironment::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTBetaChecklistEnvironmentController, KTWindowController,
    KTBetaChecklistEnvironmentController::setUpClassDescription)

static KTBetaChecklistEnvironment* gSharedEnvironment = nullptr;

void KTBetaChecklistEnvironment::setUpClassDescription(KTClassDescription* d)
{
    // All eleven fields are registered, including the tester's name, which has no accessor here. A
    // new field needs a line here as well as one in clearFields().
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklistEnvironment, _tester);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklistEnvironment, _product);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklistEnvironment, _host);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklistEnvironment, _computer);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklistEnvironment, _ram);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklistEnvironment, _audioHardware);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklistEnvironment, _audioHardwareDriver);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklistEnvironment, _videoCard);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklistEnvironment, _hardDiskInterface);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklistEnvironment, _operatingSystem);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklistEnvironment, _cpu);
}

void KTBetaChecklistEnvironment::initObject()
{
    KTObject::initObject();
    clearFields();
}

// Leaves _tester alone, so the tester's name outlasts a clearing of the set-up; releaseObjects()
// lets go of it separately.
void KTBetaChecklistEnvironment::clearFields()
{
    KTReleaseAndClear(_product);
    KTReleaseAndClear(_host);
    KTReleaseAndClear(_computer);
    KTReleaseAndClear(_operatingSystem);
    KTReleaseAndClear(_cpu);
    KTReleaseAndClear(_ram);
    KTReleaseAndClear(_audioHardware);
    KTReleaseAndClear(_audioHardwareDriver);
    KTReleaseAndClear(_videoCard);
    KTReleaseAndClear(_hardDiskInterface);
}

// The fields are set to null as they are released, so a repeated call does not release them twice.
// The base class comes last.
void KTBetaChecklistEnvironment::releaseObjects()
{
    KTReleaseAndClear(_tester);
    clearFields();
    KTObject::releaseObjects();
}

// The setters go through KTAssign because releaseObjects() later releases the fields: a plain
// pointer store would make it give back a reference the record never took.
void KTBetaChecklistEnvironment::setProduct(KTString* text) { KTAssign(_product, text); }
KTString* KTBetaChecklistEnvironment::getProduct() { return _product; }
void KTBetaChecklistEnvironment::setHost(KTString* text) { KTAssign(_host, text); }
KTString* KTBetaChecklistEnvironment::getHost() { return _host; }
void KTBetaChecklistEnvironment::setComputer(KTString* text) { KTAssign(_computer, text); }
KTString* KTBetaChecklistEnvironment::getComputer() { return _computer; }
void KTBetaChecklistEnvironment::setRam(KTString* text) { KTAssign(_ram, text); }
KTString* KTBetaChecklistEnvironment::getRam() { return _ram; }
void KTBetaChecklistEnvironment::setAudioHardware(KTString* text) { KTAssign(_audioHardware, text); }
KTString* KTBetaChecklistEnvironment::getAudioHardware() { return _audioHardware; }
void KTBetaChecklistEnvironment::setAudioHardwareDriver(KTString* text) { KTAssign(_audioHardwareDriver, text); }
KTString* KTBetaChecklistEnvironment::getAudioHardwareDriver() { return _audioHardwareDriver; }
void KTBetaChecklistEnvironment::setVideoCard(KTString* text) { KTAssign(_videoCard, text); }
KTString* KTBetaChecklistEnvironment::getVideoCard() { return _videoCard; }
void KTBetaChecklistEnvironment::setHardDiskInterface(KTString* text) { KTAssign(_hardDiskInterface, text); }
KTString* KTBetaChecklistEnvironment::getHardDiskInterface() { return _hardDiskInterface; }
void KTBetaChecklistEnvironment::setOperatingSystem(KTString* text) { KTAssign(_operatingSystem, text); }
KTString* KTBetaChecklistEnvironment::getOperatingSystem() { return _operatingSystem; }
void KTBetaChecklistEnvironment::setCpu(KTString* text) { KTAssign(_cpu, text); }
KTString* KTBetaChecklistEnvironment::getCpu() { return _cpu; }

// Lines follow the order of the table, not that of the members. With computer "G5" and RAM "2 GB"
// set and the rest empty, the result is "Computer:G5", a line feed and "RAM:2 GB".
KTString* KTBetaChecklistEnvironment::getDescription()
{
    // The table borrows the field pointers for the length of this call and takes no references.
    const struct {
        const char* format;
        KTString* value;
    } fields[] = {{"Audio Host Application:%@", _host}, {"Computer:%@", _computer}, {"Operating-System:%@", _operatingSystem},
        {"CPU:%@", _cpu}, {"RAM:%@", _ram}, {"AudioHardware:%@", _audioHardware},
        {"Audio Driver Version:%@", _audioHardwareDriver}, {"VideoCard:%@", _videoCard},
        {"HardDiskInterface:%@", _hardDiskInterface}};
    KTList* lines = KTList::createWithObjects(nullptr);
    // Null and empty values are both skipped, so no label appears without a value.
    for (const auto& field : fields)
        if (field.value && field.value->getLength() > 0)
            lines->addObject(KTString::createWithFormat(field.format, field.value));
    return KTString::createWithComponentsJoinedByString(lines, KTSTR("\n"));
}

// Takes a plain KTObject because the window hands over whatever its display group has selected;
// null is ignored.
static void storeEnvironment(KTObject* record)
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    if (!preferences || !record)
        return;
    KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    // If no archive can be made, the entry already in the preferences stays as it is.
    if (KTData* data = archiver->getDataForRootObject(record)) {
        preferences->setObjectForKey(data, KTSTR("environment"));
        preferences->storeNow();
    }
}

// The result belongs to the global variable; a caller that keeps it beyond
// _resetSharedEnvironment() needs its own reference.
KTBetaChecklistEnvironment* KTBetaChecklistEnvironment::getSharedEnvironment()
{
    if (gSharedEnvironment)
        return gSharedEnvironment;
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    // An entry that is not KTData is treated like a missing one.
    KTData* stored = preferences ? KTCast<KTData>(preferences->getObjectForKey(KTSTR("environment"))) : nullptr;
    if (stored) {
        KTRef<KTKeyValueUnarchiver> unarchiver = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
        unarchiver->setAllowedClassnames(KTList::createWithObjects(KTSTR("KTBetaChecklistEnvironment"), nullptr));
        KTObject* root = nullptr;
        // Decoding may raise on a damaged entry or on a class outside the list. Catching it here
        // leaves root null, which leads to the new record below.
        KTCatchException([&] { root = unarchiver->getRootObjectForData(stored); });
        // The extra reference keeps the record alive after the unarchiver is gone and is given
        // back by _resetSharedEnvironment().
        if (auto* record = KTCast<KTBetaChecklistEnvironment>(root))
            gSharedEnvironment = static_cast<KTBetaChecklistEnvironment*>(record->retain());
    }
    // A damaged entry must not leave the tester without a record.
    if (!gSharedEnvironment) {
        // KTNewObject already hands over a reference, so there is no retain here as there is for a
        // decoded record. Storing it at once replaces an unreadable entry, so the next run finds a
        // valid one.
        gSharedEnvironment = KTNewObject<KTBetaChecklistEnvironment>();
        storeEnvironment(gSharedEnvironment);
    }
    return gSharedEnvironment;
}

// Does not store first: changes made since the last store are lost, and the next
// getSharedEnvironment() reads the preferences again.
void KTBetaChecklistEnvironment::_resetSharedEnvironment() { KTReleaseAndClear(gSharedEnvironment); }

//==============================================================================
// The window

void KTBetaChecklistEnvironmentController::setUpClassDescription(KTClassDescription* d)
{
    // The group is marked as not owned, yet retaining is not switched off as it is for the owner
    // of KTBugReport, which fits the release in releaseObjects().
    KT_RELATIONSHIP_MEMBER(d, KTBetaChecklistEnvironmentController, _displayGroup, "KTDisplayGroup", false)->setSourceOwnsDestination(false);
}

void KTBetaChecklistEnvironmentController::releaseObjects()
{
    KTReleaseAndClear(_displayGroup);
    KTWindowController::releaseObjects();
}

void KTBetaChecklistEnvironmentController::makeWindow()
{
    // Loading the window has to connect _displayGroup; the assertion stops at once if the
    // interface definition lacks that outlet.
    loadWindowWithName(KTSTR("KTBetaChecklistEnvironmentController"));
    KTAssert(_displayGroup);
    _displayGroup->setDelegate(this);
    KTBetaChecklistEnvironment* record = KTBetaChecklistEnvironment::getSharedEnvironment();
    _displayGroup->setObject(record);
    // The selection matters for saving too: windowDidClose() stores the selected object, and
    // without one it would store nothing.
    _displayGroup->setSelectedObject(record);
}

void KTBetaChecklistEnvironmentController::windowDidClose()
{
    // The group is null if the window was never loaded; then there is nothing to store.
    if (_displayGroup)
        storeEnvironment(_displayGroup->getSelectedObject());
    KTWindowController::windowDidClose();
}

bool KTBetaChecklistEnvironmentController::displayGroupWillTakeValueForKey(KTDisplayGroup*, KTObject*, KTString*, KTObject*) { return false; }
