/*
 * Builds a plain-text report of the machine under three headings from proc-style text files, uname
 * and the audio layer. Each file is parsed whole into key and value pairs in file order, and
 * getMachineProfile then picks the few keys it wants. A source that cannot be read or a value that
 * is empty costs only its own line, while the headings are printed regardless. Nothing is kept
 * between calls, so each report reads its sources afresh.
 */
#include "Platform/System/PlatformMachineProfile.h"

#include "Platform/Audio/PlatformAudioSystem.h"

#include <fstream>
#include <sstream>
#include <sys/utsname.h>

namespace Platform {

namespace {

std::string trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// "key : value" lines (cpuinfo and meminfo), first occurrence of each key
// counted with how often it came.
struct KeyedLines {
    // Tells a file that could not be opened from one that opened but held no usable line.
    bool readable = false;
    std::vector<std::pair<std::string, std::string>> lines;

    // The pointer leads into lines, so it holds only while this object lives unchanged; null means
    // the key is absent. Keys match by exact case.
    const std::string* find(const std::string& key) const
    {
        for (const auto& [k, v] : lines)
            if (k == key)
                return &v;
        return nullptr;
    }
    // Relies on repeated keys being kept: cpuinfo has one "processor" line for each logical
    // processor, so eight such lines give 8.
    int count(const std::string& key) const
    {
        int n = 0;
        for (const auto& line : lines)
            n += line.first == key ? 1 : 0;
        return n;
    }
};

KeyedLines readKeyedLines(const std::string& path, char separator)
{
    KeyedLines result;
    std::ifstream in(path);
    if (!in)
        return result;
    result.readable = true;
    std::string line;
    while (std::getline(in, line)) {
        // Only the first separator splits, so a value may contain further ones: "a : b:c" gives
        // the key "a" and the value "b:c".
        const size_t at = line.find(separator);
        if (at == std::string::npos)
            continue;
        std::string value = trim(line.substr(at + 1));
        // Only '=' files quote their values: NAME="Foo" becomes Foo. The length check keeps a lone
        // quote, which is both first and last character, from being taken for a pair.
        if (separator == '=' && value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        result.lines.emplace_back(trim(line.substr(0, at)), value);
    }
    return result;
}

void addLine(std::ostringstream& out, const char* key, const std::string& value)
{
    if (!value.empty())
        out << "    " << key << ": " << value << "\n";
}

std::vector<std::string> listSoundDevices()
{
    std::vector<std::string> names;
    PlatformAudioSystem* audio = PlatformAudioSystem::getDefault();
    if (!audio)
        return names;
    std::vector<PlatformAudioDeviceID> devices;
    if (audio->getDevices(devices) != 0)
        return names;
    for (PlatformAudioDeviceID device : devices) {
        std::string name;
        // A device whose name cannot be read is passed over; the others are still listed.
        if (audio->getDeviceName(device, name) == 0)
            names.push_back(name);
    }
    return names;
}

} // namespace

std::string getMachineProfile(const MachineProfileSources& sources)
{
    std::ostringstream out;
    out << "Hardware:\n";
    const KeyedLines cpu = readKeyedLines(sources.cpuInfoPath, ':');
    if (cpu.readable) {
        const std::string* model = cpu.find("model name");
        // Some ARM boards have no "model name" in cpuinfo but name the board under "Model".
        if (!model)
            model = cpu.find("Model");
        if (model)
            addLine(out, "Processor Name", *model);
        if (const int processors = cpu.count("processor"); processors > 0)
            addLine(out, "Number Of Processors", std::to_string(processors));
    }
    const KeyedLines memory = readKeyedLines(sources.memInfoPath, ':');
    // No readable check is needed here: a file that did not open has no lines, so find answers
    // null.
    if (const std::string* total = memory.find("MemTotal"))
        addLine(out, "Memory", *total);

    out << "Software:\n";
    const KeyedLines release = readKeyedLines(sources.osReleasePath, '=');
    if (const std::string* name = release.find("PRETTY_NAME"))
        addLine(out, "System Version", *name);
    else if (const std::string* plain = release.find("NAME"))
        addLine(out, "System Version", *plain);
    struct utsname system;
    if (uname(&system) == 0) {
        addLine(out, "Kernel Version", std::string(system.sysname) + " " + system.release);
        addLine(out, "Machine", system.machine);
    }

    out << "Audio:\n";
    // The flag decides, not the list: a caller that sets it with an empty list gets no device
    // lines, and the audio layer is not asked.
    const std::vector<std::string> devices = sources.hasSoundDevices ? sources.soundDevices : listSoundDevices();
    for (const std::string& device : devices)
        addLine(out, "Device", device);
    return out.str();
}

} // namespace Platform
