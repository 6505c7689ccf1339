// The tone-scale panel's shared controller and the application's scale lists.
#include "Common/UserInterface/Panels/TZToneScaleController.h"

#include "Common/Model/Scales/TZToneScale.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "Common/UserInterface/Panels/TZToneScaleKeyView.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <algorithm>
#include <cmath>

// Runs a panel for editing one current tone scale: its tuning in cents, its used steps, its key
// and its offset. Two lists back the menus, one of complete tunings and one of step patterns, and
// a menu choice copies values from a list entry into the current scale. Actions from fields and
// menus and calls from the key views change that scale, and most then end in commonFinish, which
// redraws and marks it as edited. Scale notifications only mark the display stale, and the redraw
// follows once an undo has been performed. Window controls may be absent, so the editing methods
// also work without a panel.
KT_IMPLEMENT_CLASS(TZToneScaleController, KTWindowController)

// The factors are the ones the family's scales were always computed with,
// not the full-precision 1200 / ln 2 and 1 / 1200: stored scales compare
// equal only when they are computed the same way.
float tscCentForRatio(float ratio) { return float(std::log(double(ratio)) * 1731.234049); }
// Inverse of the function above up to the rounded factor: 1200 cents gives slightly less than 2,
// so a ratio sent through both functions need not come back bit for bit.
float tscRatioForCent(float cent) { return float(std::pow(2.0, double(cent) * 0.000833333)); }

namespace {
KTString* toneScaleText(const char* text) { return KTLocale::getUserLocalizedCString(text, "ToneScale"); }

// One step pattern with twelve characters, a 1 for each used step counted from the scale's own
// base. The Major mask has its ones at 0, 2, 4, 5, 7, 9 and 11.
struct ScaleStepTemplate {
    const char* name;
    const char* mask;
};

// The position in this table is the template index, and the menu shows the entry one item lower
// because of its leading dashes. Some masks occur twice, such as Major at 0 and Ionian at 4, so a
// pattern alone does not identify an entry and a search from the start finds the earlier one.
constexpr ScaleStepTemplate kTemplates[] = {
    {"Major", "101011010101"},
    {"Minor (natural)", "101101011010"},
    {"Minor (harmonic)", "101101011001"},
    {"Minor (melodic)", "101101010101"},
    {"Ionian (Major)", "101011010101"},
    {"Dorian", "101101010110"},
    {"Phrygian", "110101011010"},
    {"Lydian", "101010110101"},
    {"Mixolydian", "101011010110"},
    {"Aeolian (nat. Minor)", "101101011010"},
    {"Locrian", "110101101010"},
    {"Major Pentatonic", "101010010100"},
    {"Minor Pentatonic", "100101010010"},
    {"Blues", "100101110010"},
    {"Bop", "101011010111"},
    {"Augmented", "100110011001"},
    {"Diminished", "101101101101"},
    {"Whole Tone", "101010101010"},
    {"Hungarian Major", "100110110110"},
    {"Hungarian Minor", "101100111001"},
    {"Neapolitan Major", "110101010101"},
    {"Neapolitan Minor", "110101011001"},
    {"Spanish", "110011011010"},
    {"Arabian", "101011101010"},
    {"Persian", "110011101001"},
    {"Hindu", "101011011010"},
    {"Oriental", "110011100110"},
    {"Japanese", "110001011000"},
};

TZToneScale* scaleAt(KTList* list, int index) { return static_cast<TZToneScale*>(list->getObjectAtIndex(index)); }
} // namespace

static TZToneScaleController* gSharedToneScaleController = nullptr;

// Creates the controller on first use but not its window, which waits for showScalePanel. The
// global keeps the creation reference, so callers must not release the result.
TZToneScaleController* TZToneScaleController::si()
{
    if (!gSharedToneScaleController)
        gSharedToneScaleController = KTNewObject<TZToneScaleController>();
    return gSharedToneScaleController;
}

// Closes the window while the controller still exists, then drops the shared reference. The
// pointer is cleared too, so the next si() builds a fresh controller with its lists back at their
// initial contents.
void TZToneScaleController::_resetSharedController()
{
    if (gSharedToneScaleController && gSharedToneScaleController->getWindow())
        gSharedToneScaleController->close();
    KTReleaseAndClear(gSharedToneScaleController);
}

//==============================================================================
// Life

void TZToneScaleController::initObject()
{
    // The lists must exist before the two init calls below, which add to them. Observers are
    // registered last, when a notification would find the lists and the current scale in place.
    KTWindowController::initObject();
    _baseScales = KTNewObject<KTList>();
    _templateScales = KTNewObject<KTList>();
    _centFields = KTNewObject<KTList>();
    _relationFields = KTNewObject<KTList>();
    _freqFields = KTNewObject<KTList>();
    _editControls = KTNewObject<KTList>();
    initBaseScales();
    initScaleStepTemplateScales();
    {
        TZToneScaleNotificationSilence silence;
        _currentScale = KTNewObject<TZToneScale>()->initForNoteCount(12);
    }
    _editViewOpen = false;
    _displayUpToDate = false;
    _displayScaleBase = 0;
    // Minus one means that no template matches the used steps; the menu shows it as the dashes at
    // item 0.
    _templateIndex = -1;
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    for (const char* name : {"KTUndoManagerDidPerformNotification", "ToneScaleTuningDidChangeNotification", "ToneScaleKeyStepsDidChangeNotification",
                             "ToneScaleNameDidChangeNotification"})
        center->registerObserver(this, KTString::createWithCString(name), nullptr);
}

