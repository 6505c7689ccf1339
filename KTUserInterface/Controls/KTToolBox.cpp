// The tool box: tools, the choice, geometry and drawing.
#include "KTUserInterface/Controls/KTToolBox.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTResponder.h"
#include "KTUserInterface/Text/KTFont.h"

// Holds a list of tools, each with its own list of subtools, and keeps the choice as two indices
// into them, with -1 for none. sendAction turns the indices into a tool or subtool, reads the
// KTAction from its user info and passes it to the responder. Hit testing and drawing work from
// the cell size and the same indices, in coordinates that start at (0, 0), so a caller has to
// convert its points first. The lists are created in initObject and dropped in releaseObjects, and
// the methods that walk them assert that they are there.
KT_IMPLEMENT_ROOT_CLASS(KTToolBoxTool)
KT_IMPLEMENT_ROOT_CLASS(KTToolBox)

namespace {

// KTToolBoxView registers for and compares both names by repeating the literals, so a change of
// spelling here has to be made there as well.
KTString* didChooseToolName() { return KTSTR("KTToolBoxDidChooseToolNotification"); }
KTString* toolChangedStateName() { return KTSTR("KTToolBoxToolChangedStateNotification"); }

// The "action" entry of a tool's user info, when it is an action.
KTAction* actionOfTool(KTToolBoxTool* tool)
{
    // A null tool and a tool without user info both end in a null action, so callers only have to
    // check the result.
    KTDictionary* info = tool ? tool->getUserInfo() : nullptr;
    KTObject* entry = info ? info->getObjectForKey(KTSTR("action")) : nullptr;
    // The dictionary comes from the caller and may hold an object of another class under this key.
    // The class check has to precede the static_cast, and a wrong entry counts as no action.
    return entry && entry->isKindOfClassWithName(KTSTR("KTAction")) ? static_cast<KTAction*>(entry) : nullptr;
}

// Cell and image of one tool, through the current appearance.
void drawToolInCell(KTGraphicsContext* context, KTToolBoxTool* tool, _KTRect cell, bool on)
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    // Without an appearance or a context only the background is left out; the image is still
    // needed below.
    if (appearance && context)
        appearance->drawControlBackground(context, 1, cell, 4, on ? 1 : 0, tool->isEnabled(), false, false);
    KTImage* image = tool->getImage();
    KTAssert(image);
    const _KTSize size = image->getSize();
    // Centers the image in the cell: a 16 wide image in a 20 wide cell at x 40 lands at 42. A
    // larger image gets a negative offset and sticks out equally on both sides, so 24 wide starts
    // at 38.
    image->compositeAtPoint(KTMakePoint(cell.x + (cell.width - size.width) / 2, cell.y + (cell.height - size.height) / 2),
        tool->isEnabled() ? 2 : 3);
}

} // namespace

//==============================================================================
// KTToolBoxTool

void KTToolBoxTool::initObject()
{
    KTObject::initObject();
    _subtools = KTNewObject<KTList>();
}

void KTToolBoxTool::releaseObjects()
{
    // The tool's own references go before the superclass releases its part. Afterwards the subtool
    // methods fail their assertion on _subtools.
    KTReleaseAndClear(_subtools);
    KTReleaseAndClear(_image);
    KTReleaseAndClear(_userInfo);
    KTReleaseAndClear(_toolTip);
    KTObject::releaseObjects();
}

void KTToolBoxTool::setImage(KTImage* image)
{
    KTAssign(_image, image);
}

KTImage* KTToolBoxTool::getImage()
{
    return _image;
}

void KTToolBoxTool::setToolTip(KTString* toolTip)
{
    KTAssign(_toolTip, toolTip);
}

KTString* KTToolBoxTool::getToolTip()
{
    return _toolTip;
}

void KTToolBoxTool::setUserInfo(KTDictionary* userInfo)
{
    KTAssign(_userInfo, userInfo);
}

KTDictionary* KTToolBoxTool::getUserInfo()
{
    return _userInfo;
}

