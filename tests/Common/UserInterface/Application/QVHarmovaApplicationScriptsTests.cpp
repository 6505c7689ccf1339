// Scripted batch processing and transformation filters: every parameter
// checked with a message naming its key, the names of formats and
// algorithms, the note-name limits, the thresholds of the changes, a real
// sound file analysed and rendered, the batch's alerts, and the filter
// commands.
#include "MelodyViews/HrmvViewTestSupport.h"

#include "Analysis/SyntheticPhrases.h"
#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Resynthesis/QVTransformationFilter.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/Application/QVScriptParameters.h"
#include "Common/UserInterface/Documents/QVDefArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVEditorController.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Common/UserInterface/ImportExport/QVExportPanel.h"
#include "Common/UserInterface/ImportExport/QVProcessSoundfileParams.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using hrmvtest::HrmvViewTest;

// Counts the calls of the exit handler that SetUp registers. The handler's lambda captures
// nothing, so the count has static storage, and SetUp zeroes it so that nothing carries over from
// an earlier test.
int gScriptExits = 0;

// The reason of what the body raised, "" when it raised nothing.
std::string scriptFailure(const std::function<void()>& body)
{
    // The result joins name and reason, as in "ScriptingException: Parameter 'tempo' has to be a
    // number!", so a comparison checks the kind of exception as well as its text. An exception
    // without a reason still gives "Name: ", which cannot be mistaken for the "" of success.
    KTException* exception = KTCatchException(body);
    if (!exception)
        return "";
    return std::string(exception->getName()->getCString()) + ": " + (exception->getReason() ? exception->getReason()->getCString() : "");
}

// Builds the user info of a scripted action from key and value pairs. The values are passed as
// KTObject, so a test can put a value of the wrong type under a key just as easily as the right
// one.
KTDictionary* scriptInfo(std::vector<std::pair<const char*, KTObject*>> entries)
{
    KTDictionary* info = KTDictionary::create();
    for (auto [key, value] : entries)
        info->setObjectForKey(value, KTString::createWithCString(key));
    return info;
}

// Script parameters carry paths as plain system text, while the calls that open files directly
// take the result of KTFilePathForSystemPath. Use this one for anything that goes into a
// scriptInfo dictionary.
KTString* scriptString(const std::string& text) { return KTStringForSystemText(text.c_str()); }

