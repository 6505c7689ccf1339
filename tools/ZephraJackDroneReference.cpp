// A reference player for scripts/jack-live-session that waits in the JACK
// server's graph where zephra's MIDI client waits. It plays a sine at one
// key's pitch while that key is held on its port "drone_in" (as jack_midisine
// plays the drone), and reads without playing what reaches "others_in". The
// session connects the drone to the one and every source to the other, as
// zephra's MIDI client is connected to all of them: the server runs it only
// after every one of them, so a cycle the server ends before it runs costs
// it the drone's notes as it costs zephra's MIDI client.
//
//     zephra_jack_drone_reference NAME KEY
//
// Runs until SIGINT or SIGTERM, then says how many note-ons of the key it
// heard; the server must be running (it starts none).
#include <jack/jack.h>
#include <jack/midiport.h>
#include <pthread.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Reference {
    jack_port_t* droneIn = nullptr;
    jack_port_t* othersIn = nullptr;
    jack_port_t* audioOut = nullptr;
    int key = 48;
    double increment = 0;
    double phase = 0;
    bool held = false;
    std::atomic<int> noteOns{0};
    std::atomic<bool> serverGone{false};
};

// Thread: the JACK process thread only.
int process(jack_nframes_t frames, void* argument)
{
    Reference& reference = *static_cast<Reference*>(argument);
    void* drone = jack_port_get_buffer(reference.droneIn, frames);
    void* others = jack_port_get_buffer(reference.othersIn, frames);
    auto* out = static_cast<jack_default_audio_sample_t*>(jack_port_get_buffer(reference.audioOut, frames));
    // The sources' events are only read: this port is here for its place in the graph.
    (void)jack_midi_get_event_count(others);
    const uint32_t count = jack_midi_get_event_count(drone);
    uint32_t next = 0;
    jack_midi_event_t event{};
    bool haveEvent = count > 0 && jack_midi_event_get(&event, drone, 0) == 0;
    for (jack_nframes_t i = 0; i < frames; ++i) {
        while (haveEvent && event.time <= i) {
            if (event.size == 3 && event.buffer[1] == reference.key) {
                const uint8_t kind = event.buffer[0] & 0xF0;
                if (kind == 0x90) {
                    reference.held = event.buffer[2] > 0;
                    if (reference.held)
                        reference.noteOns.fetch_add(1, std::memory_order_relaxed);
                }
                else if (kind == 0x80)
                    reference.held = false;
            }
            ++next;
            haveEvent = next < count && jack_midi_event_get(&event, drone, next) == 0;
        }
        out[i] = reference.held ? float(0.35 * std::sin(2 * M_PI * reference.phase)) : 0.0f;
        reference.phase += reference.increment;
        reference.phase -= std::floor(reference.phase);
    }
    return 0;
}

void serverShutDown(void* argument)
{
    static_cast<Reference*>(argument)->serverGone = true;
}

int fail(const std::string& sentence)
{
    std::fprintf(stderr, "zephra_jack_drone_reference: %s\n", sentence.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: zephra_jack_drone_reference NAME KEY\n");
        return 2;
    }
    char* end = nullptr;
    const long key = std::strtol(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || key < 0 || key > 127) {
        std::fprintf(stderr, "zephra_jack_drone_reference: the key is a whole number from 0 to 127, not '%s'.\n", argv[2]);
        return 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before libjack makes its threads, so that they inherit it and the signals come to sigwait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    jack_status_t status{};
    jack_client_t* client = jack_client_open(argv[1], JackNoStartServer, &status);
    if (client == nullptr)
        return fail("the JACK server did not take the client " + std::string(argv[1]) + ".");
    Reference reference;
    reference.key = int(key);
    reference.increment = 440.0 * std::pow(2.0, (key - 69) / 12.0) / jack_get_sample_rate(client);
    reference.droneIn = jack_port_register(client, "drone_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    reference.othersIn = jack_port_register(client, "others_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    reference.audioOut = jack_port_register(client, "audio_out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (reference.droneIn == nullptr || reference.othersIn == nullptr || reference.audioOut == nullptr) {
        jack_client_close(client);
        return fail("the JACK server did not make the client's ports.");
    }
    jack_set_process_callback(client, process, &reference);
    jack_on_shutdown(client, serverShutDown, &reference);
    if (jack_activate(client) != 0) {
        jack_client_close(client);
        return fail("the JACK server did not run the client.");
    }
    int received = 0;
    sigwait(&signals, &received);
    jack_client_close(client);
    std::printf("%s heard %d note-ons of key %d\n", argv[1], reference.noteOns.load(), reference.key);
    return reference.serverGone ? 1 : 0;
}
