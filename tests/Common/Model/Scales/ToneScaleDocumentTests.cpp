// Tone-scale documents: the bytes a saved scale writes, the round trip, old
// class versions, and forged files the reader must refuse.
#include "../ModelTestSupport.h"

#include "Common/Model/Scales/TZToneScale.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Writes archive items the way the typed stream does: a tag, then the
// payload big-endian.
struct ItemWriter {
    Bytes bytes;
    // The value passes through uint32_t before the shifts, so a negative one is written in two's
    // complement: -1 becomes 'i' FF FF FF FF, and 12 becomes 'i' 00 00 00 0C.
    void i(int32_t v)
    {
        bytes.push_back('i');
        for (int s = 24; s >= 0; s -= 8)
            bytes.push_back((uint32_t(v) >> s) & 0xff);
    }
    void f(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        bytes.push_back('f');
        for (int s = 24; s >= 0; s -= 8)
            bytes.push_back((u >> s) & 0xff);
    }
    void c(char v)
    {
        bytes.push_back('c');
        bytes.push_back(v);
    }
    void str(const std::string& text)
    {
        bytes.push_back('*');
        // The length is an item with its own 'i' tag, so "TZToneScale" takes 1 + 5 + 11 = 17
        // bytes; the offset in dataVersion() counts on this.
        i32(int32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    void block(const Bytes& b)
    {
        bytes.push_back('b');
        i32(int32_t(b.size()));
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    void i32(int32_t v) { i(v); }
};

// An unnamed 12-step document as the archiver writes it, with the parts a
// forger would change as parameters.
struct ForgedDocument {
    int version = 3;
    int dataVersion = 0;
    const char* tableClass = "KTData";
    int steps = 12;
    int centTableSteps = 12;
    int scaleBase = 0;
    int keyBase = 0;
    char minorFlag = 'N';

    // Puts out the class table, the class number of each object, then the objects in number order:
    // the scale, two cents tables, two tables of used notes. Nothing is checked, so an impossible
    // field value goes into the bytes as it stands.
    Bytes write() const
    {
        ItemWriter w;
        w.i(1);
        w.i(2);
        w.i(1), w.i(version), w.str("TZToneScale");
        w.i(2), w.i(dataVersion), w.str(tableClass);
        w.i(5);
        w.i(1);
        for (int t = 0; t < 4; ++t)
            w.i(2);
        for (int ref = 2; ref <= 5; ++ref)
            w.i(ref);
        // Object number 0 stands for no object. This is the place of the name, where a named scale
        // writes the number 2.
        w.i(0);
        w.i(steps), w.i(scaleBase), w.i(keyBase);
        w.f(0);
        w.c(minorFlag), w.c('Y');
        // Class version 1 ends at the two flags. Version 2 adds the definition state and version 3
        // one more integer, so the record's length has to follow the version or the tables after
        // it would be misread.
        if (version > 1)
            w.i(0);
        if (version > 2)
            w.i(0);
        for (int t = 0; t < 2; ++t) {
            Bytes cents;
            for (int k = 0; k < centTableSteps; ++k) {
                float v = float(k * 100);
                uint32_t u;
                std::memcpy(&u, &v, 4);
                for (int s = 24; s >= 0; s -= 8)
                    cents.push_back((u >> s) & 0xff);
            }
            // A table of 12 steps is 12 * 4 = 48 bytes, a number written here and again as the
            // block's length. With 11 steps both say 44, so the table agrees with itself and is
            // short only against the scale's step count.
            w.i(2), w.i(1), w.i(int32_t(cents.size())), w.block(cents);
        }
        // Ones mark the used steps 0, 2, 4, 5, 7, 9 and 11. Step 4 is the major third, which the
        // test of the minor flag relies on.
        const Bytes major = {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1};
        for (int t = 0; t < 2; ++t)
            w.i(0), w.i(12), w.block(major);
        return w.bytes;
    }
};

class ToneScaleDocumentTest : public ModelTest {
protected:
    void TearDown() override
    {
        for (const std::string& path : files)
            std::remove(path.c_str());
        ModelTest::TearDown();
    }

    std::string pathFor(const char* name)
    {
        std::string path = "/tmp/zephra-hvt-" + std::to_string(getpid()) + "-" + name + ".hvt";
        files.push_back(path);
        return path;
    }
    static KTFilePath* filePath(const std::string& path) { return KTFilePathForSystemPath(path.c_str()); }

    Bytes save(TZToneScale* scale, const char* name)
    {
        std::string path = pathFor(name);
        KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
        EXPECT_TRUE(archiver->writeObjectToFile(scale, filePath(path)));
        return readBytes(path);
    }
    static Bytes readBytes(const std::string& path)
    {
        Bytes bytes;
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            int ch;
            while ((ch = std::fgetc(file)) != EOF)
                bytes.push_back((unsigned char)ch);
            std::fclose(file);
        }
        return bytes;
    }
    // Opening with "wb" empties the file first, so a shorter document under a reused name keeps no
    // tail of a longer one. Null means that the reader refused the document.
    TZToneScale* open(const Bytes& bytes, const char* name)
    {
        std::string path = pathFor(name);
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        return TZToneScale::createScaleFromDocumentFilePath(filePath(path));
    }
    static KTRef<TZToneScale> equalScale(const char* name)
    {
        KTRef<TZToneScale> scale = KTRef<TZToneScale>::adopt(KTNewObject<TZToneScale>()->initForNoteCount(12));
        // A new scale is named after its tuning.
        scale->setScaleName(name ? KTString::createWithCString(name) : nullptr);
        return scale;
    }
    static int32_t intAt(const Bytes& b, size_t at) { return int32_t(uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3]); }
    // The version the archiver writes for the step tables' class.
    int dataVersion()
    {
        // The scale has to be unnamed: with a name, class 2 is KTString and the offset below would
        // miss the version of KTData. Reading the number from a real save keeps the forged
        // documents in step with the archiver.
        KTRef<TZToneScale> scale = equalScale(nullptr);
        Bytes bytes = save(scale.get(), "probe");
        // 'i' 1, 'i' 2, 'i' 1, 'i' 3, '*' 11 "TZToneScale", 'i' 2, then the version.
        return intAt(bytes, 5 * 4 + 1 + 5 + 11 + 5 + 1);
    }
    std::vector<std::string> files;
};

TEST_F(ToneScaleDocumentTest, ANamedEqualScaleWritesThreeClassesSixObjectsAndBigEndianTables)
{
    KTRef<TZToneScale> scale = equalScale("Equal Temperament");
    // Both settings differ from what an untouched scale writes ('Y' and 0), so a value dropped on
    // saving or reading would show.
    scale->setChangeKeyNotes(false);
    scale->setDefinitionState(2);
    Bytes bytes = save(scale.get(), "named");
    ItemWriter head;
    head.i(1), head.i(3);
    head.i(1), head.i(3), head.str("TZToneScale");
    head.i(2), head.i(3), head.str("KTString");
    head.i(3);
    ASSERT_GE(bytes.size(), head.bytes.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + head.bytes.size()), head.bytes);
    std::string text(bytes.begin(), bytes.end());
    // KTData is the last of the three class names, so the object table begins right after its six
    // letters.
    size_t objects = text.find("KTData") + 6;
    ItemWriter table;
    table.i(6), table.i(1), table.i(2);
    for (int t = 0; t < 4; ++t)
        table.i(3);
    // The scale record: the five object numbers in order, then the values.
    for (int ref : {3, 4, 5, 6, 2})
        table.i(ref);
    table.i(12), table.i(0), table.i(0), table.f(0), table.c('N'), table.c('N'), table.i(2), table.i(0);
    ASSERT_GE(bytes.size(), objects + table.bytes.size());
    EXPECT_EQ(Bytes(bytes.begin() + objects, bytes.begin() + objects + table.bytes.size()), table.bytes);
    // The cents tables: 48 bytes, step 1 is 100.0 big-endian.
    const Bytes hundred = {0x42, 0xC8, 0x00, 0x00};
    // The search text holds zero bytes, so its length 6 is given; otherwise it would end at "bi".
    // It matches a block tag and the tagged length 0x30 = 48. Step 1 lies past these 6 bytes and
    // the 4 of step 0.
    size_t block = text.find(std::string("bi\0\0\0\x30", 6));
    ASSERT_NE(block, std::string::npos);
    EXPECT_EQ(Bytes(bytes.begin() + block + 6 + 4, bytes.begin() + block + 6 + 8), hundred);

