/*
 * Keeps the identity of one audio plug-in binary, archives it, and tests it in a child process.
 * testedAudioPlugIn launches the delegate's test tool, polls it against a tick limit and for a
 * stop request, then gives the collected pipe bytes to readTestReport, which decodes them into
 * plug-in descriptions. In the tool, test gathers the descriptions for one identifier, tests them
 * and returns them archived, leaving its outcome in the task's termination status. The parent
 * takes status 0 as success, independently of whether a report could be decoded.
 */
#include "KTAudio/PlugIns/KTAudioPlugInBinary.h"

#include "KTAudio/PlugIns/KTAppleAudioComponent.h"
#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTAudio/PlugIns/KTAudioPlugInHostDelegate.h"
#include "KTAudio/PlugIns/KTAudioVSTPlugIn.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTFoundation/Values/KTData.h"

#include <algorithm>
#include <cstring>

KT_IMPLEMENT_CLASS_WITH_SETUP(KTAudioPlugInBinary, KTObject, KTAudioPlugInBinary::setUpClassDescription)

void KTAudioPlugInBinary::setUpClassDescription(KTClassDescription* d)
{
    // These are the same four fields that encodeWithCoder writes. _lastTestResults is in neither
    // place, so it does not survive archiving.
    KT_ATTRIBUTE_MEMBER(d, KTAudioPlugInBinary, _identifier);
    KT_ATTRIBUTE_MEMBER(d, KTAudioPlugInBinary, _version);
    KT_ATTRIBUTE_MEMBER(d, KTAudioPlugInBinary, _title);
    KT_ATTRIBUTE_MEMBER(d, KTAudioPlugInBinary, _kind);
}

namespace {
constexpr int32_t kTestTicks = 300;
constexpr int32_t kShellTestTicks = 12000;
// Sleep between two polls. 300 ticks add up to a wait of 30 and 12000 ticks to 1200, in the unit
// sleepCurrentThread takes; the work done in each pass comes on top.
constexpr double kTick = 0.1;
// After the child has ended, how long its pipes may take to reach their end
// (a grandchild may hold them open).
constexpr int kDrainTicks = 50;
} // namespace

void KTAudioPlugInBinary::releaseObjects()
{
    KTReleaseAndClear(_identifier);
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_version);
    KTReleaseAndClear(_lastTestResults);
    KTObject::releaseObjects();
}

// Class version 1: identifier, version, title, kind.
void KTAudioPlugInBinary::encodeWithCoder(KTCoder* coder)
{
    KTObject::encodeWithCoder(coder);
    if (coder->supportsKeyedEncoding()) {
        coder->encodeObjectForKey(_identifier, KTSTR("identifier"));
        coder->encodeObjectForKey(_version, KTSTR("version"));
        coder->encodeObjectForKey(_title, KTSTR("title"));
        coder->encodeIntForKey(_kind, KTSTR("kind"));
        return;
    }
    coder->setVersionForClassname(KTSTR("KTAudioPlugInBinary"), 1);
    // Without keys the order is the format: initWithCoder must read these four values in exactly
    // this sequence.
    coder->encodeObject(_identifier);
    coder->encodeObject(_version);
    coder->encodeObject(_title);
    coder->encodeInt(_kind);
}

void KTAudioPlugInBinary::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    if (coder->supportsKeyedDecoding()) {
        KTAssign(_identifier, KTCast<KTString>(coder->decodeObjectForKey(KTSTR("identifier"))));
        KTAssign(_version, KTCast<KTString>(coder->decodeObjectForKey(KTSTR("version"))));
        KTAssign(_title, KTCast<KTString>(coder->decodeObjectForKey(KTSTR("title"))));
        _kind = coder->decodeIntForKey(KTSTR("kind"));
        return;
    }
    coder->getVersionForClassname(KTSTR("KTAudioPlugInBinary"));
    KTAssign(_identifier, KTCast<KTString>(coder->decodeObject()));
    KTAssign(_version, KTCast<KTString>(coder->decodeObject()));
    KTAssign(_title, KTCast<KTString>(coder->decodeObject()));
    _kind = coder->decodeInt();
}

