// KTModuleView: a view that embeds the content of a named interface
// definition (its module) once it is in a window. The module's "Files Owner"
// (usually a view controller) manages the embedded view, and the module's
// display group receives the objects the module view is given. Views inside
// a module view put the module's name in front of their geometry names, so
// every module keeps its own stored layout.
//
//     KTRef<KTModuleView> module = KTRef<KTModuleView>::adopt(KTNewObject<KTModuleView>());
//     module->setUIName(KTSTR("TrackInspector"));
//     module->setObjects(selectedTracks);      // kept until the module loads
//     window->addView(module.get());           // loads now and hands the tracks on
//
// A module that does not fit (its window's minimum content size, or with
// takesFrameSizeFromUI its view's size) grows the module view when the
// superview allows; otherwise the module is loaded but its view is not shown.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"

class KTDisplayGroup;
class KTEditingContext;

class KTModuleView : public KTView {
    KT_DECLARE_CLASS(KTModuleView)
public:
    // Width and height sizable; autoresizes its subviews.
    KTModuleView();
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    // Answers "getUIName", "setUIName", "_editUiName", "_editTrimsLoadedView"
    // and "_editTrimMargins"; other names go to the view.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;

    //==============================================================================
    // Settings

    KTString* getUIName() const { return _uiName; }
    // Reloads a loaded module under the new name.
    void setUIName(KTString* name);
    void _editUiName(KTString* name);
    void setTrimsLoadedView(bool flag) { _trimsLoadedView = flag; }
    bool trimsLoadedView() const { return _trimsLoadedView; }
    void _editTrimsLoadedView(bool flag);
    void setTrimMargins(_KTSize margins) { _trimMargins = margins; }
    _KTSize getTrimMargins() const { return _trimMargins; }
    void _editTrimMargins(_KTSize margins);
    void setRequiresObjectsForLoadingUI(bool flag) { _requiresObjectsForLoadingUI = flag; }
    bool requiresObjectsForLoadingUI() const { return _requiresObjectsForLoadingUI; }
    // The module view takes the loaded view's size instead of growing to the
    // module window's minimum content size.
    void setTakesFrameSizeFromUI(bool flag) { _takesFrameSizeFromUI = flag; }
    bool takesFrameSizeFromUI() const { return _takesFrameSizeFromUI; }

    //==============================================================================
    // The objects and the module

    // The list keeps its own copy; a loaded module's display group gets them
    // at once, else they may trigger the load.
    virtual void setObjects(KTList* objects);
    KTList* getObjects() const { return _objects; }
    // Nothing in the designer (for a module view of an editing context), when
    // loaded, outside a window, or while objects are required and missing.
    virtual void loadUIIfNeeded();
    // Raises "KTResourceException" ("%s not found.") for a module no search
    // folder holds; a module without "Files Owner" is logged and stays unloaded.
    virtual void loadUIWithEditingContext(KTEditingContext* context);
    virtual void loadUI();
    virtual void reloadUI();
    virtual bool isUILoaded();
    KTObject* getLoadedFilesOwner() const { return _loadedOwner; }
    KTObject* getLoadedObjectWithName(KTString* name);
    KTObject* getLoadedDisplayGroup();
    virtual KTList* getLoadedObjectsWithClassname(KTString* classname);
    virtual void propagateEditingContext(KTEditingContext* context);
    virtual void _updateLoadedDisplayGroup();
    // The loaded window's minimum content size, zero while not loaded.
    _KTSize getMinContentSize() const { return _minContentSize; }

    //==============================================================================
    // Keyboard navigation: the module's chain is its owner's

    virtual KTView* getFirstValidKeyboardNavigationTarget();
    virtual KTView* getFirstKeyboardNavigationTarget();
    virtual KTView* getLastKeyboardNavigationTarget();
    // Links the owner's last target back to its first and the root view's
    // next target to the first.
    virtual void closeKeyboardNavigationChain();
    virtual void activateFirstKeyboardNavigationTarget();

    //==============================================================================
    // Activation notices to the module's objects of the named classes:
    // "moduleViewWasActivated" and "moduleViewWasDeactivated" with the module
    // view as argument.

    virtual void sendModuleViewWasActivatedToObjectsForClassnames(KTList* classnames);
    virtual void sendModuleViewWasDeactivatedToObjectsForClassnames(KTList* classnames);

    //==============================================================================
    // Overrides

    // The view's subresponders and the module's objects of the opener kind.
    KTList* getSubresponders() override;
    void responderHierarchyWillBeReleased() override;
    // Only the designer's placeholder drawing.
    void drawRect(_KTRect rect) override;
    void wasAddedToRootView() override;
    void willRemoveFromRootView() override;
    bool isKeyboardNavigationSupported() override;
    bool isKeyboardNavigationEnabled() override;
    bool becomeKeyboardNavigationTarget() override;
    void awakeAfterUsingCoder(KTCoder* coder) override;

private:
    bool isPlaceholderInDesigner();
    KTWindow* _getLoadedWindow();
    KTView* _getViewForLoadedWindow();
    void sendToObjectsForClassnames(KTList* classnames, const char* selector);

    KTString* _uiName = nullptr;
    bool _trimsLoadedView = false;
    _KTSize _trimMargins = {0, 0};
    bool _requiresObjectsForLoadingUI = false;
    bool _takesFrameSizeFromUI = false;
    KTObject* _loadedOwner = nullptr;
    KTDictionary* _loadedObjects = nullptr;
    _KTSize _minContentSize = {0, 0};
    KTList* _objects = nullptr;
};

KTObject* _KTNew_KTModuleView();
