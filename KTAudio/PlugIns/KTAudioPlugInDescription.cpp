/*
 * Builds the catalogue of known plug-ins, tests new or changed binaries and turns the chosen
 * descriptions into processors. getPlugInDescriptions loads the stored list from the preferences,
 * compares it with the binaries found on the system, has the rest tested and keeps the result in a
 * global; later calls return that list. The effect and instrument lists are filtered from the
 * catalogue on demand, and the menu trees are built from those lists. These globals have no lock.
 * Well-known binaries must be set before the catalogue is first asked for, since the scan reads
 * them once.
 */
#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"

#include "KTAudio/PlugIns/KTAppleAudioComponent.h"
#include "KTAudio/PlugIns/KTAudioPlugInHostDelegate.h"
#include "KTAudio/PlugIns/KTAudioVSTPlugIn.h"
#include "KTAudio/Processors/KTAudioProcessor.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"

KT_IMPLEMENT_CLASS(KTAudioPlugInChannelFormat, KTObject)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTAudioPlugInDescription, KTObject, KTAudioPlugInDescription::setUpClassDescription)
// The switch written by key (a binding, the preference page) goes through
// setIsEnabled, which drops the menu trees and tells the menus: the member
// written directly would leave them offering what the user just disabled.
KT_IMPLEMENT_METHOD_TABLE(KTAudioPlugInDescription, KTObject,
    KT_HIDDEN_SETTER(KTAudioPlugInDescription, "setIsEnabled", "bool", setIsEnabled))

void KTAudioPlugInDescription::setUpClassDescription(KTClassDescription* d)
{
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTAudioPlugInDescription, _binary, "KTAudioPlugInBinary");
    KT_ATTRIBUTE_MEMBER(d, KTAudioPlugInDescription, _title);
    KT_ATTRIBUTE_MEMBER(d, KTAudioPlugInDescription, _identifier);
    KT_ATTRIBUTE_MEMBER(d, KTAudioPlugInDescription, _manufacturer);
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTAudioPlugInDescription, _userDictionary, "KTDictionary");
    KT_ATTRIBUTE_MEMBER(d, KTAudioPlugInDescription, _isEnabled);
    KT_ATTRIBUTE_MEMBER(d, KTAudioPlugInDescription, _kind);
    KT_ATTRIBUTE_MEMBER(d, KTAudioPlugInDescription, _type);
    KT_ATTRIBUTE_MEMBER(d, KTAudioPlugInDescription, _validationState);
    // The last test results and the presence mark are not registered here, and encodeWithCoder
    // does not write them either. Both are lost when a description is archived, and markPresence
    // sets the mark anew in each scan.
    KT_RELATIONSHIP_MEMBER(d, KTAudioPlugInDescription, _supportedChannelFormats, "KTAudioPlugInChannelFormat", true);
}

//==============================================================================
// KTAudioPlugInChannelFormat

KTAudioPlugInChannelFormat* KTAudioPlugInChannelFormat::createWithFormat(KTAudioChannelFormat input, KTAudioChannelFormat output)
{
    // KTNewObject hands over an owned reference and autorelease gives it up, so a caller that
    // wants to keep the pair must retain it or put it in a list.
    auto* format = KTNewObject<KTAudioPlugInChannelFormat>();
    format->_inputChannelFormat = input;
    format->_outputChannelFormat = output;
    format->autorelease();
    return format;
}

// Class version 1: input format, output format.
void KTAudioPlugInChannelFormat::encodeWithCoder(KTCoder* coder)
{
    KTObject::encodeWithCoder(coder);
    if (coder->supportsKeyedEncoding()) {
        coder->encodeIntForKey(_inputChannelFormat, KTSTR("inputChannelFormat"));
        coder->encodeIntForKey(_outputChannelFormat, KTSTR("outputChannelFormat"));
        return;
    }
    // The sequential form has no keys: a value is known by its position alone. The version goes
    // first, then input, then output, and initWithCoder must read in the same order.
    coder->setVersionForClassname(KTSTR("KTAudioPlugInChannelFormat"), 1);
    coder->encodeInt(_inputChannelFormat);
    coder->encodeInt(_outputChannelFormat);
}

void KTAudioPlugInChannelFormat::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    if (coder->supportsKeyedDecoding()) {
        _inputChannelFormat = coder->decodeIntForKey(KTSTR("inputChannelFormat"));
        _outputChannelFormat = coder->decodeIntForKey(KTSTR("outputChannelFormat"));
        return;
    }
    coder->getVersionForClassname(KTSTR("KTAudioPlugInChannelFormat"));
    _inputChannelFormat = coder->decodeInt();
    _outputChannelFormat = coder->decodeInt();
}

//==============================================================================
// Class-level state

namespace {
// Owned. Null means that the scan has not run yet; an empty catalogue is still a list, so finding
// no plug-ins does not cause a scan at each call.
KTList* gCatalogue = nullptr;
KTList* gWellKnownBinaries = nullptr;
// Filtered from the catalogue by type, disabled entries included. A change of the enabled switch
// therefore leaves these two lists valid.
KTList* gEffects = nullptr;
KTList* gInstruments = nullptr;
// Built from the two lists above with disabled entries left out, so these must go whenever a
// switch changes.
KTDictionary* gEffectTree = nullptr;
KTDictionary* gInstrumentTree = nullptr;

// Each call makes a new autoreleased list that the caller may fill; it is not a shared constant.
KTList* emptyList() { return static_cast<KTList*>(KTNewObject<KTList>()->autorelease()); }

KTString* catalogueKey() { return KTSTR("KTAudioKnownPlugIns2"); }

// The kind titles that serve as keys in the menu trees pass through here, so those keys are in the
// user's language and must be looked up with getTitleForKind, not with a fixed text.
KTString* localized(const char* text) { return KTLocale::getUserLocalizedCString(text, "AudioPlugInHosting"); }

void dropCaches()
{
    // A null pointer is the signal to rebuild: each getter makes its list or tree again at the
    // next request. The catalogue itself stays.
    KTReleaseAndClear(gEffects);
    KTReleaseAndClear(gInstruments);
    KTReleaseAndClear(gEffectTree);
    KTReleaseAndClear(gInstrumentTree);
}

KTAudioPlugInDescription* descriptionAt(KTList* list, int index)
{
    // The cast is unchecked, so the list must hold descriptions alone. getPlugInDescriptions
    // removes everything else from the stored list before it uses this.
    return static_cast<KTAudioPlugInDescription*>(list->getObjectAtIndex(index));
}

// Two missing texts do not count as equal. A crash description, which has no identifier, is
// therefore never found by identifier, and binaries without a title are never taken for duplicates
// of each other.
bool sameIdentifier(KTString* a, KTString* b) { return a && b && a->isEqualTo(b); }

void sortByTitle(KTList* list) { list->sortByFunction(KTAudioPlugInDescriptionCompareTitle, nullptr); }
} // namespace

