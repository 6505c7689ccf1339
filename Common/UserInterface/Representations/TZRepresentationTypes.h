// TZRepresentationTypes: the registry of representation types. A type is a
// small number; each registered number exists once, as a shared KTNumber, and
// every list of types and every representation holds these shared objects: a
// representation's own type is compared by identity, lists of types are
// searched by equality. Code therefore always asks the registry for a type.
//
//     KTNumber* noteType = TZRepresentationTypes::si()->representationTypeFor(6);
//     melodyRep->addSubRepresentationsOfType(noteType);
//
// The applications register the standard types once at start-up
// (registerStandardTypes); 0 is never registered.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTList;
class KTNumber;

// The numbers of the representation types and the classes that use them.
enum : int {
    TZBaseRepresentationType = 0,
    QVMelodyRepresentationType = 1,
    QVArrangementTrackRepType = 2,
    QVArrangementMelodyRepType = 3,
    QVEditorMelodyRepType = 4,
    QVDefEditorMelodyRepType = 5,
    QVNoteRepresentationType = 6,
    QVArrangementNoteRepType = 7,
    QVEditorNoteRepType = 8,
    QVEditorNoteQuantRepType = 9,
    QVEditorNoteOrigRepType = 10,
    QVEditorRhythmNoteRepType = 11,
    QVEditorNoteFormantRepType = 12,
    QVEditorNoteSeparatorRepType = 13,
    QVEditorNotePitchTransRepType = 14,
    QVEditorNoteFormTransRepType = 15,
    QVEditorNoteAmpTransRepType = 16,
    QVEditorRhythmNoteSeparatorRepType = 17,
    QVEditorNoteAssignmentRepType = 18,
    QVEditorNoteTimeHandleRepType = 19,
    QVEditorNoteBackHandleRepType = 20,
    QVEditorSegmStartSepaRepType = 21,
    QVEditorSegmEndSepaRepType = 22,
    QVScoreMelodyRepType = 23,
    QVArrangementScoreNoteRepType = 24,
    QVScoreNoteRepType = 25,
    OVEditorMelodyRepType = 26,
    OVEditorNoteRepType = 27,
    TZRepresentationTypeCount = 28,
};

class TZRepresentationTypes : public KTObject {
    KT_DECLARE_CLASS(TZRepresentationTypes)
public:
    void initObject() override;
    void releaseObjects() override;

    // The registry, made on first use.
    static TZRepresentationTypes* si();

    // The registered number with that value, or nil.
    KTNumber* representationTypeFor(int number);
    // Appends a number unless one with that value is registered.
    void addRepresentationOfType(int number);
    KTList* getRepresentationTypes() const { return _representationTypes; }

    // What the applications do at start-up: 1 to 23, then 25, 24, 26, 27,
    // then the names. Calling it again changes nothing.
    static void registerStandardTypes();

private:
    KTList* _representationTypes = nullptr;
};

// Builds _repTypeNames_, the 28 type names indexed by number, kept for the
// rest of the run.
void _makeRepTypeNames_();
// The names by number; nil until _makeRepTypeNames_.
extern KTList* _repTypeNames_;

KTObject* _KTNew_TZRepresentationTypes();
