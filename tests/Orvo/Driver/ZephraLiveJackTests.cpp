// The program `zephra` playing live on a JACK server of the test's own (the
// dummy driver, a period of 256 frames, as a sound card for live playing
// has): the test is a JACK client that plays key 60 four times a second on a
// MIDI port and records zephra's output ports from the moment they appear,
// as a user's recorder would. zephra logs to standard error, so that a failure
// shows what the audio and MIDI libraries reported. Skipped only where no JACK
// server can be started.
#include "Platform/System/PlatformJackServer.h"
#include "Support/DummyJackServer.h"
#include "Support/WaitUntil.h"
#include "ZephraProcess.h"

#include <gtest/gtest.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr double kJackRate = 48000.0;

// Set once a close of the test's client has not ended: libjack's own lock
// stays taken, and every later client open of the process would wait on it
// for good.
std::atomic<bool> gJackIsStuck{false};

// Deactivates and closes a client of the test. libjack's close can wait for
// good on a lock of the library's when one of its own threads ended while
// holding it (seen once in twenty shuffled runs on a loaded machine, the
// owning thread gone). The client no longer calls back into the test, and
// the test has its results: a close that has not ended after 10 s is left to
// itself, and the later live tests of the process are skipped, since their
// opens would wait on the same lock.
void closeJackClient(jack_client_t* client)
{
    jack_deactivate(client);
    auto closed = std::make_shared<std::promise<void>>();
    std::future<void> done = closed->get_future();
    std::thread([client, closed] {
        jack_client_close(client);
        closed->set_value();
    }).detach();
    if (done.wait_for(10s) != std::future_status::ready) {
        gJackIsStuck = true;
        std::fprintf(stderr, "JACK did not close the test's client within 10 s; it is left open.\n");
    }
}

// Opens a client of the test once the server takes clients, as the program
// opens its own (one libjack left unable to be woken is opened again); none
// when the server has ended or takes none within 10 s.
jack_client_t* openJackClient(DummyJackServer& server, const char* name)
{
    jack_set_error_function([](const char*) {});
    jack_client_t* client = nullptr;
    waitUntil([&] { return (client = Platform::openJackClient(name)) != nullptr || server.hasExited(); }, 10000ms);
    return client;
}

// The test's JACK client: a MIDI port that plays key 60 for an eighth of a
// second four times a second, and two inputs that record (their mean) once
// asked to, into memory made beforehand.
class JackListener {
public:
    static constexpr jack_nframes_t kBeat = jack_nframes_t(kJackRate / 4);