// Runs scripted actions against the base fixture's application with a folder, preferences file and
// silent device of its own. The members are set up and taken down in a fixed order, because the
// application, its loop and the objects a test makes depend on one another.
class FamilyScriptsTest : public HrmvViewTest {
protected:
    // The folder and the preferences path come before the base SetUp, the device and exit handling
    // after it, and the pool last, so that the pool holds only what the test body makes.
    void SetUp() override
    {
        // mkdtemp writes the folder's real name over the six X characters, so the pattern has to
        // be a writable array and not a string literal.
        char pattern[] = "/tmp/family-scripts-XXXXXX";
        folder = mkdtemp(pattern);
        // Set before the base class makes the application, so that preferences read while it
        // starts come from this test's folder and not from those of the user running the tests.
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath(folder + "/preferences.plist"));
        HrmvViewTest::SetUp();
        application->initTimeManager();
        KTAudioTimeManager::getTimeManager()->setClientMode(0);
        // KTNewObject hands over a reference that this raw pointer owns; TearDown gives it back
        // with release().
        device = KTNewObject<KTAudioNullDevice>();
        KTAudioDevice::setDefaultDevice(device);
        gScriptExits = 0;
        // An exit requested by the application must not end the test process; the handler
        // registered next counts it instead. TearDown undoes both steps in reverse order.
        KTDisableExit();
        KTRegisterExitHandler([] { ++gScriptExits; });
        // Drops alerts shown while the application was starting, so that alertTexts() reports only
        // what the test caused.
        headless()->clearShownAlerts();
        // Started by hand at the end of SetUp and not with the fixture's construction, so that
        // TearDown can end it first, before the application and the loop go.
        testPool.emplace();
    }
    // Takes things down roughly in the reverse order of SetUp. Moving the base TearDown up would
    // leave the pool's objects and their notifications without the loop they rely on.
    void TearDown() override
    {
        // What the test made goes, and tells of it, while its loop is there:
        // analysed phrases cache their files on the loop's timers.
        testPool.reset();
        // Delivers what the objects released with the pool have queued, while the application that
        // may observe it still exists.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        KTRegisterExitHandler(nullptr);
        KTReenableExit();
        application->setCurrentHrmvViewController(nullptr);
        HrmvViewTest::TearDown();
        // The device list lets go of the default device before the fixture gives up its own
        // reference on the next line.
        KTAudioDevice::_resetDevices();
        device->release();
        // Drops the preferences object that belongs to this folder, so that the next test starts
        // from the path its own SetUp gives. It comes before the folder itself is deleted.
        KTPreferences::_resetDefaultPreferences();
        Platform::HeadlessFileDialogs::shared().reset();
        // Last, since analysed phrases, preferences and rendered files may still be written or
        // held open in the folder until the steps above are done.
        std::filesystem::remove_all(folder);
    }

    // Merges info into the action's own user info, so what a handler does to that dictionary does
    // not reach the caller's. With a null info the action keeps the user info it was created with,
    // which is how a request without parameters is made.
    KTAction* scriptAction(const char* name, KTDictionary* info)
    {
        KTAction* action = KTAction::createWithName(KTString::createWithCString(name));
        if (info)
            action->getUserInfo()->mergeDictionary(info);
        return action;
    }
    // Sends the action through handleAction by its name, so the lookup from name to handler is
    // tested too. Returns "" when the handler raised nothing, otherwise the text from
    // scriptFailure.
    std::string run(const char* name, KTDictionary* info)
    {
        return scriptFailure([&] { application->handleAction(scriptAction(name, info)); });
    }
    // A phrase of three notes, seconds long.
    std::string writePhrase(const std::string& name, double seconds = 2.0)
    {
        using namespace synthetic_phrases;
        // Start, end and pitch in cents of each note. With a length of 0.5 only the first note,
        // from 0.1 to 0.45, lies inside the sound; that is enough for tests that merely need an
        // existing file, while those that compare lengths or edit notes use the default 2 seconds.
        const std::vector<float> x = render({{0.1, 0.45, 6000}, {0.5, 0.95, 6400}, {1.3, 1.75, 6700}}, seconds);
        const std::string path = folder + "/" + name;
        KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        out->initForWritingAtPathWithFormat(KTFilePathForSystemPath(path), KTSoundFileFormatWAVE, 1, 44100,
            KTAudioSampleFormatInt16, 0, nullptr);
        // appendSamples takes one pointer to writable floats per channel, and the rendered samples
        // are const. The file is mono, so there is one entry.
        float* channels[] = {const_cast<float*>(x.data())};
        out->appendSamples(channels, int(x.size()));
        // Closed before the path is returned, so that the caller opens a finished file.
        out->close();
        return path;
    }
    // What the arrangement of a sound file spans, from a document of its own
    // that is gone, with what it holds, before the caller goes on.
    double arrangementSpanOf(const std::string& source)
    {
        // Stays 0 if the file cannot be opened as an arrangement; callers assert a span above 1
        // second to notice that.
        double span = 0;
        {
            // Ends with the inner block, so that the temporary objects of the probe are released
            // before the queued notifications are fired below.
            KTScopedAutoreleasePool probePool;
            QVArrangementDocument* probe = application->openSoundFileAsArrangementDocument(KTFilePathForSystemPath(source));
            if (!probe)
                return 0;
            // Read before the document closes. The span runs from where the sound starts to where
            // it ends, which need not be the length of the file.
            span = probe->getArrangement()->getArrangementSoundEnd() - probe->getArrangement()->getArrangementSoundStart();
            KTRef<QVArrangementDocument> kept = KTRef<QVArrangementDocument>::retain(probe);
            // Closing its last window takes a document out of the application.
            probe->close();
            // Removed by hand only if closing has not already done it. The reference in kept makes
            // the pointer valid for this check even when the application has dropped the document.
            if (application->getDocuments()->containsObjectIdenticalTo(probe))
                application->removeDocument(probe);
        }
        // Runs after the pool has ended, so that notifications sent by the closing document are
        // delivered here and not in the middle of the caller's own request.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        return span;
    }
    // A "ProcessSoundfile" request: the source a minor third lower, as a
    // 16-bit wave at 44.1 kHz.
    KTDictionary* processingInfo(const std::string& source, const std::string& target)
    {
        // The target is given without an extension, since the action appends the one of the
        // format. No tempo or duration is set, so the result keeps the length of the source and
        // only the pitch changes.
        return scriptInfo({{"sourceSoundfile", scriptString(source)}, {"destinationSoundfile", scriptString(target)},
            {"soundFileFormat", KTSTR("WAV")}, {"sampleFormat", KTSTR("PCM16Int")}, {"sampleRate", KTNumber::createWithDoubleValue(44100)},
            {"pitchOffset", KTNumber::createWithDoubleValue(-300)}});
    }
    // Returns the alerts as "title / text" and forgets them, so a second call reports only those
    // shown since the first.
    std::vector<std::string> alertTexts()
    {
        std::vector<std::string> texts;
        for (const auto& alert : headless()->getShownAlerts())
            texts.push_back(alert.title + " / " + alert.text);
        headless()->clearShownAlerts();
        return texts;
    }

    std::string folder;
    // An owning pointer: made in SetUp and released in TearDown after the device list has been
    // reset.
    KTAudioNullDevice* device = nullptr;
    // Optional, so that the pool can begin and end inside SetUp and TearDown instead of living as
    // long as the fixture.
    std::optional<KTScopedAutoreleasePool> testPool;
};