void KTToolBoxTool::setEnabled(bool flag)
{
    // KTToolBoxView redraws on this notification, so setting the same state again must not queue
    // one.
    if (flag == _isEnabled)
        return;
    _isEnabled = flag;
    // Coalescing goes by name alone: disabling five tools in a row leaves one queued notification,
    // not five. An observer therefore can't learn from the sender which tools changed, and should
    // refresh whatever it shows of them.
    if (KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter())
        center->postNotification(toolChangedStateName(), this, nullptr, KTPostWhenIdle, KTNotificationCoalescingOnName);
}

void KTToolBoxTool::addSubtool(KTToolBoxTool* tool)
{
    KTAssert(_subtools);
    _subtools->addObject(tool);
}

void KTToolBoxTool::addSubtoolWithImageToolTipUserInfo(KTImage* image, KTString* toolTip, KTDictionary* userInfo)
{
    // adopt takes over the reference that KTNewObject hands out and drops it when the method
    // returns, which leaves the list as the subtool's owner.
    KTRef<KTToolBoxTool> subtool = KTRef<KTToolBoxTool>::adopt(KTNewObject<KTToolBoxTool>());
    subtool->setImage(image);
    subtool->setToolTip(toolTip);
    subtool->setUserInfo(userInfo);
    addSubtool(subtool.get());
}

int KTToolBoxTool::numberOfSubtools()
{
    KTAssert(_subtools);
    return _subtools->getCount();
}

KTToolBoxTool* KTToolBoxTool::subtoolAtIndex(int index)
{
    KTAssert(_subtools);
    // Valid indices run from 0 to the count less one, so a tool without subtools accepts none. Ask
    // numberOfSubtools first.
    KTAssert(index >= 0);
    KTAssert(index < _subtools->getCount());
    return static_cast<KTToolBoxTool*>(_subtools->getObjectAtIndex(index));
}

KTString* KTToolBoxTool::toolTipForSubtoolAtIndex(int index) { return subtoolAtIndex(index)->getToolTip(); }

KTImage* KTToolBoxTool::imageForSubtoolAtIndex(int index) { return subtoolAtIndex(index)->getImage(); }

//==============================================================================
// KTToolBox

void KTToolBox::initObject()
{
    KTObject::initObject();
    _tools = KTNewObject<KTList>();
    // The null sender accepts the notification from any object. The registration has to be undone
    // in releaseObjects.
    if (KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter())
        center->registerObserver(this, KTSTR("KTAppearanceChangedNotification"), nullptr);
}

void KTToolBox::releaseObjects()
{
    // Unregistering comes first, so that no notification reaches a tool box whose lists are
    // already gone.
    if (KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter())
        center->unregisterObserver(this, nullptr, nullptr);
    KTReleaseAndClear(_tools);
    KTReleaseAndClear(_responder);
    KTObject::releaseObjects();
}

void KTToolBox::addTool(KTToolBoxTool* tool)
{
    KTAssert(_tools != 0);
    _tools->addObject(tool);
    // Only the first tool moves the index, from -1 to 0; later ones leave the choice as it is.
    // Nothing is posted for this selection.
    if (_selectedTool < 0)
        _selectedTool = 0;
}

KTToolBoxTool* KTToolBox::addToolWithImageToolTipUserInfo(KTImage* image, KTString* toolTip, KTDictionary* userInfo)
{
    KTAssert(image != 0);
    KTToolBoxTool* tool = KTNewObject<KTToolBoxTool>();
    tool->setImage(image);
    tool->setToolTip(toolTip);
    tool->setUserInfo(userInfo);
    addTool(tool);
    // Gives up the creating reference once the list holds the tool. The caller gets a borrowed
    // pointer and must retain it to keep it beyond the tool box.
    tool->autorelease();
    return tool;
}

KTList* KTToolBox::getTools()
{
    // This is the list itself, not a copy. A tool added to it directly bypasses addTool, and so an
    // empty tool box would stay without a selected tool.
    return _tools;
}

KTToolBoxTool* KTToolBox::toolAtIndex(int i)
{
    KTAssert(_tools);
    KTAssert(i >= 0);
    KTAssert(i < _tools->getCount());
    return static_cast<KTToolBoxTool*>(_tools->getObjectAtIndex(i));
}