    TZToneScale* read = open(bytes, "named-read");
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->isEqual(scale.get()));
    EXPECT_STREQ(read->scaleName()->getCString(), "Equal Temperament");
    EXPECT_EQ(read->definitionState(), 2);
    EXPECT_FALSE(read->shouldChangeKeyNotes());
    EXPECT_FALSE(read->hasSuperobject());
}

// Holds ForgedDocument to the archiver byte for byte. The refusals tested further down mean
// something only while the unchanged forgery is a true document.
TEST_F(ToneScaleDocumentTest, AnUnnamedScaleWritesTwoClassesAndFiveObjectsAsForged)
{
    KTRef<TZToneScale> scale = equalScale(nullptr);
    ForgedDocument forged;
    forged.dataVersion = dataVersion();
    const Bytes written = save(scale.get(), "unnamed");
    const Bytes expected = forged.write();
    size_t at = 0;
    while (at < written.size() && at < expected.size() && written[at] == expected[at])
        ++at;
    EXPECT_EQ(at, expected.size()) << "first difference at byte " << at << " of " << written.size();
    EXPECT_EQ(written.size(), expected.size());
}

TEST_F(ToneScaleDocumentTest, OldClassVersionsAndTheLegacyMinorFlagRead)
{
    ForgedDocument v1;
    v1.dataVersion = dataVersion();
    v1.version = 1;
    TZToneScale* old = open(v1.write(), "v1");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->definitionState(), 0);
    EXPECT_TRUE(old->isScaleUsedNote(4));

    ForgedDocument minor = v1;
    minor.version = 3;
    // The tables written are still major, so the minor third has to come from the flag alone.
    minor.minorFlag = 'Y';
    TZToneScale* read = open(minor.write(), "minor");
    ASSERT_NE(read, nullptr);
    KTRef<TZToneScale> parallel = equalScale(nullptr);
    parallel->setToParallelMinor();
    EXPECT_TRUE(read->isThirdMinor());
    EXPECT_TRUE(read->isEqual(parallel.get()));
    // Saved again, the flag is spent.
    Bytes again = save(read, "minor-again");
    std::string text(again.begin(), again.end());
    // The zero float is the item just before the flags: 5 bytes on comes the tag 'c', 6 bytes on
    // the minor flag itself.
    size_t record = text.find(std::string("f\0\0\0\0", 5));
    ASSERT_NE(record, std::string::npos);
    EXPECT_EQ(again[record + 5], 'c');
    EXPECT_EQ(again[record + 6], 'N');
}

