// QVSupportingTables: the raised-cosine blend table that every cross-fade of
// the play tables uses, and a half-sine modify table; one instance for the
// life of the process.
//
//     QVSupportingTables* tables = QVSupportingTables::si();
//     const float* blend = tables->getBlendTable();   // 1024 values, 0 towards 1
//     QVBlendValues(values, count, a, b);           // a cross-fade of count frames
//
// Threads: the first si() on the main thread (the first table computation);
// afterwards read-only from any thread.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class QVSupportingTables : public KTObject {
    KT_DECLARE_CLASS(QVSupportingTables)
public:
    void initObject() override;
    void releaseObjects() override;

    static QVSupportingTables* si();

    const float* getBlendTable() const { return _blendTable; }
    int getBlendTableSize() const { return _blendTableSize; }
    const float* getModifyTable() const { return _modifyTable; }
    int getModifyTableSize() const { return _modifyTableSize; }

private:
    int32_t _blendTableSize = 1024;
    int32_t _modifyTableSize = 1024;
    float* _blendTable = nullptr;
    float* _modifyTable = nullptr;
};

KTObject* _KTNew_QVSupportingTables();

// Writes count values that cross from a to b with the blend table: value j is
// (1 - e) a + e b with e the entry int(1024 / count x j); the fade starts at a
// and ends just short of b.
void QVBlendValues(float* values, int count, float a, float b);
