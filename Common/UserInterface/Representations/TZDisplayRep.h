// TZDisplayRep: one model item (a melody, a note) shown in one representation
// view. A representation may own typed sub-representations, one per sub-item
// of its item and per type it shows, kept in drawing order (later ones on
// top); it holds their selection, answers hit tests, and knows which aspects
// of it are invalid and which areas it covered and will cover, so that the
// view repaints only what changed.
//
//     melodyRep->addSubRepresentationsOfType(TZRepresentationTypes::si()->representationTypeFor(6));
//     note->invalidate(2);        // the note moved: its old and new areas redraw
//
// An item and each of its representations retain each other until
// disposeRepresentation breaks the cycle. Concrete representations compute
// their rectangles in calcRects and, after drawing, call commitDrawing.
//
// Threads: main thread only.
#pragma once

#include "Common/Model/Melody/TZDisplayedItem.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"

#include <vector>

class KTImage;
class KTList;
class KTNumber;
class KTStorage;
class TZRepresentationView;

// Invalid aspects (bits of the mask) and invalidation modes.
enum : int {
    TZInvalidRedraw = 1,
    TZInvalidPosition = 2,
    TZInvalidShape = 4,
    TZInvalidAll = -1,
    TZInvalidateRegister = 1, // with the parents and the view
    TZInvalidateRecurse = 2,  // into the whole sub-tree
};

class TZDisplayRep : public TZDisplayRepBase {
    KT_DECLARE_CLASS(TZDisplayRep)
public:
    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // What concrete representations answer (in this order of slots)

    // The item's current sub-items shown with the type, in order; nil here.
    virtual KTList* _displayedSubItemsForType(KTNumber* type);
    // A new sub-representation owned by the caller; a plain representation
    // for type 0, nil otherwise.
    virtual TZDisplayRep* _newSubrepForType(KTNumber* type);
    virtual void addSubRepresentationsOfType(KTNumber* type);
    // After an adaptation that created (or tried to create) sub-representations.
    virtual void newSubrepWasAdded();
    // False: hit testing treats the representation as a leaf.
    virtual bool subrepsAreSelectable();
    virtual bool shouldInvalidateNeighboursOfNewSubreps();
    virtual bool shouldKnowHitPosition();
    virtual _KTRect getNewBackgroundRect();
    virtual _KTRect getExpandedRectForInvalidReps();
    void invalidate(int aspects, int mode) override;
    // Answers the number of representations drawn.
    virtual int drawMarkedRepresentations(_KTRect rect);
    virtual void draw(_KTRect rect);
    // Sets all four rectangles to zero here.
    virtual void calcRects();

    //==============================================================================
    // The tree

    TZDisplayedItem* getDisplayedItem() override { return _displayedItem; }
    // Only the item's addRepresentation and _removeRepresentation call it.
    void _setDisplayedItem(TZDisplayedItem* item) override;
    KTNumber* getRepresentationType() const { return _representationType; }
    KTList* getSubRepresentations() const { return _subRepresentations; }
    KTList* getSubRepresentationTypes() const { return _subRepresentationTypes; }
    TZDisplayRep* getSuperRepresentation() const { return _superRepresentation; }
    KTList* getSelectedRepresentations() const { return _selectedRepresentations; }
    KTList* getInvalidRepresentations() const { return _invalidRepresentations; }
    KTList* getMarkedRepresentations() const { return _markedRepresentations; }
    KTStorage* getPendingInvalidRects() const { return _pendingInvalidRects; }
    int getInvalidMask() const { return _invalidMask; }
    bool isSelected() const { return _isSelected; }
    // The sub-representation list exists (a representation without it is a leaf).
    bool hasSubreps() const { return _subRepresentations != nullptr; }
    bool backgroundRectInList() const { return _backgroundRectInList; }
    void setBackgroundRectInList(char flag) { _backgroundRectInList = flag != 0; }
    bool backgroundRectHasChanged() const { return _backgroundRectHasChanged; }
    _KTPoint getHitPosition() const { return _hitPosition; }
    _KTPoint getRelativeHitPosition() const { return _relativeHitPosition; }
    bool selectsAllRepsOfItem() const { return _selectAllRepsOfItem; }

