// KTControlMatrix: a grid of identical controls (its cells), each an
// independent copy of one prototype control, placed edge to edge with a fixed
// spacing. The cells are the matrix's subviews in row-major order; each sends
// "KTControlMatrixAction" to the matrix, which turns the click into one value
// and one action of its own, by its mode:
//   0 forwarding: the cell's action goes on under the matrix's action name;
//   1 radio: the value is the tag of the cell that is on;
//   2 flags: the value is a bit mask of the cells that are on (cell i is
//     tagged 1 << (i mod 32)).
//
//     KTRef<KTControlMatrix> choice = KTRef<KTControlMatrix>::adopt(KTNewObject<KTControlMatrix>());
//     choice->setPrototype(radioButton);           // copied, not shared
//     choice->setMatrixMode(1);
//     choice->setMatrixSize(KTMakeSize(1, 3));     // one column, three rows
//     choice->setIntValue(2);                      // the third cell on
//
// The matrix draws nothing of its own; its cells draw as subviews.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTControl.h"

#include <cstdint>

// 0 forwarding, 1 radio, 2 flags; any other value makes clicks and
// setIntValue do nothing.
using _KTControlMatrixMode = int32_t;

class KTControlMatrix : public KTControl {
    KT_DECLARE_CLASS(KTControlMatrix)
public:
    // 100 × 100, one column by one row, spacing 1 × 1.
    KTControlMatrix();
    // A text field as prototype, the value 0 and its one cell.
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    // "_editPrototype", "_editMatrixMode", "_editMatrixSize",
    // "_editIntercellSpacing", "takeAttributesFromPrototype"; other names go
    // to the control.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;
    // "KTControlMatrixAction" from a cell (see the modes above); other
    // actions go to the control.
    void handleAction(KTAction* action) override;
    // The cells are laid out again instead of being autoresized.
    void autoresizesSubviewsIfNeeded(_KTSize oldSize, _KTSize newSize) override;

    //==============================================================================
    // Configuration

    // Must not be nil ("value"). Only missing cells are copied from the new
    // prototype; existing ones stay as they are.
    virtual void setPrototype(KTControl* value);
    virtual KTControl* getPrototype();
    // Re-tags the cells.
    virtual void setMatrixMode(_KTControlMatrixMode mode);
    virtual _KTControlMatrixMode getMatrixMode();
    // Columns by rows (at most 1024 cells are made). The frame stays as it
    // is: the cells share it.
    virtual void setMatrixSize(_KTSize size);
    virtual _KTSize getMatrixSize();
    virtual void setIntercellSpacing(_KTSize size);
    virtual _KTSize getIntercellSpacing();
    // Replaces every cell by a fresh copy of the prototype, keeping the
    // cells' object values.
    void takeAttributesFromPrototype();
    // One cell's size from the current bounds, as exact quotients.
    _KTSize getCellSize();
    // The frame size that keeps the current cell size for another matrix size.
    _KTSize getFrameSizeForMatrixSize(_KTSize size);
    // A deep copy of the prototype wired to the matrix ("_prototype").
    virtual KTControl* createCell();

    //==============================================================================
    // Undoable edits (the interface designer's, also reached by name)

    void _editPrototype(KTControl* prototype);
    void _editMatrixMode(int mode);
    // The frame follows, so that the cells keep their size.
    void _editMatrixSize(_KTSize size);
    void _editIntercellSpacing(_KTSize size);

    //==============================================================================
    // Value and enabling

    // Radio: the cells whose tag equals the value on, the others off. Flags:
    // the cells whose tag shares a bit with the value on. Other modes: nothing.
    void setIntValue(int value) override;
    int getIntValue() override;
    // A number sets the integer value; anything else is ignored.
    void setObjectValue(KTObject* value) override;
    // A new number of the value.
    KTObject* getObjectValue() override;
    // The matrix and every cell.
    void setEnabled(bool flag) override;

    //==============================================================================
    // Steps

    // Adds and removes cells to the grid's count and gives them their tags;
    // cells that already carry a wanted tag keep it.
    virtual void _maintainSubviewList();
    virtual void _maintainSubviewFrames();
    virtual KTView* _getSubviewWithTag(int tag);

private:
    // The number of cells of the grid: never negative, at most 1024.
    int cellCount() const;

    _KTControlMatrixMode _matrixMode = 0;
    _KTSize _matrixSize = {1, 1};
    _KTSize _intercellSpacing = {1, 1};
    KTControl* _prototype = nullptr;
};

KTObject* _KTNew_KTControlMatrix();
