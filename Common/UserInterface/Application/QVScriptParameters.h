// QVScriptParameters: the checked reading of the parameters an action
// script gives the family's batch actions. A script is outside input: each
// value is checked for its type and range before it is used, and a bad one
// raises "ScriptingException" with a message naming the key
// ("Parameter 'tempoBPM' has to be a number!") or the action and the key or
// path ("ProcessSoundfile: sourceSoundfile not defined."). Paths must be
// absolute and may not climb with "..".
//
//     KTNumber* show = QVScriptParameters::getNumber(action->getUserInfo(), "shouldShowPanel");
//     QVScriptParameters::readSoundFileParameters(info, request, sourceFile);
//
// Threads: main thread only (the note names come from the default scale).
#pragma once

#include "KTAudio/Base/KTAudioBase.h"

#include <cstdint>

class KTDictionary;
class KTFilePath;
class KTNumber;
class KTSoundFile;
class KTString;
class QVDetectSoundfileParameters;
class QVPlayAlgorithmParams;
class QVProcessSoundfileParams;

using KTSoundFileFormat = int32_t;

class QVScriptParameters {
public:
    // None when the key is absent; raises when the value is of another type
    // (or a number that is not finite).
    static KTNumber* getNumber(KTDictionary* info, const char* key);
    static KTString* getString(KTDictionary* info, const char* key);
    // The frequency of a note name of the default scale; 0 when absent.
    static double getFrequencyOfNoteName(KTDictionary* info, const char* key);

    // The detection keys over the file's own parameter set (none: the defaults).
    static QVDetectSoundfileParameters* createDetectionParameters(KTDictionary* info, KTFilePath* soundFile);
    // The format keys into the request; with "soundFormatsFromSource" the
    // source's file format, sample format and rate.
    static void readSoundFileParameters(KTDictionary* info, QVProcessSoundfileParams* request, KTSoundFile* source);
    // "pitchOffset", "formantOffset" and the duration factor from
    // "durationFactor" or "tempoBPM" over the first section's tempo.
    static void readRenderingChanges(KTDictionary* info, QVProcessSoundfileParams* request, double firstTempo);
    // "playAlgorithm" as old algorithm 1, 11, 12 or 13; none when absent.
    static QVPlayAlgorithmParams* getPlayAlgorithm(KTDictionary* info);
    // "sourceSoundfile", which must name an existing file.
    static KTFilePath* getExistingSourcePath(KTDictionary* info, const char* action);
    // A destination file or folder path under the key; it need not exist.
    static KTFilePath* getTargetPath(KTDictionary* info, const char* key, const char* action);

    // "SND", "WAV", "AIFF", "SDII" as 1 to 4; 0 for any other name.
    static KTSoundFileFormat getSoundFileFormatForName(KTString* name);
    // "PCM16Int", "PCM24Int", "PCM32Int", "PCMFloat" as 64, 65, 66, 68; -1 otherwise.
    static KTAudioSampleFormat getSampleFormatForName(KTString* name);
    // "Time", "Voice1" to "Voice3" as 1, 11, 12, 13; 0 otherwise.
    static int getOldPlayAlgorithmForName(KTString* name);

    static bool isAcceptablePosixPath(KTString* text);
    static KTString* getLocalizedText(const char* text);
    [[noreturn]] static void raiseScriptingError(KTString* message);
    // "Parameter '", the key and the ending.
    [[noreturn]] static void raiseParameterError(const char* key, const char* ending);
    // The localised format with the action and the subject (key or path).
    [[noreturn]] static void raiseActionError(const char* action, const char* format, KTString* subject);
};
