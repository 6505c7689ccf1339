// The grid of prototype copies.
#include "KTUserInterface/Controls/KTControlMatrix.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTValue.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Text/KTTextField.h"

#include <cmath>
#include <cstring>
#include <vector>

// Keeps one subview per grid place, tags those cells by mode, and turns their clicks into a single
// integer value and action. Changes to the configuration end in _maintainSubviewList,
// _maintainSubviewFrames or both; the list goes first, because the frame step places only cells
// that exist. Cells come from createCell, which makes the matrix their responder, so a click
// arrives in handleAction carrying the cell's tag. From there setIntValue writes the result back
// to the cells before the matrix sends its own action.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTControlMatrix, KTControl, KTControlMatrix::setUpClassDescription)

namespace {

// createCell gives this name to the cells and handleAction compares against it. With two different
// names, a cell's click would fall through to KTControl::handleAction and never change the value.
KTString* cellActionName() { return KTSTR("KTControlMatrixAction"); }

// More cells than any panel shows.
constexpr int kMaximumCellCount = 1024;

// Radio and forwarding cells are numbered; flag cells carry one bit each.
int wantedTag(int index, _KTControlMatrixMode mode) { return mode == 2 ? int(1u << (index % 32)) : index; }

// The cast is unchecked, so pass only lists taken from _subviews.
KTView* subviewAt(KTList* list, int index) { return static_cast<KTView*>(list->getObjectAtIndex(index)); }

} // namespace

// The frame must be set before initObject, whose layout divides it among the cells.
KTControlMatrix::KTControlMatrix() { _frame = KTMakeRect(0, 0, 100, 100); }

void KTControlMatrix::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTControlMatrix, _matrixMode);
    KT_ATTRIBUTE_MEMBER(d, KTControlMatrix, _matrixSize);
    KT_ATTRIBUTE_MEMBER(d, KTControlMatrix, _intercellSpacing);
    KT_RELATIONSHIP_MEMBER(d, KTControlMatrix, _prototype, "KTControl", false);
}

void KTControlMatrix::initObject()
{
    KTControl::initObject();
    // The prototype has to exist before _maintainSubviewList runs, since createCell asserts it.
    _prototype = KTNewObject<KTTextField>();
    // The base version is named because the override returns early in mode 0, the initial mode.
    KTControl::setIntValue(0);
    _maintainSubviewList();
    _maintainSubviewFrames();
}

void KTControlMatrix::releaseObjects()
{
    KTReleaseAndClear(_prototype);
    KTControl::releaseObjects();
}

int KTControlMatrix::cellCount() const
{
    // A 3 by 4 grid gives 12. The test below is written as a negation so that a NaN product also
    // yields 0.
    const float count = _matrixSize.width * _matrixSize.height;
    // Sizes come from interface definitions a user may have edited: a
    // negative or absurd grid must not make millions of copies.
    if (!(count > 0))
        return 0;
    // The limit is compared as a float, before the conversion, because converting a float beyond
    // the range of int is undefined. A 40 by 40 grid gives 1600 and so 1024 cells.
    return count >= float(kMaximumCellCount) ? kMaximumCellCount : int(count);
}

//==============================================================================
// Configuration

void KTControlMatrix::setPrototype(KTControl* value)
{
    KTAssert(value);
    if (value == _prototype)
        return;
    KTAssign(_prototype, value);
    // This step compares counts, not contents: with the grid already full it copies nothing.
    // takeAttributesFromPrototype is the way to bring a new prototype to existing cells.
    _maintainSubviewList();
    _maintainSubviewFrames();
}

KTControl* KTControlMatrix::getPrototype() { return _prototype; }

void KTControlMatrix::setMatrixMode(_KTControlMatrixMode mode)
{
    _matrixMode = mode;
    // The mode does not enter into the cell count or the layout, so the frames need no new pass.
    _maintainSubviewList();
}

_KTControlMatrixMode KTControlMatrix::getMatrixMode() { return _matrixMode; }

void KTControlMatrix::setMatrixSize(_KTSize size)
{
    if (size.width == _matrixSize.width && size.height == _matrixSize.height)
        return;
    _matrixSize = size;
    _maintainSubviewList();
    _maintainSubviewFrames();
}

_KTSize KTControlMatrix::getMatrixSize() { return _matrixSize; }

