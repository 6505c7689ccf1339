/*
 * Builds the fixture files in memory and writes them into a folder, then records the play and stop
 * requests the tests provoke. The two byte builders assemble complete sound files through small
 * writers for each byte order, and the folder writer stores them next to files that only look like
 * sound. The observer turns notifications into short strings, which it collects between start and
 * stop.
 */
#include "KTSoundFileBrowserTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <cstdint>
#include <filesystem>

KT_IMPLEMENT_CLASS(TestPreviewObserver, KTObject)

namespace {

// Lowest byte first, as WAVE wants it: 44100 (0xAC44) in 4 bytes becomes 44 AC 00 00.
void little(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

// Highest byte first, as AIFF wants it: 18 in 4 bytes becomes 00 00 00 12.
void big(std::string& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out += char((value >> (8 * i)) & 0xFF);
}

} // namespace

std::string testWaveBytes(int frames)
{
    std::string bytes = "RIFF";
    // The size leaves out the first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for the data
    // header give 36. With 441 frames it is 918, in a file of 926 bytes.
    little(bytes, uint32_t(36 + 2 * frames), 4);
    bytes += "WAVEfmt ";
    little(bytes, 16, 4);
    little(bytes, 1, 2);      // PCM
    little(bytes, 1, 2);      // mono
    little(bytes, 44100, 4);
    little(bytes, 88200, 4);  // bytes per second
    little(bytes, 2, 2);      // block align
    little(bytes, 16, 2);
    bytes += "data";
    little(bytes, uint32_t(2 * frames), 4);
    // A sawtooth that stays below 4000, so a sample fits 16 signed bits: frame 41 is 3977 and
    // frame 42 wraps to 74.
    for (int i = 0; i < frames; ++i)
        little(bytes, uint32_t(i * 97 % 4000), 2);
    return bytes;
}

std::string testAiffBytes(int frames)
{
    std::string bytes = "FORM";
    // 4 for "AIFF", 26 for the COMM chunk with its header, 16 for the SSND header with its two
    // zero fields, then the samples: 928 for 441 frames.
    big(bytes, uint32_t(4 + 26 + 16 + 2 * frames), 4);
    bytes += "AIFFCOMM";
    big(bytes, 18, 4);
    big(bytes, 1, 2);
    big(bytes, uint32_t(frames), 4);
    big(bytes, 16, 2);
    // 44100 as an 80-bit extended number.
    bytes += std::string("\x40\x0E\xAC\x44\x00\x00\x00\x00\x00\x00", 10);
    bytes += "SSND";
    big(bytes, uint32_t(8 + 2 * frames), 4);
    // Offset and block size, the 8 extra bytes counted in the chunk size above.
    big(bytes, 0, 4);
    big(bytes, 0, 4);
    for (int i = 0; i < frames; ++i)
        big(bytes, uint32_t(i * 97 % 4000), 2);
    return bytes;
}

void writeSoundFileFixtures(const std::string& folder)
{
    PlatformTesting::writeText(folder + "/sound.wav", testWaveBytes(441));
    PlatformTesting::writeText(folder + "/sound.aiff", testAiffBytes(441));
    PlatformTesting::writeText(folder + "/notsound.wav", "this is text, not sound");
    PlatformTesting::writeText(folder + "/empty.wav", "");
    // 30 bytes stop inside the fmt chunk, 10 bytes into its 16, so there is no data chunk at all.
    PlatformTesting::writeText(folder + "/truncated.wav", testWaveBytes(441).substr(0, 30));
    PlatformTesting::writeText(folder + "/.hidden", "hidden");
    std::filesystem::create_directories(folder + "/folder.wav");
    std::filesystem::create_directories(folder + "/nested/deeper");
    PlatformTesting::writeText(folder + "/nested/inner.wav", testWaveBytes(100));
}

void TestPreviewObserver::handleNotification(KTNotification* notification)
{
    const std::string name = notification->getName()->getCString();
    if (name == "KTSoundFileBrowserRequestsPlayNotification") {
        KTDictionary* info = notification->getUserInfo();
        // A request without a usable path is recorded as "<no path>", so the test fails on the
        // comparison instead of on a null pointer.
        auto* path = info ? KTCast<KTFilePath>(info->getObjectForKey(KTSTR("path"))) : nullptr;
        heard.push_back(std::string("play ") + (path ? path->getPosixPath()->getLastPathComponent()->getCString() : "<no path>"));
    } else if (name == "KTSoundFileBrowserRequestsStopNotification") {
        heard.push_back("stop");
    }
}

void TestPreviewObserver::start()
{
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    center->registerObserver(this, KTSTR("KTSoundFileBrowserRequestsPlayNotification"), nullptr);
    center->registerObserver(this, KTSTR("KTSoundFileBrowserRequestsStopNotification"), nullptr);
}

void TestPreviewObserver::stop() { KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr); }
