// The colour table: clamped reads, ignored writes out of range, colour
// objects only while valid, and the archive form, read back and forged.
#include "RepresentationTestSupport.h"

#include "Common/UserInterface/Representations/TZColorTable.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Values/KTData.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

using namespace reptest;

using TableRgb = std::array<float, 3>;

// The array starts at zero, so black comes back both when getRGB writes zeros and when it leaves
// its arguments alone; the refused tables below are compared with that value.
TableRgb rgbOf(TZColorTable* table, int index)
{
    TableRgb c{};
    table->getRGB(index, &c[0], &c[1], &c[2]);
    return c;
}

// Red rises by 0.1 an entry while blue falls by as much, so entry 3 reads about (0.3, 0.5, 0.7)
// and no two entries match: a test can tell which entry a clamped read came from. The table is not
// set valid here; a caller that wants colour objects must do that itself.
KTRef<TZColorTable> rampOf(int n)
{
    KTRef<TZColorTable> table = KTRef<TZColorTable>::adopt(KTNewObject<TZColorTable>());
    // The size has to be set before the loop, because writes outside the table are ignored.
    table->initWithSize(n);
    for (int i = 0; i < n; ++i)
        table->setRGB(i, 0.1f * float(i), 0.5f, 1 - 0.1f * float(i));
    return table;
}

// The archiver goes when this returns, and the data comes back as a plain pointer the caller does
// not release; callers keep a ScopedPool open around it.
KTData* archive(KTObject* root)
{
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    return archiver->getDataForRootObject(root);
}

TZColorTable* unarchive(KTData* data)
{
    // Autoreleased instead of held in a KTRef, so the unarchiver lasts until the caller's pool
    // drains.
    KTUnarchiver* unarchiver = static_cast<KTUnarchiver*>(KTNewObject<KTUnarchiver>()->autorelease());
    // These are the two classes the archive form needs: the table and its three arrays. The
    // closing nullptr ends the argument list.
    unarchiver->setAllowedClassnames(KTList::createWithObjects(KTSTR("TZColorTable"), KTSTR("KTData"), nullptr));
    return KTCast<TZColorTable>(unarchiver->getRootObjectForData(data));
}

TEST(ColorTableTest, ReadersClampAndWritersIgnoreIndexesOutsideTheTable)
{
    ScopedPool pool;
    KTRef<TZColorTable> table = rampOf(4);
    // Pairs of the index asked for and the entry expected: with entries 0 to 3, -5 reads entry 0
    // and 7 reads entry 3.
    const std::pair<int, int> reads[] = {{-5, 0}, {-1, 0}, {0, 0}, {3, 3}, {4, 3}, {7, 3}};
    for (auto [index, entry] : reads) {
        EXPECT_EQ(rgbOf(table.get(), index), rgbOf(table.get(), entry)) << index;
        EXPECT_EQ(table->red(index), table->red(entry)) << index;
        EXPECT_EQ(table->blue(index), table->blue(entry)) << index;
    }
    // 4 is the first index past the end. The value 9 occurs nowhere in the ramp, so a write
    // clamped to entry 0 or 3 instead of ignored would show in the loop below.
    for (int index : {-1, 4, 100}) {
        table->setRGB(index, 9, 9, 9);
        table->setRed(index, 9);
        table->setGreen(index, 9);
        table->setBlue(index, 9);
        table->setHSB(index, 0.5f, 1, 1);
    }
    // The same float expressions as in rampOf, which is why exact equality holds.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rgbOf(table.get(), i), (TableRgb{0.1f * float(i), 0.5f, 1 - 0.1f * float(i)})) << i;
}