// Gives every listed key a value of the opposite type and compares the whole message. A new script
// parameter needs a row in the table below, with the reader that checks it.
TEST_F(FamilyScriptsTest, EveryParameterOfTheWrongTypeNamesItsKey)
{
    KTNumber* number = KTNumber::createWithIntValue(1);
    KTString* text = KTSTR("text");
    // A real file, so that the process reader gets past its path checks to the parameter being
    // tested.
    const std::string source = writePhrase("source.wav", 0.5);
    KTRef<QVProcessSoundfileParams> request = KTRef<QVProcessSoundfileParams>::adopt(KTNewObject<QVProcessSoundfileParams>());
    // Each key with a value of the other type, read by the reader that owns it.
    using Reader = std::function<void(KTDictionary*)>;
    // No source file is passed, so the type errors have to be raised from the dictionary alone.
    const Reader detection = [](KTDictionary* info) { QVScriptParameters::createDetectionParameters(info, nullptr); };
    const Reader formats = [&](KTDictionary* info) { QVScriptParameters::readSoundFileParameters(info, request.get(), nullptr); };
    const Reader changes = [&](KTDictionary* info) { QVScriptParameters::readRenderingChanges(info, request.get(), 120); };
    const Reader configuration = [&](KTDictionary* info) { application->takeConfigurationParameters(scriptAction("SetConfigurationParameters", info)); };
    const Reader panel = [&](KTDictionary* info) { application->checkIfAllSoundfilePathsAreValid(scriptAction("CheckIfAllSoundfilePathsAreValid", info)); };
    // A valid folder is put in first, so that the failure comes from the key under test and not
    // from a missing destination.
    const Reader newArrangement = [&](KTDictionary* info) {
        info->setObjectForKey(scriptString(folder + "/out"), KTSTR("destinationFolder"));
        application->handleNewArrangementForProcessingAction(scriptAction("NewArrangementForProcessing", info));
    };
    const Reader process = [&](KTDictionary* info) {
        // Filled in only when absent: the case for sourceSoundfile must keep its wrong value,
        // whereas destinationSoundfile and playAlgorithm need a valid source to be reached.
        if (!info->getObjectForKey(KTSTR("sourceSoundfile")))
            info->setObjectForKey(scriptString(source), KTSTR("sourceSoundfile"));
        application->handleProcessSoundfileAction(scriptAction("ProcessSoundfile", info));
    };
    // reader points to one of the function objects above, which live until the end of the test.
    // wantsNumber is the type the reader expects, so the loop passes the other one.
    struct Case {
        const char* key;
        const Reader* reader;
        bool wantsNumber;
    };
    // Yes-or-no parameters such as separateNotes count as numbers too, because scripts pass them
    // as a KTNumber made from a bool.
    const Case cases[] = {
        {"shouldCheckChangedDocuments", &configuration, true}, {"shouldShowPanel", &panel, true}, {"lowPitchLimit", &detection, true},
        {"highPitchLimit", &detection, true}, {"isPitchedSound", &detection, true}, {"separateNotes", &detection, true},
        {"setMargins", &detection, true}, {"detectTempo", &detection, true}, {"setTempoZeroToSoundZero", &detection, true},
        {"needsChecking", &detection, true}, {"tempo", &detection, true}, {"forwardHandleRatio", &detection, true},
        {"backwardHandleRatio", &detection, true}, {"forwardHandleLimit", &detection, true}, {"backwardHandleLimit", &detection, true},
        {"adaptPitchTransition", &detection, true}, {"soundFormatsFromSource", &formats, true}, {"sampleRate", &formats, true},
        {"skipIfTargetExists", &formats, true}, {"shouldAllowUserEditing", &formats, true}, {"pitchOffset", &changes, true},
        {"formantOffset", &changes, true}, {"tempoBPM", &changes, true}, {"durationFactor", &changes, true},
        {"importedSoundsShouldAdaptTempo", &newArrangement, true}, {"sourceSoundfile", &process, false},
        {"destinationSoundfile", &process, false}, {"destinationFolder", &newArrangement, false}, {"lowPitchName", &detection, false},
        {"highPitchName", &detection, false}, {"singlePitchName", &detection, false}, {"playAlgorithm", &process, false},
        {"soundFileFormat", &formats, false}, {"sampleFormat", &formats, false},
    };
    for (const Case& c : cases) {
        // The cast gives both branches the common type KTObject*; a KTString* and a KTNumber*
        // would not mix in one conditional. For tempo this passes "text", for playAlgorithm the
        // number 1. The dictionary is new in each round because some readers add keys to it.
        KTDictionary* info = scriptInfo({{c.key, c.wantsNumber ? static_cast<KTObject*>(text) : number}});
        if (std::string(c.key) == "destinationFolder") {
            // The reader fills the folder itself: call the action directly.
            EXPECT_EQ(run("NewArrangementForProcessing", info), "ScriptingException: Parameter 'destinationFolder' has to be a string!");
            continue;
        }
        const std::string expected = std::string("ScriptingException: Parameter '") + c.key + (c.wantsNumber ? "' has to be a number!" : "' has to be a string!");
        // The key is printed on failure, since all rows share this one line.
        EXPECT_EQ(scriptFailure([&] { (*c.reader)(info); }), expected) << c.key;
    }
}

// Here the types are right and the contents wrong. Names from a fixed list are reported as an
// invalid string, while a note name or a value out of range is reported as invalid data.
TEST_F(FamilyScriptsTest, UnknownNamesAreInvalidStringsOrData)
{
    KTRef<QVProcessSoundfileParams> request = KTRef<QVProcessSoundfileParams>::adopt(KTNewObject<QVProcessSoundfileParams>());
    EXPECT_EQ(scriptFailure([&] { QVScriptParameters::readSoundFileParameters(scriptInfo({{"soundFileFormat", KTSTR("MP3")}}), request.get(), nullptr); }),
        "ScriptingException: Parameter 'soundFileFormat' has invalid string!");
    EXPECT_EQ(scriptFailure([&] { QVScriptParameters::readSoundFileParameters(scriptInfo({{"sampleFormat", KTSTR("PCM8")}}), request.get(), nullptr); }),
        "ScriptingException: Parameter 'sampleFormat' has invalid string!");
    EXPECT_EQ(scriptFailure([&] { QVScriptParameters::getPlayAlgorithm(scriptInfo({{"playAlgorithm", KTSTR("Voice4")}})); }),
        "ScriptingException: Parameter 'playAlgorithm' has invalid string!");
    // Q is no note, and the message says "invalid data" where the format and algorithm names above
    // say "invalid string". Scripts see the exact wording, so the two are kept apart.
    EXPECT_EQ(scriptFailure([&] { QVScriptParameters::createDetectionParameters(scriptInfo({{"lowPitchName", KTSTR("Q#")}}), nullptr); }),
        "ScriptingException: Parameter 'lowPitchName' has invalid data!");
    // Both values have the right type and it is their combination that is refused, in a message
    // that names the action instead of a single key.
    EXPECT_EQ(scriptFailure([&] {
        QVScriptParameters::readRenderingChanges(
            scriptInfo({{"durationFactor", KTNumber::createWithDoubleValue(2)}, {"tempoBPM", KTNumber::createWithDoubleValue(60)}}), request.get(),
            120);
    }),
        "ScriptingException: ProcessSoundfile: Only durationFactor OR tempoBPM can be given!");
    // The play tempo is the inverse of the factor, a factor of 2 giving 0.5, so 0 has no tempo to
    // stand for.
    EXPECT_EQ(scriptFailure([&] { QVScriptParameters::readRenderingChanges(scriptInfo({{"durationFactor", KTNumber::createWithDoubleValue(0)}}), request.get(), 120); }),
        "ScriptingException: Parameter 'durationFactor' has invalid data!");
}

