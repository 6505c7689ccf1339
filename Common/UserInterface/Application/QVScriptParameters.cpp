// The checked reading of an action script's parameters.
#include "Common/UserInterface/Application/QVScriptParameters.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/ImportExport/QVProcessSoundfileParams.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"

#include <cmath>

// Looks up script values by key in a dictionary and either hands them on with a known type or
// stops the action with a ScriptingException. getNumber and getString do the type checks, and the
// other readers build on them. A missing key gives null there, which mostly leaves the receiving
// object's present setting alone; the two path readers turn it into an error. Three small tables
// translate script names into format and algorithm numbers. The code holds no state of its own:
// results go into the request or parameter object, one key at a time, so a raise midway leaves the
// keys already read applied.
KTString* QVScriptParameters::getLocalizedText(const char* text) { return KTLocale::getUserLocalizedCString(text, "Application"); }

// Every error here ends in this call. Callers carry on without a return after it, some of them
// using a pointer they have just found to be null, so it must leave by exception and never come
// back.
void QVScriptParameters::raiseScriptingError(KTString* message)
{
    // The message goes in as an argument, not as the format, because it can contain text from the
    // script, and a percent sign in a path would otherwise be read as a placeholder.
    KTException::raiseFormat(KTSTR("ScriptingException"), "%s", message ? message->getCString() : "");
}

// The sentence is put together from two localized pieces with the raw key between them: "tempo"
// and the ending for numbers give "Parameter 'tempo' has to be a number!". The ending therefore
// has to begin with the closing quote.
void QVScriptParameters::raiseParameterError(const char* key, const char* ending)
{
    raiseScriptingError(KTString::createWithFormat("%@%s%@", getLocalizedText("Parameter '"), key, getLocalizedText(ending)));
}

// The format is localized before it is filled, so the untranslated text serves as the lookup key.
// The action fills the first placeholder and the subject the second; a message with one
// placeholder passes a null subject, which becomes an empty string.
void QVScriptParameters::raiseActionError(const char* action, const char* format, KTString* subject)
{
    raiseScriptingError(KTString::createWithFormatString(getLocalizedText(format), KTString::createWithCString(action), subject ? subject : KTSTR("")));
}

// Accepts absolute paths without a parent step. It judges the text alone and does not touch the
// disk.
bool QVScriptParameters::isAcceptablePosixPath(KTString* text)
{
    if (!text || text->getLength() == 0)
        return false;
    const char* path = text->getCString();
    if (path[0] != '/')
        return false;
    // Looks for ".." as a whole component: "/a/../b" and "/a/.." are refused, while "/a/..b" and
    // "/a/b.." pass. As the path starts with a slash, every component has one before it, so
    // testing from the slashes is enough. The comparisons stop at the first mismatch and so never
    // read past the terminating zero.
    for (const char* p = path; *p; ++p)
        if (p[0] == '/' && p[1] == '.' && p[2] == '.' && (p[3] == '/' || p[3] == 0))
            return false;
    return true;
}

// Null means that the key or the whole dictionary is absent, and callers take that as "not given".
// A value that is present but of another type, or is NaN or infinite, raises instead of being
// ignored.
KTNumber* QVScriptParameters::getNumber(KTDictionary* info, const char* key)
{
    KTObject* value = info ? info->getObjectForKey(KTString::createWithCString(key)) : nullptr;
    if (!value)
        return nullptr;
    auto* number = KTCast<KTNumber>(value);
    if (!number || !std::isfinite(number->getDoubleValue()))
        raiseParameterError(key, "' has to be a number!");
    return number;
}

// An empty string is returned as it is, not as null, so callers see it as given and must judge the
// content themselves.
KTString* QVScriptParameters::getString(KTDictionary* info, const char* key)
{
    KTObject* value = info ? info->getObjectForKey(KTString::createWithCString(key)) : nullptr;
    if (!value)
        return nullptr;
    auto* text = KTCast<KTString>(value);
    if (!text)
        raiseParameterError(key, "' has to be a string!");
    return text;
}

