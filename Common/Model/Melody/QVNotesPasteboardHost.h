// QVNotesPasteboardHost: the pasteboard that copied notes go to, as the model
// reaches it. The melody puts one dictionary there ("ToneScale", "Notes",
// "WaveSegments"; QVMelody::copyNotesToPasteboard) and reads it back to
// paste. The user interface installs the host over the framework's general
// pasteboard, so that notes copied in one window paste in another (and the
// dictionary travels archived under "QVNotesPboardType"); without a host the
// dictionary stays inside the process.
//
//     if (QVNotesPasteboardHost* host = QVNotesPasteboardHost::getHost())
//         host->writeNotesPasteboard(contents);
//
// Threads: main thread only.
#pragma once

class KTDictionary;

class QVNotesPasteboardHost {
public:
    virtual ~QVNotesPasteboardHost() = default;

    // Replaces the pasteboard's contents with the dictionary (nil clears them).
    virtual void writeNotesPasteboard(KTDictionary* contents) = 0;
    // The notes dictionary on the pasteboard (autoreleased), or nil when the
    // pasteboard holds none or holds one that cannot be read.
    virtual KTDictionary* readNotesPasteboard() = 0;

    // Not retained; nil removes the host.
    static void setHost(QVNotesPasteboardHost* host);
    static QVNotesPasteboardHost* getHost();
};