int KTAudioPlugInDescriptionCompareTitle(KTObject* a, KTObject* b, void*)
{
    KTString* first = static_cast<KTAudioPlugInDescription*>(a)->getTitle();
    KTString* second = static_cast<KTAudioPlugInDescription*>(b)->getTitle();
    // Missing titles sort first: null against "Reverb" gives -1, the reverse gives 1, and two
    // nulls give 0. The answers mirror each other, as a sort needs.
    if (!first || !second)
        return first ? 1 : (second ? -1 : 0);
    return first->compareWithOptions(second, 1);
}

int KTAudioPlugInDescriptionManufacturerCompare(KTObject* a, KTObject* b, void*)
{
    // Takes the names themselves, not descriptions, and needs both to be set; makeTree collects
    // only manufacturers that are not null.
    return static_cast<KTString*>(a)->compareWithOptions(static_cast<KTString*>(b), 1);
}

//==============================================================================
// One description

void KTAudioPlugInDescription::initObject()
{
    KTObject::initObject();
    // Both collections exist from the start, so a decode that finds no list or dictionary leaves
    // an empty one in place. awakeAfterUsingCoder counts the format list without a null check and
    // relies on this.
    _supportedChannelFormats = KTNewObject<KTList>();
    _userDictionary = KTNewObject<KTDictionary>();
}

void KTAudioPlugInDescription::releaseObjects()
{
    KTReleaseAndClear(_binary);
    KTReleaseAndClear(_lastTestResults);
    KTReleaseAndClear(_supportedChannelFormats);
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_identifier);
    KTReleaseAndClear(_manufacturer);
    KTReleaseAndClear(_userDictionary);
    // The superclass comes last, after this class has given up its own references.
    KTObject::releaseObjects();
}

// Class version 2: binary, title, identifier, user dictionary, manufacturer,
// enabled, kind, type, channel formats, validation state.
void KTAudioPlugInDescription::encodeWithCoder(KTCoder* coder)
{
    // A description must have its binary before it is archived. getPlugInDescriptions in turn
    // drops stored entries that come back without one.
    KTAssert(_binary);
    KTObject::encodeWithCoder(coder);
    if (coder->supportsKeyedEncoding()) {
        coder->encodeObjectForKey(_binary, KTSTR("binary"));
        coder->encodeObjectForKey(_title, KTSTR("title"));
        coder->encodeObjectForKey(_identifier, KTSTR("identifier"));
        // An empty dictionary is left out, so that the test tool's report
        // holds the catalogue's classes alone.
        if (_userDictionary && _userDictionary->getCount() > 0)
            coder->encodeObjectForKey(_userDictionary, KTSTR("userDictionary"));
        coder->encodeObjectForKey(_manufacturer, KTSTR("manufacturer"));
        coder->encodeBoolForKey(_isEnabled, KTSTR("isEnabled"));
        coder->encodeIntForKey(_kind, KTSTR("kind"));
        coder->encodeIntForKey(_type, KTSTR("type"));
        coder->encodeObjectForKey(_supportedChannelFormats, KTSTR("supportedChannelFormats"));
        coder->encodeIntForKey(_validationState, KTSTR("validationState"));
        return;
    }
    // Fields are told apart by position here, so the user dictionary is written even when it is
    // empty or null; leaving it out would shift all the fields after it. A new field needs the
    // same place in the sequential half of initWithCoder.
    coder->setVersionForClassname(KTSTR("KTAudioPlugInDescription"), 2);
    coder->encodeObject(_binary);
    coder->encodeObject(_title);
    coder->encodeObject(_identifier);
    coder->encodeObject(_userDictionary);
    coder->encodeObject(_manufacturer);
    coder->encodeBool(_isEnabled);
    coder->encodeInt(_kind);
    coder->encodeInt(_type);
    coder->encodeObject(_supportedChannelFormats);
    coder->encodeInt(_validationState);
}