void TZToneScaleController::releaseObjects()
{
    // Unregistering comes first, so no notification reaches the controller while its scale and
    // lists are being released.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    KTReleaseAndClear(_currentScale);
    KTReleaseAndClear(_baseScales);
    KTReleaseAndClear(_templateScales);
    // Must run before the field lists are released, because it empties them.
    releaseWindowControls();
    KTReleaseAndClear(_centFields);
    KTReleaseAndClear(_relationFields);
    KTReleaseAndClear(_freqFields);
    KTReleaseAndClear(_editControls);
    KTWindowController::releaseObjects();
}

// Drops the references to the controls but leaves the lists themselves in place, so makeWindow can
// call it before filling them again. Pointers that are already null are skipped or cleared again
// without effect.
void TZToneScaleController::releaseWindowControls()
{
    // The key views point back to this controller, so the target is cleared first; a view that
    // outlives this release then has no controller left to call.
    for (TZToneScaleKeyView** keys : {&_keyView, &_usedKeyView, &_baseKeyView, &_displayKeyView}) {
        if (*keys)
            (*keys)->setTarget(nullptr);
        KTReleaseAndClear(*keys);
    }
    for (KTList* controls : {_centFields, _relationFields, _freqFields, _editControls})
        if (controls)
            controls->removeAllObjects();
    KTReleaseAndClear(_offsetField);
    KTReleaseAndClear(_nameField);
    KTReleaseAndClear(_scaleTypePopUp);
    KTReleaseAndClear(_templatePopUp);
    KTReleaseAndClear(_editButton);
    for (KTButton** button : {&_newButton, &_openButton, &_saveButton})
        KTReleaseAndClear(*button);
    KTReleaseAndClear(_tuningOnlySwitch);
    // With the flag still set, displayCurrentScale would use the three edit key views, which it
    // does not check for null.
    _editViewOpen = false;
}

//==============================================================================
// Tuning generators

void TZToneScaleController::_setScaleToEqual(TZToneScale* scale)
{
    for (int k = 0; k < 12; ++k)
        scale->setScaleNote_toCent(k, float(k * 100));
    scale->setScaleBaseNote(0);
    scale->setScaleName(toneScaleText("Equal Temperament"));
}

// Walks the chain of fifths of the given size from step 0, folding each
// ratio back into the octave.
void TZToneScaleController::fillByChainOfFifths(TZToneScale* scale, float factor)
{
    float x = 1.0f;
    int s = 0;
    for (int i = 0; i < 12; ++i) {
        scale->setScaleNote_toCent(s, float(std::log(double(x)) * 1731.234049));
        x = x * factor;
        while (x > 2.0f)
            x = x * 0.5f;
        s = (s + 7) % 12;
    }
}

// Expects twelve positive ratios relative to step 0. The first entry is not read, since step 0 is
// fixed at 0 cents; a ratio of 1.5 at index 7 becomes about 702 cents.
void TZToneScaleController::fillByRatios(TZToneScale* scale, const float* ratios)
{
    scale->setScaleNote_toCent(0, 0.0f);
    for (int k = 1; k < 12; ++k)
        scale->setScaleNote_toCent(k, float(std::log(double(ratios[k])) * 1731.234049));
}

void TZToneScaleController::_setScaleToPythagorean(TZToneScale* scale)
{
    // A factor of 3 is a pure fifth plus an octave; the folding removes the octave, so it gives
    // the same steps as 1.5.
    fillByChainOfFifths(scale, 3.0f);
    scale->setScaleBaseNote(6);
    scale->setScaleName(toneScaleText("Pythagorean"));
}

void TZToneScaleController::_setScaleToMeantone(TZToneScale* scale)
{
    // The fourth root of 5 is about 1.4953, a fifth of roughly 696.6 cents. Four of them, folded
    // by two octaves, give 5/4 at step 4, a pure major third.
    fillByChainOfFifths(scale, float(std::pow(5.0, 0.25)));
    scale->setScaleBaseNote(6);
    scale->setScaleName(toneScaleText("Meantone"));
}

void TZToneScaleController::_setScaleToPureRatio(TZToneScale* scale)
{
    static const float ratios[12] = {1.0f, 16.0f / 15.0f, 9.0f / 8.0f, 6.0f / 5.0f, 5.0f / 4.0f, 4.0f / 3.0f,
                                     45.0f / 32.0f, 3.0f / 2.0f, 8.0f / 5.0f, 5.0f / 3.0f, 16.0f / 9.0f, 15.0f / 8.0f};
    fillByRatios(scale, ratios);
    scale->setScaleBaseNote(0);
    scale->setScaleName(toneScaleText("Pure Ratios"));
}

void TZToneScaleController::_setScaleToTritonPythagorean(TZToneScale* scale)
{
    // Dividing by the square root of 2 lowers a ratio by 600 cents, half an octave. Step 1 is
    // therefore 3/2 lowered from about 702 to 102 cents, and step 3 is 27/16 lowered from about
    // 906 to 306.
    const double r2 = std::sqrt(2.0);
    const float ratios[12] = {1.0f, float(3.0 / (2.0 * r2)), 9.0f / 8.0f, float(27.0 / (16.0 * r2)), 81.0f / 64.0f, 4.0f / 3.0f,
                              float(r2), 3.0f / 2.0f, float(9.0 / (4.0 * r2)), 27.0f / 16.0f, float(81.0 / (32.0 * r2)), 243.0f / 128.0f};
    fillByRatios(scale, ratios);
    scale->setScaleBaseNote(0);
    scale->setScaleName(toneScaleText("Tritone Pythagorean"));
}

