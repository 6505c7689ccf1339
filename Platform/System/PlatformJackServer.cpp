#include "Platform/System/PlatformJackServer.h"

#include "Platform/System/PlatformLibraryMessages.h"

#include <jack/jack.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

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

bool isJackClientWakeUpMapped(const std::string& maps, unsigned user, const std::string& server, const std::string& client)
{
    static const std::string kFolder = "/dev/shm/jack_sem.";
    static const std::string kDeleted = " (deleted)";
    std::string written = client;
    for (char& c : written)
        if (c == '/' || c == '\\')
            c = '_';
    // A server of one user names it jack_sem.<uid>_<server>_<client>, one
    // shared between users jack_sem.<server>_<client>.
    const std::string shared = server + "_" + written;
    const std::string own = std::to_string(user) + "_" + shared;
    bool isAnyMapped = false;
    std::istringstream lines(maps);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(kFolder);
        if (at == std::string::npos)
            continue;
        isAnyMapped = true;
        std::string path = line.substr(at);
        if (path.size() >= kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
            continue;
        const std::string futex = path.substr(kFolder.size());
        if (futex == own || futex == shared)
            return true;
    }
    return !isAnyMapped;
}

// Whether the server can wake the client just opened (see the header).
static bool isWakeUpMapped(jack_client_t* client)
{
    std::ifstream file("/proc/self/maps");
    if (!file)
        return true;
    std::ostringstream maps;
    maps << file.rdbuf();
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    return isJackClientWakeUpMapped(
        maps.str(), unsigned(getuid()), server && *server ? server : "default", jack_get_client_name(client));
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
    int staleWakeUps = 0;
    bool isAtOnce = true;
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (!isAtOnce)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        isAtOnce = false;
        jack_status_t status{};
        if (jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status)) {
            if (isServerThere)
                *isServerThere = true;
            if (isWakeUpMapped(client) || staleWakeUps == 3)
                return client;
            if (staleWakeUps++ == 0)
                reportLibraryMessage("libjack gave the new client " + std::string(jack_get_client_name(client))
                    + " the wake-up of a client that had gone, so the server could never run it: it is opened again.");
            jack_client_close(client);
            isAtOnce = true;
            continue;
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
