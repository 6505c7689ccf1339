// QVFormantMappingController: the developer window for designing a formant
// frequency mapping. Its curve editor (QVFormantMappingView) maps input to
// output frequency; the controller keeps the resulting table, which maps
// each of 512 frequency bins of 43.06640625 Hz to a (fractional) bin, and
// the settings a consumer of the mapping reads.
//
//     QVFormantMappingController::si()->orderWindowFront();
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTButton;
class KTSwitchButton;
class KTTextField;
class QVFormantMappingView;

class QVFormantMappingController : public KTWindowController {
    KT_DECLARE_CLASS(QVFormantMappingController)
public:
    static constexpr int kFreqValuesCount = 512;
    static constexpr int kAverageSpectrumLength = 2048;

    // The one window, made when the controller is made.
    static QVFormantMappingController* si();

    void initObject() override;
    void releaseObjects() override;
    void makeWindow() override;
    void orderWindowFront() override;
    void handleAction(KTAction* action) override;

    // Redraws the curve editor at once.
    void update();

    // The table the curve gives: for each bin, the bin it maps to.
    float* getFreqValues() const { return _freqValues; }
    int getFreqValuesCount() const { return _freqValuesCount; }
    float getHertzPerValue() const { return _hertzPerValue; }

    // The settings for a consumer of the mapping.
    bool isUsed();
    bool showsFreqMapping();
    float getSpectralBoost();
    float getHiFreqLimit();
    float getLoFactorLimit();
    // 2048 values read from a sound file, or none.
    float* getAverageSpectrum() const { return _averageSpectrum; }
    void makeAverageSpectrum();
    // Asks for a sound file and reads its first 2048 samples of channel 0;
    // cancelling or an unreadable file changes nothing.
    void loadAverageSpectrum();

    QVFormantMappingView* getMappingView() const { return _mappingView; }
    KTSwitchButton* getMappingActiveSwitch() const { return _mappingActiveSwitch; }
    KTSwitchButton* getShowFrequencyMappingSwitch() const { return _showFrequencyMappingSwitch; }

private:
    void resetTable();

    KTSwitchButton* _mappingActiveSwitch = nullptr;
    KTButton* _resetButton = nullptr;
    KTSwitchButton* _showFrequencyMappingSwitch = nullptr;
    KTButton* _spectrumButton = nullptr;
    QVFormantMappingView* _mappingView = nullptr;
    float* _freqValues = nullptr;
    int _freqValuesCount = kFreqValuesCount;
    float _hertzPerValue = 22050.0f / kFreqValuesCount;
    KTTextField* _spectralBoostField = nullptr;
    KTTextField* _hiFreqLimitField = nullptr;
    KTTextField* _factorLimitField = nullptr;
    float* _averageSpectrum = nullptr;
};

KTObject* _KTNew_QVFormantMappingController();
