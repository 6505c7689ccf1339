// QVGeneralNotesPasteboardHost: the model's notes pasteboard over the
// framework's general pasteboard. Copied notes go there as one object of the
// type "QVNotesPboardType" (a binary archive of the notes dictionary), kept
// inside this process: the archive names recordings by their files, and
// archives that other programs put on the clipboard are never decoded into
// notes. The family application installs the one instance while it lives.
//
//     QVNotesPasteboardHost::setHost(QVGeneralNotesPasteboardHost::si());
//
// Threads: main thread only.
#pragma once

#include "Common/Model/Melody/QVNotesPasteboardHost.h"

class KTString;

class QVGeneralNotesPasteboardHost : public QVNotesPasteboardHost {
public:
    static QVGeneralNotesPasteboardHost* si();
    // "QVNotesPboardType".
    static KTString* getNotesPasteboardType();

    void writeNotesPasteboard(KTDictionary* contents) override;
    KTDictionary* readNotesPasteboard() override;
};