// The codes are written as plain numbers, so that renumbering the constants fails here instead of
// silently changing what a script's name selects.
TEST_F(FamilyScriptsTest, NamesOfFormatsAndAlgorithmsMapToTheirCodes)
{
    // Names are matched with their case: "wav" is unknown and gives 0.
    const std::pair<const char*, int> files[] = {{"SND", 1}, {"WAV", 2}, {"AIFF", 3}, {"SDII", 4}, {"wav", 0}};
    for (auto [name, code] : files)
        EXPECT_EQ(QVScriptParameters::getSoundFileFormatForName(KTString::createWithCString(name)), code) << name;
    // An unknown sample format gives -1, unlike the 0 of the file formats and algorithms, so a
    // caller has to test for the right value.
    const std::pair<const char*, int> samples[] = {{"PCM16Int", 64}, {"PCM24Int", 65}, {"PCM32Int", 66}, {"PCMFloat", 68}, {"PCM8Int", -1}};
    for (auto [name, code] : samples)
        EXPECT_EQ(QVScriptParameters::getSampleFormatForName(KTString::createWithCString(name)), code) << name;
    // A name must match completely: "Voice" without its number is unknown.
    const std::pair<const char*, int> algorithms[] = {{"Time", 1}, {"Voice1", 11}, {"Voice2", 12}, {"Voice3", 13}, {"Voice", 0}};
    for (auto [name, code] : algorithms)
        EXPECT_EQ(QVScriptParameters::getOldPlayAlgorithmForName(KTString::createWithCString(name)), code) << name;
}

// The limits lie 5 percent outside the named notes, so that a slightly mistuned note still counts.
// A note at 220 Hz gives a low limit of 220 / 1.05, about 209.52, and a high limit of 220 * 1.05 =
// 231.
TEST_F(FamilyScriptsTest, NoteNamesKeepTheirNoteInsideTheLimits)
{
    // The octave a name means is the scale's setting: the note's frequency is read from it.
    auto frequencyOf = [](const char* name) {
        // Goes from name to note number, then to cents, then to a frequency. hasOctave is only
        // there because the lookup reports it.
        TZToneScale* scale = TZToneScale::defaultScale();
        bool hasOctave = false;
        return double(tsFreqForCent(scale->centForNote(scale->getNoteNumberForNoteName(KTString::createWithCString(name), &hasOctave))));
    };
    const double a = frequencyOf("A 3"), upper = frequencyOf("A 4");
    // Makes sure the two names really are an octave apart before they serve as expected values.
    EXPECT_NEAR(upper / a, 2.0, 1e-4);
    QVDetectSoundfileParameters* parameters
        = QVScriptParameters::createDetectionParameters(scriptInfo({{"lowPitchName", KTSTR("A 3")}, {"highPitchName", KTSTR("A 4")}}), nullptr);
    EXPECT_NEAR(parameters->getLowPitchLimit(), a / 1.05, 0.01);
    EXPECT_NEAR(parameters->getHighPitchLimit(), upper * 1.05, 0.02);
    // A single name sets both limits, 5 percent below and above the same note.
    parameters = QVScriptParameters::createDetectionParameters(scriptInfo({{"singlePitchName", KTSTR("A 3")}}), nullptr);
    EXPECT_NEAR(parameters->getLowPitchLimit(), a / 1.05, 0.01);
    EXPECT_NEAR(parameters->getHighPitchLimit(), a * 1.05, 0.01);
}

// With soundFormatsFromSource the file's own format, sample size and rate win over those in the
// request, except that 8 bits are raised to 16.
TEST_F(FamilyScriptsTest, EightBitSourcesAreWrittenInSixteenBits)
{
    const std::string path = folder + "/eight.aif";
    KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
    // The rate of 22050 differs from the 44100 used elsewhere in these tests, so finding it in the
    // request shows that it was read from this file.
    out->initForWritingAtPathWithFormat(KTFilePathForSystemPath(path), KTSoundFileFormatAIFF, 1, 22050, KTAudioSampleFormatInt8, 0,
        nullptr);
    std::vector<float> silence(100, 0.0f);
    float* channels[] = {silence.data()};
    out->appendSamples(channels, 100);
    out->close();
    KTRef<KTSoundFile> source = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(KTFilePathForSystemPath(path)));
    ASSERT_TRUE(source);
    KTRef<QVProcessSoundfileParams> request = KTRef<QVProcessSoundfileParams>::adopt(KTNewObject<QVProcessSoundfileParams>());
    // The request starts as float and the script asks for float as well, so a result of 16 bits
    // can only come from the source.
    request->setSampleFormat(KTAudioSampleFormatFloat);
    QVScriptParameters::readSoundFileParameters(
        scriptInfo({{"soundFormatsFromSource", KTNumber::createWithBoolValue(true)}, {"sampleFormat", KTSTR("PCMFloat")}}), request.get(),
        source.get());
    EXPECT_EQ(request->getSampleFormat(), KTAudioSampleFormatInt16);
    EXPECT_EQ(request->getSoundFileFormat(), KTSoundFileFormatAIFF);
    EXPECT_DOUBLE_EQ(request->getSampleRate(), 22050);
}

