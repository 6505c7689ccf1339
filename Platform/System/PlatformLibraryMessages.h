// What the audio and MIDI libraries print on their own: ALSA's library errors,
// JACK's errors and notes, and the lines RtAudio and RtMidi write to std::cerr
// while they look for their systems. A program that speaks to its user in its
// own sentences routes them to its log with setLibraryMessageHandler; until it
// does, the libraries print as they always did.
//
// Threads: the handler is set on the main thread before the first device or
// MIDI client is made; the libraries call it from any of their threads.
#pragma once

#include <streambuf>
#include <string>

namespace Platform {

using LibraryMessageHandler = void (*)(const char* line, void* context);

// Routes the libraries' messages to handler, one line at a time without its
// newline; blank lines are dropped. A null handler drops every message. Once
// it returns, no line reaches the handler it replaced (it waits for a line
// that is being delivered), so that handler's context may go.
void setLibraryMessageHandler(LibraryMessageHandler handler, void* context);
bool areLibraryMessagesRouted();
// RtAudio's JACK API quiets libjack's messages each time one of its objects
// is made (it sets libjack's error function); whoever makes one takes them
// back here, so that they go on reaching the handler.
void takeBackJackMessages();

// Passes a library's text of one or more lines (an error it threw, say) to
// the handler; nothing while the messages are not routed.
void reportLibraryMessage(const std::string& text);

// While it lives, what is written to std::cerr (RtAudio and RtMidi print
// there while they are made, before they take an error callback) reaches the
// handler instead, when the messages are routed. Made on the main thread.
class LibraryErrorStreamCapture {
public:
    LibraryErrorStreamCapture();
    ~LibraryErrorStreamCapture();
    LibraryErrorStreamCapture(const LibraryErrorStreamCapture&) = delete;
    LibraryErrorStreamCapture& operator=(const LibraryErrorStreamCapture&) = delete;

private:
    std::streambuf* _previous = nullptr;
};

} // namespace Platform