void KTAudioPlugInDescription::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    KTList* formats = nullptr;
    if (coder->supportsKeyedDecoding()) {
        // KTCast answers null for an object of another class, so a number stored under "title"
        // gives a description without a title instead of a wrongly typed pointer.
        KTAssign(_binary, KTCast<KTAudioPlugInBinary>(coder->decodeObjectForKey(KTSTR("binary"))));
        KTAssign(_title, KTCast<KTString>(coder->decodeObjectForKey(KTSTR("title"))));
        KTAssign(_identifier, KTCast<KTString>(coder->decodeObjectForKey(KTSTR("identifier"))));
        // The key is absent when the dictionary was empty at encoding. The empty dictionary made
        // in initObject then stays.
        if (coder->hasObjectForKey(KTSTR("userDictionary")))
            if (auto* dictionary = KTCast<KTDictionary>(coder->decodeObjectForKey(KTSTR("userDictionary"))))
                KTAssign(_userDictionary, dictionary);
        KTAssign(_manufacturer, KTCast<KTString>(coder->decodeObjectForKey(KTSTR("manufacturer"))));
        _isEnabled = coder->decodeBoolForKey(KTSTR("isEnabled"));
        _kind = coder->decodeIntForKey(KTSTR("kind"));
        _type = coder->decodeIntForKey(KTSTR("type"));
        formats = KTCast<KTList>(coder->decodeObjectForKey(KTSTR("supportedChannelFormats")));
        _validationState = coder->decodeIntForKey(KTSTR("validationState"));
    } else {
        coder->getVersionForClassname(KTSTR("KTAudioPlugInDescription"));
        KTAssign(_binary, KTCast<KTAudioPlugInBinary>(coder->decodeObject()));
        KTAssign(_title, KTCast<KTString>(coder->decodeObject()));
        KTAssign(_identifier, KTCast<KTString>(coder->decodeObject()));
        // The object is always read, to keep the following fields in step, but it replaces the
        // empty dictionary only when it is one.
        if (auto* dictionary = KTCast<KTDictionary>(coder->decodeObject()))
            KTAssign(_userDictionary, dictionary);
        KTAssign(_manufacturer, KTCast<KTString>(coder->decodeObject()));
        _isEnabled = coder->decodeBool();
        _kind = coder->decodeInt();
        _type = coder->decodeInt();
        formats = KTCast<KTList>(coder->decodeObject());
        _validationState = coder->decodeInt();
    }
    // The list may still be filling while this object decodes; its members
    // are checked once the whole archive is read.
    if (formats)
        KTAssign(_supportedChannelFormats, formats);
    KTAssert(_binary);
}

void KTAudioPlugInDescription::awakeAfterUsingCoder(KTCoder* coder)
{
    // Runs the check that initWithCoder had to put off. supportsChannelFormats casts the entries
    // without a test and depends on it. The loop goes backwards so that a removal does not shift
    // entries still to be visited.
    KTObject::awakeAfterUsingCoder(coder);
    // Archives are outside input: only channel-format pairs stay.
    for (int i = _supportedChannelFormats->getCount() - 1; i >= 0; --i)
        if (!KTCast<KTAudioPlugInChannelFormat>(_supportedChannelFormats->getObjectAtIndex(i)))
            _supportedChannelFormats->removeObjectAtIndex(i);
}

bool KTAudioPlugInDescription::isEqualTo(KTObject* other)
{
    // Equality rests on the identifier alone; title, binary, version and enabled state do not
    // count. Two separate descriptions without an identifier differ, though each equals itself.
    // Code that must remove one particular entry uses removeObjectIdenticalTo for this reason.
    if (!other)
        return false;
    if (other == this)
        return true;
    if (other->getClassDescription() != getClassDescription())
        return false;
    auto* description = static_cast<KTAudioPlugInDescription*>(other);
    return sameIdentifier(_identifier, description->_identifier);
}

KTString* KTAudioPlugInDescription::getObjectDescription()
{
    static const char* const kinds[] = {"VST", "AudioUnit", "DirectX", "Internal"};
    static const char* const types[] = {"Effect", "Instrument"};
    const char* kind = _kind >= 0 && _kind < 4 ? kinds[_kind] : "???";
    const char* type = _type >= 0 && _type < 2 ? types[_type] : "???";
    return KTString::createWithFormat("%s %s: %@ (%@)", kind, type, _title, _manufacturer);
}

void KTAudioPlugInDescription::_setIdentifier(KTString* identifier) { KTAssign(_identifier, identifier); }
void KTAudioPlugInDescription::_setTitle(KTString* title) { KTAssign(_title, title); }
void KTAudioPlugInDescription::_setManufacturer(KTString* manufacturer) { KTAssign(_manufacturer, manufacturer); }
void KTAudioPlugInDescription::setBinary(KTAudioPlugInBinary* binary) { KTAssign(_binary, binary); }
void KTAudioPlugInDescription::setUserDictionary(KTDictionary* dictionary) { KTAssign(_userDictionary, dictionary); }
void KTAudioPlugInDescription::setLastTestResults(KTString* results) { KTAssign(_lastTestResults, results); }

void KTAudioPlugInDescription::_setSupportedChannelFormats(KTList* formats)
{
    // Null empties the list in place and does not remove it, so the object goes on having a list.
    if (!formats) {
        if (_supportedChannelFormats)
            _supportedChannelFormats->removeAllObjects();
        return;
    }
    // The list is copied, so later changes to the caller's list do not reach this description; the
    // pairs inside are shared.
    KTList* copy = KTList::createWithList(formats);
    KTAssign(_supportedChannelFormats, copy);
}

void KTAudioPlugInDescription::_addSupportedChannelFormat(KTAudioChannelFormat input, KTAudioChannelFormat output)
{
    if (!_supportedChannelFormats)
        _supportedChannelFormats = KTNewObject<KTList>();
    // Adds without looking for an equal pair. A duplicate does no harm to supportsChannelFormats,
    // which stops at the first match, but it is archived twice.
    _supportedChannelFormats->addObject(KTAudioPlugInChannelFormat::createWithFormat(input, output));
}

void KTAudioPlugInDescription::_takeSupportedChannelFormatsFromProcessor(KTAudioProcessor* processor)
{
    // The pairs, input first, about which the processor is asked. One that accepts 1 to 1 and 2 to
    // 2 but not the others gains two entries, in that order. Entries already in the list stay, so
    // a caller that wants a fresh answer must empty it first.
    static const KTAudioChannelFormat pairs[][2] = {{1, 1}, {1, 2}, {2, 2}, {0, 1}, {0, 2}};
    for (const auto& pair : pairs)
        if (processor->supportsChannelFormats(pair[0], pair[1]))
            _addSupportedChannelFormat(pair[0], pair[1]);
}

bool KTAudioPlugInDescription::supportsChannelFormats(KTAudioChannelFormat input, KTAudioChannelFormat output)
{
    if (!_supportedChannelFormats)
        return false;
    for (int i = 0; i < _supportedChannelFormats->getCount(); ++i) {
        auto* pair = static_cast<KTAudioPlugInChannelFormat*>(_supportedChannelFormats->getObjectAtIndex(i));
        // Both sides must match exactly: a listed pair 1 to 2 does not answer for 1 to 1 or 2 to
        // 2.
        if (pair->getInputChannelFormat() == input && pair->getOutputChannelFormat() == output)
            return true;
    }
    return false;
}

