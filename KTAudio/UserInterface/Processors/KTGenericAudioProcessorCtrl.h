// KTGenericAudioProcessorCtrl: the editor of every processor that names no
// editor of its own. It builds one row per parameter (KTGenericAudioParameterCtrl,
// of the kind the parameter's type asks for), stacked in a column 330 pixels
// wide with 6 pixels between rows and a 12-pixel border; a column higher than
// 400 pixels scrolls. Row i edits parameter i, and flag i refreshes row i.
// The Audio Unit and VST editors build on it when a plug-in has no view of its own.
//
//     KTAudioProcessorPanel::openPanelForAudioProcessor(reverb);   // a generic editor, by the processor's choice
//
// KTGenericDocumentView: a view for interface definitions that fills what it
// draws with the current appearance's window background.
//
// Threads: main thread only.
#pragma once

#include "KTAudio/UserInterface/Processors/KTAudioProcessorController.h"
#include "KTUserInterface/Views/KTView.h"

class KTGenericAudioParameterCtrl;
class KTList;

class KTGenericAudioProcessorCtrl : public KTAudioProcessorController {
    KT_DECLARE_CLASS(KTGenericAudioProcessorCtrl)
public:
    void initObject() override;
    void releaseObjects() override;
    // The plain view, sized to the column built into it.
    void makeView() override;
    // Every row, in order.
    void updateControls() override;
    // The row of that index; an index past the rows (a flag of the
    // processor's own) refreshes nothing.
    void updateControlsForChangeFlagAtIndex(int32_t index) override;

    // 330 x 20: every row's width and the height assumed for sizing.
    virtual _KTSize getCellSize();
    // 6 x 6 between rows.
    virtual _KTSize getIntercellSpacing();
    // 12 x 12 around the column.
    virtual _KTSize getBorderSpacing();
    // Builds the column into view; answers the size view needs.
    virtual _KTSize installControls(KTView* view);
    // Makes row index and installs it at rect's origin and width with the
    // height of its loaded view; answers the rectangle it took.
    virtual _KTRect installControl(int32_t index, KTView* parent, _KTRect rect);
    // A new, autoreleased row: type 1 a check box, 2 a pop-up, else a slider.
    virtual KTGenericAudioParameterCtrl* createControllerForParameterAtIndex(int32_t index);

    KTList* getParameterControllers() const { return _parameterControllers; }

private:
    KTList* _parameterControllers = nullptr;
};

class KTGenericDocumentView : public KTView {
    KT_DECLARE_CLASS(KTGenericDocumentView)
public:
    void drawRect(_KTRect rect) override;
};

KTObject* _KTNew_KTGenericAudioProcessorCtrl();
KTObject* _KTNew_KTGenericDocumentView();