// applyProcessingChanges returns whether it changed anything. Differences too small to matter must
// leave the arrangement exactly as it was.
TEST_F(FamilyScriptsTest, TinyChangesChangeNothingAndAnOctaveDoublesThePitch)
{
    KTRef<QVProcessSoundfileParams> request = KTRef<QVProcessSoundfileParams>::adopt(KTNewObject<QVProcessSoundfileParams>());
    // The factor is off by 0.000005 and the offsets by a tenth of a cent, both under the
    // thresholds.
    request->setDurationFactor(1.000005f)->setPitchOffset(0.1f)->setFormantOffset(-0.1f);
    EXPECT_FALSE(application->applyProcessingChanges(arrangement, request.get()));
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayTempo(), 1.0);
    // Offsets in cents become factors: 1200 gives 2^(1200/1200) = 2 for the pitch and -1200 gives
    // 0.5 for the formants. Twice the duration is played at 1/2 = 0.5 of the tempo.
    request->setPitchOffset(1200)->setFormantOffset(-1200)->setDurationFactor(2);
    EXPECT_TRUE(application->applyProcessingChanges(arrangement, request.get()));
    EXPECT_NEAR(arrangement->getArrangementPitch(), 2.0f, 1e-5);
    EXPECT_NEAR(arrangement->getArrangementFormant(), 0.5f, 1e-5);
    EXPECT_NEAR(arrangement->getArrangementPlayTempo(), 0.5, 1e-6);
}

// Goes through the path checks one after the other: no path, a relative one, one with "..", a
// missing file, and at last a valid source without a destination.
TEST_F(FamilyScriptsTest, PathsMustBeAbsoluteAndExist)
{
    EXPECT_EQ(run("DetectSoundfile", nullptr), "ScriptingException: DetectSoundfile: sourceSoundfile not defined.");
    EXPECT_EQ(run("DetectSoundfile", scriptInfo({{"sourceSoundfile", KTSTR("song.wav")}})), "ScriptingException: DetectSoundfile: song.wav is invalid.");
    // The path is absolute, yet ".." makes it invalid, which is reported instead of the file's
    // absence. The message quotes the path as the script gave it, not resolved.
    EXPECT_EQ(run("DetectSoundfile", scriptInfo({{"sourceSoundfile", scriptString(folder + "/../x/song.wav")}})),
        "ScriptingException: DetectSoundfile: " + folder + "/../x/song.wav is invalid.");
    EXPECT_EQ(run("ProcessSoundfile", scriptInfo({{"sourceSoundfile", scriptString(folder + "/missing.wav")}})),
        "ScriptingException: ProcessSoundfile: " + folder + "/missing.wav does not exist.");
    // Only an existing source gets as far as the check of the destination.
    const std::string source = writePhrase("source.wav", 0.5);
    EXPECT_EQ(run("ProcessSoundfile", scriptInfo({{"sourceSoundfile", scriptString(source)}})),
        "ScriptingException: ProcessSoundfile: destinationSoundfile not defined.");
}

// The fixture's application keeps the transport's tempo factor at 1, so the
// render is checked at the phrase's own length; the stretch itself is the
// arrangement's play tempo (see the thresholds above).
TEST_F(FamilyScriptsTest, ProcessSoundfileRendersAWaveOfThePhrasesLengthAndClosesItsDocument)
{
    const std::string source = writePhrase("phrase.wav");
    const double span = arrangementSpanOf(source);
    // Guards against the 0 that arrangementSpanOf returns when the file did not open; comparing
    // lengths would then prove nothing.
    ASSERT_GT(span, 1.0);
    // Counted after the probe document is gone, so that the comparison below concerns only the one
    // the script opens.
    const int documents = application->getDocuments()->getCount();
    // The "out" folder does not exist yet, so the action also has to create it.
    const std::string target = folder + "/out/lowered";
    KTDictionary* info = processingInfo(source, target);
    ASSERT_EQ(run("ProcessSoundfile", info), "");
    // The file is named for its format.
    const std::string written = target + ".wav";
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(KTFilePathForSystemPath(written)));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getFileFormat(), KTSoundFileFormatWAVE);
    // One sample of tolerance for rounding: a span of 1.65 seconds would have to give 72765
    // samples, give or take one.
    EXPECT_NEAR(double(file->getSampleCount()), span * 44100, 1);
    EXPECT_EQ(application->getDocuments()->getCount(), documents) << "the document closed";
    // An existing target is left alone.
    file = KTRef<KTSoundFile>();
    { std::ofstream(written, std::ios::trunc) << "kept"; }
    // The same request again reports no error although it renders nothing, so a batch can be
    // started again over files it has already done. The text read back below shows that the file
    // was not touched.
    ASSERT_EQ(run("ProcessSoundfile", info), "");
    std::ifstream kept(written);
    std::string contents((std::istreambuf_iterator<char>(kept)), {});
    EXPECT_EQ(contents, "kept");
}

// The export panel keeps its stop flag after a cancelled export. A scripted render must not take
// that old flag for its own.
TEST_F(FamilyScriptsTest, AScriptedRenderAfterACancelledExportWritesItsFullLength)
{
    const std::string source = writePhrase("phrase.wav");
    const double span = arrangementSpanOf(source);
    ASSERT_GT(span, 1.0);
    // Cancel, clicked while an export runs, stops that export.
    QVExportPanel* panel = QVExportPanel::exportPanel();
    // Cancel only means "stop the export" while the panel believes that one is running, so the
    // state is set around the click.
    panel->setExporting(true);
    panel->handleAction(KTAction::createWithName(KTSTR("performCancel")));
    panel->setExporting(false);
    // The flag is still set when the script starts. If it were cleared by now, the rest of the
    // test would pass without testing anything.
    ASSERT_TRUE(panel->shouldStop());
    const std::string target = folder + "/after-cancel";
    ASSERT_EQ(run("ProcessSoundfile", processingInfo(source, target)), "");
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(
        KTSoundFile::createWithContentsOfFile(KTFilePathForSystemPath(target + ".wav")));
    ASSERT_TRUE(file);
    // A render that obeyed the old flag would end early and leave fewer samples than the span asks
    // for.
    EXPECT_NEAR(double(file->getSampleCount()), span * 44100, 1) << "the render ran to its end";
}

