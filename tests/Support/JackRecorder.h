// A JACK client of a test's that records what it is connected to, as a
// user's recorder would: one input, of which it keeps the last sample heard.
// It also asks the server for a new period, as `jack_bufsize` does. Open it
// once the test's server runs (DummyJackServer).
//
//     JackRecorder recorder;
//     ASSERT_TRUE(recorder.open());
//     ASSERT_TRUE(recorder.connectFrom("Zephra:output_1"));
//     ASSERT_TRUE(waitUntil([&] { return recorder.getLastSample() != 0.0f; }));
//
// Threads: the sample is written on JACK's process thread and read on any.
#pragma once

#include "WaitUntil.h"

#include "Platform/System/PlatformJackServer.h"

#include <jack/jack.h>

#include <atomic>

class JackRecorder {
public:
    ~JackRecorder()
    {
        if (_client) {
            jack_deactivate(_client);
            jack_client_close(_client);
        }
    }
    bool open()
    {
        // Opened as the program opens its clients: one libjack left unable to
        // be woken (beside the test's other clients) is opened again.
        waitUntil([this] { return (_client = Platform::openJackClient("zephra-test-recorder")) != nullptr; });
        if (!_client)
            return false;
        _input = jack_port_register(_client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(_client, &JackRecorder::process, this);
        return _input && jack_activate(_client) == 0;
    }
    bool connectFrom(const char* port) { return jack_connect(_client, port, jack_port_name(_input)) == 0; }
    bool isConnected() const { return jack_port_connected(_input) > 0; }
    bool setServerBufferSize(jack_nframes_t frames) { return jack_set_buffer_size(_client, frames) == 0; }
    jack_nframes_t getServerBufferSize() const { return jack_get_buffer_size(_client); }
    // Whether the server connects one port to the other.
    bool isConnectedBetween(const char* port, const char* other) const
    {
        jack_port_t* found = jack_port_by_name(_client, port);
        return found && jack_port_connected_to(found, other);
    }
    float getLastSample() const { return _last.load(); }
    // The frames of the recorder's last cycle: the server's period then.
    jack_nframes_t getLastCycleFrames() const { return _lastFrames.load(); }
    // The cycles since the last forget() in which every sample heard was 0.
    long long getSilentCycles() const { return _silentCycles.load(); }
    void forget()
    {
        _last.store(0.0f);
        _silentCycles.store(0);
    }
    // The cycles the server has run the recorder in so far.
    long long getCycles() const { return _cycles.load(); }

private:
    // The client that played wrote the buffer in this process before this
    // callback runs; libjack orders the two with futexes of its own, which
    // ThreadSanitizer cannot see.
    __attribute__((no_sanitize("thread"))) static float recordedSampleAt(const float* in, jack_nframes_t index)
    {
        return in[index];
    }
    static int process(jack_nframes_t frames, void* context)
    {
        auto* self = static_cast<JackRecorder*>(context);
        const auto* in = static_cast<const float*>(jack_port_get_buffer(self->_input, frames));
        bool silent = true;
        for (jack_nframes_t k = 0; k < frames && silent; ++k)
            silent = recordedSampleAt(in, k) == 0.0f;
        if (silent)
            self->_silentCycles.fetch_add(1);
        self->_last.store(recordedSampleAt(in, frames - 1));
        self->_lastFrames.store(frames);
        self->_cycles.fetch_add(1);
        return 0;
    }
    jack_client_t* _client = nullptr;
    jack_port_t* _input = nullptr;
    std::atomic<float> _last{0.0f};
    std::atomic<long long> _cycles{0};
    std::atomic<long long> _silentCycles{0};
    std::atomic<jack_nframes_t> _lastFrames{0};
};
