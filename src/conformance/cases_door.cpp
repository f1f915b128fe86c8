// The RSM daemon's door as RSMConfigLocked() probes it: which of its outcomes the door at
// --door gives, reported as a fact (a failure only with --expect-daemon).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cases.h"
#include "door_api.h"

namespace {

// Opens the door's path, asks door_info() about the descriptor and turns the result into one
// outcome. The checks run from the earliest failure to the latest: the open, a descriptor that is
// no door, another door_info() error, an exited server. Only a door that passes them all counts as
// live. Every result goes through the fact lambda, which alone decides between a pass and a
// failure.
Outcome door_probe(const Context &ctx)
{
    const std::string &path = ctx.settings.door;
    bool expected = ctx.settings.expect_daemon;
    // With expect_daemon unset, even a missing door is a pass that carries its description; with
    // it set, the same text becomes a failure.
    auto fact = [&](bool live, std::string what) {
        if (expected && !live) {
            return fail(what + " (the daemon is expected to serve it)", "the-rsm-daemons-door-as-the-probe-sees-it");
        }
        return pass(what);
    };
    int fd = ::open(path.c_str(), DOOR_OPEN_FLAGS);
    if (fd < 0) {
        return fact(false, "no door: open of " + path + " failed (" + std::strerror(errno) + "); RSMConfigLocked() is false");
    }
    door_info_t info{};
    int rc = door_info(fd, &info);
    // Saved before close(), which may overwrite errno.
    int err = errno;
    ::close(fd);
    // The open succeeded, so EBADF here speaks of the kind of file, not of a closed descriptor.
    if (rc < 0 && err == EBADF) {
        struct stat st;
        bool link = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        return fact(false, path + " is not a door" + (link ? " (a symbolic link, which the probe does not follow)" : "") +
                               "; RSMConfigLocked() is false");
    }
    if (rc < 0) {
        return fact(false, "door_info on " + path + " failed with errno " + std::to_string(err) + " (" +
                               std::strerror(err) + "); RSMConfigLocked() is false");
    }
    if (info.di_target == -1) {
        return fact(false, "the server of the door " + path + " has exited; RSMConfigLocked() is false");
    }
    // 0 is no process: a live server whose process cannot be learnt (its queue is full).
    std::string server = info.di_target == 0 ? std::string("a live server, of a process that cannot be learnt")
                                             : "a live server, process " + std::to_string(info.di_target) + ",";
    return fact(true, server + " serves the door " + path + "; RSMConfigLocked() is true");
}

} // namespace

const char *default_door_path()
{
    return DOOR_PATH;
}

void add_door_cases(std::vector<Case> &cases)
{
    cases.push_back({"door.probe",
                     "the door at --door answers as one of the probe's outcomes: no door, not a door, server "
                     "exited, live server (a fact; a failure only when --expect-daemon is given)",
                     Needs::NOTHING, door_probe});
}