// Follows a batch from analysing the files, through the question between two editors, to the
// summary that ends it.
TEST_F(FamilyScriptsTest, DefinitionEditingAsksForEachNextFileAndEndsWithItsSummary)
{
    // Two files analysed with checking asked for.
    std::vector<std::string> paths = {writePhrase("one.wav"), writePhrase("two.wav")};
    for (const std::string& path : paths)
        ASSERT_EQ(run("DetectSoundfile", scriptInfo({{"sourceSoundfile", scriptString(path)}, {"needsChecking", KTNumber::createWithBoolValue(true)}})), "");
    // Sorted by state: a missing file is invalid, the analysed ones await checking.
    KTList* invalid = KTList::createWithObjects(nullptr);
    // Three empty lists for checkSoundfilesState to fill; the nullptr is only the end mark of the
    // argument list. The first file was analysed with needsChecking and lands in unchecked, the
    // missing one in invalid, and three.wav, written but not analysed, in undetected.
    KTList* undetected = KTList::createWithObjects(nullptr);
    KTList* unchecked = KTList::createWithObjects(nullptr);
    application->checkSoundfilesState(nullptr,
        KTList::createWithObjects(scriptString(paths[0]), scriptString(folder + "/missing.wav"), scriptString(writePhrase("three.wav")), nullptr),
        invalid, undetected, unchecked);
    EXPECT_EQ(invalid->getCount(), 1);
    EXPECT_EQ(undetected->getCount(), 1);
    EXPECT_EQ(unchecked->getCount(), 1);

    {
        // The editors' documents go before the test's loop does.
        KTScopedAutoreleasePool editingPool;
        application->setBatchDefinitionEditingFilePaths(KTList::createWithObjects(scriptString(paths[0]), scriptString(paths[1]), nullptr));
        ASSERT_NE(application->getBatchDefinitionEditingFilePaths(), nullptr);
        EXPECT_EQ(application->getBatchDefinitionEditingFilePaths()->getCount(), 2);
        // Opens the editor for the first path; the index moves on only when that editor is
        // reported closed.
        application->openNextDefineEditor();
        // Queued before the close, because the question "Check next Melody Definition?" is asked
        // during that call. Answer 0 goes on to the second file.
        headless()->queueAlertAnswer(0);
        application->defineEditorDidClose(nullptr);
        EXPECT_EQ(application->getBatchDefinitionEditingIndex(), 1);
        // The second file was the last, so this close shows the summary instead of the question
        // and clears both the list and the index, which goes back to -1.
        application->defineEditorDidClose(nullptr);
        const std::vector<std::string> expected = {"Edit Melody Definitions / Check next Melody Definition?",
            "Edit Melody Definitions / All Melody Definitions have been checked!"};
        EXPECT_EQ(alertTexts(), expected);
        EXPECT_EQ(application->getBatchDefinitionEditingFilePaths(), nullptr);
        EXPECT_EQ(application->getBatchDefinitionEditingIndex(), -1);
        // Closing an editor outside a batch does nothing.
        application->defineEditorDidClose(nullptr);
        // The earlier alertTexts() emptied the record, so an alert found here would come from this
        // last close.
        EXPECT_TRUE(alertTexts().empty());
        // The analyses opened in definition editors of their own; a closed
        // editor takes its document out of the application.
        KTList* opened = application->getDocuments();
        EXPECT_EQ(opened->getCount(), 2);
        // Counts down because closing takes documents out of the application: the indexes still to
        // be visited do not shift.
        for (int i = opened->getCount() - 1; i >= 0; --i) {
            auto* document = static_cast<KTDocument*>(opened->getObjectAtIndex(i));
            EXPECT_NE(KTCast<QVDefArrangementDocument>(document), nullptr);
            KTRef<KTDocument> kept = KTRef<KTDocument>::retain(document);
            document->close();
            if (application->getDocuments()->containsObjectIdenticalTo(document))
                application->removeDocument(document);
        }
    }
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
}

// Saving takes the filter of the current melody's base wave segment. Without one the command ends
// before any file panel opens.
TEST_F(FamilyScriptsTest, SavingAFilterWritesItsArchiveAndWithoutOneAsksNothing)
{
    application->setCurrentHrmvViewController(controller);
    showMelody();
    application->saveTransformationFilter();
    EXPECT_TRUE(Platform::HeadlessFileDialogs::shared().getSaveRecords().empty()) << "no filter, no panel";

    KTRef<QVWaveSegment> segment = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
    melody->addWaveSegment(segment.get());
    // The filter is set on this segment, so the saving below can find it only if the segment
    // really is the melody's base one.
    ASSERT_EQ(melody->baseWaveSegment(), segment.get());
    KTRef<QVTransformationFilter> filter = KTRef<QVTransformationFilter>::adopt(KTNewObject<QVTransformationFilter>());
    filter->makeTransformationDataWithSize(8);
    segment->setTransformationFilter(filter.get());
    const std::string path = folder + "/voice.filter";
    // The headless dialog takes its answer from this queue, so the path has to be there before the
    // command runs.
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(path);
    application->saveTransformationFilter();
    EXPECT_EQ(Platform::HeadlessFileDialogs::shared().getSaveRecords().size(), 1u);
    // Reads the file back through the unarchiver, which shows that it holds a filter as its root
    // object and not merely that something was written.
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    KTObject* read = unarchiver->getRootObjectWithContentsOfFile(KTFilePathForSystemPath(path));
    ASSERT_NE(KTCast<QVTransformationFilter>(read), nullptr);
    EXPECT_TRUE(alertTexts().empty());
    // Takes the segment out of the melody again, so the fixture's melody does not keep it for the
    // teardown.
    melody->removeWaveSegment(segment.get());
}

