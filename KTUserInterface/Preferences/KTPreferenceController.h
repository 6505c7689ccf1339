// KTPreferenceController: the base of every preference row and page of the
// preferences window. A row edits one key of the application's preferences:
// it builds its controls only while its group is shown, shows the stored
// value and writes a changed value at once, announcing each change with
// "KTPreferencesPanelDidChangeNotification" ({"key": key}, posted when idle).
// Ready-made rows: KTBoolPrefCtrl (check box), KTFloatPrefCtrl (slider and/or
// text field), KTPopUpPrefCtrl (a choice among values), KTFilePathPrefCtrl (a
// file or folder) and KTColorPrefCtrl (a colour).
//
//     KTRef<KTBoolPrefCtrl> row = KTRef<KTBoolPrefCtrl>::adopt(KTNewObject<KTBoolPrefCtrl>());
//     row->setKey(KTSTR("KTAudioMixerIsPlayingThrough"));
//     row->setTitle(KTSTR("Play through"));
//     KTPreferencesPanel::getDefaultPreferencesController()->addPreferenceController(KTSTR("Hardware"), row.get());
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTUserInterface/Responders/KTResponder.h"

class KTButton;
class KTColorWell;
class KTControl;
class KTFormatter;
class KTNumberFormatter;
class KTPopUpButton;
class KTPreferencesPanel;
class KTSlider;
class KTSwitchButton;
class KTTextField;
class KTView;
class KTWindow;

class KTPreferenceController : public KTResponder {
    KT_DECLARE_CLASS(KTPreferenceController)
public:
    void releaseObjects() override;

    // Refreshes the controls from the stored value; nothing here.
    virtual void updateControls();
    // The offered width and 30 here; rows answer their own height.
    virtual _KTSize getSizeForSize(_KTSize offered);
    // Remembers the panel; rows then add their controls inside frame to the
    // panel's window and refresh them.
    virtual void addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame);
    // Rows take their controls out first; the base lets go of the panel.
    virtual void removeViewsFromPreferencesController();

    // Neither may be nil.
    void setKey(KTString* key);
    KTString* getKey() const { return _key; }
    void setTitle(KTString* title);
    KTString* getTitle() const { return _title; }
    KTPreferencesPanel* getPanel() const { return _panel; }
    // The stored object, nil when absent.
    KTObject* getValue();
    // Stores (nil removes) and announces the change.
    void setValue(KTObject* value);

protected:
    // The panel's window, asserted; what rows add their controls to.
    KTWindow* getPanelWindow();
    // Adds the control to the panel's window and keeps it.
    void addControl(KTView* control);
    // Takes the control out of the window and releases it.
    static void removeControl(KTView*& control);
    static void postDidChange(KTString* key);
    // A new label (owned by the caller) showing the title.
    static KTControl* makeRowLabel(KTString* title, _KTRect frame);
    // removeControl for a member of a control class: the member is cleared.
    template <class Control>
    static void removeAndClearControl(Control*& control)
    {
        KTView* view = control;
        control = nullptr;
        removeControl(view);
    }

private:
    KTString* _key = nullptr;
    KTString* _title = nullptr;
    KTPreferencesPanel* _panel = nullptr;
};

// A check box titled with the row's title; stores a boolean number.
class KTBoolPrefCtrl : public KTPreferenceController {
    KT_DECLARE_CLASS(KTBoolPrefCtrl)
public:
    void releaseObjects() override;
    void updateControls() override;
    _KTSize getSizeForSize(_KTSize offered) override;
    void addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame) override;
    void removeViewsFromPreferencesController() override;
    // "KTBoolPrefCtrlAction".
    void handleAction(KTAction* action) override;
    KTSwitchButton* getCheckBox() const { return _checkBox; }

private:
    KTSwitchButton* _checkBox = nullptr;
};

// A label with a slider, a text field or both; stores a float number (or the
// range formatter's object for typed text).
class KTFloatPrefCtrl : public KTPreferenceController {
    KT_DECLARE_CLASS(KTFloatPrefCtrl)
public:
    void releaseObjects() override;
    void updateControls() override;
    _KTSize getSizeForSize(_KTSize offered) override;
    void addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame) override;
    void removeViewsFromPreferencesController() override;
    // "KTFloatPrefCtrlAction" from the slider or the text field.
    void handleAction(KTAction* action) override;

    void setShowSlider(bool flag) { _showsSlider = flag; }
    void setShowTextField(bool flag) { _showsTextField = flag; }
    // Retained; gives the range and the text format.
    void setRangeFormatter(KTNumberFormatter* formatter);
    KTSlider* getSlider() const { return _slider; }
    KTTextField* getTextField() const { return _textField; }
    KTControl* getLabel() const { return _label; }

