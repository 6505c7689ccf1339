// KTDraggingInfo: one step of a drag over a window of the program: the
// operations the drag source allows, where the pointer is (root-view
// coordinates), the pasteboard that holds the dragged data and the window the
// drag is over. The root view makes one for every tracking step and hands it
// to the destination view's dragging operations (KTResponder).
//
//     int KTMelodyView::draggingUpdated(KTDraggingInfo* info)
//     {
//         if (!(info->getDraggingSourceOperationMask() & KTDragOperationCopy)) return KTDragOperationNone;
//         return info->getDraggingPasteboard()->getDataForType(KTSTR("TZMelodyPboardType")) ? KTDragOperationCopy : KTDragOperationNone;
//     }
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class KTPasteboard;
class KTWindow;

// Drag operations, a bit mask.
enum : int32_t {
    KTDragOperationNone = 0,
    KTDragOperationCopy = 1,
    KTDragOperationLink = 2,
    KTDragOperationGeneric = 4,
    KTDragOperationPrivate = 8,
    KTDragOperationMove = 16,
    KTDragOperationDelete = 32,
    KTDragOperationEvery = 63,
};

// The location of a step that has none.
inline constexpr float kKTDraggingNoLocation = 999998.0f;

class KTDraggingInfo : public KTObject {
    KT_DECLARE_CLASS(KTDraggingInfo)
public:
    void releaseObjects() override;

    // Takes the pasteboard and the window (retained; the previous ones released).
    void init(int32_t operationMask, _KTPoint location, KTPasteboard* pasteboard, KTWindow* destinationWindow);

    int32_t getDraggingSourceOperationMask() const { return _operationMask; }
    _KTPoint getDraggingLocation() const { return _location; }
    KTPasteboard* getDraggingPasteboard() const { return _pasteboard; }
    KTWindow* getDraggingDestinationWindow() const { return _destinationWindow; }
    // Every drag the framework tracks is its own process's view of it.
    bool isLocal() const { return true; }
    // For the views to keep state during the step; made empty on the first call.
    KTDictionary* getUserInfo();

private:
    int32_t _operationMask = KTDragOperationEvery;
    _KTPoint _location{kKTDraggingNoLocation, kKTDraggingNoLocation};
    KTPasteboard* _pasteboard = nullptr;
    KTWindow* _destinationWindow = nullptr;
    KTDictionary* _userInfo = nullptr;
};

KTObject* _KTNew_KTDraggingInfo();
