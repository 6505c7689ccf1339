// A test process that hangs as one whose libjack has wedged does, for the
// tests of tests/Support/watch-test-process: its main thread waits for good
// in a function named as libjack's are, and a second thread waits in another
// such function for a mutex. With "ended-owner" that mutex was locked by a
// thread that has ended since (libjack's lock left by a cancelled thread);
// with "live-owner" its owner still runs. A marker file (the second argument)
// that exists already makes the process pass at once: the run after the
// watcher ended the first.
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>

namespace {

pthread_mutex_t gHeld = PTHREAD_MUTEX_INITIALIZER;
int gNever[2];

} // namespace

extern "C" __attribute__((noinline)) void jack_stand_in_wait_for_lock()
{
    pthread_mutex_lock(&gHeld);
    pthread_mutex_unlock(&gHeld);
}

extern "C" __attribute__((noinline)) void jack_stand_in_read_answer()
{
    char byte = 0;
    while (read(gNever[0], &byte, 1) != 0) {
    }
}

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "ended-owner") != 0 && std::strcmp(argv[1], "live-owner") != 0)) {
        std::fprintf(stderr, "usage: %s ended-owner|live-owner MARKER\n", argv[0]);
        return 2;
    }
    struct stat marker;
    if (stat(argv[2], &marker) == 0) {
        std::printf("the marker is there: this run passes\n");
        return 0;
    }
    if (FILE* file = std::fopen(argv[2], "w"))
        std::fclose(file);
    if (pipe(gNever) != 0)
        return 2;
    const bool ended = std::strcmp(argv[1], "ended-owner") == 0;
    std::thread owner([ended] {
        pthread_mutex_lock(&gHeld);
        if (!ended)
            jack_stand_in_read_answer();
    });
    if (ended)
        owner.join();
    else
        owner.detach();
    std::thread waiter([] { jack_stand_in_wait_for_lock(); });
    waiter.detach();
    std::printf("waiting in libjack's stand-in\n");
    std::fflush(stdout);
    jack_stand_in_read_answer();
    return 0;
}