int KTToolBox::getMaximumSubtoolCount()
{
    KTAssert(_tools);
    int maximum = 0;
    for (int i = 0; i < _tools->getCount(); ++i)
        maximum = std::max(maximum, toolAtIndex(i)->numberOfSubtools());
    return maximum;
}

void KTToolBox::setResponder(KTResponder* responder)
{
    KTAssign(_responder, responder);
}

KTToolBoxTool* KTToolBox::selectedTool() { return _selectedTool < 0 ? nullptr : toolAtIndex(_selectedTool); }

KTToolBoxTool* KTToolBox::selectedSubtool()
{
    // Null here makes sendAction fall back to the tool. An index beyond the tool's subtools, which
    // selectSubtoolWithIndex accepts, fails in subtoolAtIndex.
    if (_selectedTool < 0 || _selectedSubtool < 0)
        return nullptr;
    return toolAtIndex(_selectedTool)->subtoolAtIndex(_selectedSubtool);
}

void KTToolBox::selectToolWithIndex(int index)
{
    KTAssert(_tools);
    KTAssert(index >= 0);
    KTAssert(index < _tools->getCount());
    _selectedTool = index;
    // The open column shows the subtools of the selected tool, so it has to follow the selection.
    // Callers that move to another tool reset the subtool index themselves.
    if (_isPoppedUp)
        _updateSubtoolView();
}

void KTToolBox::selectSubtoolWithIndex(int index)
{
    KTAssert(index >= -1);
    _selectedSubtool = index;
}

void KTToolBox::selectToolWithActionName(KTString* name)
{
    KTAssert(_tools);
    if (!name)
        return;
    for (int j = 0; j < _tools->getCount(); ++j) {
        KTToolBoxTool* tool = toolAtIndex(j);
        // Serves as result and flag in one: -2 means no match yet, -1 the tool's own action, 0 and
        // up a subtool. If the name belongs to the third subtool of the second tool, the choice
        // becomes tool 1, subtool 2.
        int subtool = -2;
        KTAction* own = actionOfTool(tool);
        if (own && own->getName() && own->getName()->isEqualTo(name))
            subtool = -1;
        // The test on -2 skips the subtools when the tool itself matched, and ends the loop at the
        // first subtool that does.
        for (int i = 0; subtool == -2 && i < tool->numberOfSubtools(); ++i) {
            KTAction* action = actionOfTool(tool->subtoolAtIndex(i));
            if (action && action->getName() && action->getName()->isEqualTo(name))
                subtool = i;
        }
        if (subtool == -2)
            continue;
        _selectedTool = j;
        _selectedSubtool = subtool;
        // Only observers hear of this choice. The action isn't sent to the responder, so selecting
        // by name doesn't trigger the tool.
        if (KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter())
            center->postNotification(didChooseToolName(), this, nullptr, KTPostWhenIdle,
                KTNotificationCoalescingOnName | KTNotificationCoalescingOnSender);
        return;
    }
}

void KTToolBox::sendAction()
{
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    KTAssert(KTNotificationCenter::getDefaultCenter() != 0);
    // Posted ahead of the checks below, so observers are told even without a responder or with a
    // disabled tool. Being queued until idle, it arrives after the responder has handled the
    // action. Coalescing on the sender too keeps the notifications of two tool boxes apart.
    center->postNotification(didChooseToolName(), this, nullptr, KTPostWhenIdle,
        KTNotificationCoalescingOnName | KTNotificationCoalescingOnSender);
    if (!_responder)
        return;
    KTToolBoxTool* chosen = selectedSubtool();
    if (!chosen)
        chosen = selectedTool();
    // The fallback to the tool applies only when no subtool is chosen. A chosen subtool that is
    // disabled or has no action sends nothing, even if its tool could.
    if (!chosen || !chosen->isEnabled())
        return;
    KTAction* action = actionOfTool(chosen);
    if (!action)
        return;
    // The responder may let go of the tool box while it handles the action.
    KTRef<KTAction> keep = KTRef<KTAction>::retain(action);
    KTRef<KTResponder> responder = KTRef<KTResponder>::retain(_responder);
    // No member is used after this call, since the tool box may be gone when it returns.
    responder->handleAction(action);
}