void KTControlMatrix::setIntercellSpacing(_KTSize size)
{
    if (size.width == _intercellSpacing.width && size.height == _intercellSpacing.height)
        return;
    _intercellSpacing = size;
    // Spacing affects neither count nor tags, so a layout pass is enough.
    _maintainSubviewFrames();
}

_KTSize KTControlMatrix::getIntercellSpacing() { return _intercellSpacing; }

void KTControlMatrix::takeAttributesFromPrototype()
{
    // The values are collected before any cell is removed. KTNull stands in for a missing value,
    // so that index i in this list still means cell i.
    KTRef<KTList> values = KTRef<KTList>::adopt(KTNewObject<KTList>());
    for (int i = 0; i < _subviews->getCount(); ++i) {
        KTObject* value = nullptr;
        if (KTControl* cell = KTCast<KTControl>(_subviews->getObjectAtIndex(i)))
            value = cell->getObjectValue();
        values->addObject(value ? value : KTNull::null());
    }
    // Going from the last cell to the first keeps the remaining indexes valid while the list
    // shrinks.
    for (int i = _subviews->getCount() - 1; i >= 0; --i)
        subviewAt(_subviews, i)->removeFromSuperview();
    // With no cells left, the whole grid counts as missing and is copied from the current
    // prototype.
    _maintainSubviewList();
    _maintainSubviewFrames();
    for (int i = 0; i < _subviews->getCount() && i < values->getCount(); ++i) {
        KTControl* cell = KTCast<KTControl>(_subviews->getObjectAtIndex(i));
        KTObject* value = values->getObjectAtIndex(i);
        if (cell)
            cell->setObjectValue(value == KTNull::null() ? nullptr : value);
    }
}

_KTSize KTControlMatrix::getCellSize()
{
    // Solves frame = n * cell + (n - 1) * spacing for the cell. A width of 100 with 3 columns and
    // spacing 2 gives (100 - 4) / 3 = 32.
    const float columns = _matrixSize.width;
    const float rows = _matrixSize.height;
    return KTMakeSize((_frame.width - _intercellSpacing.width * (columns - 1)) / columns,
        (_frame.height - _intercellSpacing.height * (rows - 1)) / rows);
}

_KTSize KTControlMatrix::getFrameSizeForMatrixSize(_KTSize size)
{
    // The reverse of getCellSize: cells 32 wide with spacing 2 need 5 * 32 + 4 * 2 = 168 for five
    // columns.
    const _KTSize cell = getCellSize();
    return KTMakeSize(cell.width * size.width + _intercellSpacing.width * (size.width - 1),
        cell.height * size.height + _intercellSpacing.height * (size.height - 1));
}

KTControl* KTControlMatrix::createCell()
{
    KTAssert(_prototype);
    // A trip through a key-value archive gives a copy that shares nothing
    // with the prototype.
    KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    KTData* data = archiver->getDataForRootObject(_prototype);
    KTRef<KTKeyValueUnarchiver> unarchiver = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
    // Failed archiving and a root object that is not a control both end as null here and raise the
    // exception, so the wiring below has a cell to work on.
    KTControl* cell = data ? KTCast<KTControl>(unarchiver->getRootObjectForData(data)) : nullptr;
    if (!cell)
        KTException::raiseFormat(KTSTR("KTControlMatrixException"), "The prototype %s cannot be copied",
            _prototype->getObjectDescription()->getCString());
    // Responder and action name are part of a control's archive, so the copy arrives with the
    // prototype's own. Both are replaced after decoding.
    cell->setResponder(this);
    cell->setActionName(cellActionName());
    return cell;
}

//==============================================================================
// Undoable edits

void KTControlMatrix::_editPrototype(KTControl* prototype)
{
    // The change is announced while the old prototype is still in place; the other edit methods
    // keep the same order.
    willSetValueForKey(prototype, KTSTR("prototype"));
    setPrototype(prototype);
}

void KTControlMatrix::_editMatrixMode(int mode)
{
    willSetValueForKey(KTNumber::createWithIntValue(mode), KTSTR("matrixMode"));
    setMatrixMode(mode);
}

void KTControlMatrix::_editMatrixSize(_KTSize size)
{
    // Cell size and spacing are read before setMatrixSize, because getCellSize divides by the
    // current matrix size. Going from one column to three in a frame 100 wide with spacing 1 asks
    // for 3 * 100 + 2 * 1 = 302.
    const _KTSize cell = getCellSize();
    const _KTSize spacing = _intercellSpacing;
    willSetValueForKey(KTValue::createWithSize(size), KTSTR("matrixSize"));
    setMatrixSize(size);
    _editFrameSize(KTMakeSize(cell.width * size.width + spacing.width * (size.width - 1),
        cell.height * size.height + spacing.height * (size.height - 1)));
}