    JackListener() : _recording(size_t(10 * kJackRate)) {}
    ~JackListener() { close(); }
    // Deactivates and closes the client, as a program that ends should.
    void close()
    {
        if (_client)
            closeJackClient(_client);
        _client = nullptr;
    }
    // Opens and runs the client once the server takes clients, or gives up
    // when the server has ended; its keys play at once, or from addKeys on.
    bool open(DummyJackServer& server, bool withKeys = true)
    {
        _client = openJackClient(server, "zephra-test-listener");
        if (!_client)
            return false;
        if (withKeys && !addKeys())
            return false;
        _inputs[0] = jack_port_register(_client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        _inputs[1] = jack_port_register(_client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(_client, &JackListener::process, this);
        jack_set_port_registration_callback(_client, &JackListener::portRegistered, this);
        return _inputs[0] && _inputs[1] && jack_activate(_client) == 0;
    }
    // The MIDI port that plays the keys, as a keyboard plugged in brings one.
    bool addKeys()
    {
        jack_port_t* keys = jack_port_register(_client, "keys", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        _keys.store(keys, std::memory_order_release);
        return keys != nullptr;
    }
    jack_nframes_t getBufferSize() const { return jack_get_buffer_size(_client); }
    // Asks the server for another period, as jack_bufsize does.
    bool setServerBufferSize(jack_nframes_t frames) { return jack_set_buffer_size(_client, frames) == 0; }
    // Whether something is still connected to the recording inputs.
    bool isRecordingConnected() const { return jack_port_connected(_inputs[0]) > 0 && jack_port_connected(_inputs[1]) > 0; }
    // The audio output ports of zephra's clients, in order; empty until they appear.
    std::vector<std::string> zephraOutputs() const
    {
        std::vector<std::string> names;
        if (const char** ports = jack_get_ports(_client, "^Zephra", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput)) {
            for (const char** port = ports; *port; ++port)
                names.emplace_back(*port);
            jack_free(ports);
        }
        return names;
    }
    // Connects the ports to the inputs as soon as the server lets it (a
    // client's ports are listed before the client runs, and take connections
    // once it does) and records from the next buffer on.
    bool recordFrom(const std::vector<std::string>& ports)
    {
        const bool connected = waitUntil([&] {
            bool all = true;
            for (size_t i = 0; i < ports.size() && i < 2; ++i) {
                const int status = jack_connect(_client, ports[i].c_str(), jack_port_name(_inputs[i]));
                all = all && (status == 0 || status == EEXIST);
            }
            return all;
        }, 10000ms);
        _isRecording.store(connected, std::memory_order_release);
        return connected;
    }
    double getRecordedSeconds() const { return double(_recorded.load(std::memory_order_acquire)) / kJackRate; }
    // From now on, the recording's time at which the server next lets a port go.
    void watchForAPortThatGoes() { _portGoneAt.store(-1.0, std::memory_order_release); }
    // That time; below 0 until a port went.
    double getPortGoneSeconds() const { return _portGoneAt.load(std::memory_order_acquire); }
    // The level in dBFS of the recording from `from` for `length` seconds.
    double decibels(double from, double length) const
    {
        const size_t first = size_t(from * kJackRate), last = std::min(size_t((from + length) * kJackRate), _recorded.load());
        double sum = 0;
        for (size_t i = first; i < last; ++i)
            sum += double(_recording[i]) * _recording[i];
        return last > first && sum > 0 ? 10 * std::log10(sum / double(last - first)) : -200.0;
    }

    // The seconds from the start of the recording to its first buffer above
    // -45 dBFS; -1 when none is.
    double firstSoundSeconds() const
    {
        const double buffer = 256 / kJackRate;
        for (double at = 0; at + buffer <= getRecordedSeconds(); at += buffer)
            if (decibels(at, buffer) > -45.0)
                return at;
        return -1.0;
    }

private:
    static void portRegistered(jack_port_id_t, int registered, void* context)
    {
        auto* self = static_cast<JackListener*>(context);
        double unset = -1.0;
        if (!registered)
            self->_portGoneAt.compare_exchange_strong(unset, self->getRecordedSeconds());
    }
    static int process(jack_nframes_t frames, void* context)
    {
        auto* self = static_cast<JackListener*>(context);
        jack_port_t* keys = self->_keys.load(std::memory_order_acquire);
        void* midi = keys ? jack_port_get_buffer(keys, frames) : nullptr;
        if (midi)
            jack_midi_clear_buffer(midi);
        for (jack_nframes_t i = 0; midi && i < frames; ++i) {
            const uint64_t at = (self->_clock + i) % kBeat;
            if (at == 0 || at == kBeat / 2) {
                const jack_midi_data_t note[3] = {jack_midi_data_t(at == 0 ? 0x90 : 0x80), 60, jack_midi_data_t(at == 0 ? 100 : 0)};
                jack_midi_event_write(midi, i, note, 3);
            }
        }
        self->_clock += frames;
        if (self->_isRecording.load(std::memory_order_acquire)) {
            const auto* left = static_cast<const float*>(jack_port_get_buffer(self->_inputs[0], frames));
            const auto* right = static_cast<const float*>(jack_port_get_buffer(self->_inputs[1], frames));
            size_t at = self->_recorded.load(std::memory_order_relaxed);
            for (jack_nframes_t i = 0; i < frames && at < self->_recording.size(); ++i)
                self->_recording[at++] = 0.5f * (left[i] + right[i]);
            self->_recorded.store(at, std::memory_order_release);
        }
        return 0;
    }

    jack_client_t* _client = nullptr;
    std::atomic<jack_port_t*> _keys{nullptr};
    jack_port_t* _inputs[2] = {};
    uint64_t _clock = 0;
    std::vector<float> _recording;
    std::atomic<size_t> _recorded{0};
    std::atomic<bool> _isRecording{false};
    std::atomic<double> _portGoneAt{-2.0};
};

// A MIDI keyboard of the test's own, a JACK client apart: a key pressed on
// it stays down until the client goes, which takes its port with it.
class JackKeyboard {
public:
    ~JackKeyboard() { unplug(); }
    bool open(DummyJackServer& server)
    {
        _client = openJackClient(server, "zephra-test-keyboard");
        _port = _client ? jack_port_register(_client, "keys", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0) : nullptr;
        if (_port)
            jack_set_process_callback(_client, &JackKeyboard::process, this);
        return _port && jack_activate(_client) == 0;
    }
    // Whether the server has connected the keyboard's port to another
    // client's (zephra's MIDI client's): what it plays from then on reaches it.
    bool isConnected() const { return _port && jack_port_connected(_port) > 0; }
    // Down in the next period, and never up again.
    void press(uint8_t key) { _key.store(key, std::memory_order_release); }
    // A controller of the first channel, value 0, in the next period.
    void sendController(uint8_t controller) { _controller.store(controller, std::memory_order_release); }
    void unplug()
    {
        if (_client)
            closeJackClient(std::exchange(_client, nullptr));
    }

private:
    static int process(jack_nframes_t frames, void* context)
    {
        auto* self = static_cast<JackKeyboard*>(context);
        void* midi = jack_port_get_buffer(self->_port, frames);
        jack_midi_clear_buffer(midi);
        const int key = self->_key.exchange(-1, std::memory_order_acq_rel);
        if (key >= 0) {
            const jack_midi_data_t note[3] = {0x90, jack_midi_data_t(key), 100};
            jack_midi_event_write(midi, 0, note, 3);
        }
        const int controller = self->_controller.exchange(-1, std::memory_order_acq_rel);
        if (controller >= 0) {
            const jack_midi_data_t change[3] = {0xB0, jack_midi_data_t(controller), 0};
            jack_midi_event_write(midi, 0, change, 3);
        }
        return 0;
    }

    jack_client_t* _client = nullptr;
    jack_port_t* _port = nullptr;
    std::atomic<int> _key{-1};
    std::atomic<int> _controller{-1};
};

// A client of the test's own that stalls the server's cycles, as a slow
// plug-in host on a loaded machine does: every other cycle it keeps the
// server waiting for a period and a half, so that the server runs late.
class JackStallingClient {
public:
    ~JackStallingClient()
    {
        if (_client)
            closeJackClient(std::exchange(_client, nullptr));
    }
    bool open(DummyJackServer& server)
    {
        _client = openJackClient(server, "zephra-test-stalling");
        if (!_client)
            return false;
        _stall = std::chrono::microseconds(int64_t(1.5e6 * jack_get_buffer_size(_client) / kJackRate));
        jack_set_process_callback(_client, &JackStallingClient::process, this);
        return jack_activate(_client) == 0;
    }
    // The cycles the client has stalled so far.
    uint64_t getStalledCycles() const { return _stalled.load(std::memory_order_acquire); }

private:
    static int process(jack_nframes_t, void* context)
    {
        auto* self = static_cast<JackStallingClient*>(context);
        if (self->_cycles++ % 2 == 0) {
            std::this_thread::sleep_for(self->_stall);
            self->_stalled.fetch_add(1, std::memory_order_acq_rel);
        }
        return 0;
    }

    jack_client_t* _client = nullptr;
    std::chrono::microseconds _stall{0};
    uint64_t _cycles = 0;
    std::atomic<uint64_t> _stalled{0};
};

// Outside clients that come and go while it lives, as jack_lsp or
// jack_connect run over and over by a session's script are: jack_lsp run
// again and again, one run at a time, by a thread of its own. (A client the
// test's own process opened and closed over and over did not do: no start
// of zephra beside it was left out.)
class JackPassingClients {
public:
    explicit JackPassingClients(DummyJackServer& server)
        : _thread([this, &server] {
              while (!_isStopping.load(std::memory_order_acquire) && !server.hasExited()) {
                  const pid_t lister = fork();
                  if (lister == 0) {
                      const int quiet = ::open("/dev/null", O_WRONLY);
                      dup2(quiet, STDOUT_FILENO);
                      dup2(quiet, STDERR_FILENO);
                      execlp("jack_lsp", "jack_lsp", static_cast<char*>(nullptr));
                      _exit(127);
                  }
                  if (lister < 0)
                      return;
                  // A jack_lsp that libjack leaves waiting in its close for
                  // good (a lock its cancelled notification thread took with
                  // it) would keep the test waiting too: one that has not
                  // ended within seconds, or when the test ends, is killed.
                  int status = 0;
                  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                  pid_t ended = 0;
                  while ((ended = waitpid(lister, &status, WNOHANG)) == 0) {
                      if (_isStopping.load(std::memory_order_acquire) || std::chrono::steady_clock::now() > until) {
                          kill(lister, SIGKILL);
                          waitpid(lister, &status, 0);
                          break;
                      }
                      std::this_thread::sleep_for(std::chrono::milliseconds(2));
                  }
                  if (ended == lister && WIFEXITED(status) && WEXITSTATUS(status) == 127)
                      return;
                  if (ended == lister)
                      _passed.fetch_add(1, std::memory_order_acq_rel);
              }
          })
    {
    }
    ~JackPassingClients()
    {
        _isStopping.store(true, std::memory_order_release);
        _thread.join();
    }
    uint64_t getPassedCount() const { return _passed.load(std::memory_order_acquire); }

private:
    std::atomic<bool> _isStopping{false};
    std::atomic<uint64_t> _passed{0};
    std::thread _thread;
};

class ZephraLiveJackTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (gJackIsStuck)
            GTEST_SKIP() << "libjack is stuck in this process: a close of an earlier test's client never ended";
        server = std::make_unique<DummyJackServer>();
        if (!server->isStarted())
            GTEST_SKIP() << server->getWhyNotStarted();
    }
    // zephra started with the arguments in the test's home, and recorded by
    // the listener from the moment its output ports (in ports) appear; null,
    // with the failure told, when it never gets that far.
    std::unique_ptr<ZephraProcess> startRecordedZephra(JackListener& listener, const std::vector<std::string>& arguments,
        std::vector<std::string>* ports)
    {
        auto zephra = std::make_unique<ZephraProcess>(home, arguments, nullptr);
        if (!zephra->started()) {
            ADD_FAILURE() << "zephra did not start";
            return nullptr;
        }
        if (!waitUntil([&] { return (*ports = listener.zephraOutputs()).size() >= 2; }, 60000ms)) {
            ADD_FAILURE() << "zephra's ports never appeared\n" << zephra->getOutput() << zephra->getErrors();
            return nullptr;
        }
        if (!listener.recordFrom(*ports)) {
            ADD_FAILURE() << "zephra's ports cannot be connected";
            return nullptr;
        }
        return zephra;
    }

    // zephra playing headless for 12 s on the test's keyboard, recorded,
    // with key 67 of the demo program (a phrase that loops while it is
    // held) pressed until it sounds; heard: when it was first heard. Null,
    // with the failure told, when it never gets that far.
    // pressed: when the key was pressed; beforeZephra: what the test does
    // once its clients are open, before zephra starts.
    std::unique_ptr<ZephraProcess> holdAKeyUntilItSounds(JackListener& listener, JackKeyboard& keyboard, double* heard,
        double* pressed = nullptr, const std::function<bool()>& beforeZephra = {})
    {
        if (!listener.open(*server, false) || !keyboard.open(*server)) {
            ADD_FAILURE() << "the test's JACK clients; the server says: " << server->getOutput();
            return nullptr;
        }
        if (beforeZephra && !beforeZephra())
            return nullptr;
        std::vector<std::string> ports;
        auto zephra = startRecordedZephra(listener, {"--headless", "--seconds", "12", "--log-to-stderr"}, &ports);
        if (!zephra)
            return nullptr;
        if (!waitUntil([&] { return zephra->getOutput().find("listening on 1 MIDI source") != std::string::npos; }, 20000ms)) {
            ADD_FAILURE() << "zephra does not listen to the keyboard\n" << zephra->getOutput() << zephra->getErrors();
            return nullptr;
        }
        // What the keyboard plays from then on reaches zephra: the key is
        // pressed as a user who has read the sentence presses it.
        EXPECT_TRUE(keyboard.isConnected()) << "zephra says it listens to the keyboard before it is connected";
        if (!waitUntil([&] { return keyboard.isConnected(); }, 10000ms)) {
            ADD_FAILURE() << "the keyboard is never connected\n" << zephra->getErrors();
            return nullptr;
        }
        // A press whose period the server dropped, running zephra's MIDI
        // client late (zephra says so: "The JACK server ran the client
        // Zephra MIDI late ..."), never reached it: the key is pressed again,
        // as a player who heard nothing would, twice at most. A press zephra
        // lost without saying so fails the test.
        const auto latesSaid = [&] {
            const std::string errors = zephra->getErrors();
            size_t count = 0;
            for (size_t at = errors.find("ran the client Zephra MIDI late"); at != std::string::npos;
                 at = errors.find("ran the client Zephra MIDI late", at + 1))
                ++count;
            return count;
        };
        for (int press = 1;; ++press) {
            const size_t latesBefore = latesSaid();
            if (pressed)
                *pressed = listener.getRecordedSeconds();
            keyboard.press(67);
            bool isLost = false;
            waitUntil([&] {
                if ((*heard = listener.firstSoundSeconds()) >= 0)
                    return true;
                isLost = latesSaid() > latesBefore;
                return isLost;
            }, 10000ms);
            // A late cycle may still bring the press a moment later.
            if (isLost)
                waitUntil([&] { return (*heard = listener.firstSoundSeconds()) >= 0; }, 500ms);
            if (*heard >= 0)
                return zephra;
            if (!isLost || press == 3) {
                ADD_FAILURE() << "the key never sounds (pressed " << press << " times)\n" << zephra->getErrors();
                return nullptr;
            }
        }
    }

    // The keyboard unplugged: how long after its port left the server (as
    // the recording counts it) the recording falls silent for good, 0 when
    // it was silent from then on; 1 when it sounds on for a second, -1 when
    // the port's going or the recording is not seen.
    static double unplugUntilSilent(JackListener& listener, JackKeyboard& keyboard)
    {
        listener.watchForAPortThatGoes();
        keyboard.unplug();
        if (!waitUntil([&] { return listener.getPortGoneSeconds() >= 0; }, 10000ms))
            return -1;
        const double gone = listener.getPortGoneSeconds();
        if (!waitUntil([&] { return listener.getRecordedSeconds() >= gone + 1.5; }, 20000ms))
            return -1;
        // The first millisecond from which on the recording stays silent.
        double silentFrom = gone;
        while (silentFrom < gone + 1.0 && listener.decibels(silentFrom, gone + 1.5 - silentFrom) > -90.0)
            silentFrom += 0.001;
        return silentFrom - gone;
    }

    std::unique_ptr<DummyJackServer> server;
    ZephraProcessFolder home;
};

} // namespace