void TZToneScaleController::initBaseScales()
{
    TZToneScaleNotificationSilence silence;
    using Generator = void (TZToneScaleController::*)(TZToneScale*);
    // The order of the generators fixes the list positions, and the scale menu uses the same
    // positions as its item indexes.
    for (Generator generator : {&TZToneScaleController::_setScaleToEqual, &TZToneScaleController::_setScaleToPythagorean,
                                &TZToneScaleController::_setScaleToMeantone, &TZToneScaleController::_setScaleToPureRatio}) {
        TZToneScale* scale = KTNewObject<TZToneScale>()->initForNoteCount(12);
        (this->*generator)(scale);
        // Choosing a tuning later leaves the key's steps alone unless asked.
        scale->setChangeKeyNotes(false);
        _baseScales->addObject(scale);
        // The list holds its own reference after addObject, so the creation reference is given
        // back here.
        scale->release();
    }
}

void TZToneScaleController::initScaleStepTemplateScales()
{
    TZToneScaleNotificationSilence silence;
    for (const ScaleStepTemplate& entry : kTemplates)
        _templateScales->addObject(TZToneScale::createWithNameAndScaleSteps(toneScaleText(entry.name), KTString::createWithCString(entry.mask)));
}

//==============================================================================
// Templates

void TZToneScaleController::findScaleStepTemplateIndex()
{
    const int count = _templateScales->getCount();
    // An index that still matches is kept before any search. Without this, choosing Ionian would
    // jump to Major, because both have the same steps and Major comes first.
    if (_templateIndex >= 0 && _templateIndex < count && scaleAt(_templateScales, _templateIndex)->hasSameScaleNoteSteps(_currentScale))
        return;
    _templateIndex = -1;
    for (int i = 0; i < count; ++i)
        if (scaleAt(_templateScales, i)->hasSameScaleNoteSteps(_currentScale)) {
            _templateIndex = i;
            return;
        }
}

int TZToneScaleController::getScaleStepTemplateIndex()
{
    findScaleStepTemplateIndex();
    return _templateIndex;
}

// An index outside the list, such as the -1 sent for the dashes, leaves the steps unchanged. When
// the template menu exists, the redraw in commonFinish searches again, so the menu returns to the
// first template that matches the unchanged steps.
void TZToneScaleController::setScaleStepTemplateIndex(int index)
{
    if (index < 0 || index >= _templateScales->getCount()) {
        _templateIndex = -1;
    } else {
        setCurrentScaleStepsTo(scaleAt(_templateScales, index));
        // Set after the steps have changed, because a search run by a step notification in the
        // meantime may have settled on an earlier template with the same mask.
        _templateIndex = index;
    }
    commonFinish();
}

// Looks up a pattern without touching the remembered template index. The result is the list's own
// object, with no reference added for the caller, or null when nothing matches.
TZToneScale* TZToneScaleController::findScaleStepTemplateScaleEqualTo(TZToneScale* scale)
{
    if (!scale)
        return nullptr;
    for (int i = 0; i < _templateScales->getCount(); ++i)
        if (scaleAt(_templateScales, i)->hasSameScaleNoteSteps(scale))
            return scaleAt(_templateScales, i);
    return nullptr;
}

//==============================================================================
// Base scales

bool TZToneScaleController::containsToneScaleWithName(KTString* name)
{
    for (int i = 0; i < _baseScales->getCount(); ++i) {
        KTString* other = scaleAt(_baseScales, i)->scaleName();
        // The pointer comparison also makes two null names count as equal; the string comparison
        // needs both names to be present.
        if (other == name || (other && name && other->isEqualTo(name)))
            return true;
    }
    return false;
}

// Appends a counter to the requested name until no base scale has it: with Meantone and Meantone_1
// in the list, the result is Meantone_2. The number is added to the original name on each try, so
// suffixes do not pile up within one call.
KTString* TZToneScaleController::getUniqueNameForName(KTString* name)
{
    KTString* base = name ? name : KTSTR("");
    auto taken = [&](KTString* candidate) {
        for (int i = 0; i < _baseScales->getCount(); ++i) {
            KTString* other = scaleAt(_baseScales, i)->scaleName();
            if (other && other->isEqualTo(candidate))
                return true;
        }
        return false;
    };
    KTString* candidate = base;
    for (int counter = 1; taken(candidate); ++counter)
        candidate = KTString::createWithFormat("%@_%d", base, counter);
    return candidate;
}

// Stores a copy, so later edits of the current scale do not alter the list entry. The menu item is
// appended in the same call, because menu positions must stay equal to list positions.
TZToneScale* TZToneScaleController::_addBaseScale(TZToneScale* scale)
{
    TZToneScale* copy = static_cast<TZToneScale*>(scale->copy());
    copy->setChangeKeyNotes(false);
    _baseScales->addObject(copy);
    if (_scaleTypePopUp)
        _scaleTypePopUp->addItemWithTitle(copy->scaleName() ? copy->scaleName() : KTSTR(""));
    return copy;
}

// A scale with a new name is added as it is, and one whose name is taken is added under a unique
// name. If the name is taken and an entry already equals the scale, nothing changes, not even the
// current scale. Only the renamed case returns a name, so a null result does not tell whether the
// scale was added.
KTString* TZToneScaleController::addToneScaleIfNeeded(TZToneScale* scale)
{
    if (!scale)
        return nullptr;
    KTString* newName = nullptr;
    TZToneScale* added = nullptr;
    if (!containsToneScaleWithName(scale->scaleName())) {
        added = _addBaseScale(scale);
    } else {
        for (int i = 0; i < _baseScales->getCount(); ++i)
            if (scaleAt(_baseScales, i)->isEqualBaseScale(scale))
                return nullptr;
        TZToneScale* renamed = static_cast<TZToneScale*>(scale->copy());
        newName = getUniqueNameForName(scale->scaleName());
        renamed->setScaleName(newName);
        added = _addBaseScale(renamed);
    }
    // Passing false, together with the entry's own cleared key flag, takes over the tuning, base
    // note and name but leaves the key, the used steps and the offset alone.
    setCurrentScaleTo(added, false);
    displayCurrentScale();
    commonFinish();
    return newName;
}

