// The instrument's class registration: the classes that interface
// definitions and archives name are known by name once the application has
// registered its classes, and an object made by a name is of that class.
#include "StandAloneTestSupport.h"

#include "KTFoundation/Runtime/KTClassDescription.h"

#include <gtest/gtest.h>

namespace {

using ApplicationClassesTest = StandAloneTest;

TEST_F(ApplicationClassesTest, TheRegisteredClassesAreMadeByName)
{
    application->registerClasses();
    // The family's melody views, transport and editor controllers, then the
    // instrument's own.
    for (const char* name : {"QVDefEditorView", "QVEditorController", "QVTransportBarController", "OVProgram"}) {
        SCOPED_TRACE(name);
        KTClassDescription* description = KTClassDescription::getRegisteredClassDescriptionWithName(KTString::createWithCString(name));
        ASSERT_NE(description, nullptr);
        KTObject* made = description->newObject();
        ASSERT_NE(made, nullptr);
        made->_initNewObject();
        EXPECT_EQ(textOf(made->getClassDescription()->getClassname()), name);
        made->release();
    }
}

} // namespace