KTString* KTAudioPlugInBinary::getObjectDescription()
{
    return KTString::createWithFormat("%@ (%@, %@)", _title, _identifier, _version);
}

KTAudioPlugInBinary* KTAudioPlugInBinary::createWithParameters(KTAudioPlugInKind kind, KTString* identifier, KTString* title,
    KTString* version)
{
    KTAudioPlugInBinary* binary = nullptr;
    KTException* failure = KTCatchException([&] {
        binary = KTNewObject<KTAudioPlugInBinary>();
        binary->_kind = kind;
        binary->_setIdentifier(identifier);
        binary->_setTitle(title);
        binary->_setVersion(version);
        binary->autorelease();
    });
    // A setter may throw after binary has been assigned, so the caught exception decides the
    // result, not the pointer.
    return failure ? nullptr : binary;
}

void KTAudioPlugInBinary::_setIdentifier(KTString* identifier) { KTAssign(_identifier, identifier); }
void KTAudioPlugInBinary::_setTitle(KTString* title) { KTAssign(_title, title); }
void KTAudioPlugInBinary::_setVersion(KTString* version) { KTAssign(_version, version); }

int32_t KTAudioPlugInBinary::getTestTickLimit()
{
    // Only the last path component counts: "/x/MyShell.vst" gets 12000 ticks, "/Shell/Synth.vst"
    // gets 300. The match knows two spellings, so "SHELL" gets the short limit too.
    if (_kind == KTAudioPlugInKindVST && _identifier) {
        KTString* name = KTFilePath::createWithPosixPath(_identifier)->getLastPathComponent();
        if (name && (name->containsString(KTSTR("Shell")) || name->containsString(KTSTR("shell"))))
            return kShellTestTicks;
    }
    return kTestTicks;
}

//==============================================================================
// The parent's side

static void appendAll(KTData* into, KTPipe* pipe)
{
    while (KTData* data = pipe->readData())
        into->appendBytes(data->getBytes(), data->getLength());
}

static const char* findMarker(const char* bytes, int64_t length)
{
    const int64_t markerLength = int64_t(std::strlen(kKTAudioPlugInTestMarker));
    const char* end = bytes + length;
    // The search is bounded by length and not by a zero byte, so zeros inside the data do not end
    // it. The first occurrence wins; std::search returns end when there is none.
    const char* found = std::search(bytes, end, kKTAudioPlugInTestMarker, kKTAudioPlugInTestMarker + markerLength);
    return found == end ? nullptr : found;
}

// Returns null when there is no usable report, but an empty list when the child reported one
// without entries. Text for results is appended before decoding starts, so it is kept even if
// decoding fails.
KTList* KTAudioPlugInBinary::readTestReport(KTData* output, KTData* errorOutput, KTString* results)
{
    KTList* list = nullptr;
    KTCatchException([&] {
        // Each text ends in the zero byte appended after reading.
        if (!output || output->getLength() <= 1)
            return;
        const char* bytes = output->getBytes();
        const int64_t length = output->getLength();
        const char* report = bytes;
        int64_t reportLength = length;
        // Anything ahead of the marker is ordinary text and goes to results. With 40 bytes of
        // text, the marker and a 200-byte archive, reportLength becomes 201 including the appended
        // zero, and 200 bytes are decoded. Without a marker the whole output is taken as the
        // archive.
        if (const char* marker = findMarker(bytes, length)) {
            if (results)
                results->appendString(KTString::createWithChars(bytes, int(marker - bytes)));
            report = marker + std::strlen(kKTAudioPlugInTestMarker);
            reportLength = length - (report - bytes);
        }
        if (results && errorOutput && errorOutput->getLength() > 1)
            results->appendString(KTString::createWithChars(errorOutput->getBytes(), int(errorOutput->getLength() - 1)));
        if (reportLength <= 1)
            return;
        KTRef<KTKeyValueUnarchiver> unarchiver = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
        // The child's report is outside input: only the catalogue's own classes may be in it.
        unarchiver->setAllowedClassnames(KTList::createWithObjects(KTSTR("KTList"), KTSTR("KTAudioPlugInDescription"),
            KTSTR("KTAudioPlugInBinary"), KTSTR("KTAudioPlugInChannelFormat"), nullptr));
        // Without the appended zero byte: it is no part of the archive.
        KTList* root = KTCast<KTList>(unarchiver->getRootObjectForData(KTData::createWithBytes(report, reportLength - 1)));
        if (!root)
            return;
        // One bad entry rejects the whole report. testedAudioPlugIn relies on this check when it
        // casts the entries without testing them again.
        for (int i = 0; i < root->getCount(); ++i) {
            auto* description = KTCast<KTAudioPlugInDescription>(root->getObjectAtIndex(i));
            if (!description || !description->getBinary())
                return;
        }
        // Assigned last, so an exception or an early return above leaves the result null.
        list = root;
    });
    return list;
}

