// cubby: the command that starts the application. The application's program
// (cubby-app, beside this one) is linked with many libraries, which take tens of
// milliseconds to load before any code of its own runs; a SIGTERM, SIGINT or SIGHUP
// sent meanwhile would end it by the default action. So this small program holds those
// signals blocked (the mask outlives exec) and becomes the application's program, in
// the same process: the program catches them before its libraries start and lets them
// through, and a signal sent in between is kept pending until then. A SIGHUP that is
// ignored (nohup) is left as it is: ignored, as exec keeps it.
//
// The blocking is its first act: the program is linked statically with no C library
// and no loader (no library to map, no start-up code of anyone's), and its entry point
// blocks the signals in its first system call. It talks to the kernel directly, so it
// builds for the processors it names below.
#include <asm/unistd.h>

namespace {

constexpr long kSigHup = 1, kSigInt = 2, kSigTerm = 15;
constexpr long kSigBlock = 0;
constexpr long kSigIgnore = 1;  // SIG_IGN
constexpr unsigned long bit(long signal) { return 1UL << (signal - 1); }

#if defined(__x86_64__)
long sys(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
    long result;
    register long r10 asm("r10") = d;
    asm volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10) : "rcx", "r11", "memory");
    return result;
}
#elif defined(__aarch64__)
long sys(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
    register long x8 asm("x8") = number;
    register long x0 asm("x0") = a;
    register long x1 asm("x1") = b;
    register long x2 asm("x2") = c;
    register long x3 asm("x3") = d;
    asm volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3) : "memory");
    return x0;
}
#else
#error "the launcher talks to the kernel directly on x86_64 and aarch64 only"
#endif

long length(const char* text) {
    long n = 0;
    while (text[n]) ++n;
    return n;
}

void say(const char* text) { sys(__NR_write, 2, reinterpret_cast<long>(text), length(text)); }

[[noreturn]] void end(long status) {
    for (;;) sys(__NR_exit_group, status);
}

}  // namespace

// The entry point's body: `stack` is where the kernel left argc, argv and the
// environment.
extern "C" [[noreturn, gnu::used]] void cubbyLaunch(long* stack) {
    // The kernel's sigaction: the handler comes first on every processor; the rest is
    // read by nobody.
    unsigned long hup[8];
    unsigned long held = bit(kSigTerm) | bit(kSigInt);
    if (sys(__NR_rt_sigaction, kSigHup, 0, reinterpret_cast<long>(hup), 8) != 0 || hup[0] != kSigIgnore)
        held |= bit(kSigHup);
    sys(__NR_rt_sigprocmask, kSigBlock, reinterpret_cast<long>(&held), 0, 8);

    char** argv = reinterpret_cast<char**>(stack + 1);
    char** environment = argv + stack[0] + 1;
    static const char kProgram[] = "cubby-app";
    char program[4096];
#ifdef __NR_readlink
    long size = sys(__NR_readlink, reinterpret_cast<long>("/proc/self/exe"), reinterpret_cast<long>(program),
                    sizeof program - 1);
#else
    constexpr long kHere = -100;  // AT_FDCWD
    long size = sys(__NR_readlinkat, kHere, reinterpret_cast<long>("/proc/self/exe"), reinterpret_cast<long>(program),
                    sizeof program - 1);
#endif
    if (size <= 0) {
        say("cubby: cannot find where it is installed\n");
        end(127);
    }
    long slash = size - 1;
    while (slash >= 0 && program[slash] != '/') --slash;
    if (slash < 0 || slash + 1 + static_cast<long>(sizeof kProgram) > static_cast<long>(sizeof program)) end(127);
    for (unsigned long i = 0; i < sizeof kProgram; ++i) program[slash + 1 + i] = kProgram[i];
    const long error = -sys(__NR_execve, reinterpret_cast<long>(program), reinterpret_cast<long>(argv),
                            reinterpret_cast<long>(environment));
    say("cubby: cannot start ");
    say(program);
    say(error == 2 ? ": it is not there\n" : ": the system refused to run it\n");
    end(127);
}

// The entry point: hands the stack as the kernel left it to cubbyLaunch, aligned as
// calls want it.
#if defined(__x86_64__)
asm(".text\n.global _start\n.type _start,@function\n_start:\n"
    "  xor %rbp, %rbp\n  mov %rsp, %rdi\n  and $-16, %rsp\n  call cubbyLaunch\n  hlt\n");
#elif defined(__aarch64__)
asm(".text\n.global _start\n.type _start,%function\n_start:\n"
    "  mov x29, #0\n  mov x30, #0\n  mov x0, sp\n  and sp, x0, #-16\n  bl cubbyLaunch\n");
#endif
