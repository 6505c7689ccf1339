// QVQuantizeTimePanel: the "Quantize Time" assistant. It quantises the
// affected notes' timing by the amount slider's ratio to the grid chosen in
// its nine-cell matrix (quarter down to thirty-second triplet, then "no
// grid", which keeps the notes' score positions and only changes the
// amount), optionally relative to the arrangement's quantise master track.
// Every opening starts without a grid; the melody view's grid follows the
// grid last applied and goes back to its old value on Cancel.
//
//     QVQuantizeTimePanel::getQuantizeTimePanel()->runModalWithHrmvView(editorView, false);
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Assistants/QVEditAssistantPanel.h"

class KTClassDescription;
class KTControl;
class KTControlMatrix;
class KTLabel;
class KTPopUpButton;
class KTSlider;

class QVQuantizeTimePanel : public QVEditAssistantPanel {
    KT_DECLARE_CLASS(QVQuantizeTimePanel)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void initObject() override;
    void releaseObjects() override;
    // Loads "QuantizeTimePanel"; the label gets the large font and the slider's value.
    void makeView() override;
    KTString* getWindowTitle() override;
    void update() override;
    void apply() override;
    // "QVChooseQuantizeMasterAction", "QVTakeQuantizeParameterAction",
    // "QVCorrectAllNotesAction", "QVCorrectSelectedNotesAction" and
    // "performCancel"; others as the base.
    void handleAction(KTAction* action) override;
    // Saves the view's grid, starts without a grid and lists the tracks.
    void runModalWithHrmvView(QVHrmvView* view, bool asSheet) override;

    // The one panel of the process, made on first use.
    static QVQuantizeTimePanel* getQuantizeTimePanel();
    // Lets the panel go; the next use makes one never opened (for tests).
    static void _resetQuantizeTimePanel();

    // The matrix cell that means "no grid".
    static constexpr int kNoGridCell = 8;
    // Steps per whole note of a matrix cell; 0 for "no grid" and unknown cells.
    static int getGridStepsForCell(int cell);

    KTSlider* getFactorSlider() const { return _factorSlider; }
    KTLabel* getFactorLabel() const { return _factorLabel; }
    KTControlMatrix* getSignatureMatrix() const { return _signatureMatrix; }
    KTPopUpButton* getQuantizeMasterPopUp() const { return _quantizeMasterPopUp; }
    int getSavedQuantizeQuanta() const { return _savedQuantizeQuanta; }

private:
    int getChosenGridSteps();
    float getAmount();
    void quantize(KTList* notes, int steps);
    void rebuildQuantizeMasterPopUp(QVHrmvView* view);

    KTSlider* _factorSlider = nullptr;
    KTLabel* _factorLabel = nullptr;
    KTControl* _correctSelectedButton = nullptr;
    KTControlMatrix* _signatureMatrix = nullptr;
    KTPopUpButton* _quantizeMasterPopUp = nullptr;
    int _savedQuantizeQuanta = 0;
};

KTObject* _KTNew_QVQuantizeTimePanel();
