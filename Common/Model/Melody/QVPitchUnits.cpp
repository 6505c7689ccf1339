#include "Common/Model/Melody/QVPitchUnits.h"

#include <cmath>

float freqForCent(float cents) { return float(8.1757989 * std::pow(2.0, double(cents) * kQVCentsPerOctaveFactor)); }

// In double precision: the product loses the fraction of a cent in float.
float centForFreq(float hz) { return float(std::log(double(hz) * 0.122312206) * kQVCentsForLog); }

float centForPeri(float period, float sampleRate) { return centForFreq(float(double(sampleRate) / double(period))); }

double ratioForCent(double cents) { return std::pow(2.0, cents * kQVCentsPerOctaveFactor); }

double centForRatio(double ratio) { return std::log(ratio) * kQVCentsForLog; }
