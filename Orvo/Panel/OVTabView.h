// OVTabView: the tab view of the instrument panel, with tabs of a fixed
// width of 70 pixels, 74 apart from x = 10; the tabs that are not selected
// are 2 pixels lower. Items given by an interface definition are taken in
// as added ones, so that the first is selected and its page shown.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Views/KTTabView.h"

class OVTabView : public KTTabView {
    KT_DECLARE_CLASS(OVTabView)
public:
    void awakeAfterUsingCoder(KTCoder* coder) override;
    _KTRect getTabRectAtIndex(int index) override;
};

KTObject* _KTNew_OVTabView();
