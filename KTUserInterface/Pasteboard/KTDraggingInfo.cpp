// One step of a drag.
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Keeps the values of one drag step and owns the objects among them until releaseObjects drops
// them.
KT_IMPLEMENT_CLASS(KTDraggingInfo, KTObject)

void KTDraggingInfo::releaseObjects()
{
    KTReleaseAndClear(_pasteboard);
    KTReleaseAndClear(_destinationWindow);
    KTReleaseAndClear(_userInfo);
    KTObject::releaseObjects();
}

void KTDraggingInfo::init(int32_t operationMask, _KTPoint location, KTPasteboard* pasteboard, KTWindow* destinationWindow)
{
    _operationMask = operationMask;
    _location = location;
    KTAssign(_pasteboard, pasteboard);
    KTAssign(_destinationWindow, destinationWindow);
}

// The dictionary belongs to this object and is returned without an extra retain, so state kept in
// it does not reach another KTDraggingInfo.
KTDictionary* KTDraggingInfo::getUserInfo()
{
    if (!_userInfo)
        _userInfo = KTNewObject<KTDictionary>();
    return _userInfo;
}