// Returns 0 when the key is absent, which callers tell apart by testing for a result above 0. A
// name that is given must resolve to a note from 0 to 127, or it raises.
double QVScriptParameters::getFrequencyOfNoteName(KTDictionary* info, const char* key)
{
    KTString* name = getString(info, key);
    if (!name)
        return 0;
    TZToneScale* scale = TZToneScale::defaultScale();
    bool hasOctave = false;
    const int note = scale->getNoteNumberForNoteName(name, &hasOctave);
    if (note < 0 || note > 127)
        raiseParameterError(key, "' has invalid data!");
    return tsFreqForCent(scale->centForNote(note));
}

// Keys that are absent keep what the starting object holds: the custom parameters for the sound
// file if there is one, or else those of a fresh object.
QVDetectSoundfileParameters* QVScriptParameters::createDetectionParameters(KTDictionary* info, KTFilePath* soundFile)
{
    QVDetectSoundfileParameters* parameters = soundFile ? QVDetectSoundfileParameters::createWithCustomParametersForFilePath(soundFile)
                                                        : static_cast<QVDetectSoundfileParameters*>(KTNewObject<QVDetectSoundfileParameters>()->autorelease());
    // The note names' limits keep the named note itself inside the range.
    constexpr double kNoteMargin = 1.05;
    if (KTNumber* low = getNumber(info, "lowPitchLimit"))
        parameters->setLowPitchLimit(low->getFloatValue());
    if (KTNumber* high = getNumber(info, "highPitchLimit"))
        parameters->setHighPitchLimit(high->getFloatValue());
    // The order of the pitch keys decides which one wins, since later ones overwrite earlier ones:
    // numeric limits first, then the low and high names, then the single name, which sets both
    // limits.
    if (const double low = getFrequencyOfNoteName(info, "lowPitchName"); low > 0)
        parameters->setLowPitchLimit(float(low / kNoteMargin));
    if (const double high = getFrequencyOfNoteName(info, "highPitchName"); high > 0)
        parameters->setHighPitchLimit(float(high * kNoteMargin));
    // A note at 440 gives limits of about 419.05 and 462, a narrow band around the one note.
    if (const double single = getFrequencyOfNoteName(info, "singlePitchName"); single > 0) {
        parameters->setLowPitchLimit(float(single / kNoteMargin));
        parameters->setHighPitchLimit(float(single * kNoteMargin));
    }
    if (KTNumber* pitched = getNumber(info, "isPitchedSound"))
        parameters->setOldIsPitchedSound(pitched->getBoolValue());
    // Checked only: the analysis always separates notes and finds the tempo.
    getNumber(info, "separateNotes");
    getNumber(info, "detectTempo");
    if (KTNumber* margins = getNumber(info, "setMargins"))
        parameters->setShouldSetMargins(margins->getBoolValue() ? 1 : 0);
    if (KTNumber* zero = getNumber(info, "setTempoZeroToSoundZero"))
        parameters->setShouldSetTempoZeroToSoundZero(zero->getBoolValue());
    if (KTNumber* checking = getNumber(info, "needsChecking"))
        parameters->setNeedsChecking(checking->getBoolValue());
    if (KTNumber* tempo = getNumber(info, "tempo"))
        parameters->setUserDefinedTempo(tempo->getDoubleValue());
    if (KTNumber* ratio = getNumber(info, "forwardHandleRatio"))
        parameters->setForwardHandleRatio(ratio->getFloatValue());
    if (KTNumber* ratio = getNumber(info, "backwardHandleRatio"))
        parameters->setBackwardHandleRatio(ratio->getFloatValue());
    if (KTNumber* limit = getNumber(info, "forwardHandleLimit"))
        parameters->setForwardHandleLimit(limit->getFloatValue());
    if (KTNumber* limit = getNumber(info, "backwardHandleLimit"))
        parameters->setBackwardHandleLimit(limit->getFloatValue());
    if (KTNumber* adapt = getNumber(info, "adaptPitchTransition"))
        parameters->setShouldAdaptPitchTransition(adapt->getBoolValue() ? 1 : 0);
    return parameters;
}

