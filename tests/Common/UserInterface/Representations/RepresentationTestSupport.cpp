/*
 * Defines the runtime classes behind the test item, representation and view.
 */
#include "RepresentationTestSupport.h"

namespace reptest {

KT_IMPLEMENT_CLASS(TestItem, TZDisplayedItem)
KT_IMPLEMENT_CLASS(TestRep, TZDisplayRep)
KT_IMPLEMENT_CLASS(TestRepresentationView, TZRepresentationView)

} // namespace reptest
