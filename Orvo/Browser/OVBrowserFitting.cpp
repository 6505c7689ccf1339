// Fitting the browser's phrases to the instrument: the play tempo near the
// instrument tempo and, with scale sync on, the notes onto the chosen scale
// and key.
#include "Orvo/Browser/OVBrowser.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTControlMatrix.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/Instrument/OVAuxVoice.h"
#include "Orvo/Instrument/OVInstrument.h"

#include <cmath>

namespace {

// Scale mapping keeps each note's step and moves it into the target key.
constexpr int kSnapToKeyMode = 0;
// Scale mapping onto the nearest used step of the target scale.
constexpr int kSnapToScaleMode = 4;
constexpr int kScaleMappingVariant = 1;
// Phrases in a folder whose name ends with "=" keep their pitch.
constexpr const char* kPitchKeepingFolderMark = "=/";

QVSourceWave* lastSourceWaveOfMelody(QVMelody* melody)
{
    KTList* segments = melody->getWaveSegments();
    // Searches from the end and passes over segments without a source wave. A missing list starts
    // at -1, so the loop does not run.
    for (int i = segments ? segments->getCount() - 1 : -1; i >= 0; --i)
        if (QVSourceWave* wave = static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i))->getSourceWave())
            return wave;
    return nullptr;
}

// The factor into 0.5 to 2 by octaves; 0 stays 0.
double playTempoInOctaveRange(double factor)
{
    // Zero and infinity must leave here: doubling or halving would never bring them into range,
    // and the loops would not end.
    if (factor == 0 || !std::isfinite(factor))
        return factor;
    // A factor of 0.4 becomes 0.8 and one of 3 becomes 1.5, while 0.5 and 2 themselves stay.
    while (factor < 0.5)
        factor *= 2;
    while (factor > 2)
        factor /= 2;
    return factor;
}

// Semitones from the phrase's key to the target key, the shorter way: -5 to 6.
int transpositionBetweenKeys(int targetKey, int phraseKey)
{
    // Holds for keys from 0 to 11. Target 7 and phrase 0 give 7, so -5; target 0 and phrase 6 give
    // -6, so 6; target 0 and phrase 11 give -11, so 1.
    const int d = targetKey - phraseKey;
    int t = d >= 7 ? d - 12 : d;
    if (t <= -6)
        t += 12;
    return t;
}

} // namespace

TZToneScale* OVBrowser::getSelectedScaleStepTemplate()
{
    KTList* templates = TZToneScaleController::si()->getScaleStepTemplateScales();
    if (!templates || templates->getCount() == 0)
        return nullptr;
    int index = _toneScalePopUp ? _toneScalePopUp->getSelectedIndex() : 0;
    // An index outside the list, such as -1, falls back to the first template. Null therefore
    // means that there are no templates, and callers then fit nothing.
    if (index < 0 || index >= templates->getCount())
        index = 0;
    return static_cast<TZToneScale*>(templates->getObjectAtIndex(index));
}

QVArrangement* OVBrowser::getArrangementForSoundFilePath(KTString* text, KTFilePath* path)
{
    auto* application = KTCast<OVApplication>(KTApplication::getApplication());
    QVArrangement* phrase = application && path ? application->getArrangementForSoundFilePath(text, path) : nullptr;
    // Phrases are fitted before they are handed out. A null phrase is accepted and returned as
    // null.
    applyAutoscaleAndTempoToArrangement(phrase);
    return phrase;
}

