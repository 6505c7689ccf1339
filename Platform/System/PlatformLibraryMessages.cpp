#include "Platform/System/PlatformLibraryMessages.h"
#include "Platform/System/PlatformCancellation.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

namespace Platform {

namespace {

std::atomic<bool> gRouted{false};
std::atomic<LibraryMessageHandler> gHandler{nullptr};
std::atomic<void*> gHandlerContext{nullptr};
// Lines on their way to a handler: a handler is changed only once none is.
std::atomic<int> gDeliveries{0};

void deliverLine(const std::string& line)
{
    if (line.find_first_not_of(" \t\r") == std::string::npos)
        return;
    // Counted off however the delivery ends: a library's thread cancelled
    // while its line is on its way (libjack cancels its threads as a client
    // closes) unwinds through here, as a raising handler does.
    struct Delivery {
        Delivery() { gDeliveries.fetch_add(1); }
        ~Delivery() { gDeliveries.fetch_sub(1); }
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;
    } delivery;
    // The context is stored before its handler, so a handler read here comes
    // with its own context.
    if (LibraryMessageHandler handler = gHandler.load())
        handler(line.c_str(), gHandlerContext.load());
}

// ALSA's lines keep the form its own handler gives them.
// The library reads errno after it reported an error ("return -errno"), so
// what the report does on its way (a log file opened for its first line)
// must leave errno as it was.
class ErrnoKept {
public:
    ErrnoKept() : _saved(errno) {}
    ~ErrnoKept() { errno = _saved; }
    ErrnoKept(const ErrnoKept&) = delete;
    ErrnoKept& operator=(const ErrnoKept&) = delete;

private:
    int _saved;
};

void alsaMessage(const char* file, int line, const char* function, int error, const char* format, ...)
{
    const ErrnoKept kept;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    char message[1400];
    if (error)
        std::snprintf(message, sizeof message, "ALSA lib %s:%i:(%s) %s: %s", file, line, function, text,
            snd_strerror(error));
    else
        std::snprintf(message, sizeof message, "ALSA lib %s:%i:(%s) %s", file, line, function, text);
    reportLibraryMessage(message);
}

// libjack logs from its clients' threads too, and cancels those threads
// asynchronously when it closes a client: a cancel inside the delivery would
// leave it counted as under way for ever, and the next change of handler
// would wait for it for ever.
void jackMessage(const char* text)
{
    auto deliver = [text]() noexcept {
        const ErrnoKept kept;
        try {
            reportLibraryMessage(std::string("JACK: ") + (text ? text : ""));
        } catch (...) {
            // No memory for the line: it is lost, not the thread.
        }
    };
    callWithCancellationHeldOff(deliver);
}

// JACK is found through the libraries that load it; a system without it has
// nothing to quiet.
void routeJackMessages(void (*function)(const char*))
{
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
        if (void* symbol = dlsym(RTLD_DEFAULT, name))
            reinterpret_cast<void (*)(void (*)(const char*))>(symbol)(function);
}

// Collects what is written to it into lines for the handler; several threads
// may write at once.
class LineBuffer final : public std::streambuf {
protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        std::lock_guard<std::mutex> hold(_mutex);
        if (traits_type::to_char_type(c) == '\n') {
            deliverLine(_line);
            _line.clear();
        } else {
            _line += traits_type::to_char_type(c);
        }
        return c;
    }

private:
    std::mutex _mutex;
    std::string _line;
};

LineBuffer& lineBuffer()
{
    static LineBuffer buffer;
    return buffer;
}

} // namespace

void setLibraryMessageHandler(LibraryMessageHandler handler, void* context)
{
    // No line reaches the old handler once this returns: its context may be
    // gone then.
    gHandler.store(nullptr);
    while (gDeliveries.load() != 0)
        std::this_thread::yield();
    gHandlerContext.store(context);
    gHandler.store(handler);
    if (!gRouted.exchange(true))
        snd_lib_error_set_handler(&alsaMessage);
    // Taken back each time: another library may have set libjack's since.
    routeJackMessages(&jackMessage);
}

void takeBackJackMessages()
{
    if (gRouted.load())
        routeJackMessages(&jackMessage);
}

bool areLibraryMessagesRouted() { return gRouted.load(); }

void reportLibraryMessage(const std::string& text)
{
    if (!gRouted.load())
        return;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        deliverLine(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

LibraryErrorStreamCapture::LibraryErrorStreamCapture()
{
    if (gRouted.load())
        _previous = std::cerr.rdbuf(&lineBuffer());
}

LibraryErrorStreamCapture::~LibraryErrorStreamCapture()
{
    if (!_previous)
        return;
    // A last line without its newline is delivered too.
    std::cerr.put('\n');
    std::cerr.rdbuf(_previous);
}

} // namespace Platform
