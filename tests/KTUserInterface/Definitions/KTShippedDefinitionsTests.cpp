// Every definition shipped in resources/ loads, with a stand-in owner of the
// class its loading code uses, into a window of its own.
#include "Definitions/KTDefinitionTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

// Definitions whose owner is more than a plain view controller, by name.
const std::map<std::string, std::string> kOwnerClasses = {
    {"KTVectorAppearanceEditor", "KTVectorAppearanceEditor"},
    {"InspectorPanel", "KTInspectorPanel"},
    {"GenericAudioFloatParamCtrl", "KTGenericAudioFloatParameterCtrl"},
    {"GenericAudioBoolParamCtrl", "KTGenericAudioBoolParameterCtrl"},
    {"GenericAudioIndexParamCtrl", "KTGenericAudioIndexParameterCtrl"},
    {"KTBugReportWindowController", "KTBugReportWindowController"},
    {"KTBugReportController", "KTBugReportController"},
    {"KTBetaChecklistEnvironmentController", "KTBetaChecklistEnvironmentController"},
};

using KTShippedDefinitionsTest = DefinitionTest;

TEST_F(KTShippedDefinitionsTest, EveryShippedDefinitionLoadsWithAStandInOwner)
{
    int loaded = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(KT_SHIPPED_RESOURCES_DIR)) {
        if (entry.path().extension() != ".ktui")
            continue;
        SCOPED_TRACE(entry.path().string());
        const std::string name = entry.path().stem().string();
        auto found = kOwnerClasses.find(name);
        KTClassDescription* ownerClass = found == kOwnerClasses.end()
            ? KTViewController::getClassDescriptionOfClass()
            : KTClassDescription::getRegisteredClassDescriptionWithName(KTString::createWithCString(found->second.c_str()));
        // An owner of a later layer is not linked here; that layer's tests load its definitions.
        if (!ownerClass && found != kOwnerClasses.end() && found->second.rfind("KTGenericAudio", 0) == 0)
            continue;
        ASSERT_NE(ownerClass, nullptr);
        KTRef<KTObject> owner = KTRef<KTObject>::adopt(ownerClass->newObject());
        owner->initNewObject();
        KTDictionary* objects = KTDictionary::createWithObjectsAndKeys(owner.get(), KTSTR("Files Owner"), nullptr);
        KTFilePath* path = KTFilePath::createWithPosixPath(KTString::createWithCString(entry.path().c_str()));
        bool ok = false;
        KTException* failure = KTCatchException([&] { ok = KTUIDLoader::loadWithPathAndObjects(path, objects); });
        ASSERT_EQ(failure, nullptr) << (failure ? failure->getReason()->getCString() : "");
        EXPECT_TRUE(ok);
        EXPECT_NE(KTCast<KTWindow>(KTUIDLoader::findLoadedWindow(owner.get(), objects)), nullptr);
        if (auto* controller = KTCast<KTViewController>(owner.get()))
            controller->close();
        ++loaded;
    }
    EXPECT_GT(loaded, 0);
}

} // namespace