void KTAudioPlugInDescription::setIsEnabled(bool enabled)
{
    // Setting the same value again costs nothing: the trees stay and no notification goes out.
    if (_isEnabled == enabled)
        return;
    _isEnabled = enabled;
    // The trees go before the notification, so an observer that asks for a tree while handling it
    // gets one with the new state. The flat lists stay, as they hold disabled entries too.
    KTReleaseAndClear(gEffectTree);
    KTReleaseAndClear(gInstrumentTree);
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTAudioPlugInEnabledNotification"), this);
}

KTAudioProcessor* KTAudioPlugInDescription::createInstance()
{
    // Missing and failed entries are refused before any plug-in code runs. The enabled switch is
    // not consulted here, so a disabled description can still give an instance.
    if (_validationState == KTAudioPlugInMissing || _validationState == KTAudioPlugInFailed)
        return nullptr;
    KTAudioPlugInHostDelegate* delegate = KTAudioPlugInHostDelegate::getDelegate();
    // endModal must follow in every case. The code in between runs inside KTCatchException, so an
    // exception ends the block but not this method, and the pair stays balanced.
    delegate->beginModal();
    KTAudioProcessor* processor = nullptr;
    KTException* failure = KTCatchException([&] {
        if (_kind == KTAudioPlugInKindAudioUnit) {
            processor = KTAppleAudioComponent::createWithPlugInDescription(this);
        } else if (_kind == KTAudioPlugInKindVST) {
            processor = KTAudioVSTPlugIn::createWithPlugInDescription(this);
        } else if (_kind == KTAudioPlugInKindInternal && _binary && _binary->getIdentifier()) {
            // For an internal processor the binary's identifier is a class name, such as
            // "KTSimpleReverb", which is looked up in the class registry. An unregistered name, or
            // a class that cannot create objects, leads to a null answer without an exception, so
            // the entry is not disabled.
            KTClassDescription* d = KTClassDescription::getRegisteredClassDescriptionWithName(_binary->getIdentifier());
            if (d && d->canCreateNewObjects()) {
                KTObject* object = d->newObject();
                object->_initNewObject();
                object->autorelease();
                // An object of a class that is not a processor becomes null here; the autorelease
                // above still disposes of it.
                processor = KTCast<KTAudioProcessor>(object);
            }
        }
        // Done inside the guarded block, so an exception from this call is also treated as a
        // failed creation.
        if (processor)
            processor->setPlugInDescription(this);
    });
    delegate->endModal();
    // Checked before the processor is returned: if the exception came after creation, the pointer
    // is set, yet the caller must not get a half-prepared instance.
    if (failure) {
        // A misbehaving plug-in is logged and disabled; it never ends the application.
        KTLog("The plug-in %s could not be created: %s", _title ? _title->getCString() : "",
            failure->getReason() ? failure->getReason()->getCString() : "");
        setIsEnabled(false);
        return nullptr;
    }
    return processor;
}

void KTAudioPlugInDescription::testAudioPlugIn()
{
    KTLog("PlugIn found.");
    // Set before the attempt because createInstance refuses a description marked failed or
    // missing. The mark is taken back below when no instance comes out, so it is final only once
    // this method has returned.
    setValidationState(KTAudioPlugInPassed);
    KTLog("Creating PlugIn instance...");
    if (createInstance()) {
        KTLog("... PlugIn instance created.");
        KTLog("\nBrevant PlugIn Test succeeded.");
    } else {
        setValidationState(KTAudioPlugInFailed);
    }
}

//==============================================================================
// Test outcomes

KTAudioPlugInDescription* KTAudioPlugInDescription::createCrashDescription(KTAudioPlugInBinary* binary)
{
    // Stands for a binary whose test gave no descriptions, or was not run after a cancel. It has
    // no identifier but does carry the binary, so a later scan recognises it through the binary:
    // with an unchanged version it stays failed and is not tested again. Otherwise a crashing
    // plug-in would be tested at every start.
    auto* description = KTNewObject<KTAudioPlugInDescription>();
    description->setBinary(binary);
    description->_setManufacturer(KTSTR("Unkown"));
    description->_setTitle(binary ? binary->getTitle() : nullptr);
    description->_kind = binary ? binary->getKind() : 0;
    description->_type = KTAudioPlugInTypeEffect;
    description->_validationState = KTAudioPlugInFailed;
    description->_isEnabled = false;
    description->autorelease();
    return description;
}

KTList* KTAudioPlugInDescription::getTestetDescriptionFromBinary(KTAudioPlugInBinary* binary, KTAudioPlugInProgressPanel* panel,
    bool* cancelled)
{
    KTList* list = nullptr;
    // The list stays null when the child gave no readable report, and also for kinds that are not
    // tested, where the answer is true. Both cases go on to the crash description below.
    const bool passed = binary->testedAudioPlugIn(&list, panel, cancelled);
    if (list && list->getCount() > 0) {
        for (int i = 0; i < list->getCount(); ++i) {
            KTAudioPlugInDescription* description = descriptionAt(list, i);
            // The descriptions come from the report with decoded binaries of their own. They are
            // pointed at the caller's object, so all plug-ins of one binary share it and record
            // the version that the scan saw.
            description->setBinary(binary);
            // The verdict speaks for the first plug-in, the validation state for each one. With a
            // true verdict and three plug-ins of which the second failed, the first and third are
            // enabled; with a false verdict none is. The member is written directly, so no
            // notification goes out for each entry.
            description->_isEnabled = passed && description->_validationState != KTAudioPlugInFailed;
        }
        return list;
    }
    KTAudioPlugInDescription* crash = createCrashDescription(binary);
    // Keeps the log of the test with the entry, for this session only.
    crash->setLastTestResults(binary->getLastTestResults());
    // The null ends the argument list. Since the answer holds at least one description, callers
    // can add it to the catalogue without a check.
    return KTList::createWithObjects(crash, nullptr);
}