// 0 stands for an unknown or null name, so no format in the table may have that value.
KTSoundFileFormat QVScriptParameters::getSoundFileFormatForName(KTString* name)
{
    static const struct {
        const char* name;
        KTSoundFileFormat format;
    } kFormats[] = {{"SND", KTSoundFileFormatSND}, {"WAV", KTSoundFileFormatWAVE}, {"AIFF", KTSoundFileFormatAIFF}, {"SDII", KTSoundFileFormatSD2}};
    for (const auto& entry : kFormats)
        if (name && name->isEqualToCString(entry.name))
            return entry.format;
    return 0;
}

// Unlike the file format lookup, this one reports an unknown or null name as -1, and the caller
// tests for a negative result.
KTAudioSampleFormat QVScriptParameters::getSampleFormatForName(KTString* name)
{
    static const struct {
        const char* name;
        KTAudioSampleFormat format;
    } kFormats[] = {{"PCM16Int", KTAudioSampleFormatInt16}, {"PCM24Int", KTAudioSampleFormatInt24}, {"PCM32Int", KTAudioSampleFormatInt32},
        {"PCMFloat", KTAudioSampleFormatFloat}};
    for (const auto& entry : kFormats)
        if (name && name->isEqualToCString(entry.name))
            return entry.format;
    return -1;
}

// 0 means not found; "Voice2", for example, gives 12.
int QVScriptParameters::getOldPlayAlgorithmForName(KTString* name)
{
    static const struct {
        const char* name;
        int number;
    } kAlgorithms[] = {{"Time", 1}, {"Voice1", 11}, {"Voice2", 12}, {"Voice3", 13}};
    for (const auto& entry : kAlgorithms)
        if (name && name->isEqualToCString(entry.name))
            return entry.number;
    return 0;
}

// When soundFormatsFromSource is true, the explicit format keys are neither read nor checked. If
// there is no source in that case, the request keeps the formats it already has.
void QVScriptParameters::readSoundFileParameters(KTDictionary* info, QVProcessSoundfileParams* request, KTSoundFile* source)
{
    KTNumber* fromSource = getNumber(info, "soundFormatsFromSource");
    if (fromSource)
        request->setShouldUseSoundFormatsFromSource(fromSource->getBoolValue());
    if (fromSource && fromSource->getBoolValue()) {
        if (source) {
            request->setSoundFileFormat(source->getFileFormat());
            // Only the four written sample formats; 8-bit sources are written in 16 bits.
            const KTAudioSampleFormat native = source->getNativeSampleFormat();
            const bool writable = native == KTAudioSampleFormatInt16 || native == KTAudioSampleFormatInt24 || native == KTAudioSampleFormatInt32
                || native == KTAudioSampleFormatFloat;
            request->setSampleFormat(writable ? native : KTAudioSampleFormatInt16);
            request->setSampleRate(source->getSampleRate());
        }
    } else {
        if (KTString* name = getString(info, "soundFileFormat")) {
            const KTSoundFileFormat format = getSoundFileFormatForName(name);
            // Tested before the setter, so the "not found" value never reaches the request.
            if (format == 0)
                raiseParameterError("soundFileFormat", "' has invalid string!");
            request->setSoundFileFormat(format);
        }
        if (KTString* name = getString(info, "sampleFormat")) {
            const KTAudioSampleFormat format = getSampleFormatForName(name);
            if (format < 0)
                raiseParameterError("sampleFormat", "' has invalid string!");
            request->setSampleFormat(format);
        }
        // Both ends of the range are allowed: 1000 and 768000 pass, 999 raises.
        if (KTNumber* rate = getNumber(info, "sampleRate")) {
            // A rate no file can carry is no number of a sound file.
            if (rate->getDoubleValue() < 1000 || rate->getDoubleValue() > 768000)
                raiseParameterError("sampleRate", "' has invalid data!");
            request->setSampleRate(rate->getDoubleValue());
        }
    }
    if (KTNumber* skip = getNumber(info, "skipIfTargetExists"))
        request->setShouldSkipIfTargetExists(skip->getBoolValue());
    if (KTNumber* editing = getNumber(info, "shouldAllowUserEditing"))
        request->setShouldAllowUserEditing(editing->getBoolValue());
}

