// The find editor's tab strip: geometry, drawing and clicks.
#include "KTUserInterface/Editors/KTQualifierEditorTabsView.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTQualifier.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Editors/KTQualifierEditor.h"
#include "KTUserInterface/Editors/KTQualifierEditorRowCtrl.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Views/KTTabView.h"

#include <cmath>

KT_IMPLEMENT_CLASS(KTQualifierEditorTabsView, KTView)

namespace {
KTGroupQualifier* getGroupOfItem(KTTabViewItem* item)
{
    auto* identifier = item ? KTCast<KTQualifierEditorItem>(item->getIdentifier()) : nullptr;
    return identifier ? identifier->getProxyGroup() : nullptr;
}

float widthOf(KTFont* font, KTString* text) { return font ? font->getSizeOfString(text).width : 0; }

KTFont* getStripFont()
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    return appearance ? appearance->getSystemFont() : nullptr;
}
} // namespace

KTString* KTQualifierEditorTabsView::getTitleForQualifierJoinOperator(int op)
{
    switch (op) {
    case 0:
        return KTLocale::getUserLocalizedCString("any", "Qualifier");
    case 1:
        return KTLocale::getUserLocalizedCString("all", "Qualifier");
    case 5:
        return KTLocale::getUserLocalizedCString("none", "Qualifier");
    default:
        return KTSTR("???");
    }
}

KTString* KTQualifierEditorTabsView::getTitleForGroupJoinOperator(int op) { return KTQualifier::getTitleForLogicalOperator(op); }
KTString* KTQualifierEditorTabsView::getSelectedTabTitle() { return KTLocale::getUserLocalizedCString("of this", "Qualifier"); }
KTString* KTQualifierEditorTabsView::getUnselectedTabTitle() { return KTLocale::getUserLocalizedCString("this", "Qualifier"); }
KTString* KTQualifierEditorTabsView::getSuffixTitle() { return KTSTR(""); }

void KTQualifierEditorTabsView::initObject()
{
    KTView::initObject();
    makeControls();
}

void KTQualifierEditorTabsView::awakeAfterUsingCoder(KTCoder* coder)
{
    KTView::awakeAfterUsingCoder(coder);
    makeControls();
}

void KTQualifierEditorTabsView::releaseObjects()
{
    KTReleaseAndClear(_rowOperatorPopUpButton);
    KTReleaseAndClear(_itemOperatorPopUpButton);
    KTReleaseAndClear(_addButton);
    KTReleaseAndClear(_removeButton);
    _qualifierEditor = nullptr;
    KTView::releaseObjects();
}

void KTQualifierEditorTabsView::makeControls()
{
    if (!_rowOperatorPopUpButton)
        _rowOperatorPopUpButton = KTNewObject<KTPopUpButton>();
    _rowOperatorPopUpButton->setBordered(false);
    _rowOperatorPopUpButton->setFrame(KTMakeRect(0, 0, 100, 14));
    _rowOperatorPopUpButton->removeAllItems();
    for (int op : {0, 1, 5})
        _rowOperatorPopUpButton->addItemWithTitleAndTag(getTitleForQualifierJoinOperator(op), op);
    _rowOperatorPopUpButton->sizeToFit();

    if (!_itemOperatorPopUpButton)
        _itemOperatorPopUpButton = KTNewObject<KTPopUpButton>();
    _itemOperatorPopUpButton->setBordered(false);
    _itemOperatorPopUpButton->setFrame(KTMakeRect(0, 0, 100, 14));
    _itemOperatorPopUpButton->removeAllItems();
    for (int op : {0, 1, 5})
        _itemOperatorPopUpButton->addItemWithTitleAndTag(getTitleForGroupJoinOperator(op), op);
    _itemOperatorPopUpButton->sizeToFit();

    const struct {
        KTButton** button;
        float x;
        const char* action;
        bool add;
    } buttons[] = {{&_addButton, 0, "addItem", true}, {&_removeButton, 17, "removeItem", false}};
    for (const auto& spec : buttons) {
        if (*spec.button)
            (*spec.button)->removeFromSuperview();
        else
            *spec.button = KTNewObject<KTButton>();
        KTButton* button = *spec.button;
        button->setFrame(KTMakeRect(spec.x, 0, 15, 15));
        button->setImage(spec.add ? KTQualifierEditor::getDefaultAddButtonImage() : KTQualifierEditor::getDefaultRemoveButtonImage());
        button->setBordered(false);
        button->setActionName(KTString::createStaticWithConstCString(spec.action));
        button->setAutoresizingMask(4);
        addSubview(button);
    }
}

