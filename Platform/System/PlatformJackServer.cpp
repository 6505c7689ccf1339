#include "Platform/System/PlatformJackServer.h"

#include <jack/jack.h>

#include <chrono>
#include <thread>

namespace Platform {

jack_client_t* openJackClient(const std::string& name, JackServerQuery query)
{
    // What libjack says goes wherever the program routes its messages. A busy
    // server may refuse a client for a moment while it still lets go of
    // another: a server that was reached and failed the client
    // (JackServerError), or any server the caller has just heard, is asked
    // again, for at most half a second. No server answers at once.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        jack_status_t status{};
        if (jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status))
            return client;
        if (!(status & JackServerError) && query == JackServerQuery::mayBeAbsent)
            break;
    }
    return nullptr;
}

int getJackServerBufferSize(JackServerQuery query)
{
    jack_client_t* client = openJackClient("Zephra", query);
    if (!client)
        return 0;
    const int frames = int(jack_get_buffer_size(client));
    jack_client_close(client);
    return frames;
}

} // namespace Platform
