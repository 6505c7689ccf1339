// The labelled preference rows: number, pop-up, file-path and colour rows.
#include "KTUserInterface/Preferences/KTPreferenceController.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTColorWell.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Windows/KTWindow.h"

KT_IMPLEMENT_CLASS(KTFloatPrefCtrl, KTPreferenceController)
KT_IMPLEMENT_CLASS(KTPopUpPrefCtrl, KTPreferenceController)
KT_IMPLEMENT_CLASS(KTFilePathPrefCtrl, KTPreferenceController)
KT_IMPLEMENT_CLASS(KTColorPrefCtrl, KTPreferenceController)

namespace {

bool isRowAction(KTAction* action, const char* name) { return action && action->getName() && action->getName()->isEqualToCString(name); }

KTPreferences* rowPreferences()
{
    KTPreferences* store = KTPreferences::getDefaultPreferences();
    KTAssert(store);
    return store;
}

KTString* localized(const char* text) { return KTLocale::getUserLocalizedCString(text, "Preferences"); }

} // namespace

KTControl* KTPreferenceController::makeRowLabel(KTString* title, _KTRect frame)
{
    KTLabel* label = KTNewObject<KTLabel>();
    label->setObjectValue(title);
    label->setFrame(frame);
    return label;
}

//==============================================================================
// The number row

void KTFloatPrefCtrl::releaseObjects()
{
    KTReleaseAndClear(_rangeFormatter);
    KTReleaseAndClear(_label);
    KTReleaseAndClear(_slider);
    KTReleaseAndClear(_textField);
    KTPreferenceController::releaseObjects();
}

void KTFloatPrefCtrl::setRangeFormatter(KTNumberFormatter* formatter) { KTAssign(_rangeFormatter, formatter); }

_KTSize KTFloatPrefCtrl::getSizeForSize(_KTSize offered) { return KTMakeSize(offered.width, 18); }

void KTFloatPrefCtrl::addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame)
{
    KTPreferenceController::addViewsToPreferencesController(panel, frame);
    rowPreferences();
    getPanelWindow();
    const float x = frame.x, y = frame.y, w = frame.width, h = frame.height;
    const float labelWidth = panel->getLabelWidth();
    _label = makeRowLabel(getTitle(), KTMakeRect(x, y, labelWidth, 18));
    addControl(_label);

    float t = 0;
    if (_showsTextField) {
        _textField = KTNewObject<KTTextField>();
        KTString* sample = _rangeFormatter ? _rangeFormatter->getStringForFloatValue(_rangeFormatter->getMaxFloatValue()) : KTSTR("100");
        KTFont* font = _textField->getUsedFont();
        t = (font ? font->getSizeOfString(sample).width : 0) + 20;
        const float fieldX = _showsSlider ? x + w - t : x + labelWidth + 6;
        _textField->setFrame(KTMakeRect(fieldX, y, t, h));
        _textField->setAutoresizingMask(KTViewMinXMargin);
        _textField->setFormatter(_rangeFormatter);
        _textField->setActionName(KTSTR("KTFloatPrefCtrlAction"));
        _textField->setResponder(this);
        addControl(_textField);
    }
    if (_showsSlider) {
        _slider = KTNewObject<KTSlider>();
        const float sliderWidth = _showsTextField ? w - (labelWidth + 6 + 6 + t) : w - (labelWidth + 6);
        _slider->setFrame(KTMakeRect(x + labelWidth + 6, y, sliderWidth, h));
        _slider->setAutoresizingMask(KTViewWidthSizable);
        _slider->setTitle(getTitle());
        if (_rangeFormatter) {
            _slider->setMaxFloatValue(_rangeFormatter->getMaxFloatValue());
            _slider->setMinFloatValue(_rangeFormatter->getMinFloatValue());
            if (!_showsTextField) {
                _slider->setToolTipFormatter(_rangeFormatter);
                KTControl::setRealtimeToolTipsEnabled(true);
            }
        } else {
            _slider->setMaxFloatValue(1);
            _slider->setMinFloatValue(0);
            _slider->setFloatValue(0.3f);
        }
        _slider->setActionName(KTSTR("KTFloatPrefCtrlAction"));
        _slider->setResponder(this);
        addControl(_slider);
    }
    updateControls();
}