// New filters are smoothed by the current arrangement's test parameter 9,
// which a new arrangement holds at 1.
TEST_F(FamilyScriptsTest, NewFiltersAreSmoothedByTestParameterNine)
{
    application->setCurrentHrmvViewController(controller);
    showMelody();
    // setTestParameter has to reach the fixture's arrangement, so the test first makes sure that
    // it is the current one.
    ASSERT_EQ(application->getCurrentArrangement(), arrangement);
    EXPECT_FLOAT_EQ(QVTransformationFilter::getSmoothingAmount(), 1.0f);
    application->setTestParameter(9, 0.3f);
    // Written after number 9 with another value: code that used the wrong parameter, or the last
    // one set, would give 0.7.
    application->setTestParameter(8, 0.7f);
    EXPECT_FLOAT_EQ(QVTransformationFilter::getSmoothingAmount(), 0.3f);
}

// The command for one filter raises at once. The one for all tracks raises only when there is a
// note to work on, so an empty arrangement passes quietly. The messages contain the source file's
// name, so renaming that file changes them.
TEST_F(FamilyScriptsTest, BothOpenCommandsReportThatTheyAreNotImplemented)
{
    application->setCurrentHrmvViewController(controller);
    EXPECT_EQ(scriptFailure([&] { application->openTransformationFilter(); }),
        "KTNotImplementedException: Function openTransformationFilter not implemented yet in QVHarmovaApplicationFilters.cpp.");
    EXPECT_EQ(scriptFailure([&] { application->openTransformationFilterForAllTracks(); }), "") << "an empty arrangement";
    addNotes({6000});
    EXPECT_EQ(scriptFailure([&] { application->openTransformationFilterForAllTracks(); }),
        "KTNotImplementedException: Function openTransformationFilterForAllTracks not implemented yet in QVHarmovaApplicationFilters.cpp.");
}

} // namespace

namespace {

// Returns the document's first editor window controller, or null when it has none or no list of
// controllers. The pointer is borrowed and goes with the document.
QVEditorController* scriptEditorOf(QVArrangementDocument* document)
{
    KTList* controllers = document->getWindowControllers();
    for (int i = 0; controllers && i < controllers->getCount(); ++i)
        if (auto* editor = KTCast<QVEditorController>(controllers->getObjectAtIndex(i)))
            return editor;
    return nullptr;
}

// Null when the controller shows a view of another kind.
QVEditorView* scriptEditorView(QVEditorController* editor) { return KTCast<QVEditorView>(editor->getHrmvView()); }

// The first note's blob is in the middle of what the editor shows, or as
// near it as the editor's edges allow.
void expectFirstNoteCentred(QVEditorView* view, QVMelody* melody)
{
    // Found in two steps: the view gives the drawing of the melody, and that gives the drawing of
    // the note, looked up under the first of the view's hit types. An ASSERT in here leaves only
    // this helper, and the calling test runs on.
    TZDisplayRep* melodyRep = view->getRepresentationForItem(melody);
    ASSERT_NE(melodyRep, nullptr);
    TZDisplayRep* rep = melodyRep->getSubRepresentationForItem(melody->firstNote(),
        static_cast<KTNumber*>(view->getHitSubrepTypes()->getObjectAtIndex(0)));
    ASSERT_NE(rep, nullptr);
    const _KTRect visible = view->getVisibleRect();
    const _KTRect blob = rep->getAppearanceRect();
    const float middle = blob.x + blob.width / 2;
    EXPECT_GE(middle, visible.x);
    EXPECT_LE(middle, visible.x + visible.width);
    // Scrolled to the left edge, the view cannot move further to centre an early note, so there it
    // only has to be visible. With 400 visible from x = 100 the blob's middle must be within 1 of
    // 300; with x = 0 a blob at 40 is accepted.
    if (visible.x > 0) {
        EXPECT_NEAR(middle, visible.x + visible.width / 2, 1);
    }
}

} // namespace

