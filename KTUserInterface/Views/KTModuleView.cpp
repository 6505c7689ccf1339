// The module view: loading its interface definition when it joins a window,
// fitting the loaded view, handing the module its objects.
#include "KTUserInterface/Views/KTModuleView.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTValue.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Bindings/KTAssociation.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <cstring>

// Embeds the views of a separately loaded interface definition. Joining a window, waking from a
// coder or receiving objects leads to loadUIIfNeeded, which checks the conditions and calls
// loadUI; that fills _loadedObjects, finds the owner, moves the loaded window's views into one new
// view and fits it here. _loadedOwner is the loaded flag for the whole class: the load guards, the
// display group update and the keyboard methods depend on it. The objects wait in _objects until a
// display group exists, so they may be set before or after the load.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTModuleView, KTView, KTModuleView::setUpClassDescription)

namespace {

// No class of this name exists here; modules of applications that have one
// hear when their module view joins or leaves a window.
KTList* openerClassnames() { return KTList::createWithObjects(KTSTR("KTOpener"), nullptr); }

// Answers false when there is no application object yet, so a module view then behaves as in a
// running program.
bool isDesigner()
{
    KTApplication* application = KTApplication::getApplication();
    return application && application->isUserInterfaceDesigner();
}

} // namespace

KTModuleView::KTModuleView()
{
    _autoresizingMask = KTViewWidthSizable | KTViewHeightSizable;
    _autoresizesSubviews = true;
}

// Four settings are described here. _takesFrameSizeFromUI, the objects and the loaded state are
// left out, so code that works from the class description does not see them.
void KTModuleView::setUpClassDescription(KTClassDescription* d)
{
    KT_OBJECT_ATTRIBUTE_MEMBER(d, KTModuleView, _uiName);
    KT_ATTRIBUTE_MEMBER(d, KTModuleView, _trimsLoadedView);
    KT_ATTRIBUTE_MEMBER(d, KTModuleView, _trimMargins);
    KT_ATTRIBUTE_MEMBER(d, KTModuleView, _requiresObjectsForLoadingUI);
}

void KTModuleView::initObject()
{
    KTView::initObject();
    // From here on the list exists for setObjects and loadUIIfNeeded, which use it without a null
    // check.
    _objects = KTNewObject<KTList>();
}

void KTModuleView::releaseObjects()
{
    // The loaded view and its controller hold each other while it is shown.
    if (auto* controller = KTCast<KTViewController>(_loadedOwner))
        if (controller->getSuperview() == this && controller->getView()->getNextResponder() == controller)
            controller->getView()->setNextResponder(nullptr);
    // The responder link above had to be cut first, because finding the controller needs
    // _loadedOwner, which is given up here. The base class comes last.
    KTReleaseAndClear(_objects);
    KTReleaseAndClear(_loadedOwner);
    KTReleaseAndClear(_loadedObjects);
    KTReleaseAndClear(_uiName);
    KTView::releaseObjects();
}

