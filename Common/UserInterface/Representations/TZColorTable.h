// TZColorTable: a table of n colours in which the appearances keep their note
// colours: three arrays of 32-bit floats (red, green, blue, 0 to 1) and, while
// valid, n KTColor objects made from them. Users index it with
// trunc(fraction × size); the component readers clamp the index, so a
// fraction of 1 reads the last entry.
//
//     table->initWithSize(100);
//     table->setHSB(i, hue, saturation, brightness);   // for every entry
//     table->setValid(true);                           // builds the colours
//     KTColor* colour = table->getColor(int(fraction * table->size()));
//
// Archived as the three arrays (byte-swapped as floats), the size and the
// flag; a decoded table answers components at once but colour objects only
// after setValid(true). A decoded table whose size does not fit its arrays is
// refused (logged) and reads as empty.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTColor;
class KTData;
class KTList;

class TZColorTable : public KTObject {
    KT_DECLARE_CLASS(TZColorTable)
public:
    void releaseObjects() override;
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;

    // Drops the old arrays and the colours; the n entries start at zero.
    void initWithSize(int n);
    int size() const { return _size; }
    bool isValid() const { return _isValid; }
    // True builds the colour list from the arrays; false drops it.
    void setValid(char flag);

    // Outside 0 to n - 1 nothing changes; the colour list follows at the
    // next setValid(true).
    void setRed(int index, float value);
    void setGreen(int index, float value);
    void setBlue(int index, float value);
    void setRGB(int index, float red, float green, float blue);
    void setHSB(int index, float hue, float saturation, float brightness);

    // A negative index reads entry 0, n or more entry n - 1; an empty table
    // reads 0.
    float red(int index) const;
    float green(int index) const;
    float blue(int index) const;
    void getRGB(int index, float* red, float* green, float* blue) const;
    // Clamped like the readers; nil without a colour list.
    KTColor* getColor(int index);

private:
    void releaseArrays();
    void takeArrayPointers();
    int clamp(int index) const;
    bool contains(int index) const { return index >= 0 && index < _size; }

    KTData* _redData = nullptr;
    KTData* _greenData = nullptr;
    KTData* _blueData = nullptr;
    int _size = 0;
    bool _isValid = false;
    float* _red = nullptr;
    float* _green = nullptr;
    float* _blue = nullptr;
    KTList* _colors = nullptr;
    // The arrays are locked from initWithSize or the decoding's awakening
    // until they are dropped.
    bool _arraysLocked = false;
};

KTObject* _KTNew_TZColorTable();
