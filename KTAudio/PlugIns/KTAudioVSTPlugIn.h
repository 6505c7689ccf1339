// KTAudioVSTPlugIn: one VST 2 plug-in hosted as an audio processor. It loads
// the plug-in's shared object (a plain ".so" or a ".vst" folder holding one),
// creates the plug-in through its entry point "VSTPluginMain" with the host
// callback, drives it through its dispatcher, hands it the slice's MIDI and
// parameter events, calls its process routine once per buffer, and keeps its
// programs and banks in the VST program (fxp) and bank (fxb) layouts. The
// class operations find plug-ins in the VST folders and describe them for the
// catalogue; the host callback answers the plug-in's questions (time,
// vendor, sizes); the editor operations open the plug-in's editor inside a
// window handle the processor panel passes (an X11 window where a display
// exists).
//
//     KTAudioPlugInDescription* d = KTAudioPlugInDescription::getPlugInDescriptionWithIdentifier(identifier);
//     KTAudioVSTPlugIn* plugIn = KTAudioVSTPlugIn::createWithPlugInDescription(d);
//     KTData* bank = plugIn->getBankState();
//
// Threads: as KTAudioProcessor: processSamples on the audio thread, without a
// lock or an allocation; everything else on the main thread (the host
// callback may come from either). The class-level instance lock serialises
// editor calls, program selection and closing; the idle timer only tries it.
#pragma once

#include "KTAudio/PlugIns/KTVSTInterface.h"
#include "KTAudio/Processors/KTAudioProcessor.h"

class KTAudioPlugInBinary;
class KTAudioPlugInDescription;
class KTData;
class KTFilePath;
class KTList;
class KTString;

class KTAudioVSTPlugIn : public KTAudioProcessor {
    KT_DECLARE_CLASS(KTAudioVSTPlugIn)
public:
    ~KTAudioVSTPlugIn() override;
    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // Creating

    // The processor for a catalogue entry, or nil (no library, no entry
    // point, a wrong magic, more than 32 inputs or outputs).
    static KTAudioVSTPlugIn* createWithPlugInDescription(KTAudioPlugInDescription* description);
    static KTAudioVSTPlugIn* _createWithPlugInDescription(KTAudioPlugInDescription* description, KTVSTHostCallback host,
        KTVSTEntry entry);
    KTVSTEffect* getEffect() const { return _effect; }
    int32_t getVstVersion() const { return _vstVersion; }

    //==============================================================================
    // The processor

    KTString* getTitle() override;
    KTFilePath* getFilePath();
    KTString* getControllerClassname() override;
    bool canProcessOnInputBuffers() override;
    bool requestsProcessingWhileBeingBypassed() override;
    bool supportsChannelFormats(KTAudioChannelFormat input, KTAudioChannelFormat output) override;
    double getLatency() override;
    double getTailDuration() override;
    void setIsBypassing(bool bypassing) override;
    int32_t getParameterCount() override;
    void setParameterAtIndex(float value, int32_t index) override;
    float getParameterAtIndex(int32_t index) override;
    KTString* getParameterTitleAtIndex(int32_t index) override;
    KTString* getParameterUnitStringAtIndex(int32_t index) override;
    KTString* getParameterValueStringAtIndex(int32_t index) override;
    bool parameterAtIndexCanBeAutomated(int32_t index) override;
    int32_t getParameterTypeAtIndex(int32_t index) override;
    void willRun() override;
    void didStop() override;
    void resetBuffers() override;
    void processSamples(float** input, float** output, int32_t frames) override;

    //==============================================================================
    // Programs, banks and state

    // The bank (fxb) followed by one big-endian word: the current program,
    // bit 31 set while the replacing routine is in use.
    KTData* getParameterState() override;
    void setParameterState(KTData* state) override;
    KTData* getEffectState();
    void setEffectState(KTData* data);
    KTData* getBankState();
    // An invalid or mismatching bank changes nothing.
    void setBankState(KTData* data);
    // As setBankState and setEffectState; false when the data was refused
    // (nothing changed then).
    bool loadBankState(KTData* data);
    bool loadEffectState(KTData* data);
    int32_t getProgamCount();
    int32_t getIndexOfCurrentProgram();
    void setProgramWithIndex(int32_t index);
    KTString* getProgramName();
    void setProgramName(KTString* name);
    KTList* getProgamNames();
    void updateProgramNameAtIndex(KTString* name, int32_t index);
    virtual KTString* getVendor();
    bool isSynthy();
    bool isOffline();
    bool canProcessReplacing();
    void setProcessReplacing(bool flag);
    bool doesProcessReplacing();
    void allocateBuffersOfSize(int32_t frames);
    void freeBuffers();

