// Table columns and the cell prototypes: defaults, titles, sorting, the
// geometry description, formatters, minimum sizes and the check box's tracking.
#include "KTTableTestSupport.h"

#include "Controls/KTButtonTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Tables/KTTableDataField.h"
#include "KTUserInterface/Tables/KTTableHeaderField.h"
#include "KTUserInterface/Tables/KTTablePopUpDataField.h"
#include "KTUserInterface/Text/KTFont.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Sorted, because the order in which a dictionary lists its keys is not something to test against.
// The casts are used unchecked, so the argument must be a dictionary whose keys are strings.
std::vector<std::string> keysOf(KTObject* description)
{
    std::vector<std::string> keys;
    KTList* all = KTCast<KTDictionary>(description)->getAllKeys();
    for (int i = 0; i < all->getCount(); ++i)
        keys.push_back(utf8(KTCast<KTString>(all->getObjectAtIndex(i))));
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST_F(TableTest, ANewColumnHasItsDefaultsAndPrototypes)
{
    KTRef<KTTableColumn> column = KTRef<KTTableColumn>::adopt(KTNewObject<KTTableColumn>());
    EXPECT_EQ(column->getWidth(), 100);
    // These are the limits that sizeColumnsToFit keeps to, so changing them also changes the
    // results expected in the layout tests.
    EXPECT_EQ(column->getMinWidth(), 20);
    EXPECT_EQ(column->getMaxWidth(), 2000);
    EXPECT_EQ(utf8(column->getTitle()), "Column");
    // A column is usable without further setup: it makes its own header and data prototypes, and
    // the casts check that they are of the table's field classes.
    EXPECT_NE(KTCast<KTTableHeaderField>(column->getHeaderPrototype()), nullptr);
    EXPECT_NE(KTCast<KTTableDataField>(column->getDataPrototype()), nullptr);
    EXPECT_EQ(column->getIdentifier(), nullptr);
    EXPECT_EQ(column->getSortOrderDirection(), 0);
    for (bool flag : {column->isEditable(), column->isSorting(), column->isSortingAllowed(), column->dataPrototypeTracksMouseDown(),
             column->shouldUseFormatterToSort()})
        EXPECT_FALSE(flag);
    // The setter stores 5 as it is, although the minimum is 20. Such a width is brought into the
    // limits when the table sizes its columns to fit.
    column->setWidth(5);
    EXPECT_EQ(column->getWidth(), 5) << "the limits bind only mouse resizing";
    // The prototype exists from the start but has no formatter yet, so the column has none to pass
    // on.
    EXPECT_EQ(column->getDataFormatter(), nullptr);
}

TEST_F(TableTest, AnEqualTitleKeepsTheTitleObject)
{
    KTRef<KTTableColumn> column = KTRef<KTTableColumn>::adopt(KTNewObject<KTTableColumn>());
    column->setTitle(KTString::createWithCString("Name"));
    // Kept as an address, to tell the first title object from an equal one.
    KTString* first = column->getTitle();
    // A second object with the same text. The column compares the contents and keeps the object it
    // has, so whoever holds the old title still holds the current one.
    column->setTitle(KTString::createWithCString("Name"));
    EXPECT_EQ(column->getTitle(), first);
    // Null is allowed and really clears the title; it is neither ignored nor replaced by the
    // default "Column".
    column->setTitle(nullptr);
    EXPECT_EQ(column->getTitle(), nullptr);
}

TEST_F(TableTest, GeometryDescriptionsCarryWidthAndSortingAndAStringIdentifier)
{
    KTRef<KTTableColumn> column = KTRef<KTTableColumn>::adopt(KTNewObject<KTTableColumn>());
    // Without an identifier the key is left out and not stored as something empty. Width and
    // sorting are present even at their defaults.
    EXPECT_EQ(keysOf(column->getGeometryDescription()), (std::vector<std::string>{"isSorting", "sortOrderDirection", "width"}));
    column->setIdentifier(KTSTR("name"));
    column->setWidth(70);
    column->setSortOrderDirection(1);
    column->setIsSorting(true);
    KTDictionary* description = KTCast<KTDictionary>(column->getGeometryDescription());
    EXPECT_EQ(keysOf(description), (std::vector<std::string>{"identifier", "isSorting", "sortOrderDirection", "width"}));
    EXPECT_EQ(utf8(KTCast<KTString>(description->getObjectForKey(KTSTR("identifier")))), "name");
    EXPECT_EQ(KTCast<KTNumber>(description->getObjectForKey(KTSTR("width")))->getFloatValue(), 70);
    // The flag is stored as the number 1, a form that can also be written to a preferences file.
    EXPECT_EQ(KTCast<KTNumber>(description->getObjectForKey(KTSTR("isSorting")))->getIntValue(), 1);

    KTRef<KTTableColumn> other = KTRef<KTTableColumn>::adopt(KTNewObject<KTTableColumn>());
    // A number cannot serve as the name in a saved layout, so the preference identifier falls back
    // on the title. The identifier itself stays what it was.
    other->setIdentifier(KTNumber::createWithIntValue(7));
    other->setTitle(KTSTR("Level"));
    EXPECT_EQ(utf8(other->getPreferenceIdentifier()), "Level") << "any other identifier stands by the title";
    // The description names "name" while this column's identifier is 7. A column applies what it
    // is handed without comparing; finding the right column for an entry is the table's part.
    other->setGeometryWithDescription(description);
    EXPECT_EQ(other->getWidth(), 70);
    EXPECT_TRUE(other->isSorting());
    EXPECT_EQ(other->getSortOrderDirection(), 1);
    EXPECT_EQ(other->getIdentifier()->isEqualTo(KTNumber::createWithIntValue(7)), true) << "the identifier is not applied";
}

TEST_F(TableTest, OnlyAPlainDictionaryOfNumbersChangesTheGeometry)
{
    // The column is placed in a table so that unwanted sort requests would show up at the data
    // source.
    KTTableView* t = makeTable(1, 2);
    KTTableColumn* column = t->getTableColumnAtIndex(0);
    KTDictionary* wrongValue = KTNewObject<KTDictionary>();
    wrongValue->autorelease();
    wrongValue->setObjectForKey(KTSTR("wide"), KTSTR("width"));
    KTDictionary* empty = KTNewObject<KTDictionary>();
    empty->autorelease();
    // Null, a list, a dictionary with text as width, an empty dictionary and a bare string. Each
    // must be passed over quietly, since a stored description may hold something unexpected.
    KTObject* descriptions[] = {nullptr, KTList::createWithObjects(KTSTR("width"), nullptr), wrongValue, empty, KTSTR("width")};
    // They are applied one after another to the same column and checked once at the end, so a
    // change made by any of them would show.
    for (KTObject* description : descriptions)
        column->setGeometryWithDescription(description);
    EXPECT_EQ(column->getWidth(), 100);
    EXPECT_FALSE(column->isSorting());
    EXPECT_EQ(source->sortRequests, 0);

    // Holds a single key, so the width must keep its value: what a description lacks is left
    // alone.
    KTDictionary* sorting = KTNewObject<KTDictionary>();
    sorting->autorelease();
    sorting->setObjectForKey(KTNumber::createWithIntValue(1), KTSTR("isSorting"));
    column->setGeometryWithDescription(sorting);
    EXPECT_TRUE(column->isSorting());
    // Only the flag changes, hence one request. The direction is not mentioned and must not cause
    // a second.
    EXPECT_EQ(source->sortRequests, 1) << "the table asks its data source to sort once";
}

TEST_F(TableTest, SortingChangesReachTheDataSourceOnlyInATable)
{
    KTRef<KTTableColumn> loose = KTRef<KTTableColumn>::adopt(KTNewObject<KTTableColumn>());
    // Without a table there is nobody to ask for a sort; the column must simply take the flag.
    loose->setIsSorting(true);
    KTTableView* t = makeTable(1, 2);
    KTTableColumn* column = t->getTableColumnAtIndex(0);
    // The flag and the direction ask for one sort each. Allowing sorting changes only what is
    // permitted, not the present order, so the total is two.
    column->setIsSorting(true);
    column->setSortOrderDirection(1);
    column->setSortingAllowed(true);
    EXPECT_EQ(source->sortRequests, 2);
}

TEST_F(TableTest, DataFieldsConvertThroughTheirFormatter)
{
    KTRef<KTTableDataField> field = KTRef<KTTableDataField>::adopt(KTNewObject<KTTableDataField>());
    // With no formatter set, a string goes in and a string comes out; the text "12" is not turned
    // into a number.
    field->setObjectValue(KTSTR("12"));
    EXPECT_EQ(utf8(field->getTitle()), "12") << "without formatter the control's own conversion";
    EXPECT_NE(KTCast<KTString>(field->getObjectValue()), nullptr);
    KTRef<KTNumberFormatter> formatter = KTRef<KTNumberFormatter>::adopt(KTNewObject<KTNumberFormatter>());
    // One decimal place is enough for 3.5, so the value can come back without loss.
    formatter->setPrecision(1);
    field->setFormatter(formatter.get());
    field->setObjectValue(KTNumber::createWithFloatValue(3.5f));
    // The expected text is taken from the formatter itself and not written out, so the test does
    // not depend on how the number is formatted.
    KTString* shown = formatter->getStringValueForObjectValue(KTNumber::createWithFloatValue(3.5f));
    EXPECT_EQ(utf8(field->getTitle()), utf8(shown));
    // With the formatter in place the field answers with a number again, although what it shows is
    // text.
    KTNumber* back = KTCast<KTNumber>(field->getObjectValue());
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(back->getFloatValue(), 3.5f);

    KTTableView* t = makeTable(1, 1);
    // The column keeps no formatter of its own; it answers with the one in its data prototype.
    t->getTableColumnAtIndex(0)->setDataPrototype(field.get());
    EXPECT_EQ(t->getTableColumnAtIndex(0)->getDataFormatter(), formatter.get());
}

TEST_F(TableTest, CellPrototypesHaveTheirMinimumSizesAndMargins)
{
    KTRef<KTTableDataField> text = KTRef<KTTableDataField>::adopt(KTNewObject<KTTableDataField>());
    KTFont* font = text->getUsedFont();
    ASSERT_NE(font, nullptr);
    // A precondition for the next checks: the heights are worked out from this font, and the text
    // editor must use the same one.
    ASSERT_EQ(font, KTAppearance::getCurrentAppearance()->getUserFont()) << "the user font";
    EXPECT_EQ(text->getMinFrameSize().width, 10);
    // The height follows the font. For a font 14 high the smallest cell would be 20 high, while
    // the smallest width stays at 10.
    EXPECT_EQ(text->getMinFrameSize().height, font->getHeight() + 6);
    EXPECT_EQ(text->getMargin(), 3);
    EXPECT_TRUE(text->getSmallFlag());
    KTRef<KTTableBoolDataField> check = KTRef<KTTableBoolDataField>::adopt(KTNewObject<KTTableBoolDataField>());
    // A font far taller than the box is set on purpose: the minimum must stay 12 by 12, since a
    // check box does not grow with its font.
    check->setFont(KTFont::getSystemFontOfHeight(30));
    EXPECT_EQ(check->getMinFrameSize().width, 12);
    EXPECT_EQ(check->getMinFrameSize().height, 12);
    KTRef<KTTablePopUpDataField> popUp = KTRef<KTTablePopUpDataField>::adopt(KTNewObject<KTTablePopUpDataField>());
    KTRef<KTTablePullDownDataField> pullDown = KTRef<KTTablePullDownDataField>::adopt(KTNewObject<KTTablePullDownDataField>());
    KTRef<KTTableTextDataField> editor = KTRef<KTTableTextDataField>::adopt(KTNewObject<KTTableTextDataField>());
    EXPECT_TRUE(popUp->drawsArrows());
    // The cell kinds share one margin, so that their contents line up with those of the plain data
    // field.
    for (float margin : {popUp->getMargin(), pullDown->getMargin(), editor->getMargin(), check->getMargin()})
        EXPECT_EQ(margin, 3);
    EXPECT_EQ(editor->getUsedFont(), font);
}

TEST_F(TableTest, ACheckBoxTogglesOnlyForAReleaseInside)
{
    // Shared by the cases, and therefore cleared at the start of each.
    KTRef<TestButtonActionRecorder> recorder = KTRef<TestButtonActionRecorder>::adopt(KTNewObject<TestButtonActionRecorder>());
    struct Case {
        const char* name;
        std::vector<_KTPoint> moves;
        int value;
        size_t actions;
    } cases[] = {
        {"released inside", {{5, 5}}, 1, 1},
        {"dragged out and released outside", {{5, 5}, {40, 5}}, 0, 0},
        {"dragged out and back in", {{40, 5}, {6, 6}}, 1, 1},
    };
    for (const Case& c : cases) {
        // A new check box for each case, so that the value starts at 0 and a toggle gives 1.
        KTRef<KTTableBoolDataField> check = KTRef<KTTableBoolDataField>::adopt(KTNewObject<KTTableBoolDataField>());
        check->setFrame(KTMakeRect(0, 0, 20, 18));
        check->setActionName(KTSTR("toggled"));
        check->setResponder(recorder.get());
        recorder->received.clear();
        EXPECT_TRUE(check->respondsToMouseEvents());
        // The press alone must only start the tracking; the value and the action wait for the
        // release.
        check->mouseDown(KTMakePoint(5, 5), 0, 1);
        EXPECT_TRUE(check->isTrackingPressed());
        // The press position is where the first move starts from. Afterwards this holds the latest
        // point, which is also where the button is released.
        _KTPoint last = KTMakePoint(5, 5);
        for (_KTPoint p : c.moves) {
            check->mouseMoved(p, last, 0);
            last = p;
        }
        check->mouseUp(last, 0);
        EXPECT_EQ(check->getIntValue(), c.value) << c.name;
        EXPECT_EQ(recorder->received.size(), c.actions) << c.name;
        // Tracking ends with the release in both outcomes, also when the box was left and nothing
        // toggled.
        EXPECT_FALSE(check->isTrackingPressed());
        // The object value is a number that agrees with the integer value, which is what a data
        // source gets to see.
        EXPECT_EQ(KTCast<KTNumber>(check->getObjectValue())->getIntValue(), c.value);
    }
}

} // namespace