void KTFloatPrefCtrl::removeViewsFromPreferencesController()
{
    KTView* label = _label;
    KTView* slider = _slider;
    KTView* field = _textField;
    _label = nullptr;
    _slider = nullptr;
    _textField = nullptr;
    removeControl(label);
    removeControl(slider);
    removeControl(field);
    KTPreferenceController::removeViewsFromPreferencesController();
}

void KTFloatPrefCtrl::updateControls()
{
    auto* number = KTCast<KTNumber>(getValue());
    if (!number)
        return;
    if (_slider)
        _slider->setFloatValue(number->getFloatValue());
    if (_textField)
        _textField->setObjectValue(KTNumber::createWithFloatValue(number->getFloatValue()));
}

void KTFloatPrefCtrl::handleAction(KTAction* action)
{
    if (!isRowAction(action, "KTFloatPrefCtrlAction")) {
        KTPreferenceController::handleAction(action);
        return;
    }
    KTControl* sender = action->getSendingControl();
    if (_slider && sender == _slider) {
        setValue(KTNumber::createWithFloatValue(_slider->getFloatValue()));
    } else if (_textField && sender == _textField) {
        if (_rangeFormatter) {
            setValue(_rangeFormatter->getObjectValueForStringValue(_textField->getStringValue()));
        } else {
            auto* number = KTCast<KTNumber>(_textField->getObjectValue());
            setValue(KTNumber::createWithFloatValue(number ? number->getFloatValue() : _textField->getFloatValue()));
        }
    } else {
        return;
    }
    if (_slider && _textField)
        updateControls();
}

//==============================================================================
// The pop-up row

void KTPopUpPrefCtrl::releaseObjects()
{
    KTReleaseAndClear(_values);
    KTReleaseAndClear(_titles);
    KTReleaseAndClear(_formatter);
    KTReleaseAndClear(_label);
    KTReleaseAndClear(_popUp);
    KTPreferenceController::releaseObjects();
}

void KTPopUpPrefCtrl::setTitles(KTList* titles) { KTAssign(_titles, titles); }
void KTPopUpPrefCtrl::setFormatter(KTFormatter* formatter) { KTAssign(_formatter, formatter); }

void KTPopUpPrefCtrl::setValues(KTList* values)
{
    KTAssign(_values, values);
    if (_popUp)
        fillPopUp();
}

_KTSize KTPopUpPrefCtrl::getSizeForSize(_KTSize offered) { return KTMakeSize(offered.width, 20); }

bool KTPopUpPrefCtrl::fillPopUp()
{
    KTList* itemTitles = KTList::createWithObjects(nullptr);
    const int count = _values ? _values->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        KTObject* value = _values->getObjectAtIndex(i);
        KTString* title = nullptr;
        if (_formatter) {
            auto* number = KTCast<KTNumber>(value);
            title = _formatter->getStringForFloatValue(number ? number->getFloatValue() : 0);
        } else if (_titles && i < _titles->getCount()) {
            title = KTCast<KTString>(_titles->getObjectAtIndex(i));
        } else {
            title = KTCast<KTString>(value);
            // Without formatter or titles the values are the titles.
            KTAssert(title);
        }
        itemTitles->addObject(title ? title : KTSTR(""));
    }
    _popUp->setItemTitles(itemTitles);
    KTObject* stored = getValue();
    int selected = -1;
    for (int i = 0; stored && i < count; ++i)
        if (_values->getObjectAtIndex(i)->isEqualTo(stored))
            selected = i;
    _popUp->setSelectedIndex(selected);
    return selected >= 0;
}

