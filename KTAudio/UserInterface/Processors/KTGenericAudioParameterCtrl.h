// KTGenericAudioParameterCtrl: one row of the generic processor editor, the
// controls of one parameter. The row's view comes from an interface
// definition whose outlets connect to the row; every control sends the row's
// class name as its action, and the row hands the control's value to its
// editor (setProcessorParameterAtIndex, tracking state 0). The row reaches
// the processor through its editor.
//
//   kind                                parameter type  definition                    outlets
//   KTGenericAudioFloatParameterCtrl    not 1 or 2      "GenericAudioFloatParamCtrl"  label, slider, text, unit
//   KTGenericAudioBoolParameterCtrl     1 (switch)      "GenericAudioBoolParamCtrl"   label, button (check box)
//   KTGenericAudioIndexParameterCtrl    2 (choice)      "GenericAudioIndexParamCtrl"  label, button (pop-up)
//
// makeView and updateControls raise an assertion ("processor") when the
// editor has no processor.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controllers/KTViewController.h"

#include <cstdint>

class KTAudioProcessor;
class KTControl;
class KTGenericAudioProcessorCtrl;
class KTLabel;
class KTPopUpButton;
class KTSlider;
class KTSwitchButton;
class KTTextField;

class KTGenericAudioParameterCtrl : public KTViewController {
    KT_DECLARE_CLASS(KTGenericAudioParameterCtrl)
public:
    // Refreshes the row from the processor; nothing in the base.
    virtual void updateControls();

    void setParameterIndex(int32_t index) { _parameterIndex = index; }
    int32_t getParameterIndex() const { return _parameterIndex; }
    // Not retained: the editor keeps its rows.
    void setEditor(KTGenericAudioProcessorCtrl* editor) { _editor = editor; }
    KTGenericAudioProcessorCtrl* getEditor() const { return _editor; }

protected:
    // The editor's processor; raises the assertion "processor" without one.
    KTAudioProcessor* getProcessor();
    // After loading: the label reads "%@:" with the parameter's title, and
    // the control sends the row's class name to the row. Either may be nil.
    void connectControls(KTLabel* label, KTControl* control);
    // Hands value to the editor when the action has the row's class name;
    // answers whether it did.
    bool handleOwnAction(KTAction* action, float value);

private:
    int32_t _parameterIndex = 0;
    KTGenericAudioProcessorCtrl* _editor = nullptr;
};

// A slider and a value field for a continuous parameter.
class KTGenericAudioFloatParameterCtrl : public KTGenericAudioParameterCtrl {
    KT_DECLARE_CLASS(KTGenericAudioFloatParameterCtrl)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    void makeView() override;
    void updateControls() override;
    void handleAction(KTAction* action) override;

    KTLabel* getLabel() const { return _label; }
    KTSlider* getSlider() const { return _slider; }
    KTTextField* getTextField() const { return _text; }
    KTLabel* getUnitLabel() const { return _unit; }

private:
    KTLabel* _label = nullptr;
    KTSlider* _slider = nullptr;
    KTTextField* _text = nullptr;
    KTLabel* _unit = nullptr;
};

// A check box for a switch parameter.
class KTGenericAudioBoolParameterCtrl : public KTGenericAudioParameterCtrl {
    KT_DECLARE_CLASS(KTGenericAudioBoolParameterCtrl)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    void makeView() override;
    void updateControls() override;
    void handleAction(KTAction* action) override;

    KTLabel* getLabel() const { return _label; }
    KTSwitchButton* getButton() const { return _button; }

private:
    KTLabel* _label = nullptr;
    KTSwitchButton* _button = nullptr;
};

// A pop-up of the named values of a choice parameter; filled on its first
// refresh and kept, disabled while the processor names no values.
class KTGenericAudioIndexParameterCtrl : public KTGenericAudioParameterCtrl {
    KT_DECLARE_CLASS(KTGenericAudioIndexParameterCtrl)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    void makeView() override;
    void updateControls() override;
    void handleAction(KTAction* action) override;

    KTLabel* getLabel() const { return _label; }
    KTPopUpButton* getButton() const { return _button; }

private:
    KTLabel* _label = nullptr;
    KTPopUpButton* _button = nullptr;
};

KTObject* _KTNew_KTGenericAudioParameterCtrl();
KTObject* _KTNew_KTGenericAudioFloatParameterCtrl();
KTObject* _KTNew_KTGenericAudioBoolParameterCtrl();
KTObject* _KTNew_KTGenericAudioIndexParameterCtrl();