KTTabView* KTQualifierEditorTabsView::getTabView() { return _qualifierEditor ? _qualifierEditor->getTabView() : nullptr; }

void KTQualifierEditorTabsView::update()
{
    updateGeometry();
    setNeedsDisplay();
}

void KTQualifierEditorTabsView::updateGeometry()
{
    _geometry.clear();
    KTTabView* tabView = getTabView();
    if (!tabView)
        return;
    KTFont* font = getStripFont();
    const _KTRect bounds = getBounds();
    float x = getXOffset();
    KTTabViewItem* selected = tabView->getSelectedItem();
    for (int i = 0; i < tabView->getNumberOfItems(); i++) {
        KTTabViewItem* item = tabView->getItemAtIndex(i);
        KTGroupQualifier* group = getGroupOfItem(item);
        TabGeometry element{};
        if (i > 0) {
            const float joinWidth = (group ? widthOf(font, getTitleForGroupJoinOperator(group->getGroupJoinOperator())) + 2 : 2) + 6 + 10;
            element.join = KTMakeRect(x, bounds.y, joinWidth, bounds.height);
            x += joinWidth;
        }
        float tabWidth;
        if (item == selected && group) {
            element.qualifierJoinWidth = widthOf(font, getTitleForQualifierJoinOperator(group->getQualifierJoinOperator())) + 4 + 6;
            tabWidth = widthOf(font, getSelectedTabTitle()) + 10 + element.qualifierJoinWidth;
        } else {
            tabWidth = widthOf(font, getUnselectedTabTitle()) + 10;
        }
        element.tab = KTMakeRect(x, bounds.y, tabWidth, bounds.height);
        x += tabWidth;
        _geometry.push_back(element);
    }
}

void KTQualifierEditorTabsView::drawTabLine(float x0, float x1, bool selected)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    if (!context || !appearance)
        return;
    const _KTRect bounds = getBounds();
    const float bottom = bounds.y + bounds.height - 2;
    const float right = bounds.x + bounds.width + 4;
    context->saveState();
    if (!selected)
        context->addClipRect(KTMakeRect(bounds.x, bounds.y, bounds.width, bounds.height - 2));
    for (int pass = 0; pass < 2; pass++) {
        context->moveTo(-5, bottom);
        context->lineTo(x0 - 5, bottom);
        context->curveTo(x0 + 2, bottom, x0 - 2, 0, x0 + 5, 0);
        context->lineTo(x1 - 5, 0);
        context->curveTo(x1 + 2, 0, x1 - 2, bottom, x1 + 5, bottom);
        context->lineTo(right, bottom);
        if (pass == 0) {
            context->setColor(appearance->getWindowBackgroundColor());
            context->fillCurrentPath();
        } else {
            context->setColor(appearance->getDarkGrayColor());
            context->strokeCurrentPath();
        }
    }
    context->restoreState();
}

void KTQualifierEditorTabsView::drawPopUpArrows(float x, float)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (!context)
        return;
    const _KTRect bounds = getBounds();
    const float middle = bounds.y + bounds.height * 0.5f;
    KTAppearance::_drawArrow(context, KTEdge(0), KTMakePoint(x + 2, std::floor(middle - 1)), 3);
    KTAppearance::_drawArrow(context, KTEdge(1), KTMakePoint(x + 2, std::floor(middle + 1)), 3);
}

