// The registered host of the notes pasteboard.
#include "Common/Model/Melody/QVNotesPasteboardHost.h"

namespace {
QVNotesPasteboardHost* installedNotesPasteboardHost = nullptr;
} // namespace

void QVNotesPasteboardHost::setHost(QVNotesPasteboardHost* host) { installedNotesPasteboardHost = host; }

QVNotesPasteboardHost* QVNotesPasteboardHost::getHost() { return installedNotesPasteboardHost; }
