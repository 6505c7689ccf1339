// QVInspectorPlayAlgo: the pane (inspector type 23) that shows and changes
// how the resynthesis engine plays the wave segments of the current melody:
// plain or processed playback, the kind of audio material, the algorithm
// variation or FFT size, and the fine parameters. It shows the combined
// values of the segments that hold the selected notes (all segments without
// a selection) and reorganises its strip on every refresh; every change goes
// to the melody view as one named action with one number. Formant
// correction and period multiple go as differences, so that segments keep
// their own offsets.
//
//     controller->setShowsViewControllerWithClassname(KTSTR("QVInspectorPlayAlgo"), true);
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Inspectors/QVInspector.h"

class KTBoxView;
class KTControl;
class KTLabel;
class KTMatrixController;
class KTRadioButton;
class KTSlider;
class KTTextField;

class QVInspectorPlayAlgo : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorPlayAlgo)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    void responderHierarchyWillBeReleased() override;
    // 450 × 36 with the polyphonic algorithm, else 402 × 36; the controls are
    // made whether or not a melody view is set.
    void makeView() override;
    void handleAction(KTAction* action) override;
    int getInspectorType() override;
    // Every refresh is complete; the flag is not used.
    void updateControls(bool full) override;

    // Two pixels lower than made.
    static void _fixSliderHeight(KTControl* slider);

    KTMatrixController* getPlaybackModeMatrix() const { return _playbackModeMatrix; }
    KTMatrixController* getTimeModeMatrix() const { return _timeModeMatrix; }
    KTMatrixController* getAlgorithmMatrix() const { return _algorithmMatrix; }

private:
    KTMatrixController* _playbackModeMatrix = nullptr;
    KTMatrixController* _timeModeMatrix = nullptr;
    KTMatrixController* _algorithmMatrix = nullptr;
    KTLabel* _formantCorrectionLabel = nullptr;
    KTSlider* _formantCorrectionSlider = nullptr;
    KTLabel* _periodMultipleLabel = nullptr;
    KTTextField* _periodMultipleField = nullptr;
    KTLabel* _attackValueLabel = nullptr;
    KTSlider* _attackValueSlider = nullptr;
    KTLabel* _formantResolutionLabel = nullptr;
    KTSlider* _formantResolutionSlider = nullptr;
    KTRadioButton* _processedButton = nullptr;
    KTRadioButton* _firstTimeModeButton = nullptr;
    KTRadioButton* _secondTimeModeButton = nullptr;
    float _lastFormantCorrection = 0;
    int _lastPeriodMultiple = 1;
    bool _isPlain = false;
};

KTObject* _KTNew_QVInspectorPlayAlgo();
