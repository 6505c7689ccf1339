// The registry of representation types and the table of their names.
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"

// Holds one shared number object per representation type and, separately, a list of printable type
// names. registerStandardTypes fills the single registry returned by si and then builds the names.
// Lookups search the registry by value and hand back the stored object, so equal numbers lead to
// the same pointer.
KT_IMPLEMENT_CLASS(TZRepresentationTypes, KTObject)

KTList* _repTypeNames_ = nullptr;

void TZRepresentationTypes::initObject()
{
    KTObject::initObject();
    _representationTypes = KTNewObject<KTList>();
}

void TZRepresentationTypes::releaseObjects()
{
    KTReleaseAndClear(_representationTypes);
    KTObject::releaseObjects();
}

TZRepresentationTypes* TZRepresentationTypes::si()
{
    // Created on the first call and kept in a static pointer, so later calls return the same
    // registry.
    static TZRepresentationTypes* registry = KTNewObject<TZRepresentationTypes>();
    return registry;
}

KTNumber* TZRepresentationTypes::representationTypeFor(int number)
{
    const int count = _representationTypes->getCount();
    KTObject** types = _representationTypes->getBytes();
    for (int i = 0; i < count; ++i)
        if (static_cast<KTNumber*>(types[i])->getIntValue() == number)
            return static_cast<KTNumber*>(types[i]);
    return nullptr;
}

void TZRepresentationTypes::addRepresentationOfType(int number)
{
    // The check keeps one object per number; a second one would break comparisons by identity.
    if (!representationTypeFor(number))
        _representationTypes->addObject(KTNumber::createWithIntValue(number));
}

void TZRepresentationTypes::registerStandardTypes()
{
    TZRepresentationTypes* registry = si();
    for (int number = QVMelodyRepresentationType; number <= QVScoreMelodyRepType; ++number)
        registry->addRepresentationOfType(number);
    // From here on, list position and number part ways: 23 sits at index 22, 25 at index 23 and 24
    // at index 24. Types therefore have to be found by value, not by position.
    registry->addRepresentationOfType(QVScoreNoteRepType);
    registry->addRepresentationOfType(QVArrangementScoreNoteRepType);
    registry->addRepresentationOfType(OVEditorMelodyRepType);
    registry->addRepresentationOfType(OVEditorNoteRepType);
    _makeRepTypeNames_();
}

void _makeRepTypeNames_()
{
    if (_repTypeNames_)
        return;
    // The order has to follow the enum, as the index is the type number; 0 has a name although it
    // is not registered. Too many names fail to compile, while too few would leave null pointers
    // at the end.
    static const char* const names[TZRepresentationTypeCount] = {
        "QVBaseRepresentationType",
        "QVMelodyRepresentationType",
        "QVArrangementTrackRepType",
        "QVArrangementMelodyRepType",
        "QVEditorMelodyRepType",
        "QVDefEditorMelodyRepType",
        "QVNoteRepresentationType",
        "QVArrangementNoteRepType",
        "QVEditorNoteRepType",
        "QVEditorNoteQuantRepType",
        "QVEditorNoteOrigRepType",
        "QVEditorRhythmNoteRepType",
        "QVEditorNoteFormantRepType",
        "QVEditorNoteSeparatorRepType",
        "QVEditorNotePitchTransRepType",
        "QVEditorNoteFormTransRepType",
        "QVEditorNoteAmpTransRepType",
        "QVEditorRhythmNoteSeparatorRepType",
        "QVEditorNoteAssignmentRepType",
        "QVEditorNoteTimeHandleRepType",
        "QVEditorNoteBackHandleRepType",
        "QVEditorSegmStartSepaRepType",
        "QVEditorSegmEndSepaRepType",
        "QVScoreMelodyRepType",
        "QVArrangementScoreNoteRepType",
        "QVScoreNoteRepType",
        "OVEditorMelodyRepType",
        "OVEditorNoteRepType",
    };
    _repTypeNames_ = KTNewObject<KTList>();
    for (const char* name : names)
        _repTypeNames_->addObject(KTString::createStaticWithConstCString(name));
}
