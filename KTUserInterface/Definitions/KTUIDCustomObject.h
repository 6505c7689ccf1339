// KTUIDCustomObject and KTUIDCustomView: placeholders of interface
// definitions. An entry of either class stands for an object the loading
// program supplies under the entry's "UIDObjectName" ("Files Owner" above
// all), or is made of the class its "UIDCustomClassName" names; only when
// neither applies is the placeholder itself decoded. A custom view draws a
// titled grey box, which is what a designer shows in its place.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"

class KTUIDCustomObject : public KTObject {
    KT_DECLARE_CLASS(KTUIDCustomObject)
};

class KTUIDCustomView : public KTView {
    KT_DECLARE_CLASS(KTUIDCustomView)
public:
    // Posts "KTUIDWillShowTitleForObjectNotification" at once with a mutable
    // dictionary in which an observer may put the "title"; "Custom View" else.
    void drawRect(_KTRect rect) override;
};

KTObject* _KTNew_KTUIDCustomObject();
KTObject* _KTNew_KTUIDCustomView();