// Makes methods callable by name. Names are compared whole, a setter answers 0, and a name without
// a branch here goes to the view, so a new method that must be reachable this way needs its own
// branch.
intptr_t KTModuleView::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    if (std::strcmp(selector, "getUIName") == 0)
        return KTSetTypedResult<KTString*>("KTString *", arguments, getUIName());
    if (std::strcmp(selector, "setUIName") == 0) {
        setUIName(KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editUiName") == 0) {
        _editUiName(KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editTrimsLoadedView") == 0) {
        _editTrimsLoadedView(KTGetTypedArgument<bool>("bool", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editTrimMargins") == 0) {
        _editTrimMargins(KTGetTypedArgument<_KTSize>("KTSize", 1, arguments));
        return 0;
    }
    return KTView::invokeMethodWithArguments(selector, arguments);
}

//==============================================================================
// Settings

void KTModuleView::setUIName(KTString* name)
{
    // Without a loaded module the name is only stored: it starts no load, and the next loadUI uses
    // it.
    KTAssign(_uiName, name);
    if (isUILoaded())
        reloadUI();
}

void KTModuleView::_editUiName(KTString* name)
{
    // The new value is announced while the old one is still in place, so this must come before the
    // setter. setUIName by itself announces nothing; the other two edit methods follow the same
    // order.
    willSetValueForKey(name, KTSTR("uiName"));
    setUIName(name);
}

void KTModuleView::_editTrimsLoadedView(bool flag)
{
    willSetValueForKey(KTNumber::createWithBoolValue(flag), KTSTR("trimsLoadedView"));
    setTrimsLoadedView(flag);
}

void KTModuleView::_editTrimMargins(_KTSize margins)
{
    willSetValueForKey(KTValue::createWithSize(margins), KTSTR("trimMargins"));
    setTrimMargins(margins);
}

//==============================================================================
// The objects and the module

void KTModuleView::setObjects(KTList* objects)
{
    // The caller's list may be the one we hold.
    if (objects != _objects) {
        // Emptying _objects may release an object that holds the last reference to the given list,
        // so the list is kept alive until its content is copied. A null list just leaves _objects
        // empty. When the caller passes _objects itself the copy is skipped, since
        // removeAllObjects would wipe the very content to be kept.
        KTRef<KTList> given = KTRef<KTList>::retain(objects);
        _objects->removeAllObjects();
        if (objects)
            _objects->addObjectsFromList(objects);
    }
    if (isUILoaded())
        _updateLoadedDisplayGroup();
    else
        loadUIIfNeeded();
}

// Both conditions count: in the designer, a module view that belongs to no editing context still
// loads its module like any other.
bool KTModuleView::isPlaceholderInDesigner() { return isDesigner() && KTEditingContext::getEditingContextForObject(this); }

void KTModuleView::loadUIIfNeeded()
{
    if (isPlaceholderInDesigner() || isUILoaded() || !getRootView())
        return;
    // An empty list stops the load here without an error. setObjects calls this method again, so
    // the module loads once the first objects arrive.
    if (_requiresObjectsForLoadingUI && _objects->getCount() == 0)
        return;
    loadUI();
    // Does nothing when loadUI found no owner, because isUILoaded is then still false.
    _updateLoadedDisplayGroup();
}

void KTModuleView::loadUI() { loadUIWithEditingContext(nullptr); }

void KTModuleView::loadUIWithEditingContext(KTEditingContext* context)
{
    if (!_uiName || isUILoaded())
        return;
    // Loading runs code of the module that may set another name on this view. The retained name
    // stays valid for the messages further down.
    KTRef<KTString> name = KTRef<KTString>::retain(_uiName);
    // The dictionary works both ways: it hands the editing context to the loader and is then
    // searched for what the module brought, such as its owner.
    KTDictionary* objects = KTDictionary::create();
    if (context)
        objects->setObjectForKey(context, KTSTR("EditingContext"));

    // The module's window only lends its views: it needs no platform window.
    const bool saved = KTWindow::createsWrappedWindowOnAwake();
    KTWindow::setCreatesWrappedWindowOnAwake(false);
    bool loaded = false;
    // The window setting is class-wide, so it must be restored even when loading fails. The
    // exception is therefore caught, the setting put back, and only then is the exception raised
    // again.
    KTException* failure = KTCatchException([&] { loaded = KTUIDLoader::loadWithNameAndObjects(name.get(), objects); });
    KTWindow::setCreatesWrappedWindowOnAwake(saved);
    if (failure)
        failure->raise();
    if (!loaded)
        KTException::raiseFormat(KTSTR("KTResourceException"), "%s not found.", name->getCString());

    // Must come before propagateEditingContext and the window and display group lookups, which all
    // read _loadedObjects. Up to here a failed load has changed nothing in this view.
    KTAssign(_loadedObjects, objects);
    if (context)
        propagateEditingContext(context);
    KTObject* owner = objects->getObjectForKey(KTSTR("Files Owner"));
    if (!owner) {
        // The objects stay in _loadedObjects, but without an owner isUILoaded answers false, so a
        // later call loads the file again.
        KTLog("No files owner in module %s", name->getCString());
        return;
    }
    KTAssign(_loadedOwner, owner);

    // This call also sets _minContentSize through _getLoadedWindow, so it has to run before the
    // sizes are compared below.
    if (KTView* view = _getViewForLoadedWindow()) {
        const _KTSize own = KTMakeSize(getBounds().width, getBounds().height);
        // dw and dh are amounts to grow by, not sizes. With own 200 × 100 and a minimum of 300 ×
        // 80, dw is 100 and dh is 0, so the view becomes 300 × 100; a minimum never shrinks it.
        float dw = _minContentSize.width > own.width ? _minContentSize.width - own.width : 0;
        float dh = _minContentSize.height > own.height ? _minContentSize.height - own.height : 0;
        if (_takesFrameSizeFromUI) {
            const _KTRect loadedFrame = view->getFrame();
            // Here the amounts may be negative: with own 200 × 100 and a loaded view of 250 × 90,
            // dw is 50 and dh is -10, and the minimum content size no longer counts.
            dw = loadedFrame.width - own.width;
            dh = loadedFrame.height - own.height;
        }
        bool fits = true;
        if (dw != 0 || dh != 0) {
            if (!canChangeFrameSize(KTMakeSize(dw, dh))) {
                KTLog("KTModuleView: Not enough space to load module %s", name->getCString());
                // The owner and objects stay loaded, so isUILoaded is true and loadUIIfNeeded will
                // not try again when space appears; reloadUI does.
                fits = false;
            } else {
                // Lets the superview take part in this one size change. The flag is false
                // afterwards, whatever it was before.
                setAutoresizesSuperview(true);
                setFrameSize(KTMakeSize(own.width + dw, own.height + dh));
                setAutoresizesSuperview(false);
                // The loaded view is not a subview yet, so autoresizing did not reach it and it
                // needs the same size set directly.
                view->setFrameSize(KTMakeSize(own.width + dw, own.height + dh));
            }
        } else {
            view->setFrameSize(own);
        }
        if (fits) {
            addSubview(view);
            if (auto* group = KTCast<KTDisplayGroup>(getLoadedDisplayGroup())) {
                KTWindow* loadedWindow = _getLoadedWindow();
                // The file's bindings to its own window now act on the window that shows the module.
                KTList* associations = loadedWindow ? group->getAssociationsForObject(loadedWindow) : nullptr;
                for (int i = 0; associations && i < associations->getCount(); ++i) {
                    auto* association = static_cast<KTAssociation*>(associations->getObjectAtIndex(i));
                    // The connection is taken down while the association still points at the
                    // loaded window, and set up again only after the object is exchanged, so that
                    // nothing stays connected to the old window.
                    association->breakConnection();
                    association->setObject(getEffectiveWindow());
                    association->establishConnection();
                }
            }
            if (auto* controller = KTCast<KTViewController>(owner)) {
                // The view is already in place at this point, so the controller finds it with a
                // superview and its final size in didLoadUI and viewWasAddedToSuperview.
                controller->_setView(view);
                controller->didLoadUI();
                controller->viewWasAddedToSuperview();
            }
            sendModuleViewWasActivatedToObjectsForClassnames(openerClassnames());
        }
    }
    // Posted also when the view did not fit, so observers must not take it as proof that the
    // module is visible. Coalescing by name lets several loads before the next idle moment share
    // one notification.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTUserInterfaceActivatedNotification"), this, nullptr,
        KTPostWhenIdle, KTNotificationCoalescingOnName);
}

// More than a lookup: each successful call refreshes _minContentSize. When no window is found the
// old value stays, which is why reloadUI resets it first.
KTWindow* KTModuleView::_getLoadedWindow()
{
    auto* window = KTCast<KTWindow>(KTUIDLoader::findLoadedWindow(_loadedOwner, _loadedObjects));
    if (window)
        _minContentSize = window->getMinContentSize();
    return window;
}

// Moves the subviews out of the loaded window's root view into a new autoreleased view. The root
// view is empty afterwards, so a second call for the same load would give a view without content.
KTView* KTModuleView::_getViewForLoadedWindow()
{
    KTWindow* window = _getLoadedWindow();
    if (!window)
        return nullptr;
    KTRootView* root = window->getRootView();
    KTView* view = KTNewObject<KTView>();
    view->autorelease();
    view->setAutoresizingMask(KTViewWidthSizable | KTViewHeightSizable);
    view->setAutoresizesSubviews(true);
    if (root) {
        view->setFrame(root->getFrame());
        while (root->getSubviews()->getCount() > 0) {
            // Index 0 is taken each time because removal moves the rest up; subviews A, B, C are
            // thus added as A, B, C and keep their order. The reference keeps a subview alive
            // between its two superviews.
            KTRef<KTView> subview = KTRef<KTView>::retain(static_cast<KTView*>(root->getSubviews()->getObjectAtIndex(0)));
            subview->removeFromSuperview();
            view->addSubview(subview.get());
        }
    } else {
        view->setFrame(KTMakeRect(0, 0, window->getContentSize().width, window->getContentSize().height));
    }
    // Trimming comes after the subviews have moved in and before the caller reads the frame, so
    // with _takesFrameSizeFromUI the trimmed size is the one that counts.
    if (_trimsLoadedView)
        view->trimToMargins(_trimMargins);
    return view;
}

// The controller is told first, while its view is still in place. Every subview is then removed,
// including one that did not come from the module.
void KTModuleView::reloadUI()
{
    if (auto* controller = KTCast<KTViewController>(_loadedOwner))
        controller->viewWillRemoveFromSuperview();
    KTList* subviews = getSubviews();
    while (subviews->getCount() > 0)
        static_cast<KTView*>(subviews->getLastObject())->removeFromSuperview();
    // loadUI returns at once while an owner is held, so the owner must be cleared before it is
    // called. With a null name loadUI does nothing and the module view stays empty.
    KTReleaseAndClear(_loadedOwner);
    KTReleaseAndClear(_loadedObjects);
    _minContentSize = KTMakeSize(0, 0);
    loadUI();
    _updateLoadedDisplayGroup();
}

bool KTModuleView::isUILoaded() { return _loadedOwner != nullptr; }

KTObject* KTModuleView::getLoadedObjectWithName(KTString* name)
{
    return _loadedObjects && name ? _loadedObjects->getObjectForKey(name) : nullptr;
}

KTObject* KTModuleView::getLoadedDisplayGroup() { return KTUIDLoader::findLoadedDisplayGroup(_loadedOwner, _loadedObjects); }

KTList* KTModuleView::getLoadedObjectsWithClassname(KTString* classname)
{
    return KTUIDLoader::findLoadedObjectsWithClassname(nullptr, _loadedObjects, classname);
}

void KTModuleView::propagateEditingContext(KTEditingContext* context) { KTUIDLoader::propagateEditingContext(context, _loadedObjects); }

// Hands over the list this view holds. A module without a display group is left alone, and its
// objects remain available through getObjects.
void KTModuleView::_updateLoadedDisplayGroup()
{
    if (!isUILoaded())
        return;
    if (auto* group = KTCast<KTDisplayGroup>(getLoadedDisplayGroup()))
        group->setObjects(_objects);
}

//==============================================================================
// Keyboard navigation

KTView* KTModuleView::getFirstValidKeyboardNavigationTarget()
{
    auto* controller = KTCast<KTViewController>(_loadedOwner);
    return controller ? controller->getFirstValidKeyboardNavigationTarget() : nullptr;
}

KTView* KTModuleView::getFirstKeyboardNavigationTarget()
{
    auto* controller = KTCast<KTViewController>(_loadedOwner);
    return controller ? controller->getFirstKeyboardNavigationTarget() : nullptr;
}

KTView* KTModuleView::getLastKeyboardNavigationTarget()
{
    auto* controller = KTCast<KTViewController>(_loadedOwner);
    return controller ? controller->getLastKeyboardNavigationTarget() : nullptr;
}

// Closes the owner's targets into a ring. For targets A, B, C it makes C the previous of A and A
// the next of C, then points the root view at A. Without a last target only the root view is
// linked.
void KTModuleView::closeKeyboardNavigationChain()
{
    KTView* first = getFirstKeyboardNavigationTarget();
    if (!first)
        return;
    if (KTView* last = getLastKeyboardNavigationTarget()) {
        first->setPreviousKeyboardNavigationTarget(last);
        last->setNextKeyboardNavigationTarget(first);
    }
    if (KTRootView* root = getRootView())
        root->setNextKeyboardNavigationTarget(first);
}

void KTModuleView::activateFirstKeyboardNavigationTarget()
{
    if (KTView* first = getFirstKeyboardNavigationTarget())
        first->becomeKeyboardNavigationTarget();
}

bool KTModuleView::isKeyboardNavigationSupported() { return true; }

// Needs a valid target inside the module as well, so an unloaded module, or one whose owner is no
// view controller, is passed over.
bool KTModuleView::isKeyboardNavigationEnabled()
{
    return KTView::isKeyboardNavigationEnabled() && getFirstValidKeyboardNavigationTarget();
}

// The module view never keeps the focus itself: it passes it to the first valid target and reports
// whether that one took it.
bool KTModuleView::becomeKeyboardNavigationTarget()
{
    KTView* first = getFirstValidKeyboardNavigationTarget();
    return first && first->becomeKeyboardNavigationTarget();
}

//==============================================================================
// Activation notices

void KTModuleView::sendToObjectsForClassnames(KTList* classnames, const char* selector)
{
    for (int i = 0; classnames && i < classnames->getCount(); ++i) {
        KTList* objects = getLoadedObjectsWithClassname(static_cast<KTString*>(classnames->getObjectAtIndex(i)));
        for (int j = 0; objects && j < objects->getCount(); ++j) {
            KTObject* object = objects->getObjectAtIndex(j);
            // "v@" describes a method without a result that takes one object, here this module
            // view. Objects that lack the method are skipped, and one found under two of the names
            // is told twice.
            if (object->respondsToSelector(selector))
                KTMethodInvocation::createWithParameters(object, selector, "v@", this)->invoke();
        }
    }
}

void KTModuleView::sendModuleViewWasActivatedToObjectsForClassnames(KTList* classnames)
{
    sendToObjectsForClassnames(classnames, "moduleViewWasActivated");
}

void KTModuleView::sendModuleViewWasDeactivatedToObjectsForClassnames(KTList* classnames)
{
    sendToObjectsForClassnames(classnames, "moduleViewWasDeactivated");
}

//==============================================================================
// Overrides

KTList* KTModuleView::getSubresponders()
{
    // Collected in a new list so that the list of the base class is not changed. The identity
    // check keeps an opener that is already a subresponder from appearing twice.
    KTList* responders = KTList::createWithObjects(nullptr);
    responders->addObjectsFromList(KTView::getSubresponders());
    KTList* openers = getLoadedObjectsWithClassname(KTSTR("KTOpener"));
    for (int i = 0; openers && i < openers->getCount(); ++i)
        if (!responders->containsObjectIdenticalTo(openers->getObjectAtIndex(i)))
            responders->addObject(openers->getObjectAtIndex(i));
    return responders;
}

// Drops the references into the module, which could otherwise keep a cycle alive. The dictionary
// is emptied but kept, so lookups by name then find nothing, and isUILoaded becomes false.
void KTModuleView::responderHierarchyWillBeReleased()
{
    KTView::responderHierarchyWillBeReleased();
    KTReleaseAndClear(_loadedOwner);
    if (_loadedObjects)
        _loadedObjects->removeAllObjects();
    _objects->removeAllObjects();
}

void KTModuleView::drawRect(_KTRect)
{
    if (!isPlaceholderInDesigner())
        return;
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    // Posted at once, before the state is saved, while the closing notification comes before
    // restoreState. An observer of the second one therefore still draws inside the clip to the
    // bounds.
    center->postNotification(KTSTR("KTModuleViewWillDrawRect"), this, nullptr, KTPostNow);
    KTGraphicsContext* context = getGraphicsContext();
    KTAppearance* appearance = getAppearance();
    const _KTRect bounds = getBounds();
    context->saveState();
    context->addClipRect(bounds);
    context->setColor(KTColor::createWithColors(appearance->getDarkGrayColor(), appearance->getLightGrayColor(), 0.5f));
    context->fillRect(bounds);
    context->setColor(appearance->getDarkGrayColor());
    context->setLineWidth(1);
    context->strokeRect(bounds);
    context->setColor(KTColor::blackColor());
    context->setFont(KTFont::getSystemFont());
    context->drawStringInRect(_uiName ? _uiName : KTSTR("Module View"), KTInsetRect(bounds, 4), 2);
    center->postNotification(KTSTR("KTModuleViewDidDrawRect"), this, nullptr, KTPostNow);
    context->restoreState();
}

void KTModuleView::wasAddedToRootView()
{
    KTView::wasAddedToRootView();
    // The root view must be known before this call, since loadUIIfNeeded refuses to load without
    // one. The notice follows the load so that the module's openers exist; a module loaded earlier
    // is not loaded again but still hears it.
    loadUIIfNeeded();
    sendModuleViewWasActivatedToObjectsForClassnames(openerClassnames());
}

// The module stays loaded when the view leaves its window, so coming back brings the notice
// without a new load.
void KTModuleView::willRemoveFromRootView()
{
    KTView::willRemoveFromRootView();
    sendModuleViewWasDeactivatedToObjectsForClassnames(openerClassnames());
}

void KTModuleView::awakeAfterUsingCoder(KTCoder* coder)
{
    KTView::awakeAfterUsingCoder(coder);
    // Stricter than isPlaceholderInDesigner: in the designer no module loads from here, with or
    // without an editing context.
    if (!isDesigner())
        loadUIIfNeeded();
}
