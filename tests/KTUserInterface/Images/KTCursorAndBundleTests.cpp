// Cursors (image and hot spot, the current cursor) and helper bundles loaded
// from a frameworks folder: the tests build a complete helper bundle and one
// that lacks its colour-panel entry point.
#include "KTImageTestSupport.h"

#include "KTUserInterface/Graphics/KTCocoaBundle.h"
#include "KTUserInterface/Graphics/KTCursor.h"
#include "Platform/System/PlatformBundle.h"
#include "KTFoundation/Strings/KTSystemText.h"

#include <filesystem>

namespace {

TEST(KTCursorTest, KeepsItsHotSpotAndRetainsItsImageOnce)
{
    // The pool has to outlive the lookups below: the factory's cursor belongs to it, and the KTRef
    // adds a reference of its own.
    ScopedPool pool;
    KTRef<KTImage> image = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    image->initOffscreenBitmapWithSize(KTMakeSize(16, 16));
    // Counts are compared with this starting value, so the test depends only on what the cursor
    // adds.
    const int before = image->getRetainCount();
    KTRef<KTCursor> cursor = KTRef<KTCursor>::retain(KTCursor::createWithImageAndHotSpot(image.get(), KTMakePoint(3, 4)));
    EXPECT_EQ(cursor->getHotSpot().x, 3);
    EXPECT_EQ(cursor->getHotSpot().y, 4);
    EXPECT_EQ(cursor->getImage(), image.get());
    EXPECT_EQ(image->getRetainCount(), before + 1);
    // Setting the image it already holds must come out even: the count stays at before + 1,
    // neither doubled nor dropped.
    cursor->setImage(image.get());
    EXPECT_EQ(image->getRetainCount(), before + 1);
    cursor->setImage(nullptr);
    EXPECT_EQ(image->getRetainCount(), before);
}

TEST(KTCursorTest, CurrentCursorIsRetainedUntilReplaced)
{
    KTCursor* first = nullptr;
    {
        // When this inner pool ends, the factory's reference goes with it. The count of 1 checked
        // afterwards is therefore the one held by the current-cursor slot.
        ScopedPool pool;
        first = KTCursor::createWithImageAndHotSpot(nullptr, KTMakePoint(0, 0));
        KTCursor::setCurrentCursor(first);
    }
    EXPECT_EQ(KTCursor::getCurrentCursor(), first);
    EXPECT_EQ(first->getRetainCount(), 1);
    {
        ScopedPool pool;
        // This extra reference keeps the cursor alive for the checks after its replacement. The
        // count goes from 1 to 2, stays 2 while the pool holds the slot's former reference, and
        // falls to 1 when the pool ends.
        first->retain();
        KTCursor::setCurrentCursor(nullptr);
        EXPECT_EQ(first->getRetainCount(), 2) << "handed to the pool, not released at once";
    }
    EXPECT_EQ(first->getRetainCount(), 1);
    first->release();
    EXPECT_FALSE(KTCursor::getCurrentCursor());
}

TEST(KTCursorTest, PlatformCursorNeedsAnImage)
{
    ScopedPool pool;
    KTRef<KTCursor> empty = KTRef<KTCursor>::retain(KTCursor::createWithImageAndHotSpot(nullptr, KTMakePoint(1, 1)));
    EXPECT_FALSE(empty->createPlatformCursor());
}

class KTHelperBundleTest : public testing::Test {
protected:
    // The bundle state outlives a single test, so it is reset here; otherwise the next test would
    // inherit this one's folder and its remembered answer.
    void TearDown() override { _KTResetCocoaBundleState(nullptr); }
    std::string folder(const char* name) const { return std::string(KT_TEST_HELPER_FRAMEWORKS_DIR) + "/" + name; }
    // As a member, the pool lasts through the test body and TearDown, so the strings made along
    // the way stay valid.
    ScopedPool pool;
};

TEST_F(KTHelperBundleTest, HelperBundleIsInitialisedExactlyOnce)
{
    // The folder must be set before availability is first asked for, because that first answer is
    // remembered.
    _KTResetCocoaBundleState(KTStringForSystemText(folder("Complete").c_str()));
    void* bundle = KTCocoaBundle::getLoadedBundleWithPosixPath(KTStringForSystemText((folder("Complete") + "/KTUserInterfaceCocoaBundle.bundle").c_str()));
    ASSERT_TRUE(bundle);
    // The counter lives inside the bundle and is reached through its exported function. The check
    // works only if this handle and the one loaded on demand share one copy of the bundle.
    auto counter = reinterpret_cast<int* (*)()>(PlatformGetBundleFunction(bundle, "testHelperInitializeCounter"));
    ASSERT_TRUE(counter);
    const int before = *counter();
    // Three questions and one explicit call with the handle add up to a single initialisation.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(cocoaBundleIsAvailable());
    InitializeKTUserInterfaceCocoaBundleIfNecessary(bundle);
    EXPECT_EQ(*counter() - before, 1);

    // These are static because only a lambda without captures converts to the plain function
    // pointer the panel takes.
    static float picked[4];
    static long pickedRefcon;
    const int result = runCocoaColorPanel(
        [](long refcon, float r, float g, float b, float a) {
            pickedRefcon = refcon;
            picked[0] = r, picked[1] = g, picked[2] = b, picked[3] = a;
        },
        42, 1, 0.25f, 0, 1);
    // The helper's return value 7 and the refcon 42 must come through unchanged, and green 0.25
    // comes back as 1 - 0.25 = 0.75.
    EXPECT_EQ(result, 7);
    EXPECT_EQ(pickedRefcon, 42);
    EXPECT_FLOAT_EQ(picked[1], 0.75f);
    PlatformUnloadBundle(bundle);
}

TEST_F(KTHelperBundleTest, WithoutABundleTheAnswerIsFalseAndLoadingIsNotRetried)
{
    // The process id keeps simultaneous runs apart, and a folder left by an earlier run is removed
    // first.
    const std::string empty = std::filesystem::temp_directory_path().string() + "/kt-frameworks-" + std::to_string(getpid());
    std::filesystem::remove_all(empty);
    std::filesystem::create_directories(empty);
    _KTResetCocoaBundleState(KTStringForSystemText(empty.c_str()));
    EXPECT_FALSE(cocoaBundleIsAvailable());
    // The bundle appearing later changes nothing: loading was tried.
    std::filesystem::create_directory_symlink(folder("Complete") + "/KTUserInterfaceCocoaBundle.bundle", empty + "/KTUserInterfaceCocoaBundle.bundle");
    EXPECT_FALSE(cocoaBundleIsAvailable());
    // The null callback is never reached, since without a bundle the answer is 0 straight away.
    EXPECT_EQ(runCocoaColorPanel(nullptr, 0, 0, 0, 0, 0), 0);
    _KTResetCocoaBundleState(KTStringForSystemText(empty.c_str()));
    EXPECT_TRUE(cocoaBundleIsAvailable()) << "found once tried afresh";
    // This removes the symbolic link itself and leaves the bundle it points to in place.
    std::filesystem::remove_all(empty);
}

TEST_F(KTHelperBundleTest, BundleLackingAnEntryPointIsUnavailable)
{
    _KTResetCocoaBundleState(KTStringForSystemText(folder("Incomplete").c_str()));
    EXPECT_FALSE(cocoaBundleIsAvailable());
    void* bundle = KTCocoaBundle::getLoadedBundleWithName(str("KTUserInterfaceCocoaBundle.bundle"));
    ASSERT_TRUE(bundle) << "the bundle itself loads";
    // Even an explicit request must not run the initialiser of a bundle that lacks an entry point,
    // which is why the counter is later expected to be 0 outright and not compared with an earlier
    // value.
    InitializeKTUserInterfaceCocoaBundleIfNecessary(bundle);
    EXPECT_EQ(runCocoaColorPanel(nullptr, 0, 0, 0, 0, 0), 0);
    auto counter = reinterpret_cast<int* (*)()>(PlatformGetBundleFunction(bundle, "testHelperInitializeCounter"));
    ASSERT_TRUE(counter);
    EXPECT_EQ(*counter(), 0);
    PlatformUnloadBundle(bundle);
}

TEST_F(KTHelperBundleTest, OnlyFoldersAreLoaded)
{
    const std::string file = folder("Complete") + "/KTUserInterfaceCocoaBundle.bundle/KTUserInterfaceCocoaBundle.so";
    // The file has to exist, or the refusal below would prove nothing about folders.
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_FALSE(KTCocoaBundle::getLoadedBundleWithPosixPath(KTStringForSystemText(file.c_str())));
    EXPECT_FALSE(KTCocoaBundle::getLoadedBundleWithPosixPath(nullptr));
    EXPECT_FALSE(KTCocoaBundle::getLoadedBundleWithPosixPath(str("/no/such/Folder.bundle")));
    _KTResetCocoaBundleState(KTStringForSystemText(folder("Complete").c_str()));
    EXPECT_FALSE(KTCocoaBundle::getLoadedBundleWithName(nullptr));
    // From the Complete folder this path leads to a bundle that does exist, so the refusal comes
    // from the path parts in the name.
    EXPECT_FALSE(KTCocoaBundle::getLoadedBundleWithName(str("../Complete/KTUserInterfaceCocoaBundle.bundle")));
}

} // namespace
