/*
 * Checks what an object provider answers by itself, how it buffers the lists a subclass supplies,
 * and how the provider and object pool shared by the class are held. A counting subclass shows
 * when the buffer answers and when the question goes through. Shared values are set back to null,
 * since they would outlast the pool that owns the objects.
 */
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTObjectProvider.h"
#include "KTFoundation/Strings/KTString.h"

#include <gtest/gtest.h>

namespace {
// Answers a new list for "QVTrack" and nothing for other classes, counting
// the questions.
class KTTestTrackProvider : public KTObjectProvider {
public:
    int questions = 0;
    KTList* getObjectsForClassDescriptionNameAndQualifier(KTString* className, KTQualifier*, KTList*) override
    {
        ++questions;
        if (!className->isEqualToCString("QVTrack"))
            return nullptr;
        // A new list for each question lets a test tell a buffered answer from a fresh one by
        // comparing pointers.
        return KTList::createWithObjects(KTSTR("track 1"), KTSTR("track 2"), nullptr);
    }
};

// Keeps the concrete type, so tests can reach members of a subclass such as the counter. Needs a
// pool on the calling thread.
template <class T>
T* makeAutoreleased()
{
    T* object = new T;
    object->_initNewObject();
    object->autorelease();
    return object;
}
} // namespace

TEST(KTObjectProvider, TheBaseAnswersNothingAndBuffersNothing)
{
    ScopedPool pool;
    KTObjectProvider* provider = makeAutoreleased<KTObjectProvider>();
    EXPECT_EQ(provider->getObjectsForClassDescriptionNameAndQualifier(KTSTR("QVTrack"), nullptr, nullptr), nullptr);
    EXPECT_EQ(provider->getObjectForGlobalID(nullptr), nullptr);
    EXPECT_EQ(provider->getBufferedObjectsForClassDescriptionName(KTSTR("QVTrack")), nullptr);
    // Removing a name that was never buffered must simply do nothing.
    provider->removeBufferedObjectsForClassDescriptionName(KTSTR("QVTrack"));
}

// The counter tells the story: one question for the first list, two more for the class without an
// answer, and a fourth after the buffered list was removed.
TEST(KTObjectProvider, AnswersAreBufferedUntilRemoved)
{
    ScopedPool pool;
    KTTestTrackProvider* provider = makeAutoreleased<KTTestTrackProvider>();
    KTList* first = provider->getBufferedObjectsForClassDescriptionName(KTSTR("QVTrack"));
    ASSERT_NE(first, nullptr);
    // The name is a separate string object, so the buffer finds its entry by text and not by
    // identity.
    EXPECT_EQ(provider->getBufferedObjectsForClassDescriptionName(KTString::createWithCString("QVTrack")), first);
    EXPECT_EQ(provider->questions, 1);
    // A nil answer is asked again every time.
    provider->getBufferedObjectsForClassDescriptionName(KTSTR("QVNote"));
    provider->getBufferedObjectsForClassDescriptionName(KTSTR("QVNote"));
    EXPECT_EQ(provider->questions, 3);
    provider->removeBufferedObjectsForClassDescriptionName(KTSTR("QVTrack"));
    KTList* second = provider->getBufferedObjectsForClassDescriptionName(KTSTR("QVTrack"));
    EXPECT_NE(second, first);
    EXPECT_EQ(provider->questions, 4);
}

TEST(KTObjectProvider, TheDefaultProviderAndPoolAreRetainedWhileSet)
{
    ScopedPool pool;
    // Expects a clean start, so any test that sets the default provider has to clear it again.
    EXPECT_EQ(KTObjectProvider::getDefaultProvider(), nullptr);
    KTObjectProvider* first = makeAutoreleased<KTObjectProvider>();
    KTObjectProvider* second = makeAutoreleased<KTObjectProvider>();
    const int count = first->getRetainCount();
    KTObjectProvider::setDefaultProvider(first);
    EXPECT_EQ(first->getRetainCount(), count + 1);
    // Setting the same provider again must neither add a hold nor lose the existing one.
    KTObjectProvider::setDefaultProvider(first);
    EXPECT_EQ(first->getRetainCount(), count + 1);
    KTObjectProvider::setDefaultProvider(second);
    EXPECT_EQ(first->getRetainCount(), count);
    EXPECT_EQ(KTObjectProvider::getDefaultProvider(), second);
    // Drops the hold on the second provider before the pool goes; the next run of this test also
    // relies on the null.
    KTObjectProvider::setDefaultProvider(nullptr);

    KTObject* store = makeAutoreleased<KTObject>();
    KTObjectProvider::setObjectPool(store);
    // The object pool belongs to the class, so a provider that never had it set returns the same
    // store.
    EXPECT_EQ(second->getObjectPool(), store);
    EXPECT_EQ(KTObjectProvider::_getObjectPool(), store);
    KTObjectProvider::setObjectPool(nullptr);
}