TEST_F(ToneScaleDocumentTest, ForgedDocumentsYieldNoScale)
{
    ForgedDocument good;
    good.dataVersion = dataVersion();
    ASSERT_NE(open(good.write(), "good"), nullptr);
    struct Case {
        const char* what;
        ForgedDocument document;
    };
    std::vector<Case> cases;
    // Each case starts from a fresh copy of good and changes a single field, so a refusal can be
    // put down to that field.
    auto add = [&](const char* what, auto change) {
        ForgedDocument d = good;
        change(d);
        cases.push_back({what, d});
    };
    add("foreign class", [](ForgedDocument& d) { d.tableClass = "KTList"; });
    add("short cents table", [](ForgedDocument& d) { d.centTableSteps = 11; });
    // 13 steps would need 52 bytes of cents, but the tables hold 48.
    add("more steps than the tables", [](ForgedDocument& d) { d.steps = 13; });
    add("scale base note 12", [](ForgedDocument& d) { d.scaleBase = 12; });
    add("key base note 12", [](ForgedDocument& d) { d.keyBase = 12; });
    add("negative key base note", [](ForgedDocument& d) { d.keyBase = -1; });
    for (const Case& c : cases)
        EXPECT_EQ(open(c.document.write(), "forged"), nullptr) << c.what;

    const Bytes whole = good.write();
    // Tries every proper prefix, from the empty file to one that lacks just the last byte, so the
    // data ends within items as well as between them.
    for (size_t cut = 0; cut < whole.size(); ++cut)
        EXPECT_EQ(open(Bytes(whole.begin(), whole.begin() + cut), "cut"), nullptr) << cut;
}

} // namespace
