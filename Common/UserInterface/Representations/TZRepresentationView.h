// TZRepresentationView: the view that hosts representation trees. It owns the
// root representations (one per shown item, later ones on top), keeps the
// roots that registered as invalid, turns them into invalid rectangles before
// each display (more than 40 become one union), draws the marked
// representations level by level, grows when its representations leave its
// bounds, and keeps the content anchor: the view point of the model's origin.
//
//     view->addRepresentation(melodyRep);       // a root
//     melody->invalidate(2);                    // registers; drawn after the event
//
// The melody views, the score strip and the scroller overviews derive from it.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Views/KTView.h"

class TZDisplayRep;
class TZDisplayedItem;

class TZRepresentationView : public KTView {
    KT_DECLARE_CLASS(TZRepresentationView)
public:
    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // What subclasses answer (in this order of slots)

    // False, changing nothing, when rep is the selected root already.
    virtual bool setSelectedRepresentation(TZDisplayRep* representation);
    virtual void registerRepresentationsAsCurrent();
    virtual bool shouldRegisterAsCurrentRepresentation();
    // 0 plain, 1 arrangement, 2 note editor, 3 definition editor, 4 score strip.
    virtual int getRepresentationViewType();
    virtual bool subrepsCanOverlap();
    virtual void updateInvalidDisplayRectsFromInvalidReps();
    virtual void willDrawRepresentationsInRect(_KTRect rect);
    virtual void didDrawRepresentationsInRect(_KTRect rect);
    virtual void makeBackImage();
    // Fills the rectangle with white here.
    virtual void drawBackgroundForRect(_KTRect rect, KTList* backImages);
    virtual void resizeToRepresentations();
    virtual int getDrawingLevelCount();
    virtual void _calcRepresentationsRect();

    //==============================================================================
    // The view's part

    void drawRect(_KTRect rect) override;
    // Collects the invalid rectangles first.
    void displayIfNeeded() override;
    bool needsDisplay() override;
    // The current appearance's transparent colour.
    KTColor* getUnusedColor() override;

    //==============================================================================
    // Roots

    // Appends (retaining) and hosts it.
    void addRepresentation(TZDisplayRep* representation);
    // Called by the root's disposeRepresentation.
    void _removeRepresentation(TZDisplayRep* representation);
    KTList* getObjectRepresentations() const { return _representations; }
    int getIndexOfObjectRepresentation(TZDisplayRep* representation);
    TZDisplayRep* getRepresentationForItem(TZDisplayedItem* item);
    TZDisplayRep* getSelectedRepresentation() const { return _selectedRepresentation; }
    TZDisplayRep* getHitRepresentation() const { return _hitRepresentation; }
    void setHitRepresentation(TZDisplayRep* representation) { _hitRepresentation = representation; }
    KTList* getInvalidRepresentations() const { return _invalidRepresentations; }

    //==============================================================================
    // Invalidation

    // child: the root's sub-representation on the path, or nil.
    void addInvalidRepresentation(TZDisplayRep* root, TZDisplayRep* child);
    void invalidateAll();
    void disableDisplay() { _displayEnabled = false; }
    void reenableDisplay()
    {
        _displayEnabled = true;
        _conditionallyDisabled = false;
    }
    void disableDisplayConditionally() { _conditionallyDisabled = true; }
    bool isConditionallyDisabled() const { return _conditionallyDisabled; }
    bool isDisplayEnabled() const { return _displayEnabled; }

    //==============================================================================
    // Drawing levels: -1 outside drawing.

    int getCurrentDrawingLevel() const { return _currentDrawingLevel; }
    bool isDrawingLastLevel() { return _currentDrawingLevel + 1 == getDrawingLevelCount(); }

    //==============================================================================
    // Size and the content anchor

    void setAutosizeToRepresentations(char flag) { _autosizeToRepresentations = flag != 0; }
    _KTRect getRepresentationsRect() const { return _representationsRect; }
    _KTPoint getContentAnchor() const { return _contentAnchor; }
    void setContentAnchor(_KTPoint anchor) { _contentAnchor = anchor; }
    void scrollHorizontalToContentAnchor();
    void scrollVerticalToContentAnchor();

protected:
    KTList* _representations = nullptr;
    KTList* _invalidRepresentations = nullptr;
    bool _displayIsCurrent = false;
    bool _backImageIsValid = false;
    bool _displayEnabled = true;
    bool _conditionallyDisabled = false;
    bool _needsFullDisplay = false;
    bool _autosizeToRepresentations = true;
    _KTRect _representationsRect = {0, 0, 0, 0};
    _KTPoint _contentAnchor = {0, 0};
    _KTPoint _mouseDownPoint = {0, 0};
    TZDisplayRep* _selectedRepresentation = nullptr;
    TZDisplayRep* _hitRepresentation = nullptr;
    KTList* _backImages = nullptr;
    int _currentDrawingLevel = -1;

public:
    // Set when the types of sub-representations shown changed (a tool
    // change); the view's subclasses rebuild their sub-representations.
    bool subrepTypesChanged() const { return _subrepTypesChanged; }
    void setSubrepTypesChanged(bool flag) { _subrepTypesChanged = flag; }

protected:
    bool _subrepTypesChanged = false;

private:
    TZDisplayRep* rootAt(int index) const;
};

KTObject* _KTNew_TZRepresentationView();
