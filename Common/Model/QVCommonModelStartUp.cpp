#include "Common/Model/QVCommonModelStartUp.h"

#include "Common/Model/Melody/TZPosValue.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeMarker.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/Model/TimeMap/QVTimeTrackClient.h"
#include "KTFoundation/Runtime/KTClassDescription.h"

void QVRegisterCommonModelClasses()
{
    using Registration = KTClassDescription* (*)();
    static const Registration registrations[] = {
        &TZPosValue::getClassDescriptionOfClass,
        &QVBarTimeDefinition::getClassDescriptionOfClass,
        &QVTimeMarker::getClassDescriptionOfClass,
        &QVTimeTrack::getClassDescriptionOfClass,
        &QVTimeTrackClient::getClassDescriptionOfClass,
    };
    for (Registration registration : registrations)
        registration();
}
