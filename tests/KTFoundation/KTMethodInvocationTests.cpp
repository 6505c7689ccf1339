/*
 * Checks method calls that are stored as a target, a selector, a signature string and a list of
 * argument records, and run later by name. The receiver compares the selector, reads its arguments
 * from the records by type and index, and puts a result into record 0; names it doesn't know go to
 * its base class. The tests build an invocation, invoke it, and then look at the receiver's fields
 * or at the stored result. They also cover which objects an invocation keeps alive, how it
 * converts values, what it refuses and how it survives archiving.
 */
#include "KTRecordingCoder.h"
#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"

#include <gtest/gtest.h>

#include <cstring>

// A receiver with a few methods by name, one of each argument kind.
class KTTestTrack : public KTObject {
    KT_DECLARE_CLASS(KTTestTrack)
public:
    void releaseObjects() override
    {
        KTReleaseAndClear(name);
        KTObject::releaseObjects();
    }
    KTString* getFlatObjectDescription() override { return KTSTR("Track"); }

    // Arguments are numbered from 1 because record 0 belongs to the result. The type named in each
    // call is the one the receiver wants, which may differ from the recorded one. The return value
    // is one machine word, or 0 where there is nothing to return.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override
    {
        if (std::strcmp(selector, "setName") == 0) {
            KTAssign(name, KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
            return 0;
        }
        // The result is a newly formatted string that the track doesn't keep, so it depends on the
        // invocation to stay alive.
        if (std::strcmp(selector, "getName") == 0)
            return KTSetTypedResult("KTString *", arguments, KTString::createWithFormat("%@!", name));
        if (std::strcmp(selector, "setFrame") == 0) {
            frame = KTGetTypedArgument<_KTRect>("KTRect", 1, arguments);
            range = KTGetTypedArgument<KTRange>("KTRange", 2, arguments);
            origin = KTGetTypedArgument<_KTPoint>("KTPoint", 3, arguments);
            return 0;
        }
        if (std::strcmp(selector, "setGain") == 0) {
            gain = KTGetTypedArgument<float>("float", 1, arguments);
            return 0;
        }
        // A double isn't returned as a word. It is written into record 0 through a pointer, and
        // the returned 0 says nothing about the level.
        if (std::strcmp(selector, "getLevel") == 0) {
            double level = 0.25;
            KTSetTypedMethodInvocationArgumentPointerAtIndex("double", 0, arguments, &level);
            return 0;
        }
        if (std::strcmp(selector, "getCount") == 0)
            return KTSetTypedResult("int", arguments, int32_t(count));
        // The base class answers names such as getClassDescription and raises for those that
        // nobody knows, so this call must stay last.
        return KTObject::invokeMethodWithArguments(selector, arguments);
    }

    KTString* name = nullptr;
    _KTRect frame{};
    KTRange range{};
    _KTPoint origin{};
    float gain = 0;
    int count = 12;
};
KT_IMPLEMENT_CLASS(KTTestTrack, KTObject)

template <class T>
static T* make()
{
    // The object belongs to the current pool, so a ScopedPool has to exist before this is called.
    return static_cast<T*>(KTNewObject<T>()->autorelease());
}

TEST(KTMethodInvocation, CallsByNameWithAnObjectResultAndKeepsItAlive)
{
    ScopedPool pool;
    KTTestTrack* track = make<KTTestTrack>();
    // The first character of the signature stands for the result and each further one for an
    // argument. Here "v" is no result and "@" an object.
    KTMethodInvocation* set = KTMethodInvocation::createWithParameters(track, "setName", "v@", KTSTR("Drums"));
    set->invoke();
    EXPECT_EQ(textOf(track->name), "Drums");
    // With a result other than "v", the first value passed fills the result record before the
    // call, here null. Arguments would follow it.
    KTMethodInvocation* get = KTMethodInvocation::createWithParameters(track, "getName", "@", nullptr);
    KTString* result = reinterpret_cast<KTString*>(get->invoke());
    EXPECT_EQ(textOf(result), "Drums!");
    // The call has no arguments, so the single retained object is the result itself, kept by the
    // invocation.
    EXPECT_EQ(get->getRetainedArgumentObjects()->getCount(), 1);
    EXPECT_EQ(get->getRetainedArgumentObjects()->getObjectAtIndex(0), result);
    KTString* stored = nullptr;
    get->getReturnValue(&stored);
    EXPECT_EQ(stored, result);
}

TEST(KTMethodInvocation, ReadsStructuresFromTheArgumentList)
{
    ScopedPool pool;
    KTTestTrack* track = make<KTTestTrack>();
    // Structures are passed by value, in the order of their characters: R for the rectangle, C for
    // the range and P for the point.
    KTMethodInvocation::createWithParameters(track, "setFrame", "vRCP", KTMakeRect(1, 2, 3, 4), KTMakeRange(5, 6), KTMakePoint(7, 8))->invoke();
    EXPECT_EQ(track->frame.height, 4);
    EXPECT_EQ(track->range.location, 5);
    EXPECT_EQ(track->range.length, 6);
    EXPECT_EQ(track->origin.y, 8);
}

TEST(KTMethodInvocation, BoxedArgumentsAreConvertedForTheReceiver)
{
    ScopedPool pool;
    KTTestTrack* track = make<KTTestTrack>();
    // An object record read as a float: the number is converted.
    KTMethodInvocation::createWithParameters(track, "setGain", "v@", KTNumber::createWithDoubleValue(0.5))->invoke();
    EXPECT_EQ(track->gain, 0.5f);
    KTMethodInvocation::createWithParameters(track, "setGain", "vf", 0.75)->invoke();
    EXPECT_EQ(track->gain, 0.75f);
    // A plain result handed to an object record is boxed.
    KTMethodInvocation* count = KTMethodInvocation::createWithParameters(track, "getCount", "@", nullptr);
    // The receiver stores a plain int of 12, but the record was declared as an object, so it ends
    // up holding a number object.
    count->invoke();
    KTObject* boxed = nullptr;
    count->getReturnValue(&boxed);
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(static_cast<KTNumber*>(boxed)->getIntValue(), 12);
}

TEST(KTMethodInvocation, ResultsThatDoNotFitAWordAreFetched)
{
    ScopedPool pool;
    KTTestTrack* track = make<KTTestTrack>();
    KTMethodInvocation* level = KTMethodInvocation::createWithParameters(track, "getLevel", "d", 0.0);
    EXPECT_FALSE(level->invokeReturnsValue());
    // This 0 is not the level. The 0.25 lies in the result record and has to be fetched from
    // there.
    EXPECT_EQ(level->invoke(), 0);
    double value = 0;
    level->getReturnValue(&value);
    EXPECT_EQ(value, 0.25);
}

TEST(KTMethodInvocation, ObjectArgumentsAreRetainedOncePerRecord)
{
    ScopedPool pool;
    KTTestTrack* track = make<KTTestTrack>();
    KTString* a = KTString::createWithCString("a");
    KTString* b = KTString::createWithCString("b");
    // The track has no method "pair", which doesn't matter because the call is never invoked. The
    // string a fills two records and therefore counts twice.
    KTMethodInvocation* call = KTMethodInvocation::createWithParameters(track, "pair", "v@@", a, a);
    EXPECT_EQ(call->getRetainedArgumentObjects()->getCount(), 2);
    // Replacing one record must let go of one a and keep the other, so the list goes from a, a to
    // one a and one b.
    call->setObjectAtIndex(b, 1);
    KTList* kept = call->getRetainedArgumentObjects();
    ASSERT_EQ(kept->getCount(), 2);
    EXPECT_TRUE(kept->containsObjectIdenticalTo(a));
    EXPECT_TRUE(kept->containsObjectIdenticalTo(b));
}

TEST(KTMethodInvocation, CopiesItsSelector)
{
    ScopedPool pool;
    KTTestTrack* track = make<KTTestTrack>();
    char selector[16];
    std::strcpy(selector, "setName");
    KTMethodInvocation* call = KTMethodInvocation::createWithParameters(track, selector, "v@", KTSTR("Bass"));
    // Overwrites the caller's buffer between creation and call. If only the pointer had been kept,
    // the track would now be asked for "garbage" and the call would raise.
    std::strcpy(selector, "garbage");
    call->invoke();
    EXPECT_EQ(textOf(track->name), "Bass");
}

TEST(KTMethodInvocation, MisuseIsRefused)
{
    ScopedPool pool;
    KTTestTrack* track = make<KTTestTrack>();
    KTMethodInvocation* call = KTMethodInvocation::createWithParameters(track, "setName", "v@", nullptr);
    int value = 0;
    // With a single argument in the signature, both -2 and 1 must be refused.
    EXPECT_EQ(exceptionName(KTCatchException([&] { call->setArgumentAtIndex(&value, -2); })), "KTAssertionException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { call->setArgumentAtIndex(&value, 1); })), "KTAssertionException");
    // The signature was fixed at creation, and setting another one raises.
    EXPECT_EQ(exceptionName(KTCatchException([&] { call->setMethodSignature("v"); })), "KTAssertionException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { call->getArgumentAtIndex(&value, 0); })), "KTNotImplementedException");
    // An unknown selector is accepted here. It fails only on invoke, when the receiver and then
    // its base class have turned it down.
    KTMethodInvocation* unknown = KTMethodInvocation::createWithParameters(track, "fly", "v");
    KTException* e = KTCatchException([&] { unknown->invoke(); });
    EXPECT_EQ(exceptionName(e), "KTKeyValueCodingException");
    EXPECT_EQ(textOf(e->getReason()), "KTTestTrack does not respond to selector fly");
    KTMethodInvocation* empty = make<KTMethodInvocation>();
    EXPECT_EQ(empty->invoke(), 0) << "no target: nothing is called";
}

TEST(KTMethodInvocationDeathTest, UnknownSignatureCharacterIsFatal)
{
    // The statement runs in a child process, so the exit ends only that one. The registered
    // handler prints the message to stderr, where the pattern is looked for. The "v" is valid,
    // which leaves "S" as the character that is refused.
    EXPECT_EXIT(
        {
            KTRegisterErrorHandler([](const char* message) { fprintf(stderr, "%s\n", message); });
            KTMethodInvocation* call = KTNewObject<KTMethodInvocation>();
            call->setMethodSignature("vS");
        },
        ::testing::ExitedWithCode(1), "KTMethodInvocation::setMethodSignature: Unknown type S");
}

TEST(KTMethodInvocation, DescribesTheCall)
{
    ScopedPool pool;
    KTTestTrack* track = make<KTTestTrack>();
    EXPECT_EQ(textOf(KTMethodInvocation::createWithParameters(track, "setName", "v@", KTSTR("Drums"))->getObjectDescription()),
        "Track->setName(Drums);");
    // Each kind has its own form: the b value 1 becomes "001", the int stays "7", f and d values
    // get six decimals, a null object becomes "NULL" and a structure shows only its type name. The
    // "v" result doesn't appear.
    EXPECT_EQ(textOf(KTMethodInvocation::createWithParameters(track, "set", "vbifd@R", 1, 7, 0.5, 2.0, nullptr, KTMakeRect(0, 0, 1, 1))
                       ->getObjectDescription()),
        "Track->set(001, 7, 0.500000, 2.000000, NULL, KTRect);");
}

TEST(KTMethodInvocation, ADecodedInvocationReplaysWithItsValues)
{
    ScopedPool pool;
    KTTestTrack* track = make<KTTestTrack>();
    KTRecordingCoder* coder = KTRecordingCoder::make();
    {
        // The inner pool lets go of the original call before decoding starts, so the decoded one
        // has to stand on what the coder holds. The track belongs to the outer pool and stays
        // valid as the target.
        ScopedPool inner;
        KTMethodInvocation* call = KTMethodInvocation::createWithParameters(track, "setFrame", "vRCP", KTMakeRect(1, 2, 3, 4),
            KTMakeRange(5, 6), KTMakePoint(7, 8));
        call->encodeWithCoder(coder);
    }
    KTMethodInvocation* decoded = KTNewObject<KTMethodInvocation>();
    decoded->initWithCoder(coder);
    EXPECT_STREQ(decoded->getSelector(), "setFrame");
    EXPECT_STREQ(decoded->getMethodSignature(), "vRCP");
    // The original was encoded but never invoked, so the values checked below can only come from
    // this call.
    decoded->invoke();
    EXPECT_EQ(track->frame.width, 3);
    EXPECT_EQ(track->range.length, 6);
    EXPECT_EQ(track->origin.x, 7);
    decoded->release();
    coder->release();

    KTRecordingCoder* objects = KTRecordingCoder::make();
    KTMethodInvocation::createWithParameters(track, "setName", "v@", KTSTR("Keys"))->encodeWithCoder(objects);
    KTMethodInvocation* again = KTNewObject<KTMethodInvocation>();
    again->initWithCoder(objects);
    // The decoded call must retain its object argument just as a newly created one does.
    EXPECT_EQ(again->getRetainedArgumentObjects()->getCount(), 1);
    again->invoke();
    EXPECT_EQ(textOf(track->name), "Keys");
    again->release();
    objects->release();
}

TEST(KTObjectByName, TheRootAnswersItsOwnNames)
{
    ScopedPool pool;
    KTTestTrack* track = make<KTTestTrack>();
    // The 0 fills the result record for "b", and the class name is the first real argument.
    KTMethodInvocation* member = KTMethodInvocation::createWithParameters(track, "isMemberOfClassWithName", "b@", 0, KTSTR("KTTestTrack"));
    EXPECT_EQ(member->invoke(), 1);
    bool answer = false;
    // A bool fits into a word, so the same result can be had from invoke and from the record.
    member->getReturnValue(&answer);
    EXPECT_TRUE(answer);
    KTMethodInvocation* description = KTMethodInvocation::createWithParameters(track, "getClassDescription", "@", nullptr);
    EXPECT_EQ(reinterpret_cast<KTClassDescription*>(description->invoke()), KTTestTrack::getClassDescriptionOfClass());
    EXPECT_TRUE(track->respondsToSelector("getObjectDescription"));
    // One letter more than the name above, so matching only the beginning would wrongly say yes.
    EXPECT_FALSE(track->respondsToSelector("getObjectDescriptions"));
}