//==============================================================================
// The current scale

void TZToneScaleController::setCurrentScale(TZToneScale* scale)
{
    if (scale) {
        KTAssign(_currentScale, scale);
    } else {
        KTReleaseAndClear(_currentScale);
        _currentScale = KTNewObject<TZToneScale>()->initForNoteCount(12);
    }
    displayCurrentScale();
}

void TZToneScaleController::setCurrentScaleTo(TZToneScale* source, bool alsoKey)
{
    if (!source)
        return;
    // The smaller step count keeps both scales within their ranges; surplus steps of a larger
    // current scale keep their values.
    const int n = std::min(source->notesPerOctave(), _currentScale->notesPerOctave());
    for (int k = 0; k < n; ++k)
        _currentScale->setScaleNote_toCent(k, source->scaleCentForNote(k));
    _currentScale->setScaleBaseNote(source->scaleBaseNote());
    _currentScale->setScaleName(source->scaleName());
    _displayScaleBase = _currentScale->scaleBaseNote();
    // The tuning above is copied in each case; key, used steps and offset follow only if the
    // source asks for it or the caller does. The order matters: setting the key recomputes the
    // key's used steps, so the source's own key steps are written after it, or they would be lost.
    if (source->shouldChangeKeyNotes() || alsoKey) {
        _currentScale->setKeyBaseNote(source->keyBaseNote());
        for (int k = 0; k < n; ++k)
            _currentScale->setScaleNote_used(k, source->isScaleUsedNote(k), false);
        for (int k = 0; k < n; ++k)
            _currentScale->setKeyNote_used(k, source->isKeyUsedNote(k));
        _currentScale->setTuningOffset(source->tuningOffset());
    }
}

void TZToneScaleController::setCurrentScaleStepsTo(TZToneScale* source)
{
    if (!source || source->notesPerOctave() != _currentScale->notesPerOctave())
        return;
    for (int k = 0; k < source->notesPerOctave(); ++k)
        _currentScale->setScaleNote_used(k, source->isScaleUsedNote(k), false);
    // Re-setting the key recomputes the key's used steps from the new pattern.
    _currentScale->setKeyBaseNote(_currentScale->keyBaseNote());
}

//==============================================================================
// Edits

void TZToneScaleController::_notifyToneScaleChanged()
{
    // A scale without an undo manager can still be edited; only the action name is left out.
    if (KTUndoManager* undo = _currentScale->getUndoManager())
        undo->registerActionName(toneScaleText("Editing Tone Scale"));
    _currentScale->setDefinitionState(2);
}

// Common end of the edits. Callers run it even after a refused value, because the redraw puts the
// real value back into the field the user typed in.
void TZToneScaleController::commonFinish()
{
    displayCurrentScale();
    _notifyToneScaleChanged();
}

// Keeps a step at least 10 cents from both neighbours, so the steps stay in ascending order. In
// equal temperament step 4 accepts 310 to 490, limits included. A value outside the range is
// ignored, not clamped.
void TZToneScaleController::_performSetScaleNoteToCent(int k, float cents)
{
    if (k < 0 || k > 11)
        return;
    auto c = [&](int i) { return _currentScale->scaleCentForNote(i); };
    float lower, upper;
    // The outer steps have their neighbour in the next octave, hence the shift by 1200: in equal
    // temperament step 0 accepts -90 to 90 and step 11 accepts 1010 to 1190.
    if (k == 0) {
        lower = c(11) - 1200 + 10;
        upper = c(1) - 10;
    } else if (k == 11) {
        lower = c(10) + 10;
        upper = c(0) + 1200 - 10;
    } else {
        lower = c(k - 1) + 10;
        upper = c(k + 1) - 10;
    }
    if (lower <= cents && cents <= upper)
        _currentScale->setScaleNote_toCent(k, cents);
}

void TZToneScaleController::takeBaseKey(int step, bool toggleMinorMajor)
{
    // The pattern is toggled before the key is set, since setting the key derives the key's used
    // steps from the pattern.
    if (toggleMinorMajor)
        _currentScale->toggleMinorMajor();
    _currentScale->setKeyBaseNote(step);
    commonFinish();
}

void TZToneScaleController::toggleScaleUsedNote(int step)
{
    const bool used = _currentScale->isScaleUsedNote(step);
    // The last used step stays: a scale without steps has no notes at all.
    if (!used || _currentScale->getScaleUsedNoteCount() > 1)
        _currentScale->setScaleNote_used(step, !used, true);
    commonFinish();
}

void TZToneScaleController::takeScaleBaseNote(int step)
{
    _currentScale->setScaleBaseNote(step);
    _displayScaleBase = _currentScale->scaleBaseNote();
    commonFinish();
}

// Changes only the reference note of the relation column. The scale itself stays as it is, so it
// is redrawn without being marked as edited.
void TZToneScaleController::takeDisplayScaleBase(int step)
{
    _displayScaleBase = step;
    displayCurrentScale();
}

//==============================================================================
// Notifications and actions

