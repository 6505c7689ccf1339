// TZDisplayedItem: the base of the model items that are drawn (melodies and
// notes). An item keeps the representations that show it, one per view, and
// a current representation whose selection is the model's selection: the
// selected notes of a melody are the items of the selected sub-representations
// of the melody's current representation.
//
// The representations themselves live in the user-interface layer above the
// model; the model reaches them only through TZDisplayRepBase, which the
// representation classes derive from.
//
//     melody->addRepresentation(editorRep);
//     melody->setCurrentRepresentation(editorRep); // its selection counts
//     melody->invalidate(2);                       // every view redraws the melody
//
// Representations are never archived.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Model/KTModelObject.h"

class KTNumber;
class TZDisplayedItem;

// What a displayed item asks of a representation that shows it.
class TZDisplayRepBase : public KTObject {
public:
    virtual TZDisplayedItem* getDisplayedItem() = 0;
    virtual void _setDisplayedItem(TZDisplayedItem* item) = 0;
    // mode 3 the whole tree, 1 the representation alone (drawing levels).
    virtual void invalidate(int aspects, int mode) = 0;
    virtual bool hasSubRepresentations() = 0;
    virtual void updateSubRepresentations() = 0;
    virtual void updateSubRepresentationsOfType(KTNumber* type) = 0;
    // Takes the representation out of its view; it calls the item's
    // _removeRepresentation.
    virtual void disposeRepresentation() = 0;
    // The selected sub-representations, in the order they were selected.
    virtual KTList* getSelectedSubRepresentations() = 0;
    // The view that hosts the representation, and its display suspension.
    virtual KTObject* getRepresentationViewObject() = 0;
    virtual void disableViewDisplay(bool conditionally) = 0;
    // Re-enables drawing and draws what became invalid meanwhile.
    virtual void reenableViewDisplay() = 0;
    // Note representations redraw their pitch curve or envelope.
    virtual void invalidatePitchCurve() {}
    virtual void invalidateEnvelope() {}
};

class TZDisplayedItem : public KTModelObject {
    KT_DECLARE_CLASS(TZDisplayedItem)
public:
    static constexpr int kClassVersion = 1;

    void initObject() override;
    // Disposes the representations first: they point back at the item.
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;

    // 0 base, 1 melody, 2 note, 3 melody note, 4 rhythm note.
    virtual int getItemType() { return 0; }

    //==============================================================================
    // Representations

    // Adding does not make the representation current: overviews add plain
    // representations, and the user's selection must not be read from them.
    // Only the views choose the current one (through setCurrentRepresentation).
    void addRepresentation(TZDisplayRepBase* representation);
    void _removeRepresentation(TZDisplayRepBase* representation);
    void setCurrentRepresentation(TZDisplayRepBase* representation) { _currentRepresentation = representation; }
    TZDisplayRepBase* getCurrentRepresentation() const { return _currentRepresentation; }
    KTList* getRepresentations() const { return _representations; }
    void disposeRepresentations();

    //==============================================================================
    // Redrawing; each walks the representations from the last to the first.

    void invalidate(int aspects);
    void invalidateRootOnly(int aspects);
    void invalidateRepsWithoutSubreps(int aspects);
    void updateSubRepresentations();
    void updateSubRepresentationsOfType(KTNumber* type);

    //==============================================================================
    // Keeping other views quiet during a drag

    void disableDisplays();
    void disableDisplaysConditionallyExcept(TZDisplayRepBase* representation);
    void disableDisplaysExceptForViews(KTList* views);
    void reenableDisplays();

protected:
    TZDisplayRepBase* representationAt(int index) const;

private:
    void disableRepresentation(TZDisplayRepBase* representation, bool conditionally);

    // The ones whose views this item suspended, until reenableDisplays.
    KTList* _disabledRepresentations = nullptr;
    KTList* _representations = nullptr;
    TZDisplayRepBase* _currentRepresentation = nullptr;
};

KTObject* _KTNew_TZDisplayedItem();
