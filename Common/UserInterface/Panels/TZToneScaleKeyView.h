// TZToneScaleKeyView: the tone-scale panel's column of twelve step buttons,
// step 0 at the bottom and step 11 at the top. Its mode says what the buttons
// choose: the key (0), the scale's used steps (1), the scale base note (2)
// or the step from which the panel measures its note relations (3). It draws
// from its target's current scale and hands clicks to the target.
//
//     TZToneScaleKeyView* keys = KTNewObject<TZToneScaleKeyView>();
//     keys->setTarget(TZToneScaleController::si());
//     keys->setMode(TZToneScaleKeyView::kUsedStepsMode);
//     keys->setEnabled(true);
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Views/KTView.h"

class KTString;
class TZToneScaleController;

class TZToneScaleKeyView : public KTView {
    KT_DECLARE_CLASS(TZToneScaleKeyView)
public:
    static constexpr int kKeyMode = 0;
    static constexpr int kUsedStepsMode = 1;
    static constexpr int kScaleBaseMode = 2;
    static constexpr int kDisplayBaseMode = 3;

    // The target is not retained: the controller owns its views.
    void setTarget(TZToneScaleController* target) { _target = target; }
    TZToneScaleController* getTarget() const { return _target; }
    void setMode(int mode) { _mode = mode; }
    int getMode() const { return _mode; }
    void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }

    bool respondsToMouseEvents() override { return true; }
    void mouseDown(_KTPoint point, int keyFlags, int clickCount) override;
    void drawRect(_KTRect rect) override;

    // The row (0 at the bottom) under a vertical position measured from the
    // top, or -1 outside the rows.
    int getRowForY(float y);
    // The rectangle of a row: the lower 8 points of each twelfth stay empty.
    _KTRect getRectForRow(int row);
    // What the buttons show: the button drawn in a row, whether it is pressed
    // and its label. Only meaningful with a target.
    bool isRowPressed(int row);
    KTString* getLabelForRow(int row);

    // The solfège syllable of a step, empty for the steps between.
    static KTString* getSolfegeForStep(int step);

private:
    // In the scale-base mode the buttons are the scale's steps, rotated so
    // that step 0 sits on the row of the scale base note.
    int scaleStepForRow(int row);

    TZToneScaleController* _target = nullptr;
    int _mode = kKeyMode;
    bool _enabled = false;
};

KTObject* _KTNew_TZToneScaleKeyView();
