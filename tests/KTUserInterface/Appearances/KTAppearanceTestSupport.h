// What the appearance tests share: an application whose resource folder and
// data folder are the test's own, an empty registry and no font substitution
// reported before and after each test, alerts collected instead of shown,
// appearance bundles written into a folder, and pixel probes of drawing on an
// offscreen surface.
#pragma once

#include "Images/KTImageTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Appearances/KTBitmapAppearance.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

inline std::vector<std::string>*& collectedAlerts()
{
    static std::vector<std::string>* alerts = nullptr;
    return alerts;
}

inline int collectAppearanceAlert(const KTString* title, const KTString* text, const KTString*, const KTString*, const KTString*, int)
{
    if (collectedAlerts())
        collectedAlerts()->push_back(std::string(const_cast<KTString*>(title)->getCString()) + ": "
            + const_cast<KTString*>(text)->getCString());
    return 0;
}

// A solid colour image file of the size.
inline void writeSolidPng(const std::string& path, int width, int height, const Rgba& colour)
{
    ASSERT_TRUE(writeImageFile(path, "png", width, height, rgbaOf(width, height, colour))) << path;
}

class AppearanceTest : public ImageResourcesTest {
protected:
    void SetUp() override
    {
        ImageResourcesTest::SetUp();
        const char* data = std::getenv("XDG_DATA_HOME");
        _savedDataHome = data ? data : "";
        _hadDataHome = data != nullptr;
        setenv("XDG_DATA_HOME", (application.folder() + "/data").c_str(), 1);
        collectedAlerts() = &alerts;
        KTSetAlertPanelRunner(&collectAppearanceAlert);
        _KTAppearanceResetRegistry();
        _KTBitmapAppearanceForgetReportedSubstitutions();
    }
    void TearDown() override
    {
        _KTAppearanceResetRegistry();
        _KTBitmapAppearanceForgetReportedSubstitutions();
        KTSetAlertPanelRunner(nullptr);
        collectedAlerts() = nullptr;
        if (_hadDataHome)
            setenv("XDG_DATA_HOME", _savedDataHome.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        ImageResourcesTest::TearDown();
    }

    // The user's bundle folder for the test application ("Application").
    std::string userAppearances() const { return application.folder() + "/data/Application/Appearances"; }

    // A bundle folder with its "Info.plist" (the body of the plist's dict);
    // answers the folder's path.
    std::string writeBundle(const std::string& parent, const std::string& name, const std::string& dictBody) const
    {
        const std::string folder = parent + "/" + name;
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/Info.plist") << xmlPlist("<dict>" + dictBody + "</dict>");
        return folder;
    }

    static std::string key(const std::string& name, const std::string& value)
    {
        return "<key>" + name + "</key><string>" + value + "</string>";
    }
    static std::string bitmapHeader(const std::string& title, const std::string& identifier)
    {
        return key("classname", "KTBitmapAppearance") + key("title", title) + key("identifier", identifier);
    }

    // A bitmap appearance read from a bundle folder, not registered.
    KTRef<KTBitmapAppearance> loadBitmap(const std::string& folder)
    {
        KTRef<KTBitmapAppearance> appearance = KTRef<KTBitmapAppearance>::adopt(KTNewObject<KTBitmapAppearance>());
        appearance->initWithFilePath(pathOf(folder + "/Info.plist"));
        return appearance;
    }

    static std::vector<std::string> titlesOf(KTList* appearances)
    {
        std::vector<std::string> titles;
        for (int i = 0; i < appearances->getCount(); ++i)
            titles.push_back(textOf(static_cast<KTAppearance*>(appearances->getObjectAtIndex(i))->getTitle()));
        return titles;
    }

    std::vector<std::string> alerts;

private:
    std::string _savedDataHome;
    bool _hadDataHome = false;
};

// An opaque white surface with a context drawing into it (antialiasing off).
class WhiteTarget : public ImageTarget {
public:
    WhiteTarget(int width, int height) : ImageTarget(width, height)
    {
        gc->setColor(KTColor::createWithRGBValues(1, 1, 1));
        gc->fillRect(KTMakeRect(0, 0, float(width), float(height)));
    }
    Rgba rgba(int x, int y) const
    {
        const PlatformPixel p = pixel(x, y);
        return Rgba{p.red, p.green, p.blue, p.alpha};
    }
};

// A colour as 0..255 components, rounded as the surface stores them.
inline Rgba rgbaOfColor(float red, float green, float blue)
{
    return Rgba{int(red * 255 + 0.5f), int(green * 255 + 0.5f), int(blue * 255 + 0.5f), 255};
}