TEST(ColorTableTest, ColourObjectsExistWhileValidAndAnIndexOfTheSizeReadsTheLast)
{
    ScopedPool pool;
    KTRef<TZColorTable> table = rampOf(4);
    EXPECT_EQ(table->getColor(0), nullptr);
    table->setValid(true);
    ASSERT_NE(table->getColor(0), nullptr);
    // trunc(1.0 × size) is the size itself.
    ASSERT_NE(table->getColor(4), nullptr);
    // Index 4 gives entry 3, whose red is 0.1 × 3; index -2 below gives entry 0, whose blue is 1.
    EXPECT_FLOAT_EQ(table->getColor(4)->getRedValue(), 0.3f);
    EXPECT_FLOAT_EQ(table->getColor(-2)->getBlueValue(), 1.0f);
    // The list follows the arrays only at the next setValid(true).
    table->setRGB(1, 1, 1, 1);
    EXPECT_FLOAT_EQ(table->getColor(1)->getRedValue(), 0.1f);
    // Setting an already valid table valid again must rebuild the list; an early return for an
    // unchanged flag would leave the old 0.1.
    table->setValid(true);
    EXPECT_FLOAT_EQ(table->getColor(1)->getRedValue(), 1.0f);
    table->setValid(false);
    EXPECT_EQ(table->getColor(1), nullptr);
}

TEST(ColorTableTest, NoSaturationGivesGrey)
{
    ScopedPool pool;
    KTRef<TZColorTable> table = rampOf(2);
    // With saturation 0 the hue of 0.7 has no effect and each channel takes the brightness, 0.4.
    // The channels must equal each other exactly, the brightness only within the tolerance.
    table->setHSB(1, 0.7f, 0, 0.4f);
    const TableRgb c = rgbOf(table.get(), 1);
    EXPECT_NEAR(c[0], 0.4f, 1e-3);
    EXPECT_EQ(c[0], c[1]);
    EXPECT_EQ(c[1], c[2]);
}

TEST(ColorTableTest, TheArchiveHoldsBigEndianArraysAndReadsBackWithoutColours)
{
    ScopedPool pool;
    KTRef<TZColorTable> table = rampOf(3);
    table->setRGB(0, 0.25f, 0.5f, 0.75f);
    table->setValid(true);
    KTData* data = archive(table.get());
    ASSERT_NE(data, nullptr);
    // Red, green and blue arrays in this order, each float big-endian.
    const std::string bytes(data->getBytes(), size_t(data->getLength()));
    // The length of 4 is given because the patterns contain zero bytes, at which a string built
    // from the bare literal would end.
    const size_t red = bytes.find(std::string("\x3E\x80\x00\x00", 4));
    // Every green entry is 0.5 and no red one is, so the first match lies in the green array. The
    // three values of entry 0 are exact in binary, which makes their bytes predictable.
    const size_t green = bytes.find(std::string("\x3F\x00\x00\x00", 4));
    const size_t blue = bytes.find(std::string("\x3F\x40\x00\x00", 4));
    ASSERT_NE(red, std::string::npos);
    ASSERT_NE(green, std::string::npos);
    ASSERT_NE(blue, std::string::npos);
    EXPECT_LT(red, green);
    EXPECT_LT(green, blue);
    // Archiving swaps back: the table still reads its own values.
    EXPECT_EQ(rgbOf(table.get(), 0), (TableRgb{0.25f, 0.5f, 0.75f}));

    TZColorTable* decoded = unarchive(data);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->size(), 3);
    EXPECT_TRUE(decoded->isValid());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rgbOf(decoded, i), rgbOf(table.get(), i)) << i;
    // The valid flag is archived but the colour list is not: isValid() is already true here, yet
    // getColor answers null until setValid(true) builds the list.
    EXPECT_EQ(decoded->getColor(0), nullptr);
    decoded->setValid(true);
    ASSERT_NE(decoded->getColor(2), nullptr);
    EXPECT_FLOAT_EQ(decoded->getColor(2)->getRedValue(), 0.2f);
}

