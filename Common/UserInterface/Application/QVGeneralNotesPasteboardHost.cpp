/*
 * Puts copied notes on the general pasteboard as one dictionary and reads them back; writing and
 * reading both take the type from getNotesPasteboardType, so they cannot drift apart.
 */
#include "Common/UserInterface/Application/QVGeneralNotesPasteboardHost.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"

namespace {
// Bit 0 of the pasteboard's flags: the data stays inside this process.
constexpr unsigned kInsideThisProcess = 1;
} // namespace

QVGeneralNotesPasteboardHost* QVGeneralNotesPasteboardHost::si()
{
    static QVGeneralNotesPasteboardHost shared;
    return &shared;
}

KTString* QVGeneralNotesPasteboardHost::getNotesPasteboardType() { return KTSTR("QVNotesPboardType"); }

void QVGeneralNotesPasteboardHost::writeNotesPasteboard(KTDictionary* contents)
{
    KTPasteboard* pasteboard = KTPasteboard::getGeneralPasteboard();
    // Runs before the null test, so a null dictionary still resets the pasteboard and then stores
    // nothing.
    pasteboard->reset();
    if (contents)
        pasteboard->setObjectForType(contents, getNotesPasteboardType(), kInsideThisProcess);
}

KTDictionary* QVGeneralNotesPasteboardHost::readNotesPasteboard()
{
    return KTCast<KTDictionary>(KTPasteboard::getGeneralPasteboard()->getObjectForType(getNotesPasteboardType()));
}