// Keys played on a JACK MIDI port sound from the first buffers on, at the
// server's period, and a recorder connected as soon as the ports appear keeps
// recording sound: the device never opens again under it.
TEST_F(ZephraLiveJackTest, KeysSoundFromTheStartAtTheServersPeriodAndAConnectionMadeAtOnceStays)
{
    // The backend takes the ALSA sequencer first where there is one, and the
    // test's keys play on JACK.
    if (access("/dev/snd/seq", F_OK) == 0)
        GTEST_SKIP() << "the ALSA sequencer takes MIDI here, and the test's keys play on JACK";
    JackListener listener;
    ASSERT_TRUE(listener.open(*server)) << "the test's JACK client; the server says: " << server->getOutput();
    ASSERT_EQ(listener.getBufferSize(), 256u);
    std::vector<std::string> ports;
    const std::unique_ptr<ZephraProcess> recorded =
        startRecordedZephra(listener, {"--headless", "--seconds", "6", "--log-to-stderr"}, &ports);
    ASSERT_TRUE(recorded);
    ZephraProcess& zephra = *recorded;
    ASSERT_TRUE(waitUntil([&] { return listener.getRecordedSeconds() >= 3.0; }, 20000ms))
        << "recorded " << listener.getRecordedSeconds() << " s";
    EXPECT_EQ(zephra.waitForExitStatus(60s), 0) << zephra.getErrors();

    const std::string output = zephra.getOutput(), errors = zephra.getErrors();
    EXPECT_GT(listener.decibels(0.0, 0.5), -45.0) << "the first half second after the ports appeared";
    EXPECT_GT(listener.decibels(2.3, 0.5), -45.0) << "the connection made at once still carries sound";
    EXPECT_NE(output.find("(48000 Hz, 256 frames)"), std::string::npos) << output;
    // A run of a given time ends by itself: the line ends with its sentence.
    EXPECT_NE(output.find("listening on 1 MIDI source.\n"), std::string::npos) << output;
    EXPECT_EQ(errors.find("inconsistent"), std::string::npos) << errors;
}

