// The in-memory pasteboards: items and flavours, promises kept on request,
// ownership, and contents another program put.
#include "Platform/Events/PlatformPasteboard.h"

#include <gtest/gtest.h>

using namespace Platform;

namespace {

// Flavours are put on in-memory pasteboards and read back, and the status codes show which
// operations are refused. A promised flavour starts without data: the first read calls the
// registered keeper, which puts the data on the same pasteboard under the same item and flavour
// before the read returns. Contents set as another program's block writing until clear() makes
// this process the owner. The last test covers the server that hands out pasteboards by name.
std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Keeps the order in which the pasteboard lists the flavours. A failed copy is reported as a test
// failure but does not stop the calling test.
std::vector<std::string> flavorNames(Pasteboard& pasteboard, PasteboardItemIdentifier item)
{
    std::vector<PasteboardFlavor> flavors;
    EXPECT_EQ(pasteboard.copyItemFlavors(item, flavors), PasteboardNoError);
    std::vector<std::string> names;
    for (const PasteboardFlavor& flavor : flavors)
        names.push_back(flavor.name);
    return names;
}

struct Keeper {
    int calls = 0;
    std::string supplied = "kept";
    // Static so that it can be registered as a plain callback; the context pointer brings the
    // Keeper back.
    static int keep(Pasteboard& pasteboard, PasteboardItemIdentifier item, const std::string& flavor, void* context)
    {
        auto* keeper = static_cast<Keeper*>(context);
        ++keeper->calls;
        // Reports success without putting any data, so the pasteboard has to notice by itself that
        // the promise was not kept.
        if (keeper->supplied.empty())
            return PasteboardNoError;
        // The item number is added to the text, so the data shows which item was asked for: item 2
        // yields "kept2".
        return pasteboard.putItemFlavor(item, flavor, bytes(keeper->supplied + std::to_string(item)), false, 0);
    }
};

} // namespace

TEST(PlatformPasteboard, ItemsGrowByIdentifierAndRefuseADuplicateFlavor)
{
    Pasteboard pasteboard("test");
    ASSERT_EQ(pasteboard.clear(), PasteboardNoError);
    EXPECT_EQ(pasteboard.putItemFlavor(1, "text", bytes("a"), false, 0), PasteboardNoError);
    EXPECT_EQ(pasteboard.putItemFlavor(2, "text", bytes("b"), false, 0), PasteboardNoError);
    EXPECT_EQ(pasteboard.putItemFlavor(1, "url", bytes("u"), false, PasteboardFlavorSenderOnly | 6), PasteboardNoError);
    // A flavour has to be unique within its own item only. Items 1 and 2 both hold "text", but a
    // second "text" on item 1 is refused.
    EXPECT_EQ(pasteboard.putItemFlavor(1, "text", bytes("c"), false, 0), PasteboardDuplicateFlavorError);
    EXPECT_EQ(pasteboard.putItemFlavor(0, "text", bytes("c"), false, 0), PasteboardBadItemError);

    size_t count = 0;
    ASSERT_EQ(pasteboard.getItemCount(count), PasteboardNoError);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(flavorNames(pasteboard, 1), (std::vector<std::string>{"text", "url"}));
    std::vector<PasteboardFlavor> flavors;
    pasteboard.copyItemFlavors(1, flavors);
    EXPECT_EQ(flavors[1].flags, PasteboardFlavorSenderOnly) << "only the sender-only bit is kept";

    std::vector<uint8_t> data;
    EXPECT_EQ(pasteboard.copyItemFlavorData(2, "text", data), PasteboardNoError);
    EXPECT_EQ(data, bytes("b"));
    // Item 2 exists but has no "url", while item 7 does not exist at all; the two failures give
    // different codes.
    EXPECT_EQ(pasteboard.copyItemFlavorData(2, "url", data), PasteboardBadFlavorError);
    EXPECT_EQ(pasteboard.copyItemFlavorData(7, "text", data), PasteboardBadItemError);
    PasteboardItemIdentifier item = 0;
    // Indexes start at 1, so with two items both 3 and 0 are out of range.
    EXPECT_EQ(pasteboard.getItemIdentifier(3, item), PasteboardBadIndexError);
    EXPECT_EQ(pasteboard.getItemIdentifier(0, item), PasteboardBadIndexError);
}

