/*
 * Pins down what a plain KTCoder does when no subclass supplies the real coding. Serial operations
 * write a log line and decode to zero or null, while keyed ones raise an exception, so a caller
 * notices the two kinds in different ways. The cancel reason is state that stays on the coder
 * until it is replaced or cleared.
 */
#include "KTTestSupport.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

#include <gtest/gtest.h>

TEST(KTCoder, NewCoderHasEmptyUserInfoAndNothingElse)
{
    KTCoder* coder = KTNewObject<KTCoder>();
    ASSERT_NE(coder->getUserInfo(), nullptr);
    EXPECT_EQ(coder->getUserInfo()->getCount(), 0);
    EXPECT_EQ(coder->getReasonString(), nullptr);
    EXPECT_EQ(coder->getCompressor(), nullptr);
    EXPECT_FALSE(coder->supportsKeyedEncoding());
    EXPECT_FALSE(coder->supportsSerialDecoding());
    coder->release();
}

TEST(KTCoder, CancellingKeepsTheReason)
{
    ScopedPool pool;
    KTCoder* coder = KTNewObject<KTCoder>();
    KTString* reason = KTString::createWithCString("disk full");
    coder->cancelCodingWithReason(reason);
    // The count is read after the first cancel, when the coder already holds the reason. Setting
    // the same string again must leave the count as it is, neither leaking a reference nor
    // dropping one.
    int count = reason->getRetainCount();
    coder->cancelCodingWithReason(reason);
    EXPECT_EQ(reason->getRetainCount(), count);
    EXPECT_EQ(coder->getReasonString(), reason);
    coder->cancelCoding();
    EXPECT_EQ(coder->getReasonString(), nullptr);
    coder->release();
}

TEST(KTCoder, SerialOperationsItDoesNotImplementLogAndAnswerZero)
{
    KTCoder* coder = KTNewObject<KTCoder>();
    LogCapture log;
    _KTRect rect = coder->decodeRect();
    EXPECT_EQ(rect.x, 0.0f);
    EXPECT_EQ(rect.width, 0.0f);
    // Starting from 99 rather than 0 shows that the unimplemented call leaves the caller's length
    // alone.
    int length = 99;
    EXPECT_EQ(coder->decodeBytesWithReturnedLength(&length), nullptr);
    EXPECT_EQ(length, 99);
    // The value needs more than 32 bits, yet nothing is stored: the decode that follows answers 0.
    coder->encodeInt64(1LL << 40);
    EXPECT_EQ(coder->decodeInt64(), 0);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "decodeRect() not implemented by KTCoder",
                               "decodeBytesWithReturnedLength() not implemented by KTCoder",
                               "encodeInt64() not implemented by KTCoder",
                               "decodeInt64() not implemented by KTCoder",
                           }));
    coder->release();
}

TEST(KTCoder, KeyedOperationsItDoesNotImplementRaise)
{
    ScopedPool pool;
    KTCoder* coder = KTNewObject<KTCoder>();
    KTException* exception = KTCatchException([&] { coder->encodeIntForKey(3, KTSTR("count")); });
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(exception->getName()->getCString(), "KTCodingException");
    // The expected text is built from this very coder, since the message contains its own
    // description.
    std::string expected = "encodeIntForKey() not implemented by " + std::string(coder->getFlatObjectDescription()->getCString()) + ".";
    EXPECT_EQ(exception->getReason()->getCString(), expected);
    EXPECT_NE(KTCatchException([&] { coder->getRootObjectForData(nullptr); }), nullptr);
    coder->release();
}
