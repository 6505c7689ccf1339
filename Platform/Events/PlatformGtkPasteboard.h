// The pasteboards of a program with a display: the general pasteboard is the
// X clipboard through GtkClipboard; every other pasteboard (find, drags,
// private ones) lives in the process's memory.
//
// Writing keeps the items in the process and offers the clipboard's targets
// to other programs: "public.utf8-plain-text" as UTF-8 text (UTF8_STRING,
// text/plain and the other text targets), "public.file-url" as
// "text/uri-list" with one URI per item, "com.adobe.pdf" as
// "application/pdf", other flavours under their own names; sender-only
// flavours are never offered. Promised flavours are asked of the promise
// keeper when another program requests them. While another program owns the
// clipboard, synchronize reads its targets: text and URIs at once, other
// targets when a reader asks.
//
// Threads: main thread only, with the display open (GtkEventLoop).
#pragma once

#include "Platform/Events/PlatformPasteboard.h"

namespace Platform {

class GtkPasteboardServer : public PasteboardServer {
public:
    static GtkPasteboardServer& shared();
    std::shared_ptr<Pasteboard> getPasteboard(const std::string& name) override;

private:
    std::shared_ptr<Pasteboard> _clipboard;
    InMemoryPasteboardServer _privatePasteboards;
};

} // namespace Platform
