// What the export tests share: the export panel over a real arrangement whose
// mixer sits on an offline device, in a headless loop with scripted alerts
// and save dialogs, preferences in a temporary folder, and a tone that
// stands in for a track's resynthesis.
#pragma once

#include "KTUITestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/UserInterface/ImportExport/QVExportPanel.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Processors/KTAudioProcessor.h"
#include "Platform/Audio/PlatformHeadlessAudioSystem.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace exporttest {

// A label's or a path's text, "" when there is none.
inline std::string text(KTString* string) { return string ? string->getCString() : ""; }

// A sine of the given amplitude on every output channel, continuous across buffers.
class ToneSource : public KTAudioProcessor {
public:
    float amplitude = 0.5f;
    double frequency = 441;
    // Runs in every cycle, before the samples are made.
    std::function<void()> onCycle;
    bool canProcessOnInputBuffers() override { return true; }
    void processSamples(float**, float** output, int32_t frames) override;

private:
    double _phase = 0;
};

class ExportPanelTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A track whose melody holds notes over [start, end) each, whose mixer
    // channel plays a tone of that amplitude (0: the track's own processor).
    QVTrack* addTrack(const char* title, std::vector<std::pair<double, double>> notes, float amplitude = 0.5f);
    static QVMelodyNote* addNote(QVTrack* track, double start, double end, float pitch = 6000, int type = 0);
    std::string path(const std::string& name) const { return folder + "/" + name; }
    KTFilePath* filePath(const std::string& name) const;
    // The panel's window made and its run's parts built, without the modal loop.
    void prepare(int kind = 0);
    // Every alert text shown since the last call, then forgotten.
    std::vector<std::string> takeAlerts();
    Platform::HeadlessFileDialogs& dialogs() { return Platform::HeadlessFileDialogs::shared(); }
    void perform(const char* action);
    void setSwitches(std::vector<bool> on);
    bool exists(const std::string& name) const;
    // Runs a program without a shell; its exit code, -1 when it could not start.
    static int runTool(const std::vector<std::string>& arguments);
    static bool hasTool(const char* path);

    ScopedPool pool;
    HeadlessLoopScope loop;
    RecordingApplicationScope application;
    PlatformHeadlessAudioSystem audio;
    std::string folder;
    KTRef<QVArrangement> arrangement;
    KTRef<KTAudioNullDevice> device;
    QVExportPanel* panel = nullptr;
    std::vector<KTRef<ToneSource>> tones;
};

} // namespace exporttest