void KTControlMatrix::_editIntercellSpacing(_KTSize size)
{
    willSetValueForKey(KTValue::createWithSize(size), KTSTR("intercellSpacing"));
    setIntercellSpacing(size);
}

intptr_t KTControlMatrix::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    KTAssert(selector);
    KTAssert(arguments);
    if (std::strcmp(selector, "_editPrototype") == 0) {
        _editPrototype(KTGetTypedArgument<KTControl*>("KTControl *", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editMatrixMode") == 0) {
        _editMatrixMode(KTGetTypedArgument<int>("int", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editMatrixSize") == 0) {
        _editMatrixSize(KTGetTypedArgument<_KTSize>("KTSize", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editIntercellSpacing") == 0) {
        _editIntercellSpacing(KTGetTypedArgument<_KTSize>("KTSize", 1, arguments));
        return 0;
    }
    // The setters by name, through which undoing an edit puts a value back.
    if (std::strcmp(selector, "setPrototype") == 0) {
        // An object that is not a control becomes null in the cast and meets the assertion in
        // setPrototype.
        setPrototype(KTCast<KTControl>(KTGetTypedArgument<KTObject*>("KTControl *", 1, arguments)));
        return 0;
    }
    if (std::strcmp(selector, "setMatrixMode") == 0) {
        setMatrixMode(KTGetTypedArgument<int>("int", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "setMatrixSize") == 0) {
        setMatrixSize(KTGetTypedArgument<_KTSize>("KTSize", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "setIntercellSpacing") == 0) {
        setIntercellSpacing(KTGetTypedArgument<_KTSize>("KTSize", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "takeAttributesFromPrototype") == 0) {
        takeAttributesFromPrototype();
        return 0;
    }
    return KTControl::invokeMethodWithArguments(selector, arguments);
}

//==============================================================================
// Value and enabling

void KTControlMatrix::setIntValue(int value)
{
    if (_matrixMode != 1 && _matrixMode != 2)
        return;
    // The base stores the value. The loop below runs even when the value is unchanged, which
    // brings a cell that altered its own state back in line.
    KTControl::setIntValue(value);
    for (int i = 0; i < _subviews->getCount(); ++i) {
        KTControl* cell = KTCast<KTControl>(_subviews->getObjectAtIndex(i));
        if (!cell)
            continue;
        const int tag = cell->getTag();
        // In flags mode the value 5 turns tags 1 and 4 on and tag 2 off. In radio mode a value
        // that matches no tag, such as -1 with tags 0 to 2, turns all cells off.
        const bool on = _matrixMode == 1 ? tag == value : (value & tag) != 0;
        cell->setIntValue(on ? 1 : 0);
    }
}

int KTControlMatrix::getIntValue() { return _intValue; }

void KTControlMatrix::setObjectValue(KTObject* value)
{
    // The test is for the exact class, and null leaves the value as it was.
    if (value && value->isMemberOfClassWithName(KTSTR("KTNumber")))
        setIntValue(static_cast<KTNumber*>(value)->getIntValue());
}

KTObject* KTControlMatrix::getObjectValue() { return KTNumber::createWithIntValue(_intValue); }

void KTControlMatrix::setEnabled(bool flag)
{
    KTControl::setEnabled(flag);
    for (int i = 0; i < _subviews->getCount(); ++i)
        if (KTControl* cell = KTCast<KTControl>(_subviews->getObjectAtIndex(i)))
            cell->setEnabled(flag);
}

void KTControlMatrix::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (!name || !name->isEqualTo(cellActionName())) {
        KTControl::handleAction(action);
        return;
    }
    const int senderTag = action->getSenderTag();
    switch (_matrixMode) {
    case 1:
        // The value is set before the action goes out, so a receiver that asks the matrix for its
        // value reads the new one.
        setIntValue(senderTag);
        sendAction();
        break;
    case 2:
        // The clicked cell's bit is set or cleared and the others stay. From 5, switching on tag 2
        // gives 7; switching off tag 1 then gives 6.
        setIntValue(action->getSenderValue() != 0 ? (_intValue | senderTag) : (_intValue & ~senderTag));
        sendAction();
        break;
    case 0:
        if (KTString* own = getActionName()) {
            // The handler is retained because the action it receives may replace the matrix's
            // responder.
            KTRef<KTResponder> handler = KTRef<KTResponder>::retain(getActionHandler());
            // The cell's action is renamed and passed on rather than replaced by a new one, and
            // the matrix's value is not touched. Without an action name the click ends here.
            action->setName(own);
            handler->handleAction(action);
        }
        break;
    default:
        break;
    }
}

//==============================================================================
// Cells and their places

void KTControlMatrix::_maintainSubviewList()
{
    const int count = cellCount();
    KTApplication* application = KTApplication::getApplication();
    // In the interface designer, with an editing context, cells are added, removed and tagged
    // through the edit methods; otherwise the plain calls are used.
    const bool designing = application && application->isUserInterfaceDesigner()
        && KTEditingContext::getEditingContextForObject(this) != nullptr;
    // Surplus cells leave from the end, so those that stay keep their index and their place in the
    // grid.
    while (_subviews->getCount() > count) {
        KTView* surplus = subviewAt(_subviews, _subviews->getCount() - 1);
        if (designing)
            _editSubviewsByRemovingView(surplus);
        else
            surplus->removeFromSuperview();
    }
    while (_subviews->getCount() < count) {
        if (designing)
            _editSubviewsByAddingView(createCell());
        else
            addSubview(createCell());
    }

    // A separate list, so that striking out claimed cells leaves _subviews alone.
    KTRef<KTList> unclaimed = KTRef<KTList>::retain(KTList::createWithList(_subviews));
    std::vector<int> missing;
    for (int i = 0; i < count; ++i) {
        const int tag = wantedTag(i, _matrixMode);
        // The first cell with the tag claims it. Further cells with the same tag stay unclaimed
        // and can take a missing one.
        if (KTView* holder = _getSubviewWithTag(tag))
            unclaimed->removeObjectIdenticalTo(holder);
        else
            missing.push_back(tag);
    }
    // Growing a radio matrix from two cells to four with a prototype tagged 0 gives tags 0, 1, 0,
    // 0. The first two cells claim 0 and 1, and the new ones receive 2 and 3.
    for (size_t i = 0; i < missing.size() && int(i) < unclaimed->getCount(); ++i) {
        KTControl* cell = KTCast<KTControl>(unclaimed->getObjectAtIndex(int(i)));
        if (!cell)
            continue;
        if (designing)
            cell->_editTag(missing[i]);
        else
            cell->setTag(missing[i]);
    }
}

void KTControlMatrix::_maintainSubviewFrames()
{
    const int columns = _matrixSize.width > 0 ? int(_matrixSize.width) : 0;
    const int rows = _matrixSize.height > 0 ? int(_matrixSize.height) : 0;
    if (columns == 0 || rows == 0)
        return;
    // Rounding down gives cells whole sizes and leaves the remainder at the bottom and right.
    // Three columns in a width of 100 with spacing 1 become 32 wide, at x = 0, 33 and 66, with 2
    // left over.
    const float cellHeight = std::floor((_frame.height - float(rows - 1) * _intercellSpacing.height) / float(rows));
    const float cellWidth = std::floor((_frame.width - float(columns - 1) * _intercellSpacing.width) / float(columns));
    int index = 0;
    float y = 0;
    for (int r = 0; r < rows; ++r) {
        float x = 0;
        for (int c = 0; c < columns; ++c) {
            // A grid larger than the cell limit has more places than cells, so layout stops at the
            // last cell.
            if (index >= _subviews->getCount())
                return;
            subviewAt(_subviews, index++)->setFrame(KTMakeRect(x, y, cellWidth, cellHeight));
            x += cellWidth + _intercellSpacing.width;
        }
        y += cellHeight + _intercellSpacing.height;
    }
}

KTView* KTControlMatrix::_getSubviewWithTag(int tag)
{
    for (int i = 0; i < _subviews->getCount(); ++i)
        if (KTControl* cell = KTCast<KTControl>(_subviews->getObjectAtIndex(i)); cell && cell->getTag() == tag)
            return cell;
    // _maintainSubviewList takes null to mean that the tag still has to be given out.
    return nullptr;
}

// Both sizes are ignored: the layout is computed afresh from _frame, so rounding does not add up
// over repeated resizes.
void KTControlMatrix::autoresizesSubviewsIfNeeded(_KTSize, _KTSize) { _maintainSubviewFrames(); }
