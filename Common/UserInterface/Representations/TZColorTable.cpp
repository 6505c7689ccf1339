// The colour table: its arrays, its colour objects and its archive form.
#include "Common/UserInterface/Representations/TZColorTable.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Graphics/KTColor.h"

#include <algorithm>
#include <cstring>

KT_IMPLEMENT_CLASS(TZColorTable, KTObject)

namespace {

// Answers a zeroed array the caller owns, with its address already locked: whoever drops it must
// unlock it first, which releaseArrays does when _arraysLocked is set.
KTData* newFloatArray(int n)
{
    KTData* data = KTNewObject<KTData>();
    data->setLength(int64_t(n) * int64_t(sizeof(float)));
    data->setDataEncoding(KTDataEncodingFloat32);
    data->lockAddress();
    if (n > 0)
        std::memset(data->getBytes(), 0, size_t(n) * sizeof(float));
    return data;
}

} // namespace

void TZColorTable::releaseObjects()
{
    releaseArrays();
    KTReleaseAndClear(_colors);
    KTObject::releaseObjects();
}

// Arrays that initWithCoder has just decoded are not locked yet, so the unlocking depends on
// _arraysLocked. Clearing the flag and the raw pointers afterwards lets this run again on a table
// without arrays.
void TZColorTable::releaseArrays()
{
    for (KTData** data : {&_redData, &_greenData, &_blueData}) {
        if (*data && _arraysLocked)
            (*data)->unlockAddress();
        KTReleaseAndClear(*data);
    }
    _arraysLocked = false;
    _red = _green = _blue = nullptr;
}

// The old arrays go first, while _arraysLocked still describes them. A negative n gives an empty
// table. The table starts invalid, so getColor answers nil until setValid(true).
void TZColorTable::initWithSize(int n)
{
    releaseArrays();
    KTReleaseAndClear(_colors);
    _isValid = false;
    _size = std::max(n, 0);
    _redData = newFloatArray(_size);
    _greenData = newFloatArray(_size);
    _blueData = newFloatArray(_size);
    _arraysLocked = true;
    takeArrayPointers();
}

// The three arrays must be locked and hold _size floats by now; the raw pointers stay usable until
// releaseArrays unlocks them.
void TZColorTable::takeArrayPointers()
{
    // An empty array has no memory to point at.
    const bool empty = _size == 0;
    _red = empty ? nullptr : reinterpret_cast<float*>(_redData->getBytes());
    _green = empty ? nullptr : reinterpret_cast<float*>(_greenData->getBytes());
    _blue = empty ? nullptr : reinterpret_cast<float*>(_blueData->getBytes());
}

// The list is dropped even when the table is already valid, so a second setValid(true) rebuilds
// the colours from the present components.
void TZColorTable::setValid(char flag)
{
    _isValid = flag != 0;
    KTReleaseAndClear(_colors);
    if (!_isValid)
        return;
    _colors = KTNewObject<KTList>();
    _colors->setCapacity(_size);
    for (int i = 0; i < _size; ++i)
        _colors->addObject(KTColor::createWithRGBValues(_red[i], _green[i], _blue[i]));
}

void TZColorTable::setRed(int index, float value)
{
    if (contains(index))
        _red[index] = value;
}

void TZColorTable::setGreen(int index, float value)
{
    if (contains(index))
        _green[index] = value;
}

void TZColorTable::setBlue(int index, float value)
{
    if (contains(index))
        _blue[index] = value;
}

void TZColorTable::setRGB(int index, float red, float green, float blue)
{
    if (!contains(index))
        return;
    _red[index] = red;
    _green[index] = green;
    _blue[index] = blue;
}

void TZColorTable::setHSB(int index, float hue, float saturation, float brightness)
{
    if (!contains(index))
        return;
    // The conversion writes straight into the three arrays, which is why the index has to be
    // checked before the element addresses are formed.
    KTColor::convertHSBToRGB(hue, saturation, brightness, &_red[index], &_green[index], &_blue[index]);
}

// Needs _size above 0, since std::clamp requires its upper bound not to lie below its lower one;
// the readers test that first. In a table of 100, index 100 gives 99 and -3 gives 0.
int TZColorTable::clamp(int index) const { return std::clamp(index, 0, _size - 1); }

float TZColorTable::red(int index) const { return _size > 0 ? _red[clamp(index)] : 0; }
float TZColorTable::green(int index) const { return _size > 0 ? _green[clamp(index)] : 0; }
float TZColorTable::blue(int index) const { return _size > 0 ? _blue[clamp(index)] : 0; }

// Any of the three pointers may be null when that component is not wanted.
void TZColorTable::getRGB(int index, float* r, float* g, float* b) const
{
    if (r)
        *r = red(index);
    if (g)
        *g = green(index);
    if (b)
        *b = blue(index);
}

// Clamped: a fraction of exactly 1 gives index n, which the list's range
// check would turn into the end of the program.
KTColor* TZColorTable::getColor(int index)
{
    // An empty list has to be refused here, because count - 1 would be -1 and the clamp below
    // would have no valid range.
    if (!_colors || _colors->getCount() == 0)
        return nullptr;
    return static_cast<KTColor*>(_colors->getObjectAtIndex(std::clamp(index, 0, _colors->getCount() - 1)));
}

//==============================================================================
// Archive: red data, green data, blue data, size, valid.

void TZColorTable::encodeWithCoder(KTCoder* coder)
{
    // initWithCoder reads in exactly this order, so a change here needs the same change there. The
    // colour list is not written.
    KTObject::encodeWithCoder(coder);
    coder->encodeObject(_redData);
    coder->encodeObject(_greenData);
    coder->encodeObject(_blueData);
    coder->encodeInt(_size);
    coder->encodeBool(_isValid);
}

void TZColorTable::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    // Must come before decoding, while _arraysLocked still speaks for the old arrays. The decoded
    // ones are merely held: component access has to wait until awakeAfterUsingCoder has locked
    // them and taken the pointers.
    releaseArrays();
    KTReleaseAndClear(_colors);
    KTAssign(_redData, KTCast<KTData>(coder->decodeObject()));
    KTAssign(_greenData, KTCast<KTData>(coder->decodeObject()));
    KTAssign(_blueData, KTCast<KTData>(coder->decodeObject()));
    _size = coder->decodeInt();
    _isValid = coder->decodeBool();
}

// The colour list is not rebuilt here: colours come after setValid(true).
void TZColorTable::awakeAfterUsingCoder(KTCoder* coder)
{
    KTObject::awakeAfterUsingCoder(coder);
    // Computed in 64 bits so that a large archived size cannot overflow: 100 colours must come
    // with 400 bytes in each array.
    const int64_t expected = int64_t(_size) * int64_t(sizeof(float));
    const bool fits = _size >= 0 && _redData && _greenData && _blueData && _redData->getLength() == expected
        && _greenData->getLength() == expected && _blueData->getLength() == expected;
    if (!fits) {
        KTLog("TZColorTable: refused a table of %d colours whose arrays do not hold them", _size);
        // _arraysLocked is still false here, so the decoded arrays are released without being
        // unlocked.
        releaseArrays();
        _size = 0;
        _isValid = false;
        return;
    }
    for (KTData* data : {_redData, _greenData, _blueData})
        data->lockAddress();
    _arraysLocked = true;
    takeArrayPointers();
}