    // Not retained: the view owns its roots, the parent its children.
    void _setRepresentationView(TZRepresentationView* view) { _representationView = view; }
    void _setSuperRepresentation(TZDisplayRep* parent) { _superRepresentation = parent; }
    void registerAsCurrentRepresentation();
    TZDisplayRep* getRootRepresentation();
    TZRepresentationView* getRepresentationView();
    // -1 without a list.
    int getIndexOfSubRepresentation(TZDisplayRep* representation);
    // Among the parent's sub-representations, else the view's roots; else -1.
    int getIndex();
    // Appends (retaining); nothing on a leaf.
    void addSubRepresentation(TZDisplayRep* representation);
    // Its area becomes pending; it leaves every list of this representation.
    void _removeSubRepresentation(TZDisplayRep* representation);
    void disposeRepresentation() override;
    bool isOrContainsRepresentation(TZDisplayRep* representation);
    TZDisplayRep* getSubRepresentationForItem(TZDisplayedItem* item, KTNumber* type);
    // A new autoreleased list of the distinct items, in selection order.
    KTList* getItemsForSelectedRepresentations();
    bool anyRepForItemIsSelected(TZDisplayedItem* item);
    // Every sub-representation is invalid.
    bool allInvalid();

    //==============================================================================
    // Types shown

    void removeSubRepresentationsOfType(KTNumber* type);
    // Types that stay keep their place; new ones follow them.
    void setSubRepresentationTypes(KTList* types);
    void updateSubRepresentations() override;
    void updateSubRepresentationsOfType(KTNumber* type) override;
    // Relative order within the type is kept.
    void orderSubRepresentationsOfTypeToFront(KTNumber* type);
    void orderSubRepresentationsOfTypeToBack(KTNumber* type);

    //==============================================================================
    // Selection: every change puts the changed sub-representation into the
    // invalid list.

    // False when nothing changed.
    bool setSelected(char flag);
    void selectSubRepresentation(TZDisplayRep* representation);
    // Spreads the new state over the item's other sub-representations,
    // whatever setSelectAllRepsOfItem says.
    void deselectSubRepresentation(TZDisplayRep* representation);
    void selectAllSubRepresentations();
    void deselectAllSubRepresentations();
    // Selects, never deselects, and does not invalidate this representation.
    void selectRepsOfTypesForItems(KTList* types, KTList* items);
    // A rubber band; answers whether the selection changed. Members of keep
    // are left as they are.
    bool selectSubRepresentationsInRect(_KTRect rect, KTList* types, KTList* keep);
    bool selectSubRepresentationsInRect(_KTRect rect, KTList* types);
    void setSelectAllRepsOfItem(char flag);
    void setSelectionStateToAllRepresentationsForItemOfRep(TZDisplayRep* representation);

    //==============================================================================
    // Hit testing: the topmost (latest) sub-representation first.

    TZDisplayRep* getRepresentationAtPoint(_KTPoint point);
    // Types only at the first level.
    TZDisplayRep* getRepresentationOfTypesAtPoint(KTList* types, _KTPoint point);

    //==============================================================================
    // Invalidation, rectangles and drawing (view coordinates)

    // Registers a child as invalid here and up to the view.
    void addInvalidRepresentation(TZDisplayRep* child);
    void invalidateSubrepsOfType(int aspects, KTNumber* type);
    // Each covers the sub-tree; the first query after a position or shape
    // change recalculates.
    _KTRect getAppearanceRect();
    _KTRect getSelectionRect();
    // Never recalculates.
    _KTRect getCurrentBackgroundRect();
    void addInvalidRectsForRectToStorage(_KTRect clip, KTStorage* rects);
    // True when anything was marked.
    bool markRepresentationsForRect(_KTRect rect);
    void markRepresentationsForRectAndAddRectsToStorage(_KTRect rect, _KTRect clip, KTStorage* rects);
    // Narrower than 256 and lower than 128 pixels.
    bool shouldCacheDrawings();
    _KTSize getMaxCacheImageSize();
    // A snapshot of the visible part for dragging; drawn instead of the
    // sub-tree until releaseMovedImage.
    void makeMovedImage();
    void releaseMovedImage();
    KTImage* getCachedImage() const { return _cachedImage; }

