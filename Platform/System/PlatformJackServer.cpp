#include "Platform/System/PlatformJackServer.h"

#include <jack/jack.h>

namespace Platform {

int getJackServerBufferSize()
{
    // libjack tells a missing server on standard error; a caller that asks
    // expects no server as one answer of two.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    jack_status_t status{};
    jack_client_t* client = jack_client_open("Zephra", JackNoStartServer, &status);
    if (!client)
        return 0;
    const int frames = int(jack_get_buffer_size(client));
    jack_client_close(client);
    return frames;
}

} // namespace Platform