//==============================================================================
// Geometry

_KTSize KTToolBox::getToolBarSize()
{
    KTAssert(_tools);
    // Three tools with 20 by 20 cells make a row of 60 by 20; without tools the width is 0.
    return KTMakeSize(_tools->getCount() * _cellSize.width, _cellSize.height);
}

_KTSize KTToolBox::getSubtoolBarSize(int toolIndex)
{
    return KTMakeSize(_cellSize.width, toolAtIndex(toolIndex)->numberOfSubtools() * _cellSize.height);
}

_KTRect KTToolBox::getToolRect(int index) { return KTMakeRect(index * _cellSize.width, 0, _cellSize.width, _cellSize.height); }

_KTRect KTToolBox::getSubtoolRect(int, int subtoolIndex)
{
    // The tool index plays no part, because each column starts at its own origin.
    // _updateSubtoolView puts the column's window below the right tool.
    return KTMakeRect(0, subtoolIndex * _cellSize.height, _cellSize.width, _cellSize.height);
}

int KTToolBox::getToolIndexForPoint(_KTPoint point)
{
    const _KTSize size = getToolBarSize();
    // The rectangle test also keeps out negative positions, which int() would cut to cell 0: -5 /
    // 20 is -0.25 and becomes 0. Inside the row, x 45 gives cell 2.
    if (!KTPointInRect(point, KTMakeRect(0, 0, size.width, size.height)) || _cellSize.width <= 0)
        return -1;
    return int(point.x / _cellSize.width);
}

int KTToolBox::getSubtoolIndexForPoint(_KTPoint point)
{
    // Has to come before getSubtoolBarSize, which asserts on a negative tool index.
    if (_selectedTool < 0 || _cellSize.height <= 0)
        return -1;
    const _KTSize size = getSubtoolBarSize(_selectedTool);
    if (!KTPointInRect(point, KTMakeRect(0, 0, size.width, size.height)))
        return -1;
    return int(point.y / _cellSize.height);
}

//==============================================================================
// Drawing

void KTToolBox::drawToolBar()
{
    KTAssert(_tools);
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    for (int i = 0; i < _tools->getCount(); ++i)
        drawToolInCell(context, toolAtIndex(i), getToolRect(i), i == _selectedTool && _showsSelectedTool);
}

void KTToolBox::drawSubtoolBar(int toolIndex)
{
    KTToolBoxTool* tool = toolAtIndex(toolIndex);
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    for (int j = 0; j < tool->numberOfSubtools(); ++j)
        drawToolInCell(context, tool->subtoolAtIndex(j), getSubtoolRect(toolIndex, j), j == _selectedSubtool);
}

void KTToolBox::drawToolTip(_KTPoint point, KTString* text)
{
    if (!text)
        return;
    KTFont* font = KTFont::getSmallSystemFont();
    KTAssert(font);
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (!context)
        return;
    const int i = _cellSize.width > 0 ? int(point.x / _cellSize.width) : 0;
    const int k = _cellSize.height > 0 ? int(point.y / _cellSize.height) : 0;
    // The box moves in steps of whole cells. With 20 by 20 cells, the point (45, 5) lies in column
    // 2, row 0, and puts the box at (70, 30). The extra 8 in width leaves 4 on either side of the
    // text.
    const _KTRect box = KTMakeRect(30 + _cellSize.width * i, 30 + _cellSize.height * k, font->getSizeOfString(text).width + 8, 16);
    // Saved and restored so that the tip's colors and font don't carry over into what is drawn
    // next. A return added in between would break the pairing.
    context->saveState();
    context->setColor(KTColor::createWithRGBValues(1, 1, 0.6f));
    context->fillRect(box);
    context->setColor(KTColor::blackColor());
    context->strokeRect(box);
    context->setFont(font);
    context->drawString(text, box.x + 4, box.y + 12);
    context->restoreState();
}
