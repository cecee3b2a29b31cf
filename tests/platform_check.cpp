// The operating-system services the runtime cuts files with, checked on the
// platform itself: a plain program, so that it also runs under Wine where
// the Windows program is checked. A cut that reports success without
// cutting, or that hides a failure, would let a run end as a success with
// an older tail or a torn line in its file.
//   platform_check DIRECTORY  (a directory it may write a file into)
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform.h"

namespace {

int failures = 0;

void expect(bool ok, const char* what) {
    if (ok) return;
    std::printf("FAIL: %s\n", what);
    ++failures;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("usage: platform_check DIRECTORY\n");
        return 2;
    }
    using namespace textio::sys;
    const std::string path = std::string(argv[1]) + "/platform_check.txt";
    const int created = open_file(path.c_str(), OpenMode::create);
    expect(created >= 0, "the file is created");
    std::size_t done = 0;
    expect(write_all(created, "0123456789abcdefghij", 20, done) == 0 && done == 20, "20 bytes are written");
    expect(close_file(created), "the file is closed");

    const int update = open_file(path.c_str(), OpenMode::update);
    expect(update >= 0, "the file opens for update");
    expect(file_length(update) == 20, "its length is 20");
    expect(cut_file(update, 12), "a cut to 12 bytes succeeds");
    expect(file_length(update) == 12, "the cut leaves 12 bytes");
    expect(lock_file(
               update, [](const void*, long) {}, nullptr) == 0,
           "the lock is taken");
    expect(close_file(update), "the file is closed again");

    const int reading = open_file(path.c_str(), OpenMode::read_only);
    expect(reading >= 0, "the file opens for reading");
    errno = 0;
    expect(!cut_file(reading, 0), "a cut through a descriptor open for reading fails");
    expect(errno != 0, "the failed cut tells why");
    expect(file_length(reading) == 12, "the failed cut leaves the file as it was");
    expect(close_file(reading), "the reading descriptor is closed");
#ifdef _WIN32
    // A lock another holder has (here a second handle of this process,
    // which Windows keeps apart as it would another run) is waited for and
    // said, never taken for a file system without locks; the wait ends as
    // the holder lets go (here, when it is said).
    static int holder = -1;
    static bool said = false;
    holder = open_file(path.c_str(), OpenMode::update);
    const int waiting = open_file(path.c_str(), OpenMode::update);
    expect(holder >= 0 && waiting >= 0, "the file opens twice");
    expect(lock_file(
               holder, [](const void*, long) {}, nullptr) == 0,
           "the first holder takes the lock");
    const int locked = lock_file(
        waiting,
        [](const void*, long) {
            said = true;
            (void)close_file(holder);
        },
        nullptr);
    expect(said, "the wait for another holder is said");
    expect(locked == 0, "the lock is taken once the holder lets go");
    expect(close_file(waiting), "the waiting descriptor is closed");
#endif
    (void)std::remove(path.c_str());
    if (failures == 0) std::printf("platform: files cut, and a failed cut reported\n");
    return failures == 0 ? 0 : 1;
}