private:
    bool _showsSlider = true;
    bool _showsTextField = false;
    KTNumberFormatter* _rangeFormatter = nullptr;
    KTControl* _label = nullptr;
    KTSlider* _slider = nullptr;
    KTTextField* _textField = nullptr;
};

// A label and a pop-up of the values; stores the chosen value.
class KTPopUpPrefCtrl : public KTPreferenceController {
    KT_DECLARE_CLASS(KTPopUpPrefCtrl)
public:
    void releaseObjects() override;
    _KTSize getSizeForSize(_KTSize offered) override;
    // A stored value that is none of the values is replaced by the first.
    void addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame) override;
    void removeViewsFromPreferencesController() override;
    // "KTPopUpPrefCtrlAction".
    void handleAction(KTAction* action) override;

    void setValues(KTList* values);
    KTList* getValues() const { return _values; }
    // Item titles by index, when there is no formatter.
    void setTitles(KTList* titles);
    // Titles the values' float values.
    void setFormatter(KTFormatter* formatter);
    KTFormatter* getFormatter() const { return _formatter; }
    KTPopUpButton* getPopUp() const { return _popUp; }
    KTControl* getLabel() const { return _label; }

private:
    // Fills the pop-up; answers whether the stored value is among the values.
    bool fillPopUp();

    KTList* _values = nullptr;
    KTList* _titles = nullptr;
    KTFormatter* _formatter = nullptr;
    KTControl* _label = nullptr;
    KTPopUpButton* _popUp = nullptr;
};

// A label, a read-only field with the path and a Set/Reset button; stores a
// KTFilePath chosen in the open (or save) panel.
class KTFilePathPrefCtrl : public KTPreferenceController {
    KT_DECLARE_CLASS(KTFilePathPrefCtrl)
public:
    void initObject() override;
    void releaseObjects() override;
    void updateControls() override;
    _KTSize getSizeForSize(_KTSize offered) override;
    void addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame) override;
    void removeViewsFromPreferencesController() override;
    // "KTSetPathPrefCtrlAction" and "KTResetPathPrefCtrlAction".
    void handleAction(KTAction* action) override;

    // Not nil.
    void setStringForNullValue(KTString* text);
    KTString* getStringForNullValue() const { return _stringForNullValue; }
    void setAllowsToSetNullValue(bool flag) { _allowsToSetNullValue = flag; }
    bool allowsToSetNullValue() const { return _allowsToSetNullValue; }
    // Without types the open panel chooses a folder.
    void setFileTypes(KTList* types);
    KTList* getFileTypes() const { return _fileTypes; }
    // Asks with the save panel instead.
    void setAllowsToCreateNewFile(bool flag) { _allowsToCreateNewFile = flag; }
    bool allowsToCreateNewFile() const { return _allowsToCreateNewFile; }
    KTTextField* getPathField() const { return _pathField; }
    KTButton* getButton() const { return _button; }
    KTControl* getLabel() const { return _label; }

private:
    void choosePath();

    KTString* _stringForNullValue = nullptr;
    bool _allowsToSetNullValue = true;
    KTList* _fileTypes = nullptr;
    bool _allowsToCreateNewFile = false;
    KTControl* _label = nullptr;
    KTTextField* _pathField = nullptr;
    KTButton* _button = nullptr;
};

// A label and a colour well; stores the well's colour.
class KTColorPrefCtrl : public KTPreferenceController {
    KT_DECLARE_CLASS(KTColorPrefCtrl)
public:
    void releaseObjects() override;
    void updateControls() override;
    _KTSize getSizeForSize(_KTSize offered) override;
    void addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame) override;
    void removeViewsFromPreferencesController() override;
    // "KTColorPrefCtrlAction".
    void handleAction(KTAction* action) override;
    KTColorWell* getColorWell() const { return _colorWell; }
    KTControl* getLabel() const { return _label; }

private:
    KTControl* _label = nullptr;
    KTColorWell* _colorWell = nullptr;
};

KTObject* _KTNew_KTPreferenceController();
KTObject* _KTNew_KTColorPrefCtrl();
KTObject* _KTNew_KTBoolPrefCtrl();
KTObject* _KTNew_KTFloatPrefCtrl();
KTObject* _KTNew_KTPopUpPrefCtrl();
KTObject* _KTNew_KTFilePathPrefCtrl();
