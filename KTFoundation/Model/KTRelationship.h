// KTRelationship: the property that leads from objects of the owning class
// (the source) to objects of another class (the destination), with the
// cardinalities of both sides and the flags by which the framework treats the
// member behind it (ownership, retaining, ordered lists).
//
//     description->addRelationship(KTRelationship::createNamedToManyRelationshipToClassWithName(
//         KTSTR("tracks"), KTSTR("QVTrack")));
//
#pragma once

#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTProperty.h"

// Minimum and maximum count; kKTCardinalityAny stands for any number.
struct KTCardinality {
    int32_t minimum;
    int32_t maximum;
};

inline constexpr int32_t kKTCardinalityAny = 268435455;

// Cardinality members are registered with the range's code: two 32-bit counts.
template <>
struct KTMemberTypeCode<KTCardinality> {
    static constexpr char value = 'C';
};

class KTRelationship : public KTProperty {
    KT_DECLARE_CLASS(KTRelationship)
    KT_DECLARE_METHOD_TABLE()
public:
    void initObject() override;
    void releaseObjects() override;

    static KTRelationship* createNamedToOneRelationshipToClassWithName(KTString* name, KTString* destinationClassname);
    static KTRelationship* createNamedToManyRelationshipToClassWithName(KTString* name, KTString* destinationClassname);
    // The key is derived from the destination class name: the prefix capitals
    // are dropped, the last of them begins the key in lower case and the
    // to-many form appends "s" ("QVTrack" gives "track" and "tracks"); a name
    // made only of capitals gives a nil key.
    static KTRelationship* createToOneRelationshipToClassWithName(KTString* destinationClassname);
    static KTRelationship* createToManyRelationshipToClassWithName(KTString* destinationClassname);
    static KTRelationship* createWithRelationship(KTRelationship* relationship);

    // The named cardinalities "0..1", "0..n", "1" and "1..n"; anything else
    // gives 0, 0 (or nil, or index 0).
    static KTList* getCardinalityTitles();
    static KTCardinality getCardinalityForTitleIndex(int index);
    static KTCardinality getCardinalityForTitle(KTString* title);
    static KTString* getTitleForCardinality(KTCardinality cardinality);
    static int getCardinalityTitleIndex(KTCardinality cardinality);

    KTString* getNameToDestination() const { return _key; }
    // Also empties the owner's relationship cache, so the new key is found at once.
    void setNameToDestination(KTString* name);
    KTString* getNameToSource() const { return _nameToSource; }
    void setNameToSource(KTString* name) { KTAssign(_nameToSource, name); }
    KTString* getSourceClassname() const { return _sourceClassname; }
    void setSourceClassname(KTString* name) { KTAssign(_sourceClassname, name); }
    KTString* getDestinationClassname() const { return _destinationClassname; }
    void setDestinationClassname(KTString* name) { KTAssign(_destinationClassname, name); }
    KTCardinality getSourceCardinality() const { return _sourceCardinality; }
    void setSourceCardinality(KTCardinality c) { _sourceCardinality = c; }
    KTCardinality getDestinationCardinality() const { return _destinationCardinality; }
    void setDestinationCardinality(KTCardinality c) { _destinationCardinality = c; }
    bool sourceOwnsDestination() const { return _sourceOwnsDestination; }
    void setSourceOwnsDestination(bool flag) { _sourceOwnsDestination = flag; }
    bool sourceRetainsDestination() const { return _sourceRetainsDestination; }
    void setSourceRetainsDestination(bool flag) { _sourceRetainsDestination = flag; }
    bool isDestinationListOrdered() const { return _isDestinationListOrdered; }
    void setIsDestinationListOrdered(bool flag) { _isDestinationListOrdered = flag; }
    bool isSourceNavigable() const { return _isSourceNavigable; }
    bool isDestinationNavigable() const { return _isDestinationNavigable; }
    bool destinationOwnsSource() const { return _destinationOwnsSource; }
    bool isToMany() const { return _destinationCardinality.maximum > 1; }

    // Nil without an owner class description.
    KTClassDescription* getDestinationClassDescription();
    KTRelationship* getInverseRelationship();
    KTString* getInverseRelationshipKey();
    // The keys of the destination class's relationships that lead back to the
    // owner class.
    KTList* getPossibleInverseRelationshipKeys();

    // Undoable edits for the class-model editor.
    void _editNameToSource(KTString* name);
    void _editSourceClassname(KTString* name);
    void _editDestinationClassname(KTString* name);
    void _editNameToDestination(KTString* name);
    void _editSourceCardinality(KTCardinality cardinality);
    void _editDestinationCardinality(KTCardinality cardinality);
    void _editSourceOwnsDestination(bool flag);
    void _editSourceRetainsDestination(bool flag);
    void _editIsDestinationListOrdered(bool flag);

private:
    static void setUpClassDescription(KTClassDescription* d);

    KTString* _nameToSource = nullptr;
    KTString* _sourceClassname = nullptr;
    KTString* _destinationClassname = nullptr;
    KTCardinality _sourceCardinality{0, 1};
    KTCardinality _destinationCardinality{0, 1};
    bool _isSourceNavigable = false;
    bool _isDestinationNavigable = false;
    bool _sourceOwnsDestination = true;
    bool _destinationOwnsSource = false;
    bool _sourceRetainsDestination = true;
    bool _isDestinationListOrdered = false;
};

KTObject* _KTNew_KTRelationship();