void KTPopUpPrefCtrl::addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame)
{
    KTPreferenceController::addViewsToPreferencesController(panel, frame);
    rowPreferences();
    getPanelWindow();
    const float labelWidth = panel->getLabelWidth();
    _label = makeRowLabel(getTitle(), KTMakeRect(frame.x, frame.y, labelWidth, frame.height));
    addControl(_label);
    _popUp = KTNewObject<KTPopUpButton>();
    _popUp->setFrame(KTMakeRect(frame.x + labelWidth + 6, frame.y, frame.width - labelWidth - 6, frame.height));
    _popUp->setAutoresizingMask(KTViewWidthSizable);
    _popUp->setActionName(KTSTR("KTPopUpPrefCtrlAction"));
    _popUp->setResponder(this);
    if (!fillPopUp() && _values && _values->getCount() > 0) {
        // The stored value is none of the choices: the first one stands in, quietly.
        rowPreferences()->setObjectForKey(_values->getObjectAtIndex(0), getKey());
        _popUp->setSelectedIndex(0);
    }
    addControl(_popUp);
    updateControls();
}

void KTPopUpPrefCtrl::removeViewsFromPreferencesController()
{
    KTView* label = _label;
    KTView* popUp = _popUp;
    _label = nullptr;
    _popUp = nullptr;
    removeControl(label);
    removeControl(popUp);
    KTPreferenceController::removeViewsFromPreferencesController();
}

void KTPopUpPrefCtrl::handleAction(KTAction* action)
{
    if (!isRowAction(action, "KTPopUpPrefCtrlAction")) {
        KTPreferenceController::handleAction(action);
        return;
    }
    KTAssert(_values);
    const int index = _popUp ? _popUp->getSelectedIndex() : -1;
    if (index < 0 || index >= _values->getCount())
        return;
    setValue(_values->getObjectAtIndex(index));
}

//==============================================================================
// The file-path row

void KTFilePathPrefCtrl::initObject() { KTPreferenceController::initObject(); }

void KTFilePathPrefCtrl::releaseObjects()
{
    KTReleaseAndClear(_stringForNullValue);
    KTReleaseAndClear(_fileTypes);
    KTReleaseAndClear(_label);
    KTReleaseAndClear(_pathField);
    KTReleaseAndClear(_button);
    KTPreferenceController::releaseObjects();
}

void KTFilePathPrefCtrl::setStringForNullValue(KTString* text)
{
    KTAssert(text);
    KTAssign(_stringForNullValue, text);
}

void KTFilePathPrefCtrl::setFileTypes(KTList* types) { KTAssign(_fileTypes, types); }

_KTSize KTFilePathPrefCtrl::getSizeForSize(_KTSize offered) { return KTMakeSize(offered.width, 34); }

void KTFilePathPrefCtrl::addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame)
{
    KTPreferenceController::addViewsToPreferencesController(panel, frame);
    getPanelWindow();
    const float x = frame.x, y = frame.y, w = frame.width;
    _label = makeRowLabel(getTitle(), KTMakeRect(x, y, w, 15));
    _label->setTextAlignment(0x10);
    _label->setFont(KTFont::getSmallSystemFont());
    addControl(_label);

    _button = KTNewObject<KTButton>();
    _button->setFrame(KTMakeRect(x + w - 60, y + 16, 60, 20));
    _button->setAutoresizingMask(KTViewMinXMargin);
    _button->setTitle(localized("Set"));
    _button->setActionName(KTSTR("KTSetPathPrefCtrlAction"));
    _button->setResponder(this);
    addControl(_button);

    _pathField = KTNewObject<KTTextField>();
    _pathField->setFrame(KTMakeRect(x, y + 16, w - 4 - 60, 20));
    _pathField->setEnabled(true);
    _pathField->setEditable(false);
    _pathField->setAutoresizingMask(KTViewWidthSizable);
    _pathField->setStringValue(_stringForNullValue ? _stringForNullValue : KTSTR(""));
    addControl(_pathField);
    updateControls();
}