// A JACK server without any MIDI port: the instrument plays live until its
// time is up, says in a sentence how it stands with MIDI, and ends normally;
// a MIDI port that appears while it plays (a keyboard plugged in) is heard.
TEST_F(ZephraLiveJackTest, WithoutMidiPortsItPlaysSaysSoAndHearsAPortThatAppears)
{
    JackListener listener;
    ASSERT_TRUE(listener.open(*server, false)) << "the test's JACK client; the server says: " << server->getOutput();
    std::vector<std::string> ports;
    const std::unique_ptr<ZephraProcess> recorded =
        startRecordedZephra(listener, {"--headless", "--seconds", "10", "--log-to-stderr"}, &ports);
    ASSERT_TRUE(recorded);
    ZephraProcess& zephra = *recorded;
    ASSERT_TRUE(waitUntil([&] { return listener.getRecordedSeconds() >= 0.5; }, 20000ms));
    EXPECT_LT(listener.decibels(0.0, 0.5), -90.0) << "no key is played yet";
    const double plugged = listener.getRecordedSeconds();
    ASSERT_TRUE(listener.addKeys());
    ASSERT_TRUE(waitUntil([&] { return listener.getRecordedSeconds() >= plugged + 5.0; }, 20000ms));
    EXPECT_EQ(zephra.waitForExitStatus(60s), 0) << zephra.getErrors();

    const std::string output = zephra.getOutput(), errors = zephra.getErrors();
    EXPECT_NE(output.find("Playing through JACK"), std::string::npos) << output << errors;
    EXPECT_EQ(errors.find("Uncaught exception"), std::string::npos) << errors;
    if (access("/dev/snd/seq", F_OK) == 0)
        return; // the ALSA sequencer takes MIDI, and the test's port is JACK's
    EXPECT_NE(errors.find("zephra: no MIDI source is there yet; the instrument listens on each one that appears."),
        std::string::npos) << errors;
    const double heard = listener.firstSoundSeconds();
    EXPECT_GT(heard, plugged) << "the key is heard once the port is there";
    EXPECT_LT(heard, plugged + 4.0) << "within a few of the MIDI system's looks at its ports";
}

