// Opening URIs and starting other programs through the desktop: a URI with
// its default handler, an application found by name among the installed
// desktop entries, launched alone or with files. Never through a shell: GIO
// reads the desktop entry and starts the program itself.
//
//     Platform::Launcher& launcher = ...;
//     launcher.openURI("https://example.com/");
//     std::string location;
//     if (launcher.findApplication("Orvo", location) == 0)
//         launcher.launchApplication(location, {"/home/me/a.hva"});
//
// Two backends: GIO, and a recording one for tests and tools that starts
// nothing, answers from the applications the test installs and records every
// request.
//
// Threads: main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace Platform {

enum : int {
    // No application of that name is installed.
    LaunchApplicationNotFoundError = -10814,
    // The desktop could not open or start it.
    LaunchFailedError = -10810,
};

class Launcher {
public:
    virtual ~Launcher() = default;
    // Answers 0 or a status.
    virtual int openURI(const std::string& uri) = 0;
    // name: the application's name (a desktop entry's id without ".desktop",
    // or its Name, compared without case); location: its desktop entry's path.
    virtual int findApplication(const std::string& name, std::string& location) = 0;
    virtual int launchApplication(const std::string& location, const std::vector<std::string>& files) = 0;
};

class GioLauncher : public Launcher {
public:
    static GioLauncher& shared();
    int openURI(const std::string& uri) override;
    int findApplication(const std::string& name, std::string& location) override;
    int launchApplication(const std::string& location, const std::vector<std::string>& files) override;
};

class RecordingLauncher : public Launcher {
public:
    static RecordingLauncher& shared();

    struct Launch {
        std::string location;
        std::vector<std::string> files;
    };
    // An application findApplication knows, at that location.
    void installApplication(const std::string& name, const std::string& location) { _applications[name] = location; }
    // Makes the next open or launch fail with the status.
    void failNext(int status) { _failure = status; }
    const std::vector<std::string>& getOpenedURIs() const { return _openedURIs; }
    const std::vector<Launch>& getLaunches() const { return _launches; }
    void reset();

    int openURI(const std::string& uri) override;
    int findApplication(const std::string& name, std::string& location) override;
    int launchApplication(const std::string& location, const std::vector<std::string>& files) override;

private:
    std::map<std::string, std::string> _applications;
    std::vector<std::string> _openedURIs;
    std::vector<Launch> _launches;
    int _failure = 0;
};

} // namespace Platform
