// The module view's name.
#include "KTUserInterface/Views/KTModuleView.h"

#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstring>

KT_IMPLEMENT_CLASS_WITH_SETUP(KTModuleView, KTView, KTModuleView::setUpClassDescription)

KTModuleView::KTModuleView()
{
    _autoresizingMask = KTViewWidthSizable | KTViewHeightSizable;
    _autoresizesSubviews = true;
}

void KTModuleView::setUpClassDescription(KTClassDescription* d) { KT_ATTRIBUTE_MEMBER(d, KTModuleView, _uiName); }

void KTModuleView::releaseObjects()
{
    KTReleaseAndClear(_uiName);
    KTView::releaseObjects();
}

intptr_t KTModuleView::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    if (std::strcmp(selector, "getUIName") == 0)
        return KTSetTypedResult<KTString*>("KTString *", arguments, getUIName());
    if (std::strcmp(selector, "setUIName") == 0) {
        setUIName(KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
        return 0;
    }
    return KTView::invokeMethodWithArguments(selector, arguments);
}

void KTModuleView::setUIName(KTString* name) { KTAssign(_uiName, name); }
