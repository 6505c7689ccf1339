// OVParameterMapping: routes one of the instrument's eight automatable
// parameters to volume, panorama, pitch or formant over a zone of keys. A
// program holds eight, one per parameter in parameter order; the instrument
// combines those that reach a key into the key's modulation factors.
//
//     OVParameterMapping* mapping = program->getParameterMappingAtIndex(2);
//     mapping->setTarget(OVParameterMapping::pitchTarget);
//     mapping->isValidForKey(72);   // true for the default zone 36 to 72
//
// The setters only store: a zone whose minimum lies above its maximum simply
// holds no key. The archive is target, minimum key, maximum key (ints) and a
// weak reference to the program, with no class version.
//
// Threads: changed on the main thread; the audio thread reads the target and
// the zone every buffer through the program's masks.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class OVProgram;

// Stored as int32; values outside 0 to 4 are kept and reach no target.
using OVParameterMappingTarget = int32_t;

class OVParameterMapping : public KTObject {
    KT_DECLARE_CLASS(OVParameterMapping)
public:
    enum : OVParameterMappingTarget { noTarget = 0, volumeTarget = 1, panoramaTarget = 2, pitchTarget = 3, formantTarget = 4 };
    static constexpr int32_t kDefaultMinKey = 36;
    static constexpr int32_t kDefaultMaxKey = 72;

    void initObject() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;

    OVParameterMappingTarget getTarget() const { return _target; }
    void setTarget(OVParameterMappingTarget target) { _target = target; }
    int32_t getMinKey() const { return _minKey; }
    void setMinKey(int32_t key) { _minKey = key; }
    int32_t getMaxKey() const { return _maxKey; }
    void setMaxKey(int32_t key) { _maxKey = key; }
    // Not retained; nothing sets it in the instrument itself.
    OVProgram* getProgram() const { return _program; }
    void setProgram(OVProgram* program) { _program = program; }

    // Both ends of the zone included.
    bool isValidForKey(uint8_t key) const noexcept { return _minKey <= int32_t(key) && int32_t(key) <= _maxKey; }

private:
    static void setUpClassDescription(KTClassDescription* d);

    OVParameterMappingTarget _target = noTarget;
    int32_t _minKey = kDefaultMinKey;
    int32_t _maxKey = kDefaultMaxKey;
    OVProgram* _program = nullptr; // not retained
};

KTObject* _KTNew_OVParameterMapping();
// The factory by the name the class registers it under.
KTObject* _KTNew_OVParameter();
