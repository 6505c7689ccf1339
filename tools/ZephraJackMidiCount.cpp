// Counts what zephra's MIDI backend hears on a JACK server: the backend's
// own clients ("<NAME> MIDI", as zephra's is "Zephra MIDI", and "<NAME> MIDI
// <program>" for each source program) connected to every source there is
// and to each one that comes, as zephra connects them, and nothing else. scripts/jack-live-session runs it beside the
// placed reference to count the notes of one source a stopped or a
// churning source costs the backend; what the backend says (a source that
// stopped, one that runs again) goes to standard error as zephra's log has
// it, each line after the seconds of /proc/uptime it was said at.
//
//     zephra_jack_midi_count NAME KEY
//
// Runs until SIGINT or SIGTERM, then prints the note-ons of the key it heard
// from each source.
#include "Platform/Midi/PlatformMidi.h"
#include "Platform/System/PlatformLibraryMessages.h"

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace {

struct Counts {
    std::mutex mutex;
    std::map<std::string, int> noteOns;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: zephra_jack_midi_count NAME KEY\n");
        return 2;
    }
    char* end = nullptr;
    const long key = std::strtol(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || key < 0 || key > 127) {
        std::fprintf(stderr, "zephra_jack_midi_count: the key is a whole number from 0 to 127, not '%s'.\n", argv[2]);
        return 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    Platform::setLibraryMessageHandler(
        [](const char* line, void*) {
            // On the clock of /proc/uptime, which the scenario's own lines use.
            timespec now{};
            clock_gettime(CLOCK_BOOTTIME, &now);
            std::fprintf(stderr, "%.2f %s\n", double(now.tv_sec) + double(now.tv_nsec) * 1e-9, line);
        },
        nullptr);

    std::string error;
    std::unique_ptr<Platform::MidiClient> client = Platform::createJackMidiClient(argv[1], &error);
    if (!client) {
        std::fprintf(stderr, "zephra_jack_midi_count: %s\n", error.c_str());
        return 1;
    }
    auto counts = std::make_shared<Counts>();
    std::mutex connecting;
    std::set<std::string> connected;
    auto connectAll = [&] {
        std::lock_guard<std::mutex> guard(connecting);
        for (const auto& source : client->getSources()) {
            if (connected.count(source.identity))
                continue;
            const std::string identity = source.identity;
            const bool isConnected = client->connectSource(identity, [counts, identity, key](const uint8_t* bytes, size_t length, double) {
                if (length == 3 && (bytes[0] & 0xF0) == 0x90 && bytes[1] == key && bytes[2] > 0) {
                    std::lock_guard<std::mutex> hold(counts->mutex);
                    ++counts->noteOns[identity];
                }
            });
            if (isConnected)
                connected.insert(identity);
        }
        // Sources that went are let go of; one of that name that comes is connected again.
        for (auto entry = connected.begin(); entry != connected.end();) {
            bool stays = false;
            for (const auto& source : client->getSources())
                stays = stays || source.identity == *entry;
            if (stays) {
                ++entry;
            } else {
                client->disconnectSource(*entry);
                entry = connected.erase(entry);
            }
        }
    };
    std::atomic<bool> changed{false};
    client->setConfigurationChangedCallback([&] { changed.store(true); });
    connectAll();
    // The changes are followed from a thread of the tool's own, as zephra's
    // main thread follows them.
    std::atomic<bool> quitting{false};
    pthread_t follower{};
    struct Follow {
        std::atomic<bool>* changed;
        std::atomic<bool>* quitting;
        std::function<void()> connectAll;
    } follow{&changed, &quitting, connectAll};
    pthread_create(
        &follower, nullptr,
        [](void* argument) -> void* {
            auto* self = static_cast<Follow*>(argument);
            while (!self->quitting->load()) {
                if (self->changed->exchange(false))
                    self->connectAll();
                struct timespec pause {0, 10 * 1000 * 1000};
                nanosleep(&pause, nullptr);
            }
            return nullptr;
        },
        &follow);
    int received = 0;
    sigwait(&signals, &received);
    quitting.store(true);
    pthread_join(follower, nullptr);
    client->setConfigurationChangedCallback(nullptr);
    std::lock_guard<std::mutex> guard(counts->mutex);
    for (const auto& [identity, count] : counts->noteOns)
        std::printf("%s MIDI heard %d note-ons of key %ld from %s\n", argv[1], count, key, identity.c_str());
    client.reset();
    return 0;
}
