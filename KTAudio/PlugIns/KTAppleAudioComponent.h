// KTAppleAudioComponent: the Audio Unit side of plug-in hosting. Audio Units
// exist only on the desktop platform the program was first written for; on
// Linux the system's component registry is empty (Platform/PlugIns), so
// scans find none and no description of this kind can be created. The
// discovery and description rules are kept so that catalogues written there
// read and list the same, and tests exercise them with components they
// register themselves.
//
// Threads: main thread.
#pragma once

#include "KTAudio/Processors/KTAudioProcessor.h"

#include <cstdint>

class KTAudioPlugInBinary;
class KTList;

class KTAppleAudioComponent : public KTAudioProcessor {
    KT_DECLARE_CLASS(KTAppleAudioComponent)
public:
    static constexpr uint32_t kTypeEffect = 0x61756678;      // 'aufx'
    static constexpr uint32_t kTypeMusicEffect = 0x61756D66; // 'aumf'
    static constexpr uint32_t kTypeInstrument = 0x61756D75;  // 'aumu'

    // Every component of the type whose name is readable and not the
    // product family's bridge, as binaries: identifier "type subtype
    // manufacturer" (four characters each), title the name after its
    // "Manufacturer: " prefix, version "%d.%d.%d".
    static KTList* getAudioPlugInBinariesForType(uint32_t type);
    // Inside the test tool: one description per matching component.
    static KTList* getPlugInDescriptionsForPlugInBinary(KTAudioPlugInBinary* binary);
    // No component can be opened on this platform: always nil.
    static KTAppleAudioComponent* createWithPlugInDescription(KTAudioPlugInDescription* description);

    // The four characters of a code.
    static KTString* createCodeString(uint32_t code);
    // "Manufacturer: Title" split at the first colon; no colon: title only.
    static void splitComponentName(KTString* name, KTString** title, KTString** manufacturer);

    KTString* getControllerClassname() override;
};

KTObject* _KTNew_KTAppleAudioComponent();
