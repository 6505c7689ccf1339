#include "Platform/System/PlatformJackServer.h"

#include <jack/jack.h>

namespace Platform {

int getJackServerBufferSize()
{
    // Asked only once a JACK server has answered; what libjack says goes
    // wherever the program routes its messages.
    jack_status_t status{};
    jack_client_t* client = jack_client_open("Zephra", JackNoStartServer, &status);
    if (!client)
        return 0;
    const int frames = int(jack_get_buffer_size(client));
    jack_client_close(client);
    return frames;
}

} // namespace Platform
