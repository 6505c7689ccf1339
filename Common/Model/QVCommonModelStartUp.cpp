#include "Common/Model/QVCommonModelStartUp.h"

#include "Common/Model/Analysis/KTCubicInterpolator.h"
#include "Common/Model/Analysis/KTFastFourierTransformer.h"
#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "Common/Model/Curves/QVBezierTimeHandle.h"
#include "Common/Model/Curves/QVBezierTimeModifier.h"
#include "Common/Model/Curves/TZBezierCurve.h"
#include "Common/Model/Curves/TZBezierSegment.h"
#include "Common/Model/Melody/TZPosValue.h"
#include "Common/Model/Scales/TZToneScale.h"

void QVRegisterCommonModelClasses()
{
    using Registration = KTClassDescription* (*)();
    static const Registration registrations[] = {
        &KTFastFourierTransformer::getClassDescriptionOfClass,
        &KTCubicInterpolator::getClassDescriptionOfClass,
        &QVRawNoteSeparation::getClassDescriptionOfClass,
        &QVParameters::getClassDescriptionOfClass,
        &QVDetectSoundfileParameters::getClassDescriptionOfClass,
        &TZPosValue::getClassDescriptionOfClass,
        &TZToneScale::getClassDescriptionOfClass,
        &TZBezierSegment::getClassDescriptionOfClass,
        &TZBezierCurve::getClassDescriptionOfClass,
        &QVBezierTimeHandle::getClassDescriptionOfClass,
        &QVBezierTimeModifier::getClassDescriptionOfClass,
    };
    for (Registration registration : registrations)
        registration();
}