    //==============================================================================
    // What the displayed item asks (TZDisplayRepBase)

    bool hasSubRepresentations() override { return hasSubreps(); }
    KTList* getSelectedSubRepresentations() override { return _selectedRepresentations; }
    KTObject* getRepresentationViewObject() override;
    void disableViewDisplay(bool conditionally) override;
    void reenableViewDisplay() override;

protected:
    void setRepresentationType(KTNumber* type) { _representationType = type; }
    // What a concrete representation does after drawing itself: the current
    // area becomes the new one, and nothing is invalid any more.
    void commitDrawing();

    KTImage* _cachedImage = nullptr;
    _KTPoint _cachedImageOffset = {0, 0};
    TZRepresentationView* _representationView = nullptr;
    TZDisplayRep* _superRepresentation = nullptr;
    TZDisplayedItem* _displayedItem = nullptr;
    KTNumber* _representationType = nullptr;
    KTList* _subRepresentationTypes = nullptr;
    KTList* _subRepresentations = nullptr;
    KTList* _selectedRepresentations = nullptr;
    KTList* _invalidRepresentations = nullptr;
    KTList* _markedRepresentations = nullptr;
    KTStorage* _pendingInvalidRects = nullptr;
    int _invalidMask = -1;
    bool _isSelected = false;
    bool _backgroundRectHasChanged = false;
    bool _backgroundRectInList = false;
    bool _selectAllRepsOfItem = false;
    _KTRect _appearanceRect = {0, 0, 0, 0};
    _KTRect _selectionRect = {0, 0, 0, 0};
    _KTRect _currentBackgroundRect = {0, 0, 0, 0};
    _KTRect _newBackgroundRect = {0, 0, 0, 0};
    _KTPoint _hitPosition = {0, 0};
    _KTPoint _relativeHitPosition = {0, 0};

private:
    // Which of the parent's lists hold this representation: the lists stay
    // the record, the bits make the membership tests of large trees cheap.
    enum : uint8_t { InParentInvalid = 1, InParentMarked = 2, InParentSelected = 4 };
    uint8_t _parentListBits = 0;

    void createLists();
    bool logsMissingType(KTNumber* type);
    bool isWhole();
    TZDisplayRep* subAt(int index) const;
    void recalcRectsIfNeeded();
    void _adaptSubrepsToItems(KTNumber* type);
    void addToList(KTList* list, TZDisplayRep* child, uint8_t bit);
    void removeFromList(KTList* list, TZDisplayRep* child, uint8_t bit);
    // Drops the children that carry the bit from the list in one pass.
    void removeFlaggedFromList(KTList* list, uint8_t bit, const std::vector<TZDisplayRep*>& drawn);
    void addInvalid(TZDisplayRep* child) { addToList(_invalidRepresentations, child, InParentInvalid); }
    void addSelected(TZDisplayRep* child) { addToList(_selectedRepresentations, child, InParentSelected); }
    void removeSelected(TZDisplayRep* child) { removeFromList(_selectedRepresentations, child, InParentSelected); }
    void addMarked(TZDisplayRep* child) { addToList(_markedRepresentations, child, InParentMarked); }
    // Deselects a child and its own sub-tree and redraws it.
    void deselectChild(TZDisplayRep* child);
    void selectChild(TZDisplayRep* child);
    // Empties the selected list from its end; answers whether any changed.
    bool deselectSelectedChildren();
    void spreadSelectionState(TZDisplayRep* representation, const std::vector<TZDisplayRep*>* repsOfItem);
    TZDisplayRep* hitTest(_KTPoint point, KTList* types);
    void collectRect(_KTRect rect, _KTRect clip, KTStorage* rects);
};

KTObject* _KTNew_TZDisplayRep();
