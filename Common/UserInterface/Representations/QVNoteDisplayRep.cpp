/*
 * Sets the note type after the base set-up and leaves both invalidation calls empty, so a subclass
 * overrides only those it depends on.
 */
#include "Common/UserInterface/Representations/QVNoteDisplayRep.h"

#include "Common/UserInterface/Representations/TZRepresentationTypes.h"

KT_IMPLEMENT_CLASS(QVNoteDisplayRep, TZDisplayRep)

void QVNoteDisplayRep::initObject()
{
    TZDisplayRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVNoteRepresentationType));
}

void QVNoteDisplayRep::invalidatePitchCurve() {}
void QVNoteDisplayRep::invalidateEnvelope() {}