// Returns true when the child ended with status 0. *list is written only when the run gets as far
// as reading the report; for other kinds and after a stop request it keeps the caller's value, so
// set it beforehand.
bool KTAudioPlugInBinary::testedAudioPlugIn(KTList** list, KTAudioPlugInProgressPanel* panel, bool* cancelled)
{
    if (cancelled)
        *cancelled = false;
    if (_kind != KTAudioPlugInKindVST && _kind != KTAudioPlugInKindAudioUnit)
        return true;
    if (panel) {
        panel->setProgress(0.0);
        panel->showCancelButton();
    }
    KTAudioPlugInHostDelegate* delegate = KTAudioPlugInHostDelegate::getDelegate();
    KTFilePath* tool = delegate->getPlugInTestToolPath();
    const int32_t limit = getTestTickLimit();

    KTRef<KTTask> task = KTRef<KTTask>::adopt(KTNewObject<KTTask>());
    KTRef<KTPipe> outputPipe = KTRef<KTPipe>::adopt(KTNewObject<KTPipe>());
    KTRef<KTPipe> errorPipe = KTRef<KTPipe>::adopt(KTNewObject<KTPipe>());
    task->setExecutablePath(tool);
    // The switch and the identifier as two words of the argument vector: no
    // shell reads them, so no character of a plug-in's path is a command.
    task->setArguments(KTList::createWithObjects(
        _kind == KTAudioPlugInKindVST ? KTSTR("-testVst") : KTSTR("-testAU"), _identifier ? _identifier : KTSTR(""), nullptr));
    // Both pipes must be attached before run, since the child gets its output channels when it
    // starts.
    task->setStandardOutPipe(outputPipe.get());
    task->setStandardErrorPipe(errorPipe.get());
    task->run();
    // The pipes exist from the start of the child on; their readers drain
    // them meanwhile, so the child never blocks on a full pipe.
    KTThread* outputReader = outputPipe->readInBackground(false);
    KTThread* errorReader = errorPipe->readInBackground(false);

    int32_t ticks = 0;
    while (task->isRunning()) {
        bool stop = delegate->receivedStopEvent();
        if (panel) {
            panel->setProgress(double(ticks) / double(limit));
            // shouldStop stands first so that the panel is asked on every pass, even when the
            // delegate has already reported a stop.
            stop = panel->shouldStop() || stop;
        }
        // A stop discards the run: no output is parsed and _lastTestResults keeps the text of the
        // previous test.
        if (stop) {
            if (cancelled)
                *cancelled = true;
            task->terminate();
            return false;
        }
        KTThread::sleepCurrentThread(kTick);
        // Unlike a stop, running out of time only leaves the loop, so whatever the child wrote
        // until then is still read and parsed.
        if (++ticks >= limit) {
            KTLog("The test of %s ran out of time.", _identifier ? _identifier->getCString() : "");
            task->terminate();
            break;
        }
    }
    const int status = task->getTerminationStatus();
    // Moves the bar on when the child finished early: from tick 120 of 300 it shows 120, 170, 220
    // and 270. After a timeout ticks equals limit and this is skipped.
    if (panel && ticks < limit)
        for (int32_t t = ticks; t < limit; t += 50)
            panel->setProgress(double(t) / double(limit));

    // Waits for both readers before their data is collected, but for at most 50 ticks. A null
    // reader counts as finished.
    for (int i = 0; i < kDrainTicks && ((outputReader && outputReader->isRunning()) || (errorReader && errorReader->isRunning())); ++i)
        KTThread::sleepCurrentThread(kTick);
    KTData* output = KTData::createWithBytes(nullptr, 0);
    KTData* errorOutput = KTData::createWithBytes(nullptr, 0);
    appendAll(output, outputPipe.get());
    appendAll(errorOutput, errorPipe.get());
    const char zero = 0;
    // Because of this byte a length of 1 means that nothing was written, which is what
    // readTestReport checks for.
    output->appendBytes(&zero, 1);
    errorOutput->appendBytes(&zero, 1);
    KTReleaseAndClear(_lastTestResults);
    _lastTestResults = KTNewObject<KTString>();

    KTList* found = readTestReport(output, errorOutput, _lastTestResults);
    if (found)
        for (int i = 0; i < found->getCount(); ++i)
            static_cast<KTAudioPlugInDescription*>(found->getObjectAtIndex(i))->setLastTestResults(_lastTestResults);
    if (list)
        *list = found;
    return status == 0;
}

