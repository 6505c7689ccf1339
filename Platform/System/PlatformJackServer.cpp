#include "Platform/System/PlatformJackServer.h"

#include "Platform/System/PlatformLibraryMessages.h"

#include <jack/jack.h>

#include <chrono>
#include <thread>

namespace Platform {

// The clients whose server went away and which are still open.
static std::atomic<int> gOpenClientsOfGoneServers{0};

void JackServerLoss::noteServerGone() noexcept
{
    int open = kOpen;
    if (_state.compare_exchange_strong(open, kGone))
        gOpenClientsOfGoneServers.fetch_add(1);
}

void JackServerLoss::noteClosed() noexcept
{
    if (_state.exchange(kClosed) == kGone)
        gOpenClientsOfGoneServers.fetch_sub(1);
}

bool isJackClientOfGoneServerOpen()
{
    return gOpenClientsOfGoneServers.load() > 0;
}

jack_client_t* openJackClient(const std::string& name, JackServerQuery query, bool* isServerThere)
{
    // A client held of a server that went away counts as a server there: no
    // client of another library's may be opened in its place either.
    const bool isRefused = isJackClientOfGoneServerOpen();
    if (isServerThere)
        *isServerThere = isRefused;
    if (isRefused) {
        reportLibraryMessage("No JACK client is opened while one whose server went away is still open.");
        return nullptr;
    }
    // What libjack says goes wherever the program routes its messages. A busy
    // server may refuse a client for a moment while it still lets go of
    // another: a server that was reached and failed the client
    // (JackServerError), or any server the caller has just heard, is asked
    // again, ten times in all. No server answers at once.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        jack_status_t status{};
        if (jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status)) {
            if (isServerThere)
                *isServerThere = true;
            return client;
        }
        if (isServerThere && (status & JackServerError))
            *isServerThere = true;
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
