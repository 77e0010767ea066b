// cubby: the command that starts the application. The application's program
// (cubby-app, beside this one) is linked with many libraries, which take tens of
// milliseconds to load before any code of its own runs; a SIGTERM, SIGINT or SIGHUP
// sent meanwhile would end it by the default action. So this small program holds those
// signals blocked (the mask outlives exec) and becomes the application's program, in
// the same process: the program catches them before its libraries start and lets them
// through, and a signal sent in between is kept pending until then. A SIGHUP that is
// ignored (nohup) is left as it is: ignored, as exec keeps it.
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int, char** argv) {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGINT);
    struct sigaction hup {};
    if (::sigaction(SIGHUP, nullptr, &hup) != 0 || hup.sa_handler != SIG_IGN) sigaddset(&held, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &held, nullptr);

    char program[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) {
        std::fprintf(stderr, "cubby: cannot find where it is installed: %s\n", std::strerror(errno));
        return 127;
    }
    program[length] = '\0';
    char* slash = std::strrchr(program, '/');
    const char kProgram[] = "cubby-app";
    if (!slash || static_cast<size_t>(slash + 1 - program) + sizeof kProgram > sizeof program) return 127;
    std::memcpy(slash + 1, kProgram, sizeof kProgram);
    ::execv(program, argv);
    std::fprintf(stderr, "cubby: cannot start %s: %s\n", program, std::strerror(errno));
    return 127;
}