//==============================================================================
// Kinds and preferences

KTString* KTAudioPlugInDescription::getTitleForKind(KTAudioPlugInKind kind)
{
    static const char* const titles[] = {"VST", "Audio Unit", "DirectX", "Internal", "RTAS"};
    // Kinds 0 to 4 index the table in the order of the enumeration; any other number gets the
    // general title.
    if (kind < 0 || kind > 4)
        return localized("Undefined PlugIn Type");
    return localized(titles[kind]);
}

KTString* KTAudioPlugInDescription::getPreferencesKeyForPlugInKind(KTAudioPlugInKind kind)
{
    // A kind without a key, such as RTAS, gets null. isPlugInKindEnabled then answers false for it
    // and setPlugInKindEnabled does nothing.
    switch (kind) {
    case KTAudioPlugInKindVST: return KTSTR("KTAudioVSTPlugInsEnabled");
    case KTAudioPlugInKindAudioUnit: return KTSTR("KTAudioAudioUnitsPlugInsEnabled");
    case KTAudioPlugInKindDirectX: return KTSTR("KTAudioDirectXPlugInsEnabled");
    case KTAudioPlugInKindInternal: return KTSTR("KTAudioInternalPlugInsEnabled");
    default: return nullptr;
    }
}

bool KTAudioPlugInDescription::isPlugInKindEnabled(KTAudioPlugInKind kind)
{
    KTString* key = getPreferencesKeyForPlugInKind(kind);
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    // Without a stored choice only the internal processors are on; VST and Audio Unit stay off
    // until someone enables them. The value is looked up first because a missing one must be told
    // apart from a stored false.
    if (!key || !preferences || !preferences->getObjectForKey(key))
        return kind == KTAudioPlugInKindInternal;
    return preferences->getBoolValueForKey(key);
}

void KTAudioPlugInDescription::setPlugInKindEnabled(KTAudioPlugInKind kind, bool enabled)
{
    KTString* key = getPreferencesKeyForPlugInKind(kind);
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    if (!key || !preferences)
        return;
    preferences->setObjectForKey(KTNumber::createWithBoolValue(enabled), key);
    // Disabling VST or Audio Unit takes its entries out of a loaded catalogue at once. Enabling
    // adds nothing here: the binaries are searched for when rescanPlugInDescriptions builds the
    // catalogue again.
    if (enabled || (kind != KTAudioPlugInKindVST && kind != KTAudioPlugInKindAudioUnit) || !gCatalogue)
        return;
    for (int i = gCatalogue->getCount() - 1; i >= 0; --i) {
        KTAudioPlugInDescription* description = descriptionAt(gCatalogue, i);
        if (description->_kind == kind || (description->_binary && description->_binary->getKind() == kind))
            gCatalogue->removeObjectAtIndex(i);
    }
}

// Does not touch a catalogue that is already built; the list takes effect at the next scan.
void KTAudioPlugInDescription::setWellKnownBinaries(KTList* binaries) { KTAssign(gWellKnownBinaries, binaries); }
KTList* KTAudioPlugInDescription::getWellKnownBinaries() { return gWellKnownBinaries; }

//==============================================================================
// Looking up

KTAudioPlugInDescription* KTAudioPlugInDescription::getPlugInDescriptionWithIdentifier(KTString* identifier)
{
    // May start the whole scan, with its tests, when this is the first request for the catalogue.
    KTList* catalogue = getPlugInDescriptions();
    KTAudioPlugInDescription* usable = nullptr;
    KTAudioPlugInDescription* unusable = nullptr;
    for (int i = 0; catalogue && i < catalogue->getCount(); ++i) {
        KTAudioPlugInDescription* description = descriptionAt(catalogue, i);
        if (!sameIdentifier(description->_identifier, identifier))
            continue;
        // Several entries can share an identifier. A usable one wins wherever it stands, so failed
        // then passed and passed then failed give the same answer. An unusable one is returned
        // only if there is nothing better, which still gives the caller a title and a state to
        // show.
        if (description->_validationState == KTAudioPlugInMissing || description->_validationState == KTAudioPlugInFailed)
            unusable = description;
        else
            usable = description;
    }
    return usable ? usable : unusable;
}

static KTList* catalogueEntriesOfBinary(KTList* catalogue, KTAudioPlugInBinary* binary)
{
    KTList* found = nullptr;
    for (int i = 0; catalogue && binary && i < catalogue->getCount(); ++i) {
        KTAudioPlugInDescription* description = descriptionAt(catalogue, i);
        KTAudioPlugInBinary* other = description->getBinary();
        // Kind and identifier decide, not the version, so entries recorded for an older version of
        // the binary are found and can be replaced.
        if (other && other->getKind() == binary->getKind() && sameIdentifier(other->getIdentifier(), binary->getIdentifier())) {
            if (!found)
                found = emptyList();
            found->addObject(description);
        }
    }
    // Null when nothing matched, never an empty list. The caller that reads the first entry
    // depends on that.
    return found;
}

KTList* KTAudioPlugInDescription::getPlugInDescriptionsOfBinary(KTAudioPlugInBinary* binary)
{
    return catalogueEntriesOfBinary(getPlugInDescriptions(), binary);
}

KTList* KTAudioPlugInDescription::getPlugInDescriptionsOfKind(KTAudioPlugInKind kind)
{
    KTList* catalogue = getPlugInDescriptions();
    KTList* found = nullptr;
    for (int i = 0; catalogue && i < catalogue->getCount(); ++i) {
        KTAudioPlugInDescription* description = descriptionAt(catalogue, i);
        // Goes by the kind of the binary, not the kind stored in the description.
        if (description->_binary && description->_binary->getKind() == kind) {
            if (!found)
                found = emptyList();
            found->addObject(description);
        }
    }
    return found;
}

static KTList* listOfType(KTAudioPlugInType type)
{
    KTList* catalogue = KTAudioPlugInDescription::getPlugInDescriptions();
    // Returned as an owned reference, not autoreleased: the two callers store it in a global, and
    // dropCaches releases it.
    KTList* list = KTNewObject<KTList>();
    for (int i = 0; catalogue && i < catalogue->getCount(); ++i)
        if (descriptionAt(catalogue, i)->getType() == type)
            list->addObject(catalogue->getObjectAtIndex(i));
    return list;
}