// A key held on a MIDI keyboard that goes away (a keyboard unplugged, a
// sequencer killed mid-note) sends no note-off: the instrument lets go of it
// itself, and the recording falls silent within a tenth of a second of the
// keyboard's going, where before it droned on.
TEST_F(ZephraLiveJackTest, AKeyHeldOnAKeyboardThatGoesFallsSilent)
{
    if (access("/dev/snd/seq", F_OK) == 0)
        GTEST_SKIP() << "the ALSA sequencer takes MIDI here, and the test's keyboard plays on JACK";
    JackListener listener;
    JackKeyboard keyboard;
    double heard = -1;
    const std::unique_ptr<ZephraProcess> zephra = holdAKeyUntilItSounds(listener, keyboard, &heard);
    ASSERT_TRUE(zephra);
    ASSERT_TRUE(waitUntil([&] { return listener.getRecordedSeconds() >= heard + 2.5; }, 20000ms));
    EXPECT_GT(listener.decibels(heard + 2.0, 0.5), -45.0) << "the held key sounds on";
    const double silentAfter = unplugUntilSilent(listener, keyboard);
    std::printf("The key fell silent %.0f ms after the keyboard's port went.\n", 1000 * silentAfter);
    // Measured 30 to 100 ms; the bound leaves room for a machine busy with
    // other work, so that only a key that keeps sounding fails.
    EXPECT_GE(silentAfter, 0.0);
    EXPECT_LT(silentAfter, 0.5) << "silent soon after the keyboard's going";
    EXPECT_EQ(zephra->waitForExitStatus(60s), 0) << zephra->getErrors();
}

// A server slowed by a client that stalls its cycles (it runs late, cycle
// after cycle), with outside clients coming and going while zephra starts,
// still runs zephra's MIDI client from the start: zephra keeps that client
// open, and a key pressed once as soon as zephra listens sounds within a few
// periods. Before, the server now and then never woke the MIDI client after
// its activation (a third of the starts), and it was opened again a quarter
// of a second into playing, its sources' first notes lost.
TEST_F(ZephraLiveJackTest, OnASlowServerTheMidiClientStaysOpenAndTheFirstKeySoundsWithinAFewPeriods)
{
    if (access("/dev/snd/seq", F_OK) == 0)
        GTEST_SKIP() << "the ALSA sequencer takes MIDI here, and the test's keyboard plays on JACK";
    JackStallingClient stalling;
    ASSERT_TRUE(stalling.open(*server)) << "the stalling client; the server says: " << server->getOutput();
    ASSERT_TRUE(waitUntil([&] { return stalling.getStalledCycles() >= 4; }, 20000ms)) << "the server runs the stalling client";
    JackListener listener;
    JackKeyboard keyboard;
    // The test's own clients are opened before the outside ones come and go.
    std::optional<JackPassingClients> passing;
    double heard = -1, pressed = -1;
    const std::unique_ptr<ZephraProcess> zephra = holdAKeyUntilItSounds(listener, keyboard, &heard, &pressed, [&] {
        passing.emplace(*server);
        const bool passes = waitUntil([&] { return passing->getPassedCount() >= 2; }, 20000ms);
        EXPECT_TRUE(passes) << "outside clients come and go";
        return passes;
    });
    ASSERT_TRUE(zephra);
    const double period = listener.getBufferSize() / kJackRate;
    std::printf("The first key sounded %.1f periods after it was pressed.\n", (heard - pressed) / period);
    // Measured 2 to 4 periods (the keyboard's cycle, zephra's MIDI and audio
    // cycles, the recorder's); a key lost to a client opened again comes
    // hundreds of periods late, if at all.
    EXPECT_LT(heard - pressed, 12 * period) << "the first key sounds within a few periods";
    kill(zephra->getPid(), SIGINT);
    EXPECT_EQ(zephra->waitForExitStatus(60s), 0) << zephra->getErrors();
    // A client the server never woke may be opened again before any of
    // its ports is made (said so in the log); one that plays is kept.
    EXPECT_EQ(zephra->getErrors().find("stopped running the client Zephra MIDI"), std::string::npos) << zephra->getErrors();
    EXPECT_GT(stalling.getStalledCycles(), 4u) << "the server ran late all along";
}