void KTFilePathPrefCtrl::removeViewsFromPreferencesController()
{
    KTView* label = _label;
    KTView* field = _pathField;
    KTView* button = _button;
    _label = nullptr;
    _pathField = nullptr;
    _button = nullptr;
    removeControl(label);
    removeControl(field);
    removeControl(button);
    KTPreferenceController::removeViewsFromPreferencesController();
}

void KTFilePathPrefCtrl::updateControls()
{
    auto* path = KTCast<KTFilePath>(getValue());
    if (_pathField) {
        if (path) {
            _pathField->setStringValue(path->getPosixPath());
            _pathField->setToolTip(path->getPosixPath());
        } else if (_stringForNullValue) {
            _pathField->setStringValue(_stringForNullValue);
            _pathField->setToolTip(localized("Not set"));
        } else {
            _pathField->setStringValue(KTSTR(""));
            _pathField->setToolTip(nullptr);
        }
    }
    if (_button) {
        const bool resets = _allowsToSetNullValue && path;
        _button->setTitle(localized(resets ? "Reset" : "Set"));
        _button->setActionName(resets ? KTSTR("KTResetPathPrefCtrlAction") : KTSTR("KTSetPathPrefCtrlAction"));
        _button->setNeedsDisplay();
    }
}

void KTFilePathPrefCtrl::choosePath()
{
    KTApplication* application = KTApplication::getApplication();
    KTAssert(application);
    if (_allowsToCreateNewFile) {
        if (KTFilePath* chosen = application->runSavePanel(nullptr, _fileTypes))
            setValue(chosen);
        return;
    }
    const bool choosesFolders = !_fileTypes || _fileTypes->getCount() == 0;
    KTList* chosen = application->runOpenPanel(nullptr, _fileTypes, choosesFolders, false);
    if (chosen && chosen->getCount() == 1)
        setValue(chosen->getObjectAtIndex(0));
}

void KTFilePathPrefCtrl::handleAction(KTAction* action)
{
    if (isRowAction(action, "KTSetPathPrefCtrlAction")) {
        choosePath();
        updateControls();
        return;
    }
    if (isRowAction(action, "KTResetPathPrefCtrlAction")) {
        setValue(nullptr);
        updateControls();
        return;
    }
    KTPreferenceController::handleAction(action);
}

//==============================================================================
// The colour row

void KTColorPrefCtrl::releaseObjects()
{
    KTReleaseAndClear(_label);
    KTReleaseAndClear(_colorWell);
    KTPreferenceController::releaseObjects();
}

_KTSize KTColorPrefCtrl::getSizeForSize(_KTSize offered) { return KTMakeSize(offered.width, 20); }

void KTColorPrefCtrl::addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame)
{
    KTPreferenceController::addViewsToPreferencesController(panel, frame);
    getPanelWindow();
    const float labelWidth = panel->getLabelWidth();
    _label = makeRowLabel(getTitle(), KTMakeRect(frame.x, frame.y + 3, labelWidth, frame.height));
    addControl(_label);
    _colorWell = KTNewObject<KTColorWell>();
    _colorWell->setFrame(KTMakeRect(frame.x + labelWidth + 6, frame.y, 30, frame.height));
    _colorWell->setActionName(KTSTR("KTColorPrefCtrlAction"));
    _colorWell->setResponder(this);
    addControl(_colorWell);
    updateControls();
}

void KTColorPrefCtrl::removeViewsFromPreferencesController()
{
    KTView* label = _label;
    KTView* well = _colorWell;
    _label = nullptr;
    _colorWell = nullptr;
    removeControl(label);
    removeControl(well);
    KTPreferenceController::removeViewsFromPreferencesController();
}

void KTColorPrefCtrl::updateControls()
{
    KTAssert(_colorWell);
    _colorWell->setColor(KTCast<KTColor>(getValue()));
}

void KTColorPrefCtrl::handleAction(KTAction* action)
{
    if (!isRowAction(action, "KTColorPrefCtrlAction")) {
        KTPreferenceController::handleAction(action);
        return;
    }
    rowPreferences();
    setValue(_colorWell ? _colorWell->getColor() : nullptr);
}