KTList* KTAudioPlugInDescription::getEffectPlugInDescriptions()
{
    if (!gEffects)
        gEffects = listOfType(KTAudioPlugInTypeEffect);
    return gEffects;
}

KTList* KTAudioPlugInDescription::getInstrumentPlugInDescriptions()
{
    if (!gInstruments)
        gInstruments = listOfType(KTAudioPlugInTypeInstrument);
    return gInstruments;
}

static KTDictionary* makeTree(KTList* descriptions)
{
    // Sorts a copy, so the order of the cached list passed in does not change.
    KTList* sorted = KTList::createWithList(descriptions);
    sortByTitle(sorted);
    // Three levels: kind title, then manufacturer, then plug-in title, which leads to the
    // description. The tree is returned owned, for the global that caches it.
    KTDictionary* tree = KTNewObject<KTDictionary>();
    // Each of these kinds gets a branch even when no plug-in falls into it, so a menu can look it
    // up without a test. DirectX and RTAS get none.
    for (KTAudioPlugInKind kind : {KTAudioPlugInKindVST, KTAudioPlugInKindAudioUnit, KTAudioPlugInKindInternal}) {
        KTDictionary* manufacturers = KTDictionary::create();
        tree->setObjectForKey(manufacturers, KTAudioPlugInDescription::getTitleForKind(kind));
        KTList* taken = emptyList();
        KTList* names = emptyList();
        bool hasOthers = false;
        for (int i = 0; i < sorted->getCount(); ++i) {
            KTAudioPlugInDescription* description = descriptionAt(sorted, i);
            if (description->getKind() != kind || !description->isEnabled())
                continue;
            taken->addObject(description);
            if (KTString* manufacturer = description->getManufacturer())
                names->addObjectIfAbsent(manufacturer);
            else
                hasOthers = true;
        }
        names->sortByFunction(KTAudioPlugInDescriptionManufacturerCompare, nullptr);
        // Counts the real names before "Others" is added, which keeps that group last and lets the
        // loop recognise it by index. With manufacturers B, A and one missing, the names become A,
        // B, Others and this is 2, so index 2 collects the entries without a manufacturer.
        const int named = names->getCount();
        if (hasOthers)
            names->addObject(localized("Others"));
        for (int m = 0; m < names->getCount(); ++m) {
            KTDictionary* titles = KTDictionary::create();
            manufacturers->setObjectForKey(titles, names->getObjectAtIndex(m));
            for (int i = 0; i < taken->getCount(); ++i) {
                KTAudioPlugInDescription* description = descriptionAt(taken, i);
                const bool belongs = m < named ? sameIdentifier(description->getManufacturer(), static_cast<KTString*>(names->getObjectAtIndex(m)))
                                               : description->getManufacturer() == nullptr;
                // The title is the key, so an entry without one cannot appear in the tree, though
                // it stays in the catalogue.
                if (belongs && description->getTitle())
                    titles->setObjectForKey(description, description->getTitle());
            }
        }
    }
    return tree;
}

KTDictionary* KTAudioPlugInDescription::getHierarchicalEffectPlugInDescriptions()
{
    if (!gEffectTree)
        gEffectTree = makeTree(getEffectPlugInDescriptions());
    return gEffectTree;
}

KTDictionary* KTAudioPlugInDescription::getHierarchicalIntrumentPlugInDescriptions()
{
    if (!gInstrumentTree)
        gInstrumentTree = makeTree(getInstrumentPlugInDescriptions());
    return gInstrumentTree;
}

//==============================================================================
// The scan

void KTAudioPlugInDescription::_releaseCatalogue()
{
    // Frees the list that getPlugInDescriptions handed out, so callers must not hold on to it
    // unretained. The caches go too, as they would otherwise keep offering the old entries. The
    // copy in the preferences stays and is the start of the next scan.
    KTReleaseAndClear(gCatalogue);
    dropCaches();
}

static bool binaryListHasTitle(KTList* binaries, int count, KTString* title)
{
    // Looks at the first count binaries alone, which lets the caller leave out those it is just
    // adding.
    for (int i = 0; i < count; ++i)
        if (sameIdentifier(static_cast<KTAudioPlugInBinary*>(binaries->getObjectAtIndex(i))->getTitle(), title))
            return true;
    return false;
}

static KTList* collectBinaries()
{
    KTList* binaries = emptyList();
    if (KTAudioPlugInDescription::isPlugInKindEnabled(KTAudioPlugInKindVST)) {
        KTList* folders = KTAudioVSTPlugIn::getSearchFilePathes();
        for (int f = 0; folders && f < folders->getCount(); ++f) {
            KTList* found = nullptr;
            // A folder whose search throws leaves the pointer null and counts as empty; the other
            // folders are still searched.
            KTCatchException([&] { found = KTAudioVSTPlugIn::getAudioPlugInBinariesForFilePath(static_cast<KTFilePath*>(folders->getObjectAtIndex(f))); });
            // Marks where the binaries of this folder begin. A title known from an earlier folder
            // is skipped, so the first folder wins, while equal titles within one folder all stay.
            // If folder one has "Delay" and folder two has "Delay" and two called "Echo", the
            // result is one "Delay" and both "Echo".
            const int earlier = binaries->getCount();
            for (int i = 0; found && i < found->getCount(); ++i) {
                auto* binary = static_cast<KTAudioPlugInBinary*>(found->getObjectAtIndex(i));
                if (!binaryListHasTitle(binaries, earlier, binary->getTitle()))
                    binaries->addObject(binary);
            }
        }
    }
    if (KTAudioPlugInDescription::isPlugInKindEnabled(KTAudioPlugInKindAudioUnit)) {
        for (uint32_t type : {KTAppleAudioComponent::kTypeEffect, KTAppleAudioComponent::kTypeMusicEffect, KTAppleAudioComponent::kTypeInstrument}) {
            KTList* found = nullptr;
            KTCatchException([&] { found = KTAppleAudioComponent::getAudioPlugInBinariesForType(type); });
            if (found)
                binaries->addObjectsFromList(found);
        }
    }
    KTList* wellKnown = KTAudioPlugInDescription::getWellKnownBinaries();
    for (int w = 0; wellKnown && w < wellKnown->getCount(); ++w) {
        auto* known = static_cast<KTAudioPlugInBinary*>(wellKnown->getObjectAtIndex(w));
        // A well-known binary replaces whatever the search found under its identifier, and is
        // added even if its kind is switched off. The list then holds the very object from the
        // well-known list, which the identity test in getPlugInDescriptions needs.
        for (int i = binaries->getCount() - 1; i >= 0; --i)
            if (sameIdentifier(static_cast<KTAudioPlugInBinary*>(binaries->getObjectAtIndex(i))->getIdentifier(), known->getIdentifier()))
                binaries->removeObjectAtIndex(i);
        binaries->addObject(known);
    }
    return binaries;
}