void TZToneScaleController::handleNotification(KTNotification* notification)
{
    KTString* name = notification->getName();
    if (name->isEqualToCString("KTUndoManagerDidPerformNotification")) {
        // Undo changes the scale without going through commonFinish. The scale's notifications
        // clear the flag as they arrive, and this single redraw then covers them together; if
        // nothing became stale, it is skipped.
        if (!_displayUpToDate) {
            findScaleStepTemplateIndex();
            displayCurrentScale();
        }
    } else if (name->isEqualToCString("ToneScaleTuningDidChangeNotification") || name->isEqualToCString("ToneScaleNameDidChangeNotification")) {
        _displayUpToDate = false;
    } else if (name->isEqualToCString("ToneScaleKeyStepsDidChangeNotification")) {
        findScaleStepTemplateIndex();
        _displayUpToDate = false;
    } else {
        KTWindowController::handleNotification(notification);
    }
}

void TZToneScaleController::handleAction(KTAction* action)
{
    KTString* name = action->getName();
    const int tag = action->getSenderTag();
    // An action without a name goes straight to the base class, because the comparisons below call
    // methods on the name.
    if (!name)
        KTWindowController::handleAction(action);
    else if (name->isEqualToCString("QVTakeScaleTypeAction"))
        _takeScaleType();
    else if (name->isEqualToCString("QVTakeScaleStepTemplateTypeAction"))
        _takeScaleStepTemplate();
    else if (name->isEqualToCString("QVTakeScaleRelationCentAction"))
        _takeScaleRelationCent(tag);
    else if (name->isEqualToCString("QVTakeCurrentScaleFreqAction"))
        _takeCurrentScaleFreq(tag);
    else if (name->isEqualToCString("QVToneScaleTakeCentOffsetAction"))
        _takeCentOffset();
    else if (name->isEqualToCString("QVTakeCustomScaleNameAction"))
        _takeCustomScaleName();
    else if (name->isEqualToCString("QVTakeNoteRelationChangeAction"))
        _takeNoteRelationChange(tag);
    else if (name->isEqualToCString("QVShowScaleEditViewAction"))
        _showScaleEditView();
    else if (name->isEqualToCString("QVNewCustomScaleAction"))
        _newCustomScale();
    else if (name->isEqualToCString("QVOpenScaleAction"))
        _openScale();
    else if (name->isEqualToCString("QVSaveScaleAction"))
        _saveScale();
    else
        KTWindowController::handleAction(action);
}

void TZToneScaleController::_takeScaleType()
{
    // Both controls exist only while the edit view is open. A switch value of 0 means that the
    // key, the used steps and the offset are taken over along with the tuning.
    if (!_scaleTypePopUp || !_tuningOnlySwitch)
        return;
    const int index = _scaleTypePopUp->getSelectedIndex();
    if (index >= 0 && index < _baseScales->getCount())
        setCurrentScaleTo(scaleAt(_baseScales, index), _tuningOnlySwitch->getIntValue() == 0);
    commonFinish();
}

void TZToneScaleController::_takeScaleStepTemplate()
{
    // Item 0 holds the dashes, so template 0 is item 1, and choosing the dashes passes -1.
    if (_templatePopUp)
        setScaleStepTemplateIndex(_templatePopUp->getSelectedIndex() - 1);
}

namespace {
KTTextField* fieldAt(KTList* fields, int index)
{
    // Returns null for a tag outside the list, which also covers the edit columns while the edit
    // view is closed and their lists are empty.
    return index >= 0 && index < fields->getCount() ? static_cast<KTTextField*>(fields->getObjectAtIndex(index)) : nullptr;
}
} // namespace

void TZToneScaleController::_takeScaleRelationCent(int step)
{
    if (KTTextField* field = fieldAt(_centFields, step))
        _performSetScaleNoteToCent(step, field->getFloatValue());
    commonFinish();
}

void TZToneScaleController::_takeCurrentScaleFreq(int step)
{
    KTTextField* field = fieldAt(_freqFields, step);
    // The typed frequency is turned into the tuning offset, which applies to the whole scale, and
    // not into a new cent value for this step. Zero and negative input is ignored, and the redraw
    // restores the field.
    if (field && step >= 0 && step < 12 && field->getFloatValue() > 0)
        _currentScale->setTuningOffsetFromNote_freq(step, field->getFloatValue());
    commonFinish();
}

void TZToneScaleController::_takeCentOffset()
{
    if (_offsetField)
        _currentScale->setTuningOffset(_offsetField->getFloatValue());
    commonFinish();
}

void TZToneScaleController::_takeCustomScaleName()
{
    if (!_scaleTypePopUp || !_nameField)
        return;
    const int index = _scaleTypePopUp->getSelectedIndex();
    // The built-in scales keep their names.
    if (index >= kBuiltInScaleCount && index < _baseScales->getCount()) {
        KTString* name = _nameField->getStringValue();
        // The name goes to both the current scale and its list entry, since the entry is a
        // separate copy and the display finds the menu item by name.
        _currentScale->setScaleName(name);
        scaleAt(_baseScales, index)->setScaleName(name);
        // The title is replaced by removing the item and inserting a new one at the same index,
        // which keeps the menu in line with the list. The selection is set again because the
        // selected item itself was removed.
        _scaleTypePopUp->removeItemAtIndex(index);
        _scaleTypePopUp->insertItemWithTitleAtIndex(name ? name : KTSTR(""), index);
        _scaleTypePopUp->setSelectedIndex(index);
    }
    displayCurrentScale();
}

void TZToneScaleController::_takeNoteRelationChange(int row)
{
    KTTextField* field = fieldAt(_relationFields, row);
    if (field && row >= 0 && row < 12) {
        // Rows count from the key's base and cents from the scale's base, so the row is shifted:
        // row 2 with scale base 5 is step 9. Adding 12 keeps the result from going negative.
        const int k = (row - _currentScale->scaleBaseNote() + 12) % 12;
        // Only the difference from the shown whole number is applied, which keeps the hidden
        // fraction. If a step at 386.31 is shown as 386 and the user types 390, it moves by 4 to
        // 390.31; confirming an unchanged field moves nothing.
        _performSetScaleNoteToCent(k, field->getFloatValue() - _displayedNoteRelations[row] + _currentScale->scaleCentForNote(k));
    }
    commonFinish();
}

