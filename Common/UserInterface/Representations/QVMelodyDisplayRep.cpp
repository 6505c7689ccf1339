/*
 * Sets the melody type right after the base set-up, so a subclass's initObject must call this one
 * before setting its own.
 */
#include "Common/UserInterface/Representations/QVMelodyDisplayRep.h"

#include "Common/UserInterface/Representations/TZRepresentationTypes.h"

KT_IMPLEMENT_CLASS(QVMelodyDisplayRep, TZDisplayRep)

void QVMelodyDisplayRep::initObject()
{
    TZDisplayRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVMelodyRepresentationType));
}
