// Switches the process's numeric conventions to a decimal comma for the life
// of the object, so tests can show that stored number texts keep their point.
// The locale is compiled once into a temporary folder with localedef (only
// its numeric category matters); without localedef the object reports that
// it could not switch, and the test skips. The folder goes as the process
// ends.
#pragma once

#include "../Support/FoldersRemovedAtExit.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

class DecimalCommaLocale {
public:
    DecimalCommaLocale()
    {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        _saved = current ? current : "C";
        const std::string folder = compiledFolder();
        if (folder.empty())
            return;
        setenv("LOCPATH", folder.c_str(), 1);
        _active = std::setlocale(LC_NUMERIC, "zephra_comma") != nullptr;
    }
    ~DecimalCommaLocale()
    {
        std::setlocale(LC_NUMERIC, _saved.c_str());
        unsetenv("LOCPATH");
    }
    bool isActive() const { return _active; }

private:
    static std::string compiledFolder()
    {
        static const std::string folder = [] {
            char pattern[] = "/tmp/zephra-locale-XXXXXX";
            if (!mkdtemp(pattern))
                return std::string();
            const std::string dir = pattern;
            FoldersRemovedAtExit::add(dir);
            FILE* source = std::fopen((dir + "/comma.src").c_str(), "w");
            if (!source)
                return std::string();
            std::fputs("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n", source);
            std::fclose(source);
            const std::string command = "localedef -c -i '" + dir + "/comma.src' -f ANSI_X3.4-1968 '" + dir
                + "/zephra_comma' >/dev/null 2>&1";
            std::system(command.c_str());
            return access((dir + "/zephra_comma/LC_NUMERIC").c_str(), R_OK) == 0 ? dir : std::string();
        }();
        return folder;
    }

    std::string _saved;
    bool _active = false;
};
