// What the sound-file browser tests share: a folder of small fixtures (a
// WAVE and an AIFF written byte by byte, a text file named like a WAVE, an
// empty and a truncated WAVE, a folder named like a WAVE, a hidden file and
// nested folders), and an observer of the two preview requests.
#pragma once

#include "../../../Platform/Files/TemporaryFolder.h"

#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTObject.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"

#include <string>
#include <vector>

// One second-long mono 16-bit file of the kind, 'frames' frames long.
std::string testWaveBytes(int frames);
std::string testAiffBytes(int frames);

// Makes the fixtures in the folder.
void writeSoundFileFixtures(const std::string& folder);

// Records "play <file name>" and "stop" in arrival order.
class TestPreviewObserver : public KTObject {
    KT_DECLARE_CLASS(TestPreviewObserver)
public:
    void handleNotification(KTNotification* notification) override;
    // Observes both requests of the default center; stop undoes it.
    void start();
    void stop();
    std::vector<std::string> heard;
};

// Paths are the system's UTF-8, as a user's folders name them.
inline KTFilePath* filePathOf(const std::string& path) { return KTFilePathForSystemPath(path); }
