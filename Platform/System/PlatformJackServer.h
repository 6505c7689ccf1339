// The JACK server of the process's environment (JACK_DEFAULT_SERVER), asked
// through a client without ports that never starts a server of its own.
//
//     const int frames = Platform::getJackServerBufferSize();   // 0: no server
//
// Threads: any thread but the audio thread; each call opens (and closes) a
// client, and waits briefly while a server refuses one.
#pragma once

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
// name is taken), never starting a server; null when no server takes it.
// Waits as long as the server takes to answer: a stalled server keeps it.
jack_client_t* openJackClient(const std::string& name, JackServerQuery query = JackServerQuery::mayBeAbsent);

} // namespace Platform