    //==============================================================================
    // The editor

    bool hasEditor();
    // x, y, width, height.
    void getEditorRect(float rect[4]);
    // parent: the native window the editor embeds into (an X11 window id).
    void editorOpen(void* parent);
    void editorClose();
    bool editorIsOpen() const { return _editorIsOpen; }
    bool isResizing() const { return _isResizing; }
    void setIsResizing(bool flag) { _isResizing = flag; }
    void editorDraw(const float rect[4]);
    bool editorMouse(float x, float y);
    bool editorKey(int32_t key);
    bool editorKeyDown(int32_t character, int32_t virtualKey, int32_t modifiers);
    bool editorKeyUp(int32_t character, int32_t virtualKey, int32_t modifiers);
    // The idle timer's tick (every 0.075 s while any VST processor lives).
    static void idleTimeProvider();

    //==============================================================================
    // The host side

    // The callback handed to every plug-in.
    static intptr_t audiomaster(KTVSTEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* pointer, float option);
    static intptr_t callDispatcher(KTAudioVSTPlugIn* processor, int32_t opcode, int32_t index, intptr_t value, void* pointer, float option);
    static int32_t getCurrentShellID();
    static void setCurrentShellID(int32_t shellID);
    // The live instances (not retained); nil while there is none.
    static KTList* getInstances();
    // This instance's time information, filled anew for each request.
    KTVSTTimeInfo* fillTimeInfo();

    //==============================================================================
    // Discovery

    static KTList* getSearchFilePathes();
    static KTString* getFolder();
    static void setFolder(KTString* path);
    // The binaries at or below a path: ".vst" folders and ".so" files, the
    // product family's own ("Harmova...") left out. Folders are visited once
    // each, so links that form a loop end.
    static KTList* getAudioPlugInBinariesForFilePath(KTFilePath* path);
    // Inside the test tool: the descriptions of a binary's plug-ins, one per
    // plug-in of a shell.
    static KTList* getPlugInDescriptionsForPlugInBinary(KTAudioPlugInBinary* binary);
    static bool containsPlugInBinary(KTFilePath* path);
    // "vst%02x%02x%02x%02x-%02x%02x%02x%02x" of the unique and shell IDs.
    static KTString* createIdentifier(int32_t uniqueID, int32_t shellID);
    // The most sub-plug-ins a shell may list.
    static constexpr int kMaximumShellPlugIns = 4096;
    static constexpr int kMaximumChannels = 32;

private:
    static void addShellPlugIns(KTList* result, KTVSTEffect* effect, KTVSTEntry entry, int32_t shellID, KTString* title);
    bool applyBank(const uint8_t* bytes, int64_t length);
    void writeProgramRecord(uint8_t* record);
    KTData* makeBankState();

    KTVSTEffect* _effect = nullptr;
    int32_t _vstVersion = 0;
    void* _library = nullptr;
    bool _processReplacing = false;
    uint8_t _replacingMode = 0;
    bool _isProcessing = false;
    KTList* _programNames = nullptr;
    uint8_t* _events = nullptr;
    KTVSTMidiEvent* _midiEventStorage = nullptr;
    float* _inputPointers[kMaximumChannels] = {};
    float* _outputPointers[kMaximumChannels] = {};
    float* _channelBuffers[kMaximumChannels] = {};
    float* _spareOutputBuffer = nullptr;
    float* _silentInputBuffer = nullptr;
    int32_t _bufferSize = 0;
    KTVSTTimeInfo _timeInfo = {};
    bool _editorIsOpen = false;
    bool _isResizing = false;
    int32_t _hasEditorState = -1;
    float _editorRect[4] = {0, 0, 0, 0};
};

KTObject* _KTNew_KTAudioVSTPlugIn();
