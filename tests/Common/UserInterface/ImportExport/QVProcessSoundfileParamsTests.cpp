// The parameter record of scripted sound-file processing: its defaults, the
// play algorithm's ownership and the duration factor the render divides by.
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/UserInterface/ImportExport/QVProcessSoundfileParams.h"
#include "KTFoundation/KTTestSupport.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(QVProcessSoundfileParamsTest, AFreshSetHoldsTheDefaults)
{
    // Declared first and so destroyed last: the references made below are dropped while the pool
    // still exists.
    ScopedPool pool;
    // Made by name, as the application's scripting makes it.
    KTClassDescription* description = KTClassDescription::getRegisteredClassDescriptionWithName(KTSTR("QVProcessSoundfileParams"));
    ASSERT_TRUE(description);
    // newObject alone leaves the instance without its defaults; _initNewObject finishes it, and
    // adopt takes over the reference that comes with it.
    KTRef<QVProcessSoundfileParams> params =
        KTRef<QVProcessSoundfileParams>::adopt(KTCast<QVProcessSoundfileParams>(description->newObject()->_initNewObject()));
    ASSERT_TRUE(params);
    EXPECT_FALSE(params->shouldAllowUserEditing());
    EXPECT_TRUE(params->shouldSkipIfTargetExists());
    EXPECT_TRUE(params->shouldUseSoundFormatsFromSource());
    EXPECT_EQ(params->getSoundFileFormat(), KTSoundFileFormatWAVE);
    EXPECT_EQ(params->getSampleRate(), 44100);
    EXPECT_EQ(params->getSampleFormat(), KTAudioSampleFormatInt16);
    EXPECT_EQ(params->getPitchOffset(), 0);
    EXPECT_EQ(params->getFormantOffset(), 0);
    EXPECT_EQ(params->getDurationFactor(), 1);
    QVPlayAlgorithmParams* algorithm = params->getPlayAlgorithm();
    QVPlayAlgorithmParams* pitched = QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedPitchedSound();
    ASSERT_TRUE(algorithm);
    // The four settings are compared and not the pointers, so the set is free to hold an instance
    // of its own.
    EXPECT_EQ(std::vector<int>({algorithm->getPlaybackMode(), algorithm->getTimeMode(), algorithm->getAlgorithm(), algorithm->getFourierSize()}),
        std::vector<int>({pitched->getPlaybackMode(), pitched->getTimeMode(), pitched->getAlgorithm(), pitched->getFourierSize()}));
}

TEST(QVProcessSoundfileParamsTest, ThePlayAlgorithmIsHeldOnceAndLetGoWithTheSet)
{
    ScopedPool pool;
    KTRef<QVPlayAlgorithmParams> algorithm = KTRef<QVPlayAlgorithmParams>::adopt(KTNewObject<QVPlayAlgorithmParams>());
    // Counts are measured against this starting value, so the test does not depend on what a new
    // object's count is.
    const int alone = algorithm->getRetainCount();
    {
        KTRef<QVProcessSoundfileParams> params = KTRef<QVProcessSoundfileParams>::adopt(KTNewObject<QVProcessSoundfileParams>());
        // The setter returns the set itself, which lets calls be chained.
        EXPECT_EQ(params->setPlayAlgorithm(algorithm.get()), params.get());
        // Setting the object already held must neither add a second reference nor drop the one
        // there is: the count stays at alone + 1.
        params->setPlayAlgorithm(algorithm.get());
        EXPECT_EQ(algorithm->getRetainCount(), alone + 1);
        // Running the initialiser on a set in use has to release the algorithm it held before.
        params->initObject();
        EXPECT_EQ(algorithm->getRetainCount(), alone) << "the defaults replace it";
        // Held once more, so that the end of the block shows the set's destruction giving the
        // reference back.
        params->setPlayAlgorithm(algorithm.get());
    }
    EXPECT_EQ(algorithm->getRetainCount(), alone);
}

TEST(QVProcessSoundfileParamsTest, TheDurationFactorMustBePositiveAndFinite)
{
    ScopedPool pool;
    KTRef<QVProcessSoundfileParams> params = KTRef<QVProcessSoundfileParams>::adopt(KTNewObject<QVProcessSoundfileParams>());
    EXPECT_EQ(params->setDurationFactor(2.5f)->getDurationFactor(), 2.5f);
    // NaN has its own place here because it compares false with everything: a test for "factor <=
    // 0" alone would let it pass.
    for (float factor : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        SCOPED_TRACE(factor);
        KTException* raised = KTCatchException([&] { params->setDurationFactor(factor); });
        ASSERT_TRUE(raised);
        EXPECT_STREQ(raised->getName()->getCString(), "KTAssertionException");
        // The check comes before the assignment, so the 2.5 set above survives each refused value.
        EXPECT_EQ(params->getDurationFactor(), 2.5f);
    }
}

} // namespace