void TZToneScaleController::_newCustomScale()
{
    // The rename comes before the copy, so the current scale and the new entry share the name. The
    // redraw then finds the new menu item by that name and selects it.
    _currentScale->setScaleName(getUniqueNameForName(_currentScale->scaleName()));
    _addBaseScale(_currentScale);
    displayCurrentScale();
}

namespace {
bool isToneScaleDocument(KTFilePath* path)
{
    // By extension, so that the answer does not depend on which types the
    // application registered.
    KTString* extension = path->getFileExtension();
    KTList* documentExtensions = TZToneScale::getFileType()->getExtensions();
    for (int i = 0; extension && documentExtensions && i < documentExtensions->getCount(); ++i)
        if (extension->compareWithOptions(static_cast<KTString*>(documentExtensions->getObjectAtIndex(i)), 1) == 0)
            return true;
    return false;
}
} // namespace

void TZToneScaleController::_openScale()
{
    KTApplication* application = KTApplication::getApplication();
    KTList* paths = application ? application->runOpenPanel(nullptr, KTFileType::getExtensionsOfFileTypes(TZToneScale::getReadableFileTypes()), false, true) : nullptr;
    if (!paths || paths->getCount() == 0)
        return;
    // Sorting a copy by file name makes the order of the new entries independent of the order in
    // which the panel returned the paths.
    KTList* sorted = KTList::createWithList(paths);
    sorted->sortByFunction(
        [](KTObject* a, KTObject* b, void*) {
            return static_cast<KTFilePath*>(a)->getLastPathComponent()->compareTo(static_cast<KTFilePath*>(b)->getLastPathComponent());
        },
        nullptr);
    for (int i = 0; i < sorted->getCount(); ++i) {
        KTFilePath* path = static_cast<KTFilePath*>(sorted->getObjectAtIndex(i));
        // Files without a tone scale document extension are read as Scala files. A file that
        // yields no scale is skipped and the rest are still loaded.
        TZToneScale* scale = isToneScaleDocument(path) ? TZToneScale::createScaleFromDocumentFilePath(path)
                                                       : TZToneScale::createScaleFromScalaFilePath(path);
        if (!scale)
            continue;
        scale->setScaleName(getUniqueNameForName(scale->scaleName()));
        // Each loaded scale becomes current in turn, so the last readable one in name order stays
        // current. As the entry's key flag is off, the present key and used steps are kept.
        setCurrentScaleTo(_addBaseScale(scale), false);
        commonFinish();
    }
}

void TZToneScaleController::_saveScale()
{
    KTApplication* application = KTApplication::getApplication();
    KTFilePath* path = application ? application->runSavePanel(nullptr, TZToneScale::getFileType()->getExtensions()) : nullptr;
    if (!path)
        return;
    // Adopting takes over the creation reference, so the archiver is released on each way out of
    // the method.
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    if (!archiver->writeObjectToFile(_currentScale, path))
        KTRunAlertPanel(toneScaleText("Save Tone Scale"), toneScaleText("Writing tone scale failed for any reason."), nullptr, nullptr, nullptr);
}

// Turns on the control at the index and turns off the others; an index outside the list, such as
// -1, turns them all off.
void TZToneScaleController::_selectInRadioMode(KTList* controls, int index)
{
    for (int i = 0; controls && i < controls->getCount(); ++i)
        static_cast<KTControl*>(controls->getObjectAtIndex(i))->setIntValue(i == index ? 1 : 0);
}

// Returns the first control with a nonzero value, or -1 for a missing list or when none is on.
int TZToneScaleController::_getSelectedButtonIndex(KTList* controls)
{
    for (int i = 0; controls && i < controls->getCount(); ++i)
        if (static_cast<KTControl*>(controls->getObjectAtIndex(i))->getIntValue() != 0)
            return i;
    return -1;
}

//==============================================================================
// Panel

namespace {
// The caller owns the creation reference of the returned control. Controls kept in a member are
// released through it later, while those kept only in a list or in the window are released right
// after being added.
template <class T>
T* makeControl(KTWindow* window, _KTRect frame)
{
    T* control = KTNewObject<T>();
    control->setFrame(frame);
    window->addView(control);
    return control;
}

TZToneScaleKeyView* makeKeyView(KTWindow* window, TZToneScaleController* target, int mode, _KTRect frame)
{
    TZToneScaleKeyView* keys = makeControl<TZToneScaleKeyView>(window, frame);
    keys->setTarget(target);
    keys->setMode(mode);
    return keys;
}

// The rows of the per-step columns line up with the key view's, step 0 at
// the bottom.
float stepFieldY(int k) { return float(380 - 28 * k); }
} // namespace

void TZToneScaleController::setupScaleSelectMenu()
{
    if (!_scaleTypePopUp)
        return;
    for (int i = 0; i < _baseScales->getCount(); ++i) {
        // A scale without a name still gets an item, because skipping it would shift the later
        // items against the list.
        KTString* name = scaleAt(_baseScales, i)->scaleName();
        _scaleTypePopUp->addItemWithTitle(name ? name : KTSTR(""));
    }
}

void TZToneScaleController::setupScaleStepTypeMenu()
{
    if (!_templatePopUp)
        return;
    _templatePopUp->addItemWithTitle(KTSTR("- - -"));
    for (int i = 0; i < _templateScales->getCount(); ++i)
        _templatePopUp->addItemWithTitle(scaleAt(_templateScales, i)->scaleName());
}