// A key ended by all sound off (controller 120) while its keyboard still
// holds it falls silent at once, and stays silent when the keyboard then goes
// (a sequencer that stops sends it and is killed): before, it droned on.
TEST_F(ZephraLiveJackTest, AKeyEndedByAllSoundOffStaysSilentOnceItsKeyboardGoes)
{
    if (access("/dev/snd/seq", F_OK) == 0)
        GTEST_SKIP() << "the ALSA sequencer takes MIDI here, and the test's keyboard plays on JACK";
    JackListener listener;
    JackKeyboard keyboard;
    double heard = -1;
    const std::unique_ptr<ZephraProcess> zephra = holdAKeyUntilItSounds(listener, keyboard, &heard);
    ASSERT_TRUE(zephra);
    ASSERT_TRUE(waitUntil([&] { return listener.getRecordedSeconds() >= heard + 1.0; }, 20000ms));
    EXPECT_GT(listener.decibels(heard + 0.5, 0.5), -45.0) << "the held key sounds";
    const double sent = listener.getRecordedSeconds();
    keyboard.sendController(120);
    ASSERT_TRUE(waitUntil([&] { return listener.getRecordedSeconds() >= sent + 1.5; }, 20000ms));
    EXPECT_LT(listener.decibels(sent + 0.5, 1.0), -90.0) << "silent after all sound off, the key still down";
    EXPECT_EQ(unplugUntilSilent(listener, keyboard), 0.0) << "silent from the keyboard's going on";
    EXPECT_EQ(zephra->waitForExitStatus(60s), 0) << zephra->getErrors();
}

// zephra's end, however it comes, closes every JACK client it opened (its
// audio client and its MIDI clients): the server has nothing to clean up
// after it, so that no other client of the server hears of it (an xrun in a
// recorder) and the server stops at once.
namespace {

struct ZephraEndCase {
    const char* name;
    int signal; // 0: the end of --seconds
};

class ZephraJackEndTest : public ZephraLiveJackTest, public testing::WithParamInterface<ZephraEndCase> {};

} // namespace

TEST_P(ZephraJackEndTest, TheServerHasNothingToCleanUpAfterIt)
{
    const ZephraEndCase& end = GetParam();
    JackListener listener;
    ASSERT_TRUE(listener.open(*server)) << "the test's JACK client; the server says: " << server->getOutput();
    std::vector<std::string> ports;
    const std::unique_ptr<ZephraProcess> recorded =
        startRecordedZephra(listener, {"--headless", "--seconds", end.signal ? "60" : "1", "--log-to-stderr"}, &ports);
    ASSERT_TRUE(recorded);
    ZephraProcess& zephra = *recorded;
    if (end.signal) {
        // Playing, with the key's MIDI port listened to: then the signal.
        ASSERT_TRUE(waitUntil([&] { return zephra.getOutput().find("Playing through") != std::string::npos; }, 60000ms));
        ASSERT_TRUE(waitUntil([&] { return listener.getRecordedSeconds() >= 0.5; }, 20000ms));
        kill(zephra.getPid(), end.signal);
    }
    EXPECT_EQ(zephra.waitForExitStatus(60s), 0) << zephra.getErrors();
    const size_t ended = server->getOutputSize();
    EXPECT_NE(zephra.getOutput().find("Stopped."), std::string::npos) << zephra.getOutput() << zephra.getErrors();
    listener.close();
    server->stop();
    EXPECT_EQ(server->getCleanUpLines(ended, "Zephra"), "") << server->getOutput();
}

INSTANTIATE_TEST_SUITE_P(Ends, ZephraJackEndTest,
    testing::Values(ZephraEndCase{"SecondsAreUp", 0}, ZephraEndCase{"CtrlC", SIGINT}, ZephraEndCase{"Terminated", SIGTERM}),
    [](const testing::TestParamInfo<ZephraEndCase>& info) { return std::string(info.param.name); });