void KTQualifierEditorTabsView::drawRect(_KTRect rect)
{
    updateGeometry();
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    KTTabView* tabView = getTabView();
    if (!context || !tabView) {
        KTView::drawRect(rect);
        return;
    }
    KTFont* font = getStripFont();
    if (font)
        context->setFont(font);
    context->setLineWidth(1);
    KTTabViewItem* selected = tabView->getSelectedItem();
    for (size_t i = 0; i < _geometry.size(); i++) {
        const TabGeometry& element = _geometry[i];
        KTTabViewItem* item = tabView->getItemAtIndex(int(i));
        KTGroupQualifier* group = getGroupOfItem(item);
        const bool isSelected = item == selected;
        float x = element.tab.x + getTabMargin();
        drawTabLine(element.tab.x, element.tab.x + element.tab.width - 1, isSelected);
        context->setColor(KTColor::blackColor());
        if (isSelected) {
            KTString* title = getTitleForQualifierJoinOperator(group ? group->getQualifierJoinOperator() : 0);
            context->drawString(title, x, 14);
            x += widthOf(font, title) + 2;
            drawPopUpArrows(x, 14);
            context->setColor(KTColor::blackColor());
            context->drawString(getSelectedTabTitle(), x + 8, 14);
        } else {
            context->drawString(getUnselectedTabTitle(), x, 14);
        }
        if (i > 0) {
            KTString* join = getTitleForGroupJoinOperator(group ? group->getGroupJoinOperator() : 0);
            context->drawString(join, element.join.x + 5, 14);
            drawPopUpArrows(element.join.x + 5 + widthOf(font, join) + 2, 14);
            context->setColor(KTColor::blackColor());
        }
    }
}

int KTQualifierEditorTabsView::runPopUp(KTPopUpButton* popup, _KTRect rect, KTString* title, KTEvent* event)
{
    KTRef<KTQualifierEditorTabsView> keep = KTRef<KTQualifierEditorTabsView>::retain(this);
    popup->setFrame(rect);
    popup->setSelectedIndex(-1);
    popup->setStringValue(title);
    const int before = popup->getSelectedIndex();
    addSubview(popup);
    popup->handleEvent(event);
    popup->removeFromSuperview();
    // A menu closed without a choice leaves the operator as it was.
    const int index = popup->getSelectedIndex();
    if (index == before)
        return -1;
    KTMenuItem* item = index >= 0 && index < popup->getItemCount() ? popup->getItemAtIndex(index) : nullptr;
    return item ? item->getTag() : -1;
}

bool KTQualifierEditorTabsView::handleEvent(KTEvent* event)
{
    KTTabView* tabView = getTabView();
    if (!event || !tabView || event->getEventType() != KTMouseDownEvent || event->getMouseButton() != KTPrimaryMouseButton)
        return KTView::handleEvent(event);
    updateGeometry();
    const _KTPoint point = transformPointFromScreen(event->getMouseLocation());
    KTTabViewItem* selected = tabView->getSelectedItem();
    for (size_t i = 0; i < _geometry.size(); i++) {
        const TabGeometry element = _geometry[i];
        KTTabViewItem* item = tabView->getItemAtIndex(int(i));
        KTGroupQualifier* group = getGroupOfItem(item);
        if (KTPointInRect(point, element.tab)) {
            if (item != selected) {
                tabView->selectItem(item);
            } else if (group && point.x < element.tab.x + element.qualifierJoinWidth) {
                const int tag = runPopUp(_rowOperatorPopUpButton, element.tab,
                    getTitleForQualifierJoinOperator(group->getQualifierJoinOperator()), event);
                if (tag >= 0)
                    group->setQualifierJoinOperator(tag);
                update();
            }
            return true;
        }
        if (i > 0 && group && KTPointInRect(point, element.join)) {
            const int tag = runPopUp(_itemOperatorPopUpButton, element.join, getTitleForGroupJoinOperator(group->getGroupJoinOperator()), event);
            if (tag >= 0)
                group->setGroupJoinOperator(tag);
            update();
            return true;
        }
    }
    return KTView::handleEvent(event);
}