// Compares the stored entries with the binaries found, in two passes: the first drops outdated
// entries and notes the binaries that need no test, the second marks entries whose binary is gone.
class KTAudioPlugInCatalogueScan {
public:
    static void markPresence(KTList* catalogue, KTList* binaries, KTList* notToTest)
    {
        for (int i = catalogue->getCount() - 1; i >= 0; --i) {
            KTAudioPlugInDescription* entry = descriptionAt(catalogue, i);
            // Nothing searches the system for the other kinds, so their absence from the binaries
            // says nothing and they count as present.
            if (entry->_kind != KTAudioPlugInKindVST && entry->_kind != KTAudioPlugInKindAudioUnit) {
                entry->_isPresent = true;
                continue;
            }
            entry->_isPresent = false;
            for (int b = binaries->getCount() - 1; b >= 0; --b) {
                auto* binary = static_cast<KTAudioPlugInBinary*>(binaries->getObjectAtIndex(b));
                if (!entry->_binary || !sameIdentifier(binary->getIdentifier(), entry->_binary->getIdentifier()))
                    continue;
                entry->_isPresent = true;
                KTString* seen = binary->getVersion();
                KTString* recorded = entry->_binary->getVersion();
                // True when just one side has a version or when both have one and they differ; two
                // missing versions count as equal. "1.0" against null differs, null against null
                // does not. The first half also makes sure that isEqualTo is reached with two
                // texts or not at all.
                const bool versionsDiffer = (seen == nullptr) != (recorded == nullptr) || (seen && !seen->isEqualTo(recorded));
                // Removing the entry without noting the binary is what sends it to the test. A
                // missing entry whose binary has come back goes the same way, even at the same
                // version.
                if (versionsDiffer || entry->_validationState == KTAudioPlugInMissing)
                    catalogue->removeObjectAtIndex(i);
                else
                    notToTest->addObjectIfAbsent(binary);
                // Needed after a removal: the entry may be freed by now, and index i no longer
                // stands for it.
                break;
            }
        }
        for (int i = 0; i < catalogue->getCount(); ++i) {
            KTAudioPlugInDescription* entry = descriptionAt(catalogue, i);
            if (!entry->_isPresent) {
                // The entry is kept, so a lookup by identifier can still name the plug-in. This
                // also happens to stored VST entries while that kind is switched off, because no
                // VST binaries are collected; once it is on again, a rescan finds them and tests
                // them anew.
                entry->_validationState = KTAudioPlugInMissing;
                entry->_isEnabled = false;
            }
        }
    }
};

