/*
 * Checks the platform's small value helpers: local time offsets, identifiers and digests, the
 * numeric locale scope and the variant-like Value. The tests build on no common fixture and can
 * run in any order. What they do depend on is the surroundings: the zone test needs TZ from the
 * environment and skips without it, and the locale test reads the calling thread's locale before
 * and after a scope.
 */
#include "Platform/Values/PlatformIdentifiers.h"
#include "Platform/Values/PlatformLocalTime.h"
#include "Platform/Values/PlatformNumericLocale.h"
#include "Platform/Values/PlatformValue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>

// The test executable runs with TZ=Europe/Berlin (see the CMake list), so the
// offsets below are known: one hour in winter, two in summer.
TEST(PlatformLocalTime, OffsetsFollowTheZoneAndItsDaylightSaving)
{
    // getenv gives null when TZ is unset, and a std::string must not be built from null, hence the
    // order of the two conditions.
    const char* zone = std::getenv("TZ");
    if (!zone || std::string(zone) != "Europe/Berlin")
        GTEST_SKIP() << "run under TZ=Europe/Berlin";
    // Both instants are noon UTC, 7 January and 1 July 2007, so they lie far from either clock
    // change: 13:00 and 14:00 in Berlin.
    EXPECT_EQ(Platform::getSecondsFromGMTAt(1168171200), 3600) << "January 2007";
    EXPECT_EQ(Platform::getSecondsFromGMTAt(1183291200), 7200) << "July 2007";
}

TEST(PlatformLocalTime, LocalTimeIsTheWallClockPlusTheOffset)
{
    // The wall clock itself: time() reads a coarser clock, which can still
    // show the last second when the wall clock has passed into the next.
    const auto wallClock = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    // The call under test is bracketed by two readings, so its result must fall between them
    // however long the thread is held up.
    const double before = wallClock();
    const double local = Platform::getLocalTimeSinceReferenceDate();
    const double after = wallClock();
    const int offset = Platform::getSecondsFromGMT();
    EXPECT_GE(local, before - Platform::kSecondsFrom1970To2001 + offset);
    EXPECT_LE(local, after - Platform::kSecondsFrom1970To2001 + offset);
}

TEST(PlatformIdentifiers, UUIDsRandomBytesAndDigests)
{
    const std::string uuid = Platform::createUUIDString();
    ASSERT_EQ(uuid.size(), 36u);
    // Index 8 is the first hyphen, after eight digits; index 14 opens the third group (8 + 1 + 4 +
    // 1), where the version digit stands.
    EXPECT_EQ(uuid[8], '-');
    EXPECT_EQ(uuid[14], '4') << "a random (version 4) UUID";
    // Lower-case digits would fail here: the form is upper case.
    EXPECT_EQ(uuid.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
    EXPECT_NE(uuid, Platform::createUUIDString());

    unsigned char bytes[64] = {};
    Platform::fillWithRandomBytes(bytes, sizeof bytes);
    std::set<unsigned char> distinct(bytes, bytes + sizeof bytes);
    // 64 random bytes hold about 57 distinct values on average, so 20 leaves ample room for
    // chance, while an untouched buffer would give 1.
    EXPECT_GT(distinct.size(), 20u);

    // The length 3 keeps the literal's terminating zero out of the digest.
    const auto digest = Platform::computeMD5("abc", 3);
    const unsigned char expected[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                        0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(digest[size_t(i)], expected[i]) << i;
}

TEST(PlatformNumericLocale, ScopeRestoresTheThreadsLocale)
{
    // Passing 0 only asks for the thread's current locale and changes nothing.
    const locale_t before = uselocale(locale_t(0));
    {
        Platform::CNumericLocaleScope scope;
        char text[16];
        // The decimal sign follows the thread's locale; one with a comma would print "2,5".
        std::snprintf(text, sizeof text, "%.1f", 2.5);
        EXPECT_STREQ(text, "2.5");
    }
    EXPECT_EQ(uselocale(locale_t(0)), before);
}

TEST(PlatformValue, KindsAndAccessors)
{
    using Platform::Value;
    Value::List list;
    list.emplace_back(std::u16string(u"x"));
    list.emplace_back(int64_t(3));
    const Value value(std::move(list));
    EXPECT_EQ(value.getKind(), Value::Kind::list);
    // Asserted, not just expected, because the list is dereferenced below.
    ASSERT_NE(value.getList(), nullptr);
    EXPECT_EQ(value.getString(), nullptr);
    EXPECT_EQ((*value.getList())[1].getKind(), Value::Kind::integer);
    EXPECT_EQ(Value().getKind(), Value::Kind::none);
    EXPECT_EQ(Value(Value::Date{5}).getDate()->seconds, 5);
    EXPECT_EQ(Value(2.5).getKind(), Value::Kind::real);
    EXPECT_EQ(Value(false).getKind(), Value::Kind::boolean);
    // A pointer converts to bool more readily than to a string class, so a literal needs a
    // constructor that takes it as text.
    EXPECT_EQ(Value(u"text").getKind(), Value::Kind::string) << "a literal is text, not a boolean";
}