//==============================================================================
// The tool's side

KTData* KTAudioPlugInBinary::test(KTAudioPlugInKind kind, KTString* identifier)
{
    // Returns before the termination status is touched.
    if (!identifier)
        return nullptr;
    KTTask::getCurrentTask()->setTerminationStatus(0);
    KTData* result = nullptr;
    KTCatchException([&] {
        KTString* path = identifier;
        const int length = path->getLength();
        // Strips one pair of enclosing quotes: a quoted /a b has length 6, and range {1, 4} leaves
        // the path. The length check keeps a lone quote from matching as both ends and giving a
        // negative range.
        if (length >= 2 && path->getCharacterAtIndex(0) == '"' && path->getCharacterAtIndex(length - 1) == '"')
            path = path->getSubstringWithRange(KTRange{1, length - 2});
        KTAudioPlugInBinary* binary = createWithParameters(kind, path, nullptr, nullptr);
        KTList* list = nullptr;
        if (kind == KTAudioPlugInKindVST)
            list = KTAudioVSTPlugIn::getPlugInDescriptionsForPlugInBinary(binary);
        else if (kind == KTAudioPlugInKindAudioUnit)
            list = KTAppleAudioComponent::getPlugInDescriptionsForPlugInBinary(binary);
        if (list && list->getCount() > 0) {
            // Every plug-in of a shell is tested, each with its own verdict:
            // one that cannot be created must not pass on the first one's.
            for (int i = 0; i < list->getCount(); ++i)
                static_cast<KTAudioPlugInDescription*>(list->getObjectAtIndex(i))->testAudioPlugIn();
            // Status 2 does not suppress the report: the list is still archived below, so the
            // descriptions are returned along with the failure.
            if (static_cast<KTAudioPlugInDescription*>(list->getObjectAtIndex(0))->getValidationState() != KTAudioPlugInPassed)
                KTTask::getCurrentTask()->setTerminationStatus(2);
        } else {
            // Status 1 covers both a null and an empty list, but only the empty one is archived;
            // null returns no data.
            KTTask::getCurrentTask()->setTerminationStatus(1);
            if (!list)
                return;
        }
        KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
        result = archiver->getDataForRootObject(list);
    });
    return result;
}