void TZToneScaleController::makeWindow()
{
    // Clears what an earlier window left behind. Otherwise the field lists would grow past twelve
    // entries and lookups by step would reach the old fields.
    releaseWindowControls();
    KTWindow* window = makeWindowWithStyle(KTPanelWindowMask | KTClosableWindowMask | KTFloatingWindowMask | KTDoubleBufferedWindowMask);
    window->setIsWidthSizable(false);
    window->setIsHeightSizable(false);
    window->setContentSize(KTMakeSize(120, 450));
    window->setTitle(toneScaleText("Tone Scale"));

    _keyView = makeKeyView(window, this, TZToneScaleKeyView::kKeyMode, KTMakeRect(10, 72, 50, 336));
    KTRef<KTNumberFormatter> hertz = KTRef<KTNumberFormatter>::adopt(KTNewObject<KTNumberFormatter>());
    hertz->setPrecision(0);
    // The formatter's minimum of 1 agrees with the action handler, which accepts only frequencies
    // above zero.
    hertz->setMinFloatValue(1);
    for (int k = 0; k < 12; ++k) {
        KTTextField* field = makeControl<KTTextField>(window, KTMakeRect(70, stepFieldY(k), 40, 18));
        field->setStringValue(KTSTR(""));
        field->setActionName(KTSTR("QVTakeCurrentScaleFreqAction"));
        field->setTag(k);
        field->setFormatter(hertz.get());
        _freqFields->addObject(field);
        field->release();
    }
    KTLabel* offsetLabel = makeControl<KTLabel>(window, KTMakeRect(10, 422, 60, 18));
    offsetLabel->setTitle(toneScaleText("Offset:"));
    offsetLabel->setTextAlignment(2);
    offsetLabel->release();
    _offsetField = makeControl<KTTextField>(window, KTMakeRect(70, 422, 40, 18));
    _offsetField->setStringValue(KTSTR("0"));
    _offsetField->setActionName(KTSTR("QVToneScaleTakeCentOffsetAction"));
    _templatePopUp = makeControl<KTPopUpButton>(window, KTMakeRect(10, 10, 100, 21));
    _templatePopUp->setActionName(KTSTR("QVTakeScaleStepTemplateTypeAction"));
    setupScaleStepTypeMenu();
    _editButton = makeControl<KTButton>(window, KTMakeRect(10, 40, 100, 21));
    _editButton->setTitle(toneScaleText("Edit..."));
    _editButton->setActionName(KTSTR("QVShowScaleEditViewAction"));

    enableScaleEditing(true);
    displayCurrentScale();
}

void TZToneScaleController::showScalePanel()
{
    if (!getWindow())
        makeWindow();
    orderWindowFront();
}

// Disabling first closes an open edit view, so its controls need no handling here; enabling does
// not open it again. The null checks cover the scale menu, which exists only in that view.
void TZToneScaleController::enableScaleEditing(bool enable)
{
    if (!enable && _editViewOpen)
        _showScaleEditView();
    if (_keyView)
        _keyView->setEnabled(enable);
    for (KTControl* control : {static_cast<KTControl*>(_editButton), static_cast<KTControl*>(_templatePopUp),
             static_cast<KTControl*>(_scaleTypePopUp), static_cast<KTControl*>(_offsetField)})
        if (control)
            control->setEnabled(enable);
    for (int k = 0; k < _freqFields->getCount(); ++k)
        fieldAt(_freqFields, k)->setEnabled(enable);
}

void TZToneScaleController::enableScaleKeySelector(bool enable)
{
    if (_keyView)
        _keyView->setEnabled(enable);
}