// With shouldAllowUserEditing the action stops before rendering: it opens the document in an
// editor and stays in batch mode until that document is closed.
TEST_F(FamilyScriptsTest, ProcessSoundfileForUserEditingOpensAnEditorTitledForTheTargetOnTheFirstNote)
{
    const std::string source = writePhrase("edited.wav");
    const int documents = application->getDocuments()->getCount();
    KTDictionary* info = scriptInfo({{"sourceSoundfile", scriptString(source)}, {"destinationSoundfile", scriptString(folder + "/out/take")},
        {"soundFileFormat", KTSTR("WAV")}, {"shouldAllowUserEditing", KTNumber::createWithBoolValue(true)}});
    ASSERT_EQ(run("ProcessSoundfile", info), "");
    ASSERT_EQ(application->getDocuments()->getCount(), documents + 1) << "the document stays for the user";
    // The document just opened is the last in the application's list.
    auto* document = KTCast<QVArrangementDocument>(application->getDocuments()->getLastObject());
    ASSERT_NE(document, nullptr);
    QVEditorController* editor = scriptEditorOf(document);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->getWindow(), nullptr);
    // The title is the name of the target with the extension of its format, "take.wav", and not
    // that of the source "edited.wav".
    EXPECT_STREQ(editor->getWindow()->getTitle()->getCString(), "take.wav");
    QVMelody* phrase = static_cast<QVMelody*>(document->getArrangement()->getNonEmptyMelodies()->getObjectAtIndex(0));
    EXPECT_EQ(scriptEditorView(editor)->getCurrentMelody(), phrase);
    expectFirstNoteCentred(scriptEditorView(editor), phrase);
    EXPECT_TRUE(application->isProcessingSoundfilesInBatchMode());
    EXPECT_FALSE(std::filesystem::exists(folder + "/out/take.wav")) << "the user renders it";
    // Closing its arrangement window ends the batch step. Both answers of
    // "Process next Sound File?" act ("Go on later..." quits): Escape, which
    // used to answer it, leaves the question open until "OK".
    headless()->queueAlertAnswer(Platform::AlertDismissed);
    // The answers are used in order: the dismissal is refused and counted, then 0 answers the same
    // question, which is still open.
    headless()->queueAlertAnswer(0);
    // The document is still needed for the check after close(), which may drop the application's
    // reference to it.
    KTRef<QVArrangementDocument> kept = KTRef<QVArrangementDocument>::retain(document);
    document->close();
    if (application->getDocuments()->containsObjectIdenticalTo(document))
        application->removeDocument(document);
    EXPECT_FALSE(application->isProcessingSoundfilesInBatchMode());
    ASSERT_FALSE(headless()->getShownAlerts().empty());
    EXPECT_EQ(headless()->getShownAlerts().back().text, "Process next Sound File?");
    // Exactly one refusal: the queued dismissal reached this question and did not answer it.
    EXPECT_EQ(headless()->getRefusedDismissalCount(), 1);
    // The other answer would quit the application, so this shows that 0 was taken as "OK".
    EXPECT_FALSE(application->isTerminating());
}

// Runs the three actions of an arrangement in order: the first makes the document, the second adds
// a sound to the current arrangement, and the last moves the notes and opens the editor.
TEST_F(FamilyScriptsTest, AnArrangementForUserEditingAdaptsItsSoundsAndShowsThemAllFromTheFirstNote)
{
    const std::string source = writePhrase("voice.wav");
    ASSERT_EQ(run("NewArrangementForProcessing",
                  scriptInfo({{"destinationFolder", scriptString(folder + "/arranged")}, {"tempo", KTNumber::createWithDoubleValue(100)},
                      {"importedSoundsShouldAdaptTempo", KTNumber::createWithBoolValue(true)}})),
        "");
    auto* document = KTCast<QVArrangementDocument>(application->getDocuments()->getLastObject());
    ASSERT_NE(document, nullptr);
    // Clears the current controller first, so that the arrangement the later actions work on is
    // the one chosen explicitly below.
    application->setCurrentHrmvViewController(nullptr);
    // The script's document is the one its user edits.
    KTList* controllers = document->getWindowControllers();
    ASSERT_TRUE(controllers && controllers->getCount() > 0);
    application->setCurrentHrmvViewController(KTCast<QVHrmvViewController>(controllers->getObjectAtIndex(0)));
    // The next two actions name no document, so they would work on another arrangement if this did
    // not hold.
    ASSERT_EQ(application->getCurrentArrangementDocument(), document);
    ASSERT_EQ(run("AddSoundfileForProcessing",
                  scriptInfo({{"sourceSoundfile", scriptString(source)}, {"destinationSoundfile", scriptString(folder + "/arranged/voice")}})),
        "");
    QVArrangement* arranged = document->getArrangement();
    QVMelody* phrase = static_cast<QVMelody*>(arranged->getNonEmptyMelodies()->getObjectAtIndex(0));
    // Original positions the analysis found, rising over the notes.
    for (int i = 0; i < phrase->melodyNotes()->getCount(); ++i)
        phrase->noteAt(i)->_setOrigScoreQuanta(1536 * i);
    // Moves the notes to their score positions, because the arrangement was made with
    // importedSoundsShouldAdaptTempo. The positions set above have to be there before this call.
    ASSERT_EQ(run("RunArrangementForUserEditing", scriptInfo({{"soundFileFormat", KTSTR("WAV")}})), "");
    QVTimeTrack* map = arranged->getTimeTrack();
    // Note 0 belongs at the time of quantum 0, note 1 at 1536 and note 2 at 3072, converted by the
    // arrangement's own time track so that its tempo is taken into account.
    for (int i = 0; i < phrase->melodyNotes()->getCount(); ++i)
        EXPECT_NEAR(phrase->noteAt(i)->timeAnchorInMelody(), map->getTimeForQuanta(1536 * i), 1e-6) << i;
    QVEditorController* editor = scriptEditorOf(document);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(scriptEditorView(editor)->getPlayedTracksMode(), 0);
    EXPECT_TRUE(scriptEditorView(editor)->containsMelody(phrase));
    expectFirstNoteCentred(scriptEditorView(editor), phrase);
    EXPECT_TRUE(application->isProcessingSoundfilesInBatchMode());
    // Closing the document below ends the batch step and asks about the next sound file, so the
    // answer has to be waiting already.
    headless()->queueAlertAnswer(0);
    // The current controller belongs to the document about to close, so the application lets go of
    // it first.
    application->setCurrentHrmvViewController(nullptr);
    KTRef<QVArrangementDocument> kept = KTRef<QVArrangementDocument>::retain(document);
    document->close();
    if (application->getDocuments()->containsObjectIdenticalTo(document))
        application->removeDocument(document);
}
