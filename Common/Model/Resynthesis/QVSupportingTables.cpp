// QVSupportingTables: the shared blend and modify tables.
#include "Common/Model/Resynthesis/QVSupportingTables.h"

#include <cmath>

// Computes two 1024-entry sine tables once, in initObject, and shares them through si();
// QVBlendValues then steps through the blend table to write a cross-fade of any length.
KT_IMPLEMENT_CLASS(QVSupportingTables, KTObject)

void QVSupportingTables::initObject()
{
    KTObject::initObject();
    _blendTableSize = 1024;
    _modifyTableSize = 1024;
    _blendTable = new float[size_t(_blendTableSize)];
    _modifyTable = new float[size_t(_modifyTableSize)];
    // The divisor 1024.0 repeats the table size, so both must change together; entry 0 is 0, entry
    // 512 is 0.5.
    for (int i = 0; i < _blendTableSize; ++i)
        _blendTable[i] = float((std::sin(double(i) / 1024.0 * M_PI - M_PI / 2) + 1.0) / 2.0);
    for (int i = 0; i < _modifyTableSize; ++i)
        _modifyTable[i] = float(std::sin(double(i) / 1024.0 * M_PI));
}

void QVSupportingTables::releaseObjects()
{
    delete[] _blendTable;
    _blendTable = nullptr;
    delete[] _modifyTable;
    _modifyTable = nullptr;
    KTObject::releaseObjects();
}

QVSupportingTables* QVSupportingTables::si()
{
    // Built on the first call and kept by this static pointer, so later calls only read it.
    static QVSupportingTables* const tables = KTNewObject<QVSupportingTables>();
    return tables;
}

void QVBlendValues(float* values, int count, float a, float b)
{
    if (count <= 0)
        return;
    const QVSupportingTables* tables = QVSupportingTables::si();
    const float* blend = tables->getBlendTable();
    const int size = tables->getBlendTableSize();
    for (int j = 0; j < count; ++j) {
        // With count 4 the step is 256, so j = 3 reads entry 768, about 0.854.
        int index = int(double(size) / count * j);
        if (index >= size)
            index = size - 1;
        const float e = blend[index];
        values[j] = (1.0f - e) * a + e * b;
    }
}
