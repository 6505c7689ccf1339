// The tone-scale panel's shared controller and the application's scale lists.
#include "Common/UserInterface/Panels/TZToneScaleController.h"

#include "Common/Model/Scales/TZToneScale.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_CLASS(TZToneScaleController, KTWindowController)

// The factors are the ones the family's scales were always computed with,
// not the full-precision 1200 / ln 2 and 1 / 1200: stored scales compare
// equal only when they are computed the same way.
float tscCentForRatio(float ratio) { return float(std::log(double(ratio)) * 1731.234049); }
float tscRatioForCent(float cent) { return float(std::pow(2.0, double(cent) * 0.000833333)); }

namespace {
// Change notifications off while scales are built that nobody shows yet.
class NotificationSilence {
public:
    NotificationSilence() : _previous(TZToneScale::getSendChangeNotifications()) { TZToneScale::setSendChangeNotifications(false); }
    ~NotificationSilence() { TZToneScale::setSendChangeNotifications(_previous); }

private:
    bool _previous;
};

KTString* localized(const char* text) { return KTLocale::getUserLocalizedCString(text, "ToneScale"); }

struct ScaleStepTemplate {
    const char* name;
    const char* mask;
};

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
constexpr int kTemplateCount = int(sizeof(kTemplates) / sizeof(kTemplates[0]));

TZToneScale* scaleAt(KTList* list, int index) { return static_cast<TZToneScale*>(list->getObjectAtIndex(index)); }
} // namespace

TZToneScaleController* TZToneScaleController::si()
{
    static TZToneScaleController* shared = KTNewObject<TZToneScaleController>();
    return shared;
}

//==============================================================================
// Life

void TZToneScaleController::initObject()
{
    KTWindowController::initObject();
    _baseScales = KTNewObject<KTList>();
    _templateScales = KTNewObject<KTList>();
    initBaseScales();
    initScaleStepTemplateScales();
    {
        NotificationSilence silence;
        _currentScale = KTNewObject<TZToneScale>()->initForNoteCount(12);
    }
    _editViewOpen = false;
    _displayUpToDate = false;
    _displayScaleBase = 0;
    _templateIndex = -1;
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    for (const char* name : {"KTUndoManagerDidPerformNotification", "ToneScaleTuningDidChangeNotification", "ToneScaleKeyStepsDidChangeNotification",
                             "ToneScaleNameDidChangeNotification"})
        center->registerObserver(this, KTString::createWithCString(name), nullptr);
}

void TZToneScaleController::releaseObjects()
{
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    KTReleaseAndClear(_currentScale);
    KTReleaseAndClear(_baseScales);
    KTReleaseAndClear(_templateScales);
    KTWindowController::releaseObjects();
}

//==============================================================================
// Tuning generators