TEST(PlatformPasteboard, APromiseIsKeptOnceWhenRead)
{
    Pasteboard pasteboard("test");
    Keeper keeper;
    pasteboard.clear();
    pasteboard.setPromiseKeeper(&Keeper::keep, &keeper);
    ASSERT_EQ(pasteboard.putItemFlavor(2, "text", {}, true, 0), PasteboardNoError);
    EXPECT_EQ(keeper.calls, 0) << "nothing is asked for before a reader wants it";

    std::vector<uint8_t> data;
    EXPECT_EQ(pasteboard.copyItemFlavorData(2, "text", data), PasteboardNoError);
    EXPECT_EQ(data, bytes("kept2"));
    // The second read is answered from the data the keeper stored, so the call count stays at 1.
    EXPECT_EQ(pasteboard.copyItemFlavorData(2, "text", data), PasteboardNoError);
    EXPECT_EQ(keeper.calls, 1);
    // The keeper could put this flavour while it was still a promise. Once filled it counts as an
    // ordinary flavour, and another put is a duplicate.
    EXPECT_EQ(pasteboard.putItemFlavor(2, "text", bytes("again"), false, 0), PasteboardDuplicateFlavorError);
}

TEST(PlatformPasteboard, AnUnkeptPromiseFailsTheRead)
{
    Pasteboard pasteboard("test");
    pasteboard.clear();
    pasteboard.putItemFlavor(1, "text", {}, true, 0);
    std::vector<uint8_t> data;
    EXPECT_EQ(pasteboard.copyItemFlavorData(1, "text", data), PasteboardNoPromiseKeeperError);

    Keeper silent;
    silent.supplied.clear();
    pasteboard.setPromiseKeeper(&Keeper::keep, &silent);
    EXPECT_EQ(pasteboard.copyItemFlavorData(1, "text", data), PasteboardNoPromiseKeeperError);
    // The first read failed before any keeper was set, so only the second one is counted.
    EXPECT_EQ(silent.calls, 1);
    // The pasteboard was given a raw pointer to silent, which is destroyed first because it was
    // declared later. After this call a read fails without using that pointer.
    pasteboard.forgetPromiseKeeperContext(&silent);
    EXPECT_EQ(pasteboard.copyItemFlavorData(1, "text", data), PasteboardNoPromiseKeeperError);
    EXPECT_EQ(silent.calls, 1) << "a forgotten keeper is not called";
}

TEST(PlatformPasteboard, AnotherProgramsContentsMustBeClearedBeforeWriting)
{
    Pasteboard pasteboard("test");
    PasteboardForeignItem item;
    item.flavors.push_back({"text", bytes("theirs")});
    pasteboard.setForeignContents({item, item});
    EXPECT_FALSE(pasteboard.isOwnedByThisProcess());
    // Even an item number not yet in use is refused, and the two foreign items stay as they were.
    EXPECT_EQ(pasteboard.putItemFlavor(3, "text", bytes("mine"), false, 0), PasteboardNotOwnerError);
    size_t count = 0;
    pasteboard.getItemCount(count);
    EXPECT_EQ(count, 2u);

    pasteboard.clear();
    EXPECT_TRUE(pasteboard.isOwnedByThisProcess());
    pasteboard.getItemCount(count);
    EXPECT_EQ(count, 0u);
}

TEST(PlatformPasteboard, TheServerSharesNamedPasteboardsAndMakesUniqueOnes)
{
    InMemoryPasteboardServer server;
    std::shared_ptr<Pasteboard> general = server.getPasteboard(kGeneralPasteboardName);
    EXPECT_EQ(server.getPasteboard(kGeneralPasteboardName), general);
    EXPECT_NE(server.getPasteboard(kFindPasteboardName), general);
    std::shared_ptr<Pasteboard> first = server.getPasteboard("");
    // The same argument gives a new pasteboard with its own name each time, whereas the general
    // name above gives the same object twice.
    std::shared_ptr<Pasteboard> second = server.getPasteboard("");
    EXPECT_NE(first, second);
    EXPECT_NE(first->getName(), second->getName());
}