KTList* KTAudioPlugInDescription::getPlugInDescriptions()
{
    // Only the first call pays for the scan, which blocks while the tests run.
    if (gCatalogue)
        return gCatalogue;
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    if (KTList* stored = preferences ? KTCast<KTList>(preferences->getObjectForKey(catalogueKey())) : nullptr) {
        // Preferences are outside input: only descriptions with a binary stay.
        for (int i = stored->getCount() - 1; i >= 0; --i) {
            auto* entry = KTCast<KTAudioPlugInDescription>(stored->getObjectAtIndex(i));
            if (!entry || !entry->getBinary())
                stored->removeObjectAtIndex(i);
        }
        // The global is set before the tests begin, so a call that arrives during the scan gets
        // the list as it stands and does not start a second scan.
        KTAssign(gCatalogue, stored);
    } else {
        gCatalogue = KTNewObject<KTList>();
    }
    KTList* catalogue = gCatalogue;
    KTList* binaries = collectBinaries();
    KTList* notToTest = emptyList();
    KTAudioPlugInCatalogueScan::markPresence(catalogue, binaries, notToTest);
    KTList* toTest = emptyList();
    // Compares by identity, which works because markPresence notes the same objects that are in
    // the binaries list.
    for (int i = 0; i < binaries->getCount(); ++i)
        if (!notToTest->containsObjectIdenticalTo(binaries->getObjectAtIndex(i)))
            toTest->addObject(binaries->getObjectAtIndex(i));
    if (preferences)
        preferences->setObjectForKeyIfNeeded(catalogue, catalogueKey());

    KTAudioPlugInHostDelegate* delegate = KTAudioPlugInHostDelegate::getDelegate();
    KTAudioPlugInProgressPanel* panel = delegate->getProgressPanel();
    bool openedPanel = false;
    bool cancelled = false;
    KTList* wellKnown = getWellKnownBinaries();
    for (int n = 0; n < toTest->getCount(); ++n) {
        auto* binary = static_cast<KTAudioPlugInBinary*>(toTest->getObjectAtIndex(n));
        // The position is n + 1 because n counts from zero: the first of five reads "1 of 5".
        KTString* message = KTString::createWithFormatString(localized("Analysing: %@ (%d of %d)"), binary->getTitle(), n + 1, toTest->getCount());
        delegate->postLaunchingMessage(message);
        // After a cancel the loop goes on, so each remaining binary still gets an entry, marked
        // failed and disabled. With an unchanged version later scans pass over it;
        // rescanPlugInDescriptionsOfBinaries tests it on request.
        if (cancelled) {
            catalogue->addObject(createCrashDescription(binary));
            continue;
        }
        // A test can take minutes, so the preferences are written before each one and survive if
        // the program ends in the meantime.
        if (preferences)
            preferences->storeNow();
        KTAudioPlugInProgressPanel* used = nullptr;
        if (panel) {
            // Well-known binaries are tested without the panel, which is closed if it is showing.
            // For them the test gets a null panel, so a stop request from the panel cannot reach
            // it.
            if (!wellKnown || !wellKnown->containsObjectIdenticalTo(binary)) {
                if (!panel->isVisible()) {
                    panel->open(true);
                    openedPanel = true;
                }
                panel->setText(message);
                used = panel;
            } else if (panel->isVisible()) {
                panel->close();
            }
        }
        catalogue->addObjectsFromList(getTestetDescriptionFromBinary(binary, used, &cancelled));
    }
    if (openedPanel)
        panel->close();

    if (isPlugInKindEnabled(KTAudioPlugInKindInternal)) {
        // This identifier is the class name that createInstance looks up. The description gets a
        // different one below, and that is the one by which getPlugInDescriptionWithIdentifier
        // finds it.
        KTAudioPlugInBinary* reverb = KTAudioPlugInBinary::createWithParameters(KTAudioPlugInKindInternal, KTSTR("KTSimpleReverb"), KTSTR("Reverb"), nullptr);
        KTList* entries = catalogueEntriesOfBinary(catalogue, reverb);
        KTAudioPlugInDescription* first = entries ? descriptionAt(entries, 0) : nullptr;
        // A stored entry that passed is kept as it is, with the user's enabled choice. Any other
        // is replaced by a new one, which is marked passed at once, as internal processors do not
        // go through the test tool.
        if (!first || first->_validationState != KTAudioPlugInPassed) {
            if (first)
                catalogue->removeObjectIdenticalTo(first);
            KTAudioPlugInDescription* description = KTNewObject<KTAudioPlugInDescription>();
            description->setBinary(reverb);
            description->_setIdentifier(KTSTR("Brevant Reverb"));
            description->_setTitle(KTSTR("Reverb"));
            description->_setManufacturer(KTSTR("Brevant Software GmbH"));
            description->_kind = KTAudioPlugInKindInternal;
            description->_type = KTAudioPlugInTypeEffect;
            description->_addSupportedChannelFormat(1, 2);
            description->_validationState = KTAudioPlugInPassed;
            description->_isEnabled = true;
            catalogue->addObject(description);
            // The catalogue holds its own reference now, so the one from KTNewObject is given
            // back.
            description->release();
        }
    }
    sortByTitle(catalogue);
    // Stored a second time because the first, before the tests, lacked their results.
    if (preferences)
        preferences->setObjectForKeyIfNeeded(catalogue, catalogueKey());
    return catalogue;
}

void KTAudioPlugInDescription::rescanPlugInDescriptions()
{
    // Must come first, since getPlugInDescriptions returns at once while a catalogue exists. The
    // new scan starts from the stored list, so binaries with an unchanged version are not tested
    // again; rescanPlugInDescriptionsOfBinaries does that.
    _releaseCatalogue();
    getPlugInDescriptions();
    KTAudioPlugInHostDelegate::getDelegate()->postLaunchingMessage(nullptr);
}

void KTAudioPlugInDescription::rescanPlugInDescriptionsOfBinaries(KTList* binaries)
{
    // One binary can hold several plug-ins, so a caller that gathers the binaries of several
    // descriptions may pass it more than once. Each identifier is tested once; binaries without an
    // identifier all stay.
    KTList* unique = emptyList();
    for (int i = 0; binaries && i < binaries->getCount(); ++i) {
        auto* binary = static_cast<KTAudioPlugInBinary*>(binaries->getObjectAtIndex(i));
        bool seen = false;
        for (int j = 0; j < unique->getCount() && !seen; ++j)
            seen = sameIdentifier(static_cast<KTAudioPlugInBinary*>(unique->getObjectAtIndex(j))->getIdentifier(), binary->getIdentifier());
        if (!seen)
            unique->addObject(binary);
    }
    dropCaches();
    KTList* catalogue = getPlugInDescriptions();
    KTAudioPlugInProgressPanel* panel = KTAudioPlugInHostDelegate::getDelegate()->getProgressPanel();
    bool opened = false;
    int n = 0;
    for (int i = 0; i < unique->getCount(); ++i) {
        auto* binary = static_cast<KTAudioPlugInBinary*>(unique->getObjectAtIndex(i));
        // Internal processors must be skipped: their test returns no list, so
        // getTestetDescriptionFromBinary would answer with a crash description that replaces a
        // good entry.
        if (binary->getKind() == KTAudioPlugInKindInternal)
            continue;
        ++n;
        if (panel) {
            if (!opened) {
                panel->open(false);
                opened = true;
            }
            panel->setText(KTString::createWithFormatString(localized("Analysing: %@ (%d of %d)"), binary->getTitle(), n, binaries->getCount()));
        }
        // Collected before the test but removed only after it, so the old entries remain available
        // if the user cancels.
        KTList* old = catalogueEntriesOfBinary(catalogue, binary);
        bool cancelled = false;
        KTList* fresh = getTestetDescriptionFromBinary(binary, panel, &cancelled);
        // Leaves before anything is replaced: this binary keeps its old entries, and those already
        // finished keep their new ones.
        if (cancelled)
            break;
        for (int j = 0; old && j < old->getCount(); ++j)
            catalogue->removeObjectIdenticalTo(old->getObjectAtIndex(j));
        // The new entries take their enabled state from the test, not from the entries they
        // replace.
        catalogue->addObjectsFromList(fresh);
        // Sorted after each binary, so the catalogue is in order even when a cancel ends the loop
        // early.
        sortByTitle(catalogue);
    }
    if (opened)
        panel->close();
}