// Reads the controls afresh on each call, so it serves both newly fetched phrases and those
// already playing or waiting. The first melody sets scale, tempo and transposition for the whole
// arrangement; the notes are then mapped melody by melody.
void OVBrowser::applyAutoscaleAndTempoToArrangement(QVArrangement* arrangement)
{
    TZToneScale* scaleTemplate = getSelectedScaleStepTemplate();
    if (!arrangement || !scaleTemplate)
        return;
    KTString* keyText = _toneKeyField ? _toneKeyField->getStringValue() : KTSTR("C");
    int key = scaleTemplate->getNoteNumberForNoteName(keyText, nullptr);
    // A name the scale cannot read counts as key 0.
    if (key < 0)
        key = 0;
    const bool syncOn = _scaleSyncButton && _scaleSyncButton->getIntValue() != 0;
    // Either control is enough. The notes then go to the nearest step of the target scale without
    // being transposed.
    const bool scaleMappingOnly = (_scaleSyncMatrix && _scaleSyncMatrix->getIntValue() != 0)
        || (_scaleSyncPopUp && _scaleSyncPopUp->getIntValue() != 0);
    OVInstrument* instrument = getInstrument();

    KTList* melodies = arrangement->getNonEmptyMelodies();
    // Kept outside the loop so that later melodies move by the interval found for the first, and
    // the parts keep their distance from each other.
    int transposition = 0;
    for (int i = 0; i < melodies->getCount(); ++i) {
        auto* melody = static_cast<QVMelody*>(melodies->getObjectAtIndex(i));
        QVSourceWave* wave = lastSourceWaveOfMelody(melody);
        TZToneScale* detected = wave ? wave->getToneScale() : nullptr;
        if (!detected)
            continue;
        const bool sameSteps = detected->hasSameScaleNoteSteps(scaleTemplate);
        if (i == 0) {
            // The arrangement first takes the detected scale, then the chosen steps, and below the
            // chosen key and name. The result is the target for mapping the notes.
            arrangement->setArrangementToneScaleTo(detected, detected->definitionState());
            arrangement->setToneScaleStepsTo(scaleTemplate);
            QVTimeTrack* timeTrack = arrangement->getTimeTrack();
            QVBarTimeDefinition* first = timeTrack ? timeTrack->getFirstTimeDefinition() : nullptr;
            // The tempo check guards the division. An instrument at 120 and a phrase at 50 give
            // 2.4, folded to 1.2, so the phrase plays at 60, half the instrument's tempo. An
            // instrument tempo of 0 gives 0 and leaves the play tempo alone.
            if (instrument && first && first->getTempo() > 0) {
                const double factor = playTempoInOctaveRange(instrument->getTempo() / first->getTempo());
                if (factor != 0) {
                    arrangement->setArrangementPlayTempo(factor);
                    arrangement->arrangementPlayTempoEditingFinished();
                }
            }
            arrangement->getToneScale()->setKeyBaseNote(key);
            arrangement->getToneScale()->setScaleName(scaleTemplate->scaleName());
        }
        // Comes after the block above, so scale, key and tempo are set even with sync off; just
        // the notes stay untouched.
        if (!syncOn)
            continue;
        KTString* posix = wave->getSoundFilePath() ? wave->getSoundFilePath()->getPosixPath() : nullptr;
        // The slash in the mark limits the match to folders, at any depth: "Drums=/Loop" matches,
        // a file named "Loop=" does not.
        if (posix && posix->containsString(KTString::createWithCString(kPitchKeepingFolderMark)))
            continue;
        TZToneScale* target = arrangement->getToneScale();
        int mode = kSnapToScaleMode;
        int steps = 0;
        if (!scaleMappingOnly) {
            if (i == 0) {
                // Counted from the key detected in the source wave to the key just set on the
                // arrangement.
                transposition = transpositionBetweenKeys(target->keyBaseNote(), detected->keyBaseNote());
                const float shift = transposition > 0 ? wave->getDefaultFormantShiftForUpTranspositions()
                                                      : wave->getDefaultFormantShiftForDownTranspositions();
                // Turns semitones into a frequency ratio: 6 semitones with a default shift of 0.5
                // give 2 to the power 0.25, about 1.19. No transposition gives 1.
                arrangement->setArrangementFormant(std::exp2(float(transposition) / 12.0f * shift));
                // A phrase fitted back to its own key must lose an earlier
                // offset, or the key mapping corrects formants still shifted.
                KTDictionary* info = arrangement->getUserInfo();
                if (!info) {
                    info = KTDictionary::create();
                    arrangement->setUserInfo(info);
                }
                // Written for 0 as well, and into the existing dictionary if there is one, so its
                // other entries stay.
                info->setObjectForKey(KTNumber::createWithIntValue(transposition), KTSTR("OVArrangementUserInfoTransposeOffset"));
            }
            steps = transposition;
            // With equal steps each note can keep its step and just change key. Otherwise it is
            // transposed and goes to the nearest step the target uses.
            mode = sameSteps ? kSnapToKeyMode : kSnapToScaleMode;
        }
        melody->setNotesToToneScale(melody->melodyNotes(), mode, true, steps, !wave->shouldForceAllNotesToScalePositionsOnScaleSnap(),
            target, nullptr, kScaleMappingVariant, 0.0f);
    }
}

void OVBrowser::updatePlayingArrangements()
{
    OVInstrument* instrument = getInstrument();
    OVAuxVoice* voice = instrument ? instrument->getAuxVoice() : nullptr;
    if (!voice)
        return;
    if (QVArrangement* playing = voice->getPlayingArrangement())
        applyAutoscaleAndTempoToArrangement(playing);
    // The waiting phrase is fitted too, or it would start with the settings from before the
    // change.
    if (QVArrangement* next = voice->getNextArrangement())
        applyAutoscaleAndTempoToArrangement(next);
}

void OVBrowser::takeScaleAutosync(KTAction*)
{
    if (!_scaleSyncButton)
        return;
    const bool on = _scaleSyncButton->getIntValue() != 0;
    // These controls matter just while sync is on. Those that do not exist are skipped.
    for (KTControl* control : {(KTControl*)_scaleSyncMatrix, (KTControl*)_scaleSyncPopUp, (KTControl*)_toneScalePopUp, (KTControl*)_toneKeyField})
        if (control)
            control->setEnabled(on);
    updatePlayingArrangements();
}

// Nothing is stored here, because the fitting reads the control itself; the same holds for
// takeScale.
void OVBrowser::takeScaleMode(KTAction*) { updatePlayingArrangements(); }

void OVBrowser::takeScale(KTAction*) { updatePlayingArrangements(); }

void OVBrowser::takeKey(KTAction*)
{
    TZToneScale* scaleTemplate = getSelectedScaleStepTemplate();
    if (scaleTemplate && _toneKeyField) {
        int key = scaleTemplate->getNoteNumberForNoteName(_toneKeyField->getStringValue(), nullptr);
        if (key < 0)
            key = 0;
        // Writes the name back in the scale's own spelling, so an unreadable entry turns into the
        // name of note 0. This comes before the update, which reads the key from this field again.
        _toneKeyField->setStringValue(scaleTemplate->getRelativeNoteNameForNote(key, true));
    }
    updatePlayingArrangements();
}
