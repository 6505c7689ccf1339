/*
 * Checks how two records are compared by one sort ordering or by a list of them. The helpers put
 * values into dictionaries under a key, and compareUsingSortOrderings reads that key from both
 * records and answers -1, 0 or 1. Its last argument may be a single ordering or a list, in which a
 * later ordering decides just when the earlier ones tie. The remaining tests cover the rules for
 * direction and nil, the formatter or function that may replace the usual comparison, and the
 * description.
 */
#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Model/KTSortOrdering.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A record whose "value" is the given object (nil leaves the key out).
KTDictionary* holding(KTObject* value)
{
    KTDictionary* d = KTDictionary::create();
    if (value)
        d->setObjectForKey(value, KTSTR("value"));
    return d;
}

KTDictionary* person(const char* last, const char* first)
{
    return KTDictionary::createWithObjectsAndKeys(str(last), KTSTR("last"), str(first), KTSTR("first"), nullptr);
}

KTSortOrdering* by(const char* key, KTSortOrderDirection direction)
{
    return KTSortOrdering::createWithKeyAndDirection(str(key), direction);
}

int compareValues(KTObject* a, KTObject* b, KTSortOrderDirection direction)
{
    return compareUsingSortOrderings(holding(a), holding(b), by("value", direction));
}

// The longer string comes first: for "long" and "s" this gives 1 - 4 = -3. The caller sees -1, so
// just the sign counts.
int reversedLength(KTObject* a, KTObject* b, void*)
{
    return static_cast<KTString*>(b)->getLength() - static_cast<KTString*>(a)->getLength();
}

} // namespace

TEST(KTSortOrdering, SeveralKeysBreakTies)
{
    ScopedPool pool;
    KTList* orderings = KTList::createWithObjects(by("last", KTSortAscending), by("first", KTSortAscending), nullptr);
    EXPECT_EQ(compareUsingSortOrderings(person("Meier", "Anna"), person("Meier", "Bert"), orderings), -1);
    // The last names decide at once. Had the first names been used, Bert against Zoe would give
    // -1.
    EXPECT_EQ(compareUsingSortOrderings(person("Meier", "Bert"), person("Adams", "Zoe"), orderings), 1);
    EXPECT_EQ(compareUsingSortOrderings(person("Meier", "Anna"), person("Meier", "Anna"), orderings), 0);
    // Without orderings nothing can tell the records apart, so they tie.
    EXPECT_EQ(compareUsingSortOrderings(person("Meier", "Anna"), person("Adams", "Zoe"), KTList::getEmptyList()), 0);

    KTList* people = KTList::createWithObjects(person("Meier", "Bert"), person("Adams", "Zoe"), person("Meier", "Anna"), nullptr);
    // The comparison serves directly as the sort callback, with the orderings passed as its user
    // data.
    people->sortByFunction(compareUsingSortOrderings, orderings);
    std::string order;
    for (int i = 0; i < people->getCount(); ++i)
        order += textOf(static_cast<KTString*>(static_cast<KTDictionary*>(people->getObjectAtIndex(i))->getObjectForKey(KTSTR("first")))) + " ";
    // Zoe leads because Adams sorts before Meier; Anna and Bert then share a last name and are
    // ordered by first name.
    EXPECT_EQ(order, "Zoe Anna Bert ");
}

TEST(KTSortOrdering, DirectionRules)
{
    ScopedPool pool;
    KTNumber* three = KTNumber::createWithIntValue(3);
    KTNumber* five = KTNumber::createWithIntValue(5);
    struct Case {
        const char* what;
        KTObject* a;
        KTObject* b;
        KTSortOrderDirection direction;
        int expected;
    };
    // The third row takes its expected value from compareTo, so the test does not fix which case
    // sorts first. Case-insensitive descending reverses strings only: numbers and nil keep their
    // ascending result, while plain descending reverses them too.
    const Case cases[] = {
        {"case only, ascending", str("abc"), str("ABC"), KTSortCaseInsensitiveAscending, 0},
        {"case only, descending", str("abc"), str("ABC"), KTSortCaseInsensitiveDescending, 0},
        {"case only, case-sensitive", str("abc"), str("ABC"), KTSortAscending, str("abc")->compareTo(str("ABC"))},
        {"lower before capital", str("apple"), str("Banana"), KTSortCaseInsensitiveAscending, -1},
        {"lower before capital, reversed", str("apple"), str("Banana"), KTSortCaseInsensitiveDescending, 1},
        {"numbers ignore 3", three, five, KTSortCaseInsensitiveDescending, -1},
        {"numbers descending", three, five, KTSortDescending, 1},
        {"nil first", nullptr, three, KTSortAscending, -1},
        {"nil last when descending", nullptr, three, KTSortDescending, 1},
        {"nil keeps its place under 3", nullptr, three, KTSortCaseInsensitiveDescending, -1},
        {"both nil", nullptr, nullptr, KTSortDescending, 0},
        {"an undefined direction ascends", three, five, KTSortOrderDirection(9), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compareValues(c.a, c.b, c.direction), c.expected) << c.what;
}

TEST(KTSortOrdering, FormattersAndComparisonFunctions)
{
    ScopedPool pool;
    KTSortOrdering* ordering = by("value", KTSortAscending);
    KTNumberFormatter* plain = KTNewObject<KTNumberFormatter>();
    ordering->setFormatter(plain);
    // The ordering keeps its own reference, so the formatter stays usable after this release.
    plain->release();
    EXPECT_EQ(compareUsingSortOrderings(holding(KTNumber::createWithIntValue(10)), holding(KTNumber::createWithIntValue(9)), ordering), -1)
        << "compared as text, ten sorts before nine";

    // With the formatter gone, the function gets the strings themselves and not formatted text.
    ordering->setFormatter(nullptr);
    ordering->setComparisonFunction(reversedLength);
    EXPECT_EQ(compareUsingSortOrderings(holding(str("long")), holding(str("s")), ordering), -1);
    // Nil is dealt with before the function is called; reversedLength would otherwise ask a nil
    // string for its length.
    EXPECT_EQ(compareUsingSortOrderings(holding(nullptr), holding(str("s")), ordering), -1) << "the nil rule stays";
    // The direction applies to the function's result as well, which turns -1 into 1.
    ordering->setDirection(KTSortDescending);
    EXPECT_EQ(compareUsingSortOrderings(holding(str("long")), holding(str("s")), ordering), 1);
    EXPECT_EQ(ordering->getComparisonFunction(), &reversedLength);
}

TEST(KTSortOrdering, Description)
{
    ScopedPool pool;
    KTSortOrdering* ordering = by("name", KTSortCaseInsensitiveAscending);
    const std::string description = textOf(ordering->getObjectDescription());
    // The qualified call bypasses the override and gives the part that KTObject contributes, so
    // the test need not know its wording.
    const std::string base = textOf(ordering->KTObject::getObjectDescription());
    EXPECT_EQ(description, base + " key:name direction:case insensitive ascending");
    // A value outside the enumeration is described as undefined, although it still compares as
    // ascending.
    ordering->setDirection(KTSortOrderDirection(7));
    EXPECT_NE(textOf(ordering->getObjectDescription()).find("direction:undefined"), std::string::npos);
}