// The server's period changes while zephra plays (jack_bufsize 512 on a
// 256-frame server): zephra goes on at the new period, through the same
// ports, and a recorder connected before the change still records it.
TEST_F(ZephraLiveJackTest, APeriodChangedWhilePlayingIsFollowedWithItsConnectionsKept)
{
    JackListener listener;
    ASSERT_TRUE(listener.open(*server)) << "the test's JACK client; the server says: " << server->getOutput();
    std::vector<std::string> ports;
    const std::unique_ptr<ZephraProcess> recorded =
        startRecordedZephra(listener, {"--headless", "--seconds", "60", "--log-to-stderr"}, &ports);
    ASSERT_TRUE(recorded);
    ZephraProcess& zephra = *recorded;
    ASSERT_TRUE(waitUntil([&] { return listener.getRecordedSeconds() >= 1.0; }, 20000ms));
    EXPECT_GT(listener.decibels(0.0, 1.0), -45.0) << "it sounds before the change";

    ASSERT_TRUE(listener.setServerBufferSize(512));
    ASSERT_TRUE(waitUntil([&] { return listener.getBufferSize() == 512; }, 20000ms));
    const double changed = listener.getRecordedSeconds();
    ASSERT_TRUE(waitUntil([&] { return listener.getRecordedSeconds() >= changed + 3.0; }, 20000ms))
        << "recorded " << listener.getRecordedSeconds() << " s";
    EXPECT_TRUE(listener.isRecordingConnected()) << "zephra's ports are still connected to the recorder";
    // The period it follows is told as the one it started at.
    EXPECT_TRUE(waitUntil([&] { return zephra.getOutput().find("(48000 Hz, 512 frames), listening on") != std::string::npos; }, 20000ms))
        << zephra.getOutput();
    EXPECT_GT(listener.decibels(changed + 1.0, 1.0), -45.0) << "it sounds a second after the change";
    EXPECT_GT(listener.decibels(changed + 2.0, 1.0), -45.0) << "and goes on sounding";
    EXPECT_EQ(listener.zephraOutputs(), ports) << "the same ports play";

    kill(zephra.getPid(), SIGINT);
    EXPECT_EQ(zephra.waitForExitStatus(60s), 0) << zephra.getErrors();
    EXPECT_EQ(zephra.getErrors().find("zephra: playing stopped"), std::string::npos) << zephra.getErrors();
}

// The server stops running zephra's clients for longer than its limit, as a
// loaded machine's server does (stopped here, so that it takes no client and
// answers no notification meanwhile): zephra says so once, in a sentence of
// its own, and plays again by itself once the server runs again, through
// the same ports and connections.
TEST_F(ZephraLiveJackTest, AServerThatStallsIsToldOnceAndHeardAgainOnceItRunsAgain)
{
    JackListener listener;
    ASSERT_TRUE(listener.open(*server)) << "the test's JACK client; the server says: " << server->getOutput();
    std::vector<std::string> ports;
    const std::unique_ptr<ZephraProcess> recorded =
        startRecordedZephra(listener, {"--headless", "--seconds", "120"}, &ports);
    ASSERT_TRUE(recorded);
    ZephraProcess& zephra = *recorded;
    ASSERT_TRUE(waitUntil([&] { return listener.getRecordedSeconds() >= 1.0; }, 20000ms));
    ASSERT_GT(listener.decibels(0.0, 1.0), -45.0) << "it sounds before the stall";

    for (int stall = 1; stall <= 2; ++stall) {
        ASSERT_EQ(kill(server->getPid(), SIGSTOP), 0);
        const bool told = waitUntil([&] {
            const std::string errors = zephra.getErrors();
            size_t count = 0;
            for (size_t at = errors.find("did not answer"); at != std::string::npos; at = errors.find("did not answer", at + 1))
                ++count;
            return count >= size_t(stall);
        }, 30000ms);
        const double stoppedAt = listener.getRecordedSeconds();
        kill(server->getPid(), SIGCONT);
        ASSERT_TRUE(told) << "stall " << stall << ": " << zephra.getErrors();
        ASSERT_TRUE(waitUntil([&] { return listener.getRecordedSeconds() >= stoppedAt + 2.0; }, 30000ms));
        EXPECT_GT(listener.decibels(stoppedAt + 1.0, 1.0), -45.0) << "stall " << stall << ": it plays again by itself";
        EXPECT_EQ(listener.zephraOutputs(), ports);
    }
    kill(zephra.getPid(), SIGINT);
    EXPECT_EQ(zephra.waitForExitStatus(60s), 0) << zephra.getErrors();
    // One sentence for each stall, and nothing else.
    EXPECT_EQ(zephra.getErrors(),
        "zephra: the JACK server did not answer within 2 seconds.\n"
        "zephra: the JACK server did not answer within 2 seconds.\n");
}

