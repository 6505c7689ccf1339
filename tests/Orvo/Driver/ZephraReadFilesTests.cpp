// What `zephra` reads, as it finds it in the user's folder: a named pipe or a
// link to an endless device where a side file of the take, the program, the
// MIDI file or a bank sits, the demo performance or program made a pipe, a
// MIDI file followed by junk, one without a header, one of 65,535 tracks.
// Nothing holds the program: each run ends, rendered, or refused with one
// sentence that names the cause.
#include "ZephraProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string bigEndian(uint32_t value, int width)
{
    std::string bytes;
    for (int i = width - 1; i >= 0; --i)
        bytes += char((value >> (8 * i)) & 0xFF);
    return bytes;
}

// A format 1 file of the tracks given, 480 ticks a quarter.
std::string midiFileOf(const std::vector<std::string>& tracks)
{
    std::string file = "MThd" + bigEndian(6, 4) + bigEndian(1, 2) + bigEndian(uint32_t(tracks.size()), 2) + bigEndian(480, 2);
    for (const std::string& track : tracks)
        file += "MTrk" + bigEndian(uint32_t(track.size()), 4) + track;
    return file;
}

// Key 60 (moved by the track's place among 24 keys) on, off a quarter later, end of track.
std::string noteTrack(int index)
{
    const char key = char(48 + index % 24);
    return std::string{0x00, char(0x90), key, 0x64, char(0x83), 0x60, char(0x80), key, 0x00, 0x00, char(0xFF), 0x2F, 0x00};
}

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A copy of the resources the build was made from, for a run to change.
fs::path copyResources(const fs::path& folder)
{
    const fs::path resources = folder / "resources";
    fs::copy(fs::path(ZEPHRA_RESOURCES_DIR), resources, fs::copy_options::recursive);
    return resources;
}

} // namespace

TEST(ZephraReadFilesTest, WhatZephraReadsNeverHoldsItAndWhatItCannotReadIsToldWithItsCause)
{
    const std::string demoPerformance = std::string(ZEPHRA_RESOURCES_DIR) + "/Performances/DemoPerformance.mid";
    struct Case {
        const char* what;
        // Makes the user's files in the folder; answers the arguments after --headless.
        std::function<std::vector<std::string>(const fs::path& folder, std::vector<std::string>& environment)> make;
        int status;
        const char* said; // a part of standard error, "{}" the folder; nullptr: nothing said
    };
    auto pipe = [](const fs::path& path) { EXPECT_EQ(mkfifo(path.c_str(), 0644), 0) << path; };
    auto performance = [&](const fs::path& folder) {
        fs::copy_file(demoPerformance, folder / "song.mid");
        return std::vector<std::string>{"--midi", "song.mid", "--offline", "take.wav", "--seconds", "1"};
    };
    const std::vector<Case> cases = {
        {"a named pipe as the take's side file",
            [&](const fs::path& folder, std::vector<std::string>&) {
                pipe(folder / ".zattrs.take.wav");
                return performance(folder);
            },
            0, nullptr},
        {"a named pipe as the MIDI file's side file",
            [&](const fs::path& folder, std::vector<std::string>&) {
                pipe(folder / ".zattrs.song.mid");
                return performance(folder);
            },
            0, nullptr},
        {"the MIDI file's side file a link to an endless device",
            [&](const fs::path& folder, std::vector<std::string>&) {
                fs::create_symlink("/dev/zero", folder / ".zattrs.song.mid");
                return performance(folder);
            },
            0, nullptr},
        {"a named pipe as the program's side file",
            [&](const fs::path& folder, std::vector<std::string>&) {
                fs::copy_file(std::string(ZEPHRA_RESOURCES_DIR) + "/Programs/Demo.zphd", folder / "mine.zphd");
                pipe(folder / ".zattrs.mine.zphd");
                return std::vector<std::string>{"mine.zphd", "--offline", "take.wav", "--seconds", "1"};
            },
            0, nullptr},
        {"a named pipe as the sound bank's side file",
            [&](const fs::path& folder, std::vector<std::string>& environment) {
                const fs::path resources = copyResources(folder);
                pipe(resources / "Soundbanks" / ".zattrs.ZephraDemo.zephra");
                environment.push_back("ZEPHRA_RESOURCES=" + resources.string());
                return std::vector<std::string>{"--offline", "take.wav", "--seconds", "1"};
            },
            0, nullptr},
        {"the demo performance a named pipe",
            [&](const fs::path& folder, std::vector<std::string>& environment) {
                const fs::path resources = copyResources(folder);
                fs::remove(resources / "Performances" / "DemoPerformance.mid");
                pipe(resources / "Performances" / "DemoPerformance.mid");
                environment.push_back("ZEPHRA_RESOURCES=" + resources.string());
                return std::vector<std::string>{"--offline", "take.wav", "--seconds", "1"};
            },
            2, "the MIDI file {}/resources/Performances/DemoPerformance.mid cannot be read: it is a named pipe, not a file."},
        {"the demo program a named pipe",
            [&](const fs::path& folder, std::vector<std::string>& environment) {
                const fs::path resources = copyResources(folder);
                fs::remove(resources / "Programs" / "Demo.zphd");
                pipe(resources / "Programs" / "Demo.zphd");
                environment.push_back("ZEPHRA_RESOURCES=" + resources.string());
                return std::vector<std::string>{"--offline", "take.wav", "--seconds", "1"};
            },
            2, "/resources/Programs/Demo.zphd is a named pipe, not a file."},
        {"a MIDI file followed by 64 MB of zeros",
            [&](const fs::path& folder, std::vector<std::string>&) {
                std::vector<std::string> arguments = performance(folder);
                // A hole: the zeros take no room on the disk.
                fs::resize_file(folder / "song.mid", fs::file_size(folder / "song.mid") + (64u << 20));
                return arguments;
            },
            0, nullptr},
        {"64 MB without a MIDI header",
            [&](const fs::path& folder, std::vector<std::string>&) {
                writeFile(folder / "song.mid", "RIFF....WAVE");
                fs::resize_file(folder / "song.mid", 64u << 20);
                return std::vector<std::string>{"--midi", "song.mid", "--offline", "take.wav"};
            },
            2, "the MIDI file {}/song.mid cannot be read: the file does not begin with a MIDI header (\"MThd\")."},
        {"a MIDI file of 65,535 tracks",
            [&](const fs::path& folder, std::vector<std::string>&) {
                std::vector<std::string> tracks;
                for (int i = 0; i < 65535; ++i)
                    tracks.push_back(noteTrack(i));
                writeFile(folder / "song.mid", midiFileOf(tracks));
                return std::vector<std::string>{"--midi", "song.mid", "--offline", "take.wav", "--seconds", "1"};
            },
            0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZephraProcessFolder folder;
        ZephraLaunch launch;
        std::vector<std::string> arguments = {"--headless"};
        for (const std::string& argument : c.make(folder.path, launch.environment))
            arguments.push_back(argument);
        const ZephraRun run = runZephra(folder.path, arguments, 120s, launch);
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_EQ(sentencesOutOfForm(run.errors), "");
        if (c.status == 0) {
            EXPECT_TRUE(fs::is_regular_file(folder.path / "take.wav")) << run.errors;
            continue;
        }
        std::string said = c.said;
        if (const size_t at = said.find("{}"); at != std::string::npos)
            said.replace(at, 2, folder.path.string());
        EXPECT_NE(run.errors.find(said), std::string::npos) << run.errors;
        EXPECT_FALSE(fs::exists(folder.path / "take.wav"));
    }
}
