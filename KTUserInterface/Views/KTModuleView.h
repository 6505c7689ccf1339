// KTModuleView: a view that embeds the content of a named interface
// definition (its module). So far it carries the module's name, which views
// inside it put in front of their geometry names so that every module keeps
// its own stored layout.
//
//     KTRef<KTModuleView> module = KTRef<KTModuleView>::adopt(KTNewObject<KTModuleView>());
//     module->setUIName(KTSTR("Main"));
//     split->setGeometryName(KTSTR("split"));   // inside module: "Main.split"
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"

class KTModuleView : public KTView {
    KT_DECLARE_CLASS(KTModuleView)
public:
    // Width and height sizable; autoresizes its subviews.
    KTModuleView();
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    // Answers "getUIName" and "setUIName"; other names go to the view.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;

    KTString* getUIName() const { return _uiName; }
    void setUIName(KTString* name);

private:
    KTString* _uiName = nullptr;
};

KTObject* _KTNew_KTModuleView();
