/*
 * Registers KTGlobalID with the runtime as a direct subclass of KTObject.
 */
#include "KTFoundation/Model/KTGlobalID.h"

KT_IMPLEMENT_CLASS(KTGlobalID, KTObject)
