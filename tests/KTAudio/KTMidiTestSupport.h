// Helpers shared by the MIDI tests: the in-memory MIDI system for a test's
// length, and events written as hex text.
#pragma once

#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTFoundation/Collections/KTList.h"
#include "Platform/Midi/PlatformMidi.h"
#include "tests/KTFoundation/KTTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// Every test starts with an empty in-memory MIDI system and closed ports.
class InMemoryMidiTest : public testing::Test {
protected:
    void SetUp() override
    {
        KTMidiPort::closeMidi();
        Platform::InMemoryMidi::reset();
        KTMidiPort::setUsesInMemoryMidiSystem(true);
    }
    void TearDown() override
    {
        KTMidiPort::closeMidi();
        Platform::InMemoryMidi::reset();
    }

    static bool inject(const std::string& source, std::vector<uint8_t> bytes, double timestamp = 0.0)
    {
        return Platform::InMemoryMidi::injectPacket(source, bytes.data(), bytes.size(), timestamp);
    }

    ScopedPool pool;
};

inline std::string describeEvent(KTMidiEvent* event)
{
    std::string text;
    for (int b = 0; b < event->getLength(); ++b) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", event->getBytes()[b]);
        text += (b ? " " : "") + std::string(hex);
    }
    return text;
}

inline std::vector<std::string> describeEvents(KTList* events)
{
    std::vector<std::string> texts;
    for (int i = 0; i < events->getCount(); ++i)
        texts.push_back(describeEvent(static_cast<KTMidiEvent*>(events->getObjectAtIndex(i))));
    return texts;
}
