/*
 * Creates, copies, archives and orders candidate note starts. Creation and copying both hand out
 * autoreleased objects, so a caller that wants to keep one must take ownership of it. The encoder
 * and the decoder walk the fields in the same order, and differences between archive versions are
 * dealt with in the decoder alone. The comparators share one three-way comparison; the descending
 * ones swap its operands.
 */
#include "Common/Model/Analysis/QVRawNoteSeparation.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Strings/KTString.h"

KT_IMPLEMENT_CLASS(QVRawNoteSeparation, KTObject)
KT_IMPLEMENT_CLASS(QVParameters, KTObject)

QVRawNoteSeparation* QVRawNoteSeparation::createWith(double time, float value, int kind)
{
    QVRawNoteSeparation* separation = KTNewObject<QVRawNoteSeparation>();
    separation->peakTime = separation->noteStartTime = time;
    separation->value = value;
    separation->kind = kind;
    separation->autorelease();
    return separation;
}

KTObject* QVRawNoteSeparation::copy()
{
    QVRawNoteSeparation* other = KTNewObject<QVRawNoteSeparation>();
    other->peakTime = peakTime;
    other->noteStartTime = noteStartTime;
    other->value = value;
    other->partnerValue = partnerValue;
    other->levelAtPeak = levelAtPeak;
    other->loEnergyGain = loEnergyGain;
    other->hiEnergyGain = hiEnergyGain;
    other->loEnergyMaximum = loEnergyMaximum;
    other->energyEffect = energyEffect;
    other->kind = kind;
    other->noiseAttachment = noiseAttachment;
    other->autorelease();
    return other;
}

void QVRawNoteSeparation::encodeWithCoder(KTCoder* coder)
{
    KTObject::encodeWithCoder(coder);
    coder->setVersionForClassname(KTSTR("QVRawNoteSeparation"), kClassVersion);
    coder->encodeDouble(peakTime);
    coder->encodeDouble(noteStartTime);
    // The order of this list is the archive layout: it must match the list in initWithCoder, or
    // values land in the wrong fields.
    for (float measure : {value, partnerValue, levelAtPeak, loEnergyGain, hiEnergyGain, loEnergyMaximum, energyEffect})
        coder->encodeFloat(measure);
    coder->encodeInt(kind);
    coder->encodeInt(noiseAttachment);
}

void QVRawNoteSeparation::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    int version = coder->getVersionForClassname(KTSTR("QVRawNoteSeparation"));
    peakTime = coder->decodeDouble();
    noteStartTime = coder->decodeDouble();
    for (float* measure : {&value, &partnerValue, &levelAtPeak, &loEnergyGain, &hiEnergyGain, &loEnergyMaximum, &energyEffect})
        *measure = coder->decodeFloat();
    kind = coder->decodeInt();
    // Version 2 archives hold one more float here; it is read and dropped so that the decoder
    // stays aligned with the data that follows.
    if (version == 2)
        coder->decodeFloat();
    // Older archives lack this field, which then keeps the value it had, 0 on a new object. The
    // kind conversion below turns a stored 3 into 1 << 3 = 8, kPitchChange.
    if (version >= 5)
        noiseAttachment = coder->decodeInt();
    // Archives before version 4 numbered the kinds instead of setting bits.
    if (version <= 3 && kind >= 0 && kind <= 6)
        kind = 1 << kind;
}

// Comparing instead of returning a difference matters: 0.7 - 0.2 cut to an int would be 0 and make
// the two look equal.
static int compareValues(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

int QVCompareRawNoteSeparationsByValueAscending(KTObject* a, KTObject* b, void*)
{
    return compareValues(static_cast<QVRawNoteSeparation*>(a)->value, static_cast<QVRawNoteSeparation*>(b)->value);
}

int QVCompareRawNoteSeparationsByValueDescending(KTObject* a, KTObject* b, void*)
{
    return compareValues(static_cast<QVRawNoteSeparation*>(b)->value, static_cast<QVRawNoteSeparation*>(a)->value);
}

int QVCompareRawNoteSeparationsByPositionAscending(KTObject* a, KTObject* b, void*)
{
    return compareValues(static_cast<QVRawNoteSeparation*>(a)->peakTime, static_cast<QVRawNoteSeparation*>(b)->peakTime);
}

int QVCompareRawNoteSeparationsByPositionDescending(KTObject* a, KTObject* b, void*)
{
    return compareValues(static_cast<QVRawNoteSeparation*>(b)->peakTime, static_cast<QVRawNoteSeparation*>(a)->peakTime);
}

QVParameters* QVParameters::si()
{
    // The language runs this initialisation once even when several threads make the first call
    // together.
    static QVParameters* const instance = KTNewObject<QVParameters>();
    return instance;
}