// Null tells the caller that the script named no algorithm; a name outside the table raises, so
// the two cases stay distinct.
QVPlayAlgorithmParams* QVScriptParameters::getPlayAlgorithm(KTDictionary* info)
{
    KTString* name = getString(info, "playAlgorithm");
    if (!name)
        return nullptr;
    const int number = getOldPlayAlgorithmForName(name);
    if (number == 0)
        raiseParameterError("playAlgorithm", "' has invalid string!");
    return QVPlayAlgorithmParams::getPlayAlgorithmParamsForOldAlgorithm(number);
}

// firstTempo matters only when tempoBPM is given. The duration factor is always set, and is 1 if
// the script gives neither key.
void QVScriptParameters::readRenderingChanges(KTDictionary* info, QVProcessSoundfileParams* request, double firstTempo)
{
    KTNumber* factor = getNumber(info, "durationFactor");
    KTNumber* tempo = getNumber(info, "tempoBPM");
    // Both keys would set the same duration, so the pair is refused before anything is written to
    // the request.
    if (factor && tempo)
        raiseActionError("ProcessSoundfile", "%@: Only durationFactor OR tempoBPM can be given!", nullptr);
    if (KTNumber* pitch = getNumber(info, "pitchOffset"))
        request->setPitchOffset(pitch->getFloatValue());
    if (KTNumber* formant = getNumber(info, "formantOffset"))
        request->setFormantOffset(formant->getFloatValue());
    // The render plays at 1 / factor: only a positive, finite factor is one.
    double duration = 1;
    if (tempo) {
        // Has to come before the division, which would otherwise have a zero or negative divisor.
        if (tempo->getDoubleValue() <= 0)
            raiseParameterError("tempoBPM", "' has invalid data!");
        // Going from a first tempo of 120 to 60 gives 2, twice the length; going to 240 gives 0.5.
        duration = firstTempo / tempo->getDoubleValue();
    } else if (factor) {
        duration = factor->getDoubleValue();
    }
    // Written as a negated comparison so that NaN fails too. The float test catches values such as
    // 1e39, which are finite as a double but infinite once narrowed for the setter. A firstTempo
    // of 0 also ends here and is reported under tempoBPM.
    if (!(duration > 0) || !std::isfinite(duration) || !std::isfinite(float(duration)))
        raiseParameterError(tempo ? "tempoBPM" : "durationFactor", "' has invalid data!");
    request->setDurationFactor(float(duration));
}

// Missing, malformed and nonexistent sources get separate messages, tested in that order because
// each test needs the one before it to have passed. The result is never null.
KTFilePath* QVScriptParameters::getExistingSourcePath(KTDictionary* info, const char* action)
{
    KTString* text = getString(info, "sourceSoundfile");
    if (!text)
        raiseActionError(action, "%@: %@ not defined.", KTSTR("sourceSoundfile"));
    KTFilePath* path = isAcceptablePosixPath(text) ? KTFilePath::createWithPosixPath(text) : nullptr;
    if (!path)
        raiseActionError(action, "%@: %@ is invalid.", text);
    if (!path->isFile())
        raiseActionError(action, "%@: %@ does not exist.", text);
    return path;
}

// Checks only the form of the path: it needs a last component and a directory, but the target
// itself need not exist.
KTFilePath* QVScriptParameters::getTargetPath(KTDictionary* info, const char* key, const char* action)
{
    KTString* text = getString(info, key);
    if (!text)
        raiseActionError(action, "%@: %@ not defined.", KTString::createWithCString(key));
    KTFilePath* path = isAcceptablePosixPath(text) ? KTFilePath::createWithPosixPath(text) : nullptr;
    KTString* name = path ? path->getLastPathComponent() : nullptr;
    // The null path is tested first, which keeps getDirectory from being called on it.
    if (!path || !name || name->getLength() == 0 || !path->getDirectory())
        raiseActionError(action, "%@: %@ is invalid.", text);
    return path;
}

