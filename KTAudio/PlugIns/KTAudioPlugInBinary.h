// KTAudioPlugInBinary: the thing on disk or in the system that holds one or
// more plug-ins (a VST shared object or ".vst" folder, an Audio Unit
// component, or one of the program's own processor classes), recorded by
// kind, identifier, title and version. The catalogue re-tests a binary whose
// version text changed.
//
// A binary is tested before it is offered: testedAudioPlugIn starts the test
// tool in a child process (without a shell: the path and the arguments
// travel as a vector), which loads the binary, lists its plug-ins, creates an
// instance and prints its log, a marker and a key-value archive of the
// descriptions it found. A plug-in that crashes or hangs takes only the child
// with it.
//
//     KTList* found = nullptr;
//     bool cancelled = false;
//     bool passed = binary->testedAudioPlugIn(&found, nullptr, &cancelled);
//
// Threads: main thread (the test blocks it, polling every 0.1 s).
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class KTData;
class KTList;
class KTAudioPlugInProgressPanel;

using KTAudioPlugInKind = int32_t;
enum : int32_t {
    KTAudioPlugInKindVST = 0,
    KTAudioPlugInKindAudioUnit = 1,
    KTAudioPlugInKindDirectX = 2,
    KTAudioPlugInKindInternal = 3,
    KTAudioPlugInKindRTAS = 4,
};

// The marker between the test tool's log and its report.
inline constexpr const char* kKTAudioPlugInTestMarker = "{E6E3E535-892F-40cc-A733-606E675B2D91}";

class KTAudioPlugInBinary : public KTObject {
    KT_DECLARE_CLASS(KTAudioPlugInBinary)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    KTString* getObjectDescription() override;
    // Archived by its own coding, keyed too: the preferences file and the
    // test tool's report are outside input, whose texts are taken only when
    // they are texts. Direct coding would store whatever object a file puts
    // under a key.
    bool _isDirectCodingEnabled() override { return false; }

    // Autoreleased; nil when it cannot be built.
    static KTAudioPlugInBinary* createWithParameters(KTAudioPlugInKind kind, KTString* identifier, KTString* title, KTString* version);

    KTAudioPlugInKind getKind() const { return _kind; }
    KTString* getIdentifier() const { return _identifier; }
    KTString* getTitle() const { return _title; }
    KTString* getVersion() const { return _version; }
    KTString* getLastTestResults() const { return _lastTestResults; }
    void _setKind(KTAudioPlugInKind kind) { _kind = kind; }
    void _setIdentifier(KTString* identifier);
    void _setTitle(KTString* title);
    void _setVersion(KTString* version);

    //==============================================================================
    // The test

    // Runs the test tool on this binary; true when the first plug-in passed.
    // Kinds other than VST and Audio Unit are not tested: true, list unset.
    // A cancel (the panel's stop request or the user's stop event) ends the
    // child at once and answers false with cancelled set.
    bool testedAudioPlugIn(KTList** list, KTAudioPlugInProgressPanel* panel, bool* cancelled);
    // Inside the test tool: lists and tests the binary's plug-ins and answers
    // the report data; sets the current task's termination status (0 passed,
    // 1 nothing listed, 2 the first plug-in failed).
    static KTData* test(KTAudioPlugInKind kind, KTString* identifier);

    // The time limit of a test in ticks of 0.1 s: 30 s, or 20 minutes for a
    // VST shell (a file name with "Shell" or "shell"), opened once per plug-in.
    int32_t getTestTickLimit();
    // Reads a test tool's output: the log before the marker goes to results,
    // the archive after it is read with the catalogue classes alone allowed.
    // Answers the list of descriptions, or nil (no report, an unreadable
    // one, or one naming any other class).
    static KTList* readTestReport(KTData* output, KTData* errorOutput, KTString* results);

private:
    KTAudioPlugInKind _kind = 0;
    KTString* _identifier = nullptr;
    KTString* _title = nullptr;
    KTString* _version = nullptr;
    KTString* _lastTestResults = nullptr; // mutable, owned
};

KTObject* _KTNew_KTAudioPlugInBinary();
