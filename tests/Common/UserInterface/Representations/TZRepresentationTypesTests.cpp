// The registry of representation types as the applications leave it after
// start-up (the test executable starts up the same way).
#include "RepresentationTestSupport.h"

#include "KTFoundation/Strings/KTString.h"

namespace {

using namespace reptest;

// Valid numbers run from 1 to 27, so 0 and 28 probe just past both ends. The second lookup
// compares pointers, not values: a registry that made a new number per request would pass the
// value check and still fail.
TEST(RepresentationTypesTest, EveryStandardNumberHasOneSharedObjectAndNoOthers)
{
    TZRepresentationTypes* registry = TZRepresentationTypes::si();
    EXPECT_EQ(registry->representationTypeFor(0), nullptr);
    EXPECT_EQ(registry->representationTypeFor(28), nullptr);
    EXPECT_EQ(registry->representationTypeFor(-1), nullptr);
    for (int number = 1; number <= 27; ++number) {
        KTNumber* shared = registry->representationTypeFor(number);
        ASSERT_NE(shared, nullptr) << number;
        EXPECT_EQ(shared->getIntValue(), number);
        EXPECT_EQ(registry->representationTypeFor(number), shared) << number;
    }
    // The registration order, 25 before 24, is the list's order.
    KTList* types = registry->getRepresentationTypes();
    ASSERT_EQ(types->getCount(), 27);
    // Type 23 stands at its number minus one; the swapped pair follows at indexes 23 and 24, and
    // 27 is back at number minus one. An index in this list is therefore no substitute for a
    // lookup by number.
    EXPECT_EQ(static_cast<KTNumber*>(types->getObjectAtIndex(22))->getIntValue(), 23);
    EXPECT_EQ(static_cast<KTNumber*>(types->getObjectAtIndex(23))->getIntValue(), 25);
    EXPECT_EQ(static_cast<KTNumber*>(types->getObjectAtIndex(24))->getIntValue(), 24);
    EXPECT_EQ(static_cast<KTNumber*>(types->getObjectAtIndex(26))->getIntValue(), 27);
}

TEST(RepresentationTypesTest, RegisteringANumberAgainKeepsTheFirstObject)
{
    TZRepresentationTypes* registry = TZRepresentationTypes::si();
    // Fetched before registering again, so that the pointer comparison below can tell a kept
    // object from an equal replacement.
    KTNumber* notes = registry->representationTypeFor(6);
    registry->addRepresentationOfType(6);
    // Repeats the whole standard set on the shared registry; a count still at 27 shows that
    // duplicates are not appended.
    TZRepresentationTypes::registerStandardTypes();
    EXPECT_EQ(registry->representationTypeFor(6), notes);
    EXPECT_EQ(registry->getRepresentationTypes()->getCount(), 27);
}

TEST(RepresentationTypesTest, TheNamesAreIndexedByNumber)
{
    ASSERT_NE(_repTypeNames_, nullptr);
    // One more name than there are types, because index 0 holds the base name. Type 25 is thus
    // named at index 25, although the type list has it at 23.
    ASSERT_EQ(_repTypeNames_->getCount(), 28);
    const std::pair<int, const char*> names[] = {
        {0, "QVBaseRepresentationType"},
        {1, "QVMelodyRepresentationType"},
        {6, "QVNoteRepresentationType"},
        {17, "QVEditorRhythmNoteSeparatorRepType"},
        {24, "QVArrangementScoreNoteRepType"},
        {25, "QVScoreNoteRepType"},
        {27, "OVEditorNoteRepType"},
    };
    for (auto [number, name] : names)
        EXPECT_STREQ(static_cast<KTString*>(_repTypeNames_->getObjectAtIndex(number))->getCString(), name) << number;
}

} // namespace
