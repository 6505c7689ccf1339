// QVProcessSoundfileParams: the values of one scripted request to process a
// sound file: analysed into a new arrangement, changed in pitch, formant and
// duration, then rendered through the export panel into a destination file
// (or shown in an editor first). The application fills one per request.
//
//     KTRef<QVProcessSoundfileParams> params = KTRef<QVProcessSoundfileParams>::adopt(KTNewObject<QVProcessSoundfileParams>());
//     params->setPitchOffset(1200)->setDurationFactor(2);
//
// Threads: main thread only.
#pragma once

#include "KTAudio/Base/KTAudioBase.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class QVPlayAlgorithmParams;

class QVProcessSoundfileParams : public KTObject {
    KT_DECLARE_CLASS(QVProcessSoundfileParams)
public:
    // Every default; the play algorithm becomes the default one for pitched sound.
    void initObject() override;
    void releaseObjects() override;

    bool shouldAllowUserEditing() const { return _allowUserEditing; }
    QVProcessSoundfileParams* setShouldAllowUserEditing(bool flag);
    bool shouldSkipIfTargetExists() const { return _skipIfTargetExists; }
    QVProcessSoundfileParams* setShouldSkipIfTargetExists(bool flag);
    bool shouldUseSoundFormatsFromSource() const { return _useSoundFormatsFromSource; }
    QVProcessSoundfileParams* setShouldUseSoundFormatsFromSource(bool flag);
    KTSoundFileFormat getSoundFileFormat() const { return _soundFileFormat; }
    QVProcessSoundfileParams* setSoundFileFormat(KTSoundFileFormat format);
    double getSampleRate() const { return _sampleRate; }
    QVProcessSoundfileParams* setSampleRate(double rate);
    KTAudioSampleFormat getSampleFormat() const { return _sampleFormat; }
    QVProcessSoundfileParams* setSampleFormat(KTAudioSampleFormat format);
    QVPlayAlgorithmParams* getPlayAlgorithm() const { return _playAlgorithm; }
    // Retains the new one and releases the old; nothing when they are the same.
    QVProcessSoundfileParams* setPlayAlgorithm(QVPlayAlgorithmParams* algorithm);
    // Cents.
    float getPitchOffset() const { return _pitchOffset; }
    QVProcessSoundfileParams* setPitchOffset(float cents);
    float getFormantOffset() const { return _formantOffset; }
    QVProcessSoundfileParams* setFormantOffset(float cents);
    // The result's length relative to the source; the render plays at 1 /
    // factor, so a factor that is not positive and finite is refused with
    // the assertion exception.
    float getDurationFactor() const { return _durationFactor; }
    QVProcessSoundfileParams* setDurationFactor(float factor);

private:
    bool _allowUserEditing = false;
    bool _skipIfTargetExists = true;
    bool _useSoundFormatsFromSource = true;
    KTSoundFileFormat _soundFileFormat = KTSoundFileFormatWAVE;
    double _sampleRate = 44100;
    KTAudioSampleFormat _sampleFormat = KTAudioSampleFormatInt16;
    QVPlayAlgorithmParams* _playAlgorithm = nullptr;
    float _pitchOffset = 0;
    float _formantOffset = 0;
    float _durationFactor = 1;
};

KTObject* _KTNew_QVProcessSoundfileParams();
