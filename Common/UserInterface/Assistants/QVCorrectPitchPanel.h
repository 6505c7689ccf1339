// QVCorrectPitchPanel: the "Correct Pitch" assistant. It pulls the pitch
// centre of each affected note towards its assigned scale pitch by the centre
// slider's fraction (0 leaves it, 1 puts it on the scale pitch) and sets the
// notes' drift correction to the drift slider's rate. Dragging a slider only
// updates its label; releasing it, or turning the wheel, applies.
//
//     QVCorrectPitchPanel::getCorrectPitchPanel()->runModalWithHrmvView(editorView, false);
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Assistants/QVEditAssistantPanel.h"

class KTClassDescription;
class KTControl;
class KTSlider;

class QVCorrectPitchPanel : public QVEditAssistantPanel {
    KT_DECLARE_CLASS(QVCorrectPitchPanel)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void initObject() override;
    void releaseObjects() override;
    // Loads "CorrectPitchPanel"; the labels get the large font and the sliders' values.
    void makeView() override;
    KTString* getWindowTitle() override;
    void update() override;
    void apply() override;
    // "QVTakeCorrectionParameterAction", "QVCorrectAllNotesAction",
    // "QVCorrectSelectedNotesAction"; others as the base.
    void handleAction(KTAction* action) override;

    // The one panel of the process, made on first use.
    static QVCorrectPitchPanel* getCorrectPitchPanel();

    KTSlider* getCenterSlider() const { return _centerSlider; }
    KTSlider* getAlignSlider() const { return _alignSlider; }
    KTControl* getCenterLabel() const { return _centerLabel; }
    KTControl* getAlignLabel() const { return _alignLabel; }

private:
    void takeSliderValuesIntoLabels();
    float getCenterValue();
    float getAlignValue();

    KTSlider* _centerSlider = nullptr;
    KTControl* _centerLabel = nullptr;
    KTControl* _alignLabel = nullptr;
    KTSlider* _alignSlider = nullptr;
    KTControl* _correctSelectedButton = nullptr;
};

KTObject* _KTNew_QVCorrectPitchPanel();