// Works as a switch: an open edit view is taken down and the window narrowed to 120, otherwise the
// controls are built and the window widened to 380. It does nothing without a window, since the
// edit controls are placed in it.
void TZToneScaleController::_showScaleEditView()
{
    KTWindow* window = getWindow();
    if (!window)
        return;
    if (_editViewOpen) {
        _editButton->setTitle(toneScaleText("Edit"));
        // The views are taken out of the window while the list still names them; after the list is
        // emptied, nothing here could reach the fields of the two columns.
        for (int i = 0; i < _editControls->getCount(); ++i)
            static_cast<KTView*>(_editControls->getObjectAtIndex(i))->removeFromSuperview();
        _editControls->removeAllObjects();
        _centFields->removeAllObjects();
        _relationFields->removeAllObjects();
        for (TZToneScaleKeyView** keys : {&_usedKeyView, &_baseKeyView, &_displayKeyView}) {
            (*keys)->setTarget(nullptr);
            KTReleaseAndClear(*keys);
        }
        KTReleaseAndClear(_newButton);
        KTReleaseAndClear(_openButton);
        KTReleaseAndClear(_saveButton);
        KTReleaseAndClear(_scaleTypePopUp);
        KTReleaseAndClear(_tuningOnlySwitch);
        KTReleaseAndClear(_nameField);
        // Cleared before the redraw below, which would otherwise use the key views that have just
        // been released.
        _editViewOpen = false;
        window->setContentSize(KTMakeSize(120, 450));
        displayCurrentScale();
        return;
    }
    _editButton->setTitle(toneScaleText("Finish Edit"));
    // Records a view for closing. An edit control that is not passed through here would stay in
    // the window after the edit view is closed.
    auto keep = [&](KTView* view) { _editControls->addObject(view); };
    _usedKeyView = makeKeyView(window, this, TZToneScaleKeyView::kUsedStepsMode, KTMakeRect(140, 71, 30, 336));
    _baseKeyView = makeKeyView(window, this, TZToneScaleKeyView::kScaleBaseMode, KTMakeRect(250, 71, 30, 336));
    _displayKeyView = makeKeyView(window, this, TZToneScaleKeyView::kDisplayBaseMode, KTMakeRect(285, 71, 30, 336));
    for (TZToneScaleKeyView* keys : {_usedKeyView, _baseKeyView, _displayKeyView}) {
        keys->setEnabled(true);
        keep(keys);
    }
    for (int k = 0; k < 12; ++k) {
        KTTextField* cents = makeControl<KTTextField>(window, KTMakeRect(175, stepFieldY(k), 50, 18));
        cents->setActionName(KTSTR("QVTakeScaleRelationCentAction"));
        cents->setTag(k);
        _centFields->addObject(cents);
        keep(cents);
        cents->release();
        KTTextField* relation = makeControl<KTTextField>(window, KTMakeRect(320, stepFieldY(k), 50, 18));
        relation->setActionName(KTSTR("QVTakeNoteRelationChangeAction"));
        relation->setTag(k);
        _relationFields->addObject(relation);
        keep(relation);
        relation->release();
    }
    struct Command {
        KTButton** button;
        const char* title;
        const char* action;
        float x;
    };
    const Command commands[] = {{&_newButton, "New", "QVNewCustomScaleAction", 140},
                                {&_openButton, "Open", "QVOpenScaleAction", 220},
                                {&_saveButton, "Save", "QVSaveScaleAction", 300}};
    for (const Command& command : commands) {
        KTButton* button = makeControl<KTButton>(window, KTMakeRect(command.x, 422, 70, 18));
        button->setTitle(toneScaleText(command.title));
        button->setBorderStyle(5);
        button->setActionName(KTString::createWithCString(command.action));
        *command.button = button;
        keep(button);
    }
    _scaleTypePopUp = makeControl<KTPopUpButton>(window, KTMakeRect(140, 10, 120, 21));
    _scaleTypePopUp->setActionName(KTSTR("QVTakeScaleTypeAction"));
    setupScaleSelectMenu();
    keep(_scaleTypePopUp);
    _tuningOnlySwitch = makeControl<KTSwitchButton>(window, KTMakeRect(270, 10, 100, 21));
    _tuningOnlySwitch->setTitle(toneScaleText("Tuning only"));
    _tuningOnlySwitch->setToolTip(toneScaleText("Apply Scale Tuning Only on/off"));
    // Starts with the tuning alone on each opening, so choosing a scale does not replace the
    // user's key until the switch is turned off.
    _tuningOnlySwitch->setIntValue(1);
    keep(_tuningOnlySwitch);
    _nameField = makeControl<KTTextField>(window, KTMakeRect(140, 42, 230, 18));
    _nameField->setStringValue(toneScaleText("Equal Temperament"));
    _nameField->setActionName(KTSTR("QVTakeCustomScaleNameAction"));
    keep(_nameField);
    // Set only when the controls exist, since the redraw that follows relies on this flag for the
    // key views.
    _editViewOpen = true;
    window->setContentSize(KTMakeSize(380, 450));
    displayCurrentScale();
}

// Brings the existing controls into step with the current scale. Without a window it returns
// before setting the up-to-date flag, so a stale state stays recorded.
void TZToneScaleController::displayCurrentScale()
{
    if (!getWindow())
        return;
    if (_keyView)
        _keyView->setNeedsDisplay();
    // Shows notes 60 to 71 rounded to whole hertz: adding 0.5 before the cut turns 261.63 into
    // 262.
    for (int k = 0; k < _freqFields->getCount(); ++k)
        fieldAt(_freqFields, k)->setIntValue(int(_currentScale->freqForNote(60 + k) + 0.5f));
    if (_offsetField)
        _offsetField->setIntValue(int(_currentScale->tuningOffset()));
    // The item is found by title because the current scale does not record which list entry it
    // came from. The first match wins, and without one the selection stays where it was.
    if (_scaleTypePopUp) {
        KTString* name = _currentScale->scaleName();
        for (int i = 0; name && i < _scaleTypePopUp->getItemCount(); ++i)
            if (KTString* title = _scaleTypePopUp->getItemTitleAtIndex(i); title && title->isEqualTo(name)) {
                _scaleTypePopUp->setSelectedIndex(i);
                break;
            }
    }
    if (_templatePopUp) {
        findScaleStepTemplateIndex();
        _templatePopUp->setSelectedIndex(_templateIndex + 1);
    }
    if (_editViewOpen) {
        for (TZToneScaleKeyView* keys : {_usedKeyView, _baseKeyView, _displayKeyView})
            keys->setNeedsDisplay();
        const float b = _currentScale->keyCentForNote(_displayScaleBase);
        for (int k = 0; k < 12; ++k) {
            // These cents can be negative, as step 0 may lie below zero. Rounding with lround
            // gives -90 for -89.7, where adding 0.5 and cutting would give -89.
            if (KTTextField* cents = fieldAt(_centFields, k))
                cents->setIntValue(int(std::lround(_currentScale->scaleCentForNote(k))));
            // The distance is measured upwards from the display base, so a negative one is raised
            // by an octave: a step at 200 seen from a base at 700 gives -500 and is shown as 700.
            float d = _currentScale->keyCentForNote(k) - b;
            if (d < 0)
                d += 1200;
            const int shown = int(d + 0.5f);
            // Keeps the number as shown, even if the field is missing, because
            // _takeNoteRelationChange needs it to work out how far the user moved the value.
            _displayedNoteRelations[k] = float(shown);
            if (KTTextField* relation = fieldAt(_relationFields, k))
                relation->setIntValue(shown);
        }
        if (_nameField)
            _nameField->setStringValue(_currentScale->scaleName() ? _currentScale->scaleName() : KTSTR(""));
    }
    _displayUpToDate = true;
}
