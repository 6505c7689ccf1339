// Links to other processes: a message-port round trip between two threads of
// one process (requests and replies are never copied by the framework, only
// by the kernel) against a bare socket-pair round trip, and wildcard matching
// against the C library's fnmatch.
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTStringAnalyzer.h"
#include "KTFoundation/Threads/KTMessagePort.h"
#include "KTFoundation/Values/KTData.h"

#include <benchmark/benchmark.h>

#include <fnmatch.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Sets each framework operation beside a plain system counterpart with the same input: message
// port against socket pair, wildcard matcher against fnmatch. In both round trips the other side
// sends back what it received, so a pass ends only when the answer is in. The message port and the
// matcher need startUp; the system counterparts do without it.
void startUp()
{
    static bool started = (KTFoundationStartUp(), true);
    (void)started;
}

// Answers with the request itself.
KTData* echo(KTMessagePort*, KTData* request) { return request ? KTData::createWithData(request) : nullptr; }

void BM_MessagePortRoundTrip(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    // The process ID makes the name differ between runs that overlap.
    KTString* name = KTString::createWithFormat("zephra.bench.%d", int(getpid()));
    KTMessagePort* server = KTMessagePort::registerMessagePortWithName(name, echo, 65536, 31, nullptr);
    KTMessagePort* client = KTMessagePort::connectToMessagePortWithName(name);
    if (!server || !client) {
        state.SkipWithError("no message port");
        pool->release();
        return;
    }
    KTData* request = KTData::createWithSize(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(client->sendMessage(request, 5.0));
    // Counts both directions: a request of 64 bytes makes 128 bytes per round trip.
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
    pool->release();
}
// Wall-clock time is used because much of a round trip is spent waiting for another thread, which
// the CPU time of this thread would not show.
BENCHMARK(BM_MessagePortRoundTrip)->Arg(64)->Arg(65536)->UseRealTime();

void BM_SocketPairRoundTrip(benchmark::State& state)
{
    int ends[2];
    // SOCK_SEQPACKET keeps message boundaries, so one recv returns one whole message and neither
    // side has to collect pieces.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    const size_t size = size_t(state.range(0));
    std::thread peer([&] {
        std::vector<char> buffer(size + 64);
        for (;;) {
            ssize_t n = recv(ends[1], buffer.data(), buffer.size(), 0);
            // Zero arrives after the shutdown below and is the normal way for this thread to end;
            // an error ends it too.
            if (n <= 0)
                return;
            send(ends[1], buffer.data(), size_t(n), 0);
        }
    });
    std::vector<char> out(size), in(size + 64);
    for (auto _ : state) {
        send(ends[0], out.data(), out.size(), 0);
        benchmark::DoNotOptimize(recv(ends[0], in.data(), in.size(), 0));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
    // The shutdown wakes the peer from its blocking recv. Without it join would wait forever, and
    // the descriptors are closed only after the peer has stopped using them.
    shutdown(ends[0], SHUT_RDWR);
    peer.join();
    close(ends[0]);
    close(ends[1]);
}
BENCHMARK(BM_SocketPairRoundTrip)->Arg(64)->Arg(65536)->UseRealTime();

const char* const kName = "Grand Piano Velocity Layer 07 (release).aif";
const char* const kPattern = "*piano*layer ??*.aif";

void BM_WildcardMatch(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    // Owned here: the pool drains what each match leaves behind.
    KTString* name = KTNewObject<KTString>();
    name->setCString(kName);
    KTString* pattern = KTNewObject<KTString>();
    pattern->setCString(kPattern);
    for (auto _ : state) {
        benchmark::DoNotOptimize(stringMatchesPatternCaseInsensitive(name, pattern, true));
        pool->releaseCollectedObjects();
    }
    name->release();
    pattern->release();
    pool->release();
}
BENCHMARK(BM_WildcardMatch);

void BM_FnmatchCaseFold(benchmark::State& state)
{
    // fnmatch takes the pattern first and the name second, the other way round from the
    // framework's matcher.
    for (auto _ : state)
        benchmark::DoNotOptimize(fnmatch(kPattern, kName, FNM_CASEFOLD));
}
BENCHMARK(BM_FnmatchCaseFold);

} // namespace
