// Standard MIDI Files from arbitrary bytes: the reader ends, reads nothing
// past the end and answers a malformed file with "KTMidiFileReaderException";
// read from a file, a buffer at a time, it reports what it reports from the
// bytes in memory.
#include "FuzzSupport.h"

#include "KTAudio/MidiFiles/KTMidiFile.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"

#include <cstdlib>
#include <cstring>

namespace {

// Touches every byte it is given, so that a range past the data shows.
class TouchingDelegate : public KTMidiFileReaderDelegate {
public:
    void midiFileReaderDidReadSystemExclusive(KTMidiFileReader*, const uint8_t* bytes, int length) override
    {
        touch(bytes, length);
    }
    void midiFileReaderDidReadMetaProprietaryEvent(KTMidiFileReader*, const uint8_t* bytes, int length) override
    {
        touch(bytes, length);
    }
    void midiFileReaderDidReadMetaText(KTMidiFileReader*, int, const uint8_t* bytes, int length) override
    {
        touch(bytes, length);
    }
    unsigned sum = 0;

private:
    void touch(const uint8_t* bytes, int length)
    {
        if (length < 0)
            std::abort();
        for (int i = 0; i < length; ++i)
            sum += bytes[i];
    }
};

} // namespace

ZEPHRA_FUZZ_TARGET(fuzz_midi_file)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    // An exact copy, so that a read past the end leaves the allocation.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(copy, data, size);
    KTData* bytes = KTData::createWithBytesNoCopy(copy, int(size));
    TouchingDelegate delegate;
    KTRef<KTMidiFileReader> reader = KTRef<KTMidiFileReader>::adopt(KTNewObject<KTMidiFileReader>());
    reader->initWithDataAndDelegate(bytes, &delegate);
    KTException* failure = KTCatchException([&] { reader->parse(); });
    if (failure && std::strcmp(failure->getName()->getCString(), "KTMidiFileReaderException") != 0)
        std::abort();
    reader = KTRef<KTMidiFileReader>();
    if (KTFilePath* path = fuzzWriteScratchFile(data, size)) {
        TouchingDelegate fromFile;
        KTRef<KTMidiFileReader> fileReader = KTRef<KTMidiFileReader>::adopt(KTNewObject<KTMidiFileReader>());
        fileReader->initWithFilePathAndDelegate(path, &fromFile);
        KTException* fileFailure = KTCatchException([&] { fileReader->parse(); });
        if (bool(fileFailure) != bool(failure) || fromFile.sum != delegate.sum)
            std::abort();
    }
    std::free(copy);
    return 0;
}
