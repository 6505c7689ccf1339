// The JACK server of the process's environment (JACK_DEFAULT_SERVER), asked
// through a client without ports that never starts a server of its own, and
// the clients of the process on it.
//
//     const int frames = Platform::getJackServerBufferSize();   // 0: no server
//
// libjack keeps the process's clients in one table. A client opened while
// another of them has lost its server makes libjack take the server for
// restarted: it closes and frees every client it still holds, under their
// owners, whose next call on one reads freed memory. A client that tells its
// loss through a JackServerLoss therefore keeps every open here refused until
// its owner has closed it.
//
// The clients of a process also share one table of the futexes through which
// the server wakes them, a place for each place of the server's. A client
// that opens first in its process while another client of the server closes
// can let that client's removal go by (it comes before the client knows
// itself): the place stays mapped to the gone client's futex, and a client of
// the process given that place later keeps it, so the server never wakes it.
// A client opened here whose own futex is not mapped is closed, which clears
// its place, and opened again before anyone sees it.
//
// Threads: any thread but the audio thread; each call opens (and closes) a
// client, and waits briefly while a server refuses one. JackServerLoss: as
// its comments say.
#pragma once

#include <atomic>
#include <string>

typedef struct _jack_client jack_client_t;

namespace Platform {

enum class JackServerQuery {
    mayBeAbsent,    // 0 at once when no server runs; a server's refusal is asked again
    serverAnswered, // the caller has just heard the server: any failure is asked again
};

// The server's period in frames, which it fixes for every client; 0 when no
// server answers.
int getJackServerBufferSize(JackServerQuery query = JackServerQuery::mayBeAbsent);

// A client of the server under the name (libjack appends "-01" ... when the
// name is taken), never starting a server; null when no server takes it, or
// while a client whose server went away is still open. Waits as long as the
// server takes to answer: a stalled server keeps it. isServerThere, if
// given, tells whether a server answered at all (one that refused the
// client every time included), or a client of a gone one is still held.
jack_client_t* openJackClient(const std::string& name, JackServerQuery query = JackServerQuery::mayBeAbsent,
    bool* isServerThere = nullptr);

// Whether the maps of a process (the text of /proc/self/maps) hold the
// futex through which the server wakes the client of that name on that
// server, not deleted: libjack's /dev/shm/jack_sem.<uid>_<server>_<client>
// (jack_sem.<server>_<client> on a server shared between users), '/' and
// '\\' in the name written as '_'. A process that maps no such futex at all
// uses another libjack, whose clients this cannot tell: true.
bool isJackClientWakeUpMapped(const std::string& maps, unsigned user, const std::string& server,
    const std::string& client);

// Whether a client whose server went away is still open: no client opens
// until its owner has closed it.
bool isJackClientOfGoneServerOpen();

// The loss of one client's server, for the owner of a client that is reused
// from one opening to the next. noteServerGone is called from the client's
// shutdown callback (a libjack thread, the process thread among them: it
// neither waits nor allocates); noteOpened and noteClosed by the owner, once
// the client is opened and once jack_client_close has returned.
class JackServerLoss {
public:
    void noteOpened() noexcept { _state.store(kOpen); }
    void noteServerGone() noexcept;
    void noteClosed() noexcept;

private:
    enum : int { kClosed, kOpen, kGone };
    std::atomic<int> _state{kClosed};
};

} // namespace Platform