// Writes a table's archive form with the size and arrays a test chooses.
class ForgedColorTable : public KTObject {
public:
    // The archive names TZColorTable as the class, so the forged form passes the allowed names and
    // is decoded by the real table.
    KTClassDescription* getEncodedClassDescription() override { return TZColorTable::getClassDescriptionOfClass(); }
    // The archiver visits the object more than once: the arrays are made once.
    void setArrays(int tableSize, std::array<int, 3> lengths)
    {
        // Lengths are in bytes, four to a float, and a negative one leaves that array null.
        size = tableSize;
        for (int i = 0; i < 3; ++i) {
            // Dropped first, so that a negative length yields a missing array even after an
            // earlier call had set one.
            arrays[i] = KTRef<KTData>();
            if (lengths[size_t(i)] < 0)
                continue;
            arrays[i] = KTRef<KTData>::retain(KTData::createWithSize(lengths[size_t(i)]));
            arrays[i]->setDataEncoding(KTDataEncodingFloat32);
        }
    }
    void encodeWithCoder(KTCoder* coder) override
    {
        KTObject::encodeWithCoder(coder);
        // The order is part of the format: the base object, the three arrays, the size, then the
        // valid flag.
        for (const KTRef<KTData>& data : arrays)
            coder->encodeObject(data.get());
        coder->encodeInt(size);
        // Written as true each time, so a decoded table that is not valid shows that the refusal
        // reset the flag.
        coder->encodeBool(true);
    }
    KTRef<KTData> arrays[3];
    int size = 0;
};

TEST(ColorTableTest, ADecodedTableWhoseSizeDoesNotFitItsArraysIsRefused)
{
    ScopedPool pool;
    // Size 5 needs 20 bytes an array but finds 16; size 4 needs exactly 16, so 12 is one float
    // short and 17 is no whole number of floats.
    struct Case {
        const char* what;
        int size;
        std::array<int, 3> lengths;
    } cases[] = {
        {"larger than the arrays", 5, {16, 16, 16}},
        {"negative", -1, {16, 16, 16}},
        {"one array short", 4, {16, 12, 16}},
        {"an array missing", 4, {16, 16, -1}},
        {"a byte too many", 4, {16, 16, 17}},
    };
    for (const Case& c : cases) {
        KTRef<ForgedColorTable> forged = KTRef<ForgedColorTable>::adopt(static_cast<ForgedColorTable*>((new ForgedColorTable)->_initNewObject()));
        forged->setArrays(c.size, c.lengths);
        KTData* data = archive(forged.get());
        ASSERT_NE(data, nullptr) << c.what;
        // Capturing starts after archiving, so only messages from decoding and the reads after it
        // are counted.
        LogCapture log;
        TZColorTable* decoded = unarchive(data);
        // A refusal still yields a table, an empty one, and not null.
        ASSERT_NE(decoded, nullptr) << c.what;
        EXPECT_EQ(decoded->size(), 0) << c.what;
        EXPECT_FALSE(decoded->isValid()) << c.what;
        EXPECT_EQ(rgbOf(decoded, 0), (TableRgb{0, 0, 0})) << c.what;
        // An empty table has no entry to clamp to, so any index must read black.
        EXPECT_EQ(rgbOf(decoded, c.size), (TableRgb{0, 0, 0})) << c.what;
        decoded->setValid(true);
        EXPECT_EQ(decoded->getColor(0), nullptr) << c.what;
        const auto lines = log.lines();
        // One message for the whole table, not one for each array.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("refused") != std::string::npos; }), 1)
            << c.what;
    }
    // A table that fits is read as it is.
    KTRef<ForgedColorTable> fitting = KTRef<ForgedColorTable>::adopt(static_cast<ForgedColorTable*>((new ForgedColorTable)->_initNewObject()));
    // Four floats fill 16 bytes exactly; that this decodes shows the refusals above come from the
    // sizes and not from the forged form itself.
    fitting->setArrays(4, {16, 16, 16});
    TZColorTable* decoded = unarchive(archive(fitting.get()));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->size(), 4);
}

} // namespace