// The server stalls while zephra starts, as MIDI opens (stopped the moment
// zephra's MIDI client comes, before it has run or listed anything): the
// start waits for the sources the server had all along, says it listens to
// the keyboard there before the stall, and is connected to it when it says
// so.
TEST_F(ZephraLiveJackTest, AStartDuringAStallCountsTheSourcesItIsConnectedTo)
{
    JackListener listener;
    JackKeyboard keyboard;
    ASSERT_TRUE(listener.open(*server, false) && keyboard.open(*server))
        << "the test's JACK clients; the server says: " << server->getOutput();
    struct Staller {
        pid_t server = 0;
        std::atomic<bool> hasStopped{false};
        jack_client_t* client = nullptr;
        ~Staller()
        {
            if (hasStopped.load())
                kill(server, SIGCONT);
            if (client)
                jack_client_close(client);
        }
    } staller;
    staller.server = server->getPid();
    staller.client = openJackClient(*server, "zephra-test-staller");
    ASSERT_NE(staller.client, nullptr);
    jack_set_client_registration_callback(staller.client,
        [](const char* name, int registered, void* context) {
            auto* self = static_cast<Staller*>(context);
            if (registered && std::string(name) == "Zephra MIDI" && !self->hasStopped.exchange(true))
                kill(self->server, SIGSTOP);
        },
        &staller);
    ASSERT_EQ(jack_activate(staller.client), 0);
    ZephraProcess zephra(home, {"--headless", "--seconds", "30", "--log-to-stderr"}, nullptr);
    ASSERT_TRUE(zephra.started());
    const bool isToldStalled = waitUntil([&] {
        return staller.hasStopped.load() && zephra.getErrors().find("did not answer") != std::string::npos;
    }, 60000ms);
    kill(server->getPid(), SIGCONT);
    ASSERT_TRUE(isToldStalled) << zephra.getOutput() << zephra.getErrors();
    const auto isAudioRefused = [&] {
        const std::string errors = zephra.getErrors();
        return errors.find("could not be started") != std::string::npos
            || errors.find("did not answer within 5 seconds") != std::string::npos;
    };
    const bool isListening = waitUntil([&] {
        return zephra.getOutput().find(", listening on ") != std::string::npos || server->hasExited() || isAudioRefused();
    }, 30000ms) && !server->hasExited() && !isAudioRefused();
    // jackd stopped while it tells its clients of a new one may end once it
    // runs again, or refuse the audio client opened just before (the start
    // then opens it anew) and at times leave libjack's channel broken for
    // the whole process (the start then fails and says why): no start to
    // count sources of.
    if (server->hasExited() || isAudioRefused())
        GTEST_SKIP() << "the start could not play after the stall:\n" << zephra.getErrors() << server->getOutput();
    ASSERT_TRUE(isListening) << zephra.getOutput() << zephra.getErrors();
    EXPECT_TRUE(keyboard.isConnected()) << "zephra says it listens before it is connected";
    const std::string output = zephra.getOutput(), errors = zephra.getErrors();
    EXPECT_NE(output.find("listening on 1 MIDI source."), std::string::npos) << output;
    EXPECT_EQ(errors.find("no MIDI source is there yet"), std::string::npos) << errors;
    kill(zephra.getPid(), SIGINT);
    EXPECT_EQ(zephra.waitForExitStatus(60s), 0) << zephra.getErrors();
}

// The server goes away while zephra plays: zephra says so in one sentence of
// its own and ends with status 1, a failure while playing.
TEST_F(ZephraLiveJackTest, AServerThatGoesAwayWhilePlayingIsToldInOneSentenceAndEndsWithStatusOne)
{
    JackListener listener;
    ASSERT_TRUE(listener.open(*server)) << "the test's JACK client; the server says: " << server->getOutput();
    std::vector<std::string> ports;
    const std::unique_ptr<ZephraProcess> recorded =
        startRecordedZephra(listener, {"--headless", "--seconds", "60"}, &ports);
    ASSERT_TRUE(recorded);
    ZephraProcess& zephra = *recorded;
    ASSERT_TRUE(waitUntil([&] { return listener.getRecordedSeconds() >= 0.5; }, 20000ms));
    listener.close();
    server->stop();

    EXPECT_EQ(zephra.waitForExitStatus(60s), 1) << zephra.getOutput() << zephra.getErrors();
    const std::string errors = zephra.getErrors();
    EXPECT_EQ(errors, "zephra: playing stopped: the JACK server went away.\n");
    EXPECT_EQ(zephra.getOutput().find("Stopped."), std::string::npos) << zephra.getOutput();
}

// A server that takes no client (frozen): the start says so in one sentence
// and ends with status 1, rather than wait for ever; a Ctrl-C during such a
// start ends it before that.
TEST_F(ZephraLiveJackTest, AStartThatCannotReachTheServerSaysSoAndCtrlCEndsItSooner)
{
    ASSERT_EQ(kill(server->getPid(), SIGSTOP), 0);
    struct Thawing {
        DummyJackServer& server;
        ~Thawing() { kill(server.getPid(), SIGCONT); }
    } thawing{*server};
    {
        ZephraProcessFolder folder;
        ZephraProcess zephra(folder, {"--headless", "--seconds", "1"}, nullptr);
        ASSERT_TRUE(zephra.started());
        EXPECT_EQ(zephra.waitForExitStatus(60s), 1) << zephra.getOutput() << zephra.getErrors();
        EXPECT_EQ(zephra.getErrors(), "zephra: the sound server did not answer within 5 seconds, so the instrument cannot play.\n");
    }
    {
        ZephraProcessFolder folder;
        ZephraProcess zephra(folder, {"--headless", "--seconds", "1"}, nullptr);
        ASSERT_TRUE(zephra.started());
        // The program is loaded; the start waits on the server.
        ASSERT_TRUE(waitUntil([&] { return zephra.getOutput().find("Program ") != std::string::npos; }, 60000ms));
        kill(zephra.getPid(), SIGINT);
        EXPECT_EQ(zephra.waitForExitStatus(60s), 0) << zephra.getOutput() << zephra.getErrors();
        EXPECT_NE(zephra.getOutput().find("Stopped."), std::string::npos) << zephra.getOutput();
        EXPECT_EQ(zephra.getErrors().find("did not answer"), std::string::npos) << "the stop ended the start first";
    }
}
