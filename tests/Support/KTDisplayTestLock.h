// Serialises the tests that open windows on the shared test display.
#pragma once

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// Holds the test display for the length of a test. Test processes running at
// once on one display disturb each other: their windows overlap the pixels
// another reads back, enter and leave events reach the tracking loop of
// another, and they take the X clipboard from each other. Every test that
// opens windows on the display holds this; within one process it nests.
// Before it lets go, the X server has handled every request of the test
// (Xlib buffers them: a window closed but not yet destroyed there keeps the
// keyboard focus while another process's test runs), and a window of the
// test still shown fails the test.
class DisplayTestLock {
public:
    DisplayTestLock()
    {
        if (depth()++ > 0)
            return;
        const char* display = std::getenv("DISPLAY");
        std::string path = "/tmp/zephra-test-display-" + std::to_string(getuid());
        for (const char* c = display ? display : ""; *c; ++c)
            path += (*c == '/' ? '_' : *c);
        file() = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (file() >= 0)
            ::flock(file(), LOCK_EX);
    }
    ~DisplayTestLock()
    {
        if (--depth() > 0 || file() < 0)
            return;
        settleDisplay();
        ::close(file());
        file() = -1;
    }
    DisplayTestLock(const DisplayTestLock&) = delete;
    DisplayTestLock& operator=(const DisplayTestLock&) = delete;

private:
    static void settleDisplay();

    static int& depth()
    {
        static int value = 0;
        return value;
    }
    static int& file()
    {
        static int value = -1;
        return value;
    }
};
