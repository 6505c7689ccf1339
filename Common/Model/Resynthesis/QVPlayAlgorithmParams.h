// QVPlayAlgorithmParams: how a wave segment is played: plainly or processed,
// as percussive or melodic material, with which algorithm variation, and the
// settings of the chosen algorithm. Wave segments and source waves each hold
// one; the wave segment copies the settings into its play struct and turns
// them into the number of the rendering algorithm.
//
//     QVPlayAlgorithmParams* params = QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedPitchedSound();
//     params->getActualProcessingAlgorithm();   // 5, granular
//
// Unset values: ints 0, floats -100 (a wave segment completes such a partial
// set from its current one). The setters only store.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Model/KTModelObject.h"

#include <cstdint>

class QVPlayAlgorithmParams : public KTModelObject {
    KT_DECLARE_CLASS(QVPlayAlgorithmParams)
public:
    static constexpr int kClassVersion = 7;
    static constexpr float kUnsetFloat = -100.0f;

    // The rendering algorithm numbers the play struct stores as its mode.
    enum Algorithm : int32_t {
        clickAlgorithm = 0, simpleSynthesisAlgorithm = 1, originalPlayAlgorithm = 2, samplePlayAlgorithm = 3,
        shortTimeFourierAlgorithm = 4, granularAlgorithm = 5, pitchSynchronousAlgorithm = 6,
    };

    void initObject() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    // A new autoreleased object with every field copied.
    KTObject* copy() override;
    QVPlayAlgorithmParams* copyParams() { return static_cast<QVPlayAlgorithmParams*>(copy()); }

    //==============================================================================
    // Factories: new autoreleased objects

    static QVPlayAlgorithmParams* getDefaultAlgorithmParamsForUndetectedSound();
    static QVPlayAlgorithmParams* getDefaultAlgorithmParamsForDetectedPitchedSound();
    static QVPlayAlgorithmParams* getDefaultAlgorithmParamsForDetectedUnpitchedSound();
    // Older melodies and batch settings stored one number instead of this object.
    static QVPlayAlgorithmParams* getPlayAlgorithmParamsForOldAlgorithm(int number);

    //==============================================================================
    // Derived answers

    int getActualProcessingAlgorithm() const;
    bool canChangeFormants() const;
    bool needsNoteStartPhases() const { return getActualProcessingAlgorithm() == shortTimeFourierAlgorithm; }
    bool isFrequencyDomainBased() const { return getActualProcessingAlgorithm() == shortTimeFourierAlgorithm; }

    //==============================================================================
    // Fields

    int getPlaybackMode() const { return _playbackMode; }
    void setPlaybackMode(int mode) { _playbackMode = mode; }
    int getTimeMode() const { return _timeMode; }
    void setTimeMode(int mode) { _timeMode = mode; }
    int getTimeModeForPlainPlayback() const { return _timeModeForPlainPlayback; }
    void setTimeModeForPlainPlayback(int mode) { _timeModeForPlainPlayback = mode; }
    int getAlgorithm() const { return _algorithm; }
    void setAlgorithm(int algorithm) { _algorithm = algorithm; }
    int getPlayAlgorithmState() const { return _playAlgorithmState; }
    void setPlayAlgorithmState(int state) { _playAlgorithmState = state; }
    float getFormantCorrection() const { return _formantCorrection; }
    void setFormantCorrection(float value) { _formantCorrection = value; }
    int getPeriodMultiple() const { return _periodMultiple; }
    void setPeriodMultiple(int value) { _periodMultiple = value; }
    float getStretchPositionRatio() const { return _stretchPositionRatio; }
    void setStretchPositionRatio(float value) { _stretchPositionRatio = value; }
    float getStretchScalePow() const { return _stretchScalePow; }
    void setStretchScalePow(float value) { _stretchScalePow = value; }
    float getOverallDecayFactor() const { return _overallDecayFactor; }
    void setOverallDecayFactor(float value) { _overallDecayFactor = value; }
    float getReleaseRampTime() const { return _releaseRampTime; }
    void setReleaseRampTime(float seconds) { _releaseRampTime = seconds; }
    int getWantsPososcStretch() const { return _wantsPososcStretch; }
    void setWantsPososcStretch(int value) { _wantsPososcStretch = value; }
    int getFourierSize() const { return _fourierSize; }
    void setFourierSize(int size) { _fourierSize = size; }
    float getAttack() const { return _attack; }
    void setAttack(float value) { _attack = value; }
    float getFormantResolution() const { return _formantResolution; }
    void setFormantResolution(float value) { _formantResolution = value; }

private:
    static QVPlayAlgorithmParams* createWithCommonDefaults();
    void setStretchDefaults();

    int32_t _playbackMode = 0;
    int32_t _timeMode = 0;
    int32_t _timeModeForPlainPlayback = 0;
    int32_t _algorithm = 0;
    int32_t _playAlgorithmState = 0;
    float _formantCorrection = kUnsetFloat;
    int32_t _periodMultiple = 0;
    float _stretchPositionRatio = kUnsetFloat;
    float _stretchScalePow = kUnsetFloat;
    float _overallDecayFactor = kUnsetFloat;
    float _releaseRampTime = kUnsetFloat;
    int32_t _wantsPososcStretch = 0;
    int32_t _fourierSize = 0;
    float _attack = kUnsetFloat;
    float _formantResolution = kUnsetFloat;
};

KTObject* _KTNew_QVPlayAlgorithmParams();