void TZToneScaleController::_setScaleToEqual(TZToneScale* scale)
{
    for (int k = 0; k < 12; ++k)
        scale->setScaleNote_toCent(k, float(k * 100));
    scale->setScaleBaseNote(0);
    scale->setScaleName(localized("Equal Temperament"));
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

void TZToneScaleController::fillByRatios(TZToneScale* scale, const float* ratios)
{
    scale->setScaleNote_toCent(0, 0.0f);
    for (int k = 1; k < 12; ++k)
        scale->setScaleNote_toCent(k, float(std::log(double(ratios[k])) * 1731.234049));
}

void TZToneScaleController::_setScaleToPythagorean(TZToneScale* scale)
{
    fillByChainOfFifths(scale, 3.0f);
    scale->setScaleBaseNote(6);
    scale->setScaleName(localized("Pythagorean"));
}

void TZToneScaleController::_setScaleToMeantone(TZToneScale* scale)
{
    fillByChainOfFifths(scale, float(std::pow(5.0, 0.25)));
    scale->setScaleBaseNote(6);
    scale->setScaleName(localized("Meantone"));
}

void TZToneScaleController::_setScaleToPureRatio(TZToneScale* scale)
{
    static const float ratios[12] = {1.0f, 16.0f / 15.0f, 9.0f / 8.0f, 6.0f / 5.0f, 5.0f / 4.0f, 4.0f / 3.0f,
                                     45.0f / 32.0f, 3.0f / 2.0f, 8.0f / 5.0f, 5.0f / 3.0f, 16.0f / 9.0f, 15.0f / 8.0f};
    fillByRatios(scale, ratios);
    scale->setScaleBaseNote(0);
    scale->setScaleName(localized("Pure Ratios"));
}

void TZToneScaleController::_setScaleToTritonPythagorean(TZToneScale* scale)
{
    const double r2 = std::sqrt(2.0);
    const float ratios[12] = {1.0f, float(3.0 / (2.0 * r2)), 9.0f / 8.0f, float(27.0 / (16.0 * r2)), 81.0f / 64.0f, 4.0f / 3.0f,
                              float(r2), 3.0f / 2.0f, float(9.0 / (4.0 * r2)), 27.0f / 16.0f, float(81.0 / (32.0 * r2)), 243.0f / 128.0f};
    fillByRatios(scale, ratios);
    scale->setScaleBaseNote(0);
    scale->setScaleName(localized("Tritone Pythagorean"));
}

void TZToneScaleController::initBaseScales()
{
    NotificationSilence silence;
    using Generator = void (TZToneScaleController::*)(TZToneScale*);
    for (Generator generator : {&TZToneScaleController::_setScaleToEqual, &TZToneScaleController::_setScaleToPythagorean,
                                &TZToneScaleController::_setScaleToMeantone, &TZToneScaleController::_setScaleToPureRatio}) {
        TZToneScale* scale = KTNewObject<TZToneScale>()->initForNoteCount(12);
        (this->*generator)(scale);
        // Choosing a tuning later leaves the key's steps alone unless asked.
        scale->setChangeKeyNotes(false);
        _baseScales->addObject(scale);
        scale->release();
    }
}

void TZToneScaleController::initScaleStepTemplateScales()
{
    NotificationSilence silence;
    for (const ScaleStepTemplate& entry : kTemplates)
        _templateScales->addObject(TZToneScale::createWithNameAndScaleSteps(localized(entry.name), KTString::createWithCString(entry.mask)));
}

//==============================================================================
// Templates

void TZToneScaleController::findScaleStepTemplateIndex()
{
    const int count = _templateScales->getCount();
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

void TZToneScaleController::setScaleStepTemplateIndex(int index)
{
    if (index < 0 || index >= _templateScales->getCount()) {
        _templateIndex = -1;
    } else {
        setCurrentScaleStepsTo(scaleAt(_templateScales, index));
        _templateIndex = index;
    }
    commonFinish();
}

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
        if (other == name || (other && name && other->isEqualTo(name)))
            return true;
    }
    return false;
}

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
        candidate = KTString::createWithFormat("%s_%d", base->getCString(), counter);
    return candidate;
}

TZToneScale* TZToneScaleController::_addBaseScale(TZToneScale* scale)
{
    TZToneScale* copy = static_cast<TZToneScale*>(scale->copy());
    copy->setChangeKeyNotes(false);
    _baseScales->addObject(copy);
    return copy;
}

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
    const int n = std::min(source->notesPerOctave(), _currentScale->notesPerOctave());
    for (int k = 0; k < n; ++k)
        _currentScale->setScaleNote_toCent(k, source->scaleCentForNote(k));
    _currentScale->setScaleBaseNote(source->scaleBaseNote());
    _currentScale->setScaleName(source->scaleName());
    _displayScaleBase = _currentScale->scaleBaseNote();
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
    if (KTUndoManager* undo = _currentScale->getUndoManager())
        undo->registerActionName(localized("Editing Tone Scale"));
    _currentScale->setDefinitionState(2);
}

void TZToneScaleController::commonFinish()
{
    displayCurrentScale();
    _notifyToneScaleChanged();
}

void TZToneScaleController::_performSetScaleNoteToCent(int k, float cents)
{
    if (k < 0 || k > 11)
        return;
    auto c = [&](int i) { return _currentScale->scaleCentForNote(i); };
    float lower, upper;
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

void TZToneScaleController::handleAction(KTAction* action) { KTWindowController::handleAction(action); }

//==============================================================================
// Panel

void TZToneScaleController::showScalePanel() {}

// The panel's window and its controls are made when the panel is first
// shown; until then there is nothing to redisplay.
void TZToneScaleController::displayCurrentScale()
{
    if (!getWindow())
        return;
    _displayUpToDate = true;
}
