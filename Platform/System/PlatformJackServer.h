// The JACK server of the process's environment (JACK_DEFAULT_SERVER), asked
// through a client without ports that never starts a server of its own.
//
//     const int frames = Platform::getJackServerBufferSize();   // 0: no server
//
// Threads: any thread; each call opens and closes a client.
#pragma once

namespace Platform {

// The server's period in frames, which it fixes for every client; 0 when no
// server answers.
int getJackServerBufferSize();

} // namespace Platform
