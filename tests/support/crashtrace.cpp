#include "crashtrace.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace testsupport {

namespace {

// The handler runs where the crashed thread may hold the allocator's or the loader's lock, so it
// calls nothing that takes one: no malloc, stdio, strsignal, dladdr or fork (which takes the
// allocator's locks for its child). It reads the loaded files from /proc/self/maps, starts
// addr2line with _Fork and execve, once per file for all of its frames, and reads its answers
// through a pipe. The one call outside the signal-safe list is backtrace: its unwinder is loaded
// before (below), and with glibc 2.35 and later it finds a frame's unwind table without a lock or
// an allocation (_dl_find_object).
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int MaxFrames = 64;
constexpr int MaxFiles = 16;
constexpr std::size_t PathSize = 1024;
// A stack overflow's handler runs on a stack of its own: the main thread's here (every other
// thread gets one as it starts: the test entry point).
constexpr std::size_t AlternateStackSize = 64 * 1024;
char alternatestack[AlternateStackSize];

unsigned timelimit = 30;
char addr2line[PathSize];   // empty: not found; frames are then said as file and offset

// What the handler works on lies here, not on its stack.
struct Frame {
    std::uintptr_t address = 0;   // as the unwinder gave it
    std::uintptr_t offset = 0;    // in its file, as addr2line takes it
    int file = -1;
    int index = 0;                // its number in the stack
    int same = 0;                 // how often it comes again right after (a recursion)
    std::size_t from = 0;         // its readout in readouts; length 0: none
    std::size_t length = 0;
};
Frame frames[MaxFrames];
int framecount = 0;
char files[MaxFiles][PathSize];
int filecount = 0;
char readouts[64 * 1024];
std::size_t readoutlength = 0;
volatile sig_atomic_t crashsignal = 0;
volatile sig_atomic_t handling = 0;
volatile pid_t handlingthread = 0;
volatile sig_atomic_t printing = 0;
volatile pid_t readoutchild = 0;

void saybytes(const char *text, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        size -= std::size_t(n);
    }
}

void say(const char *text)
{
    saybytes(text, std::strlen(text));
}

void saynumber(std::uintmax_t value, int base, int width = 0)
{
    char digits[32];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % unsigned(base)];
        value /= unsigned(base);
    } while (value > 0 && n < int(sizeof digits));
    char text[40];
    int k = 0;
    while (n > 0)
        text[k++] = digits[--n];
    while (k < width && k < int(sizeof text) - 1)
        text[k++] = ' ';
    saybytes(text, std::size_t(k));
}

const char *signalname(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV, a bad memory access";
    case SIGBUS: return "SIGBUS, a bad memory access";
    case SIGFPE: return "SIGFPE, an arithmetic fault";
    case SIGILL: return "SIGILL, an illegal instruction";
    case SIGABRT: return "SIGABRT, an abort";
    default: return "a crash";
    }
}

std::uintptr_t readhex(const char *&p)
{
    std::uintptr_t value = 0;
    for (;; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9')
            value = value * 16 + std::uintptr_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + std::uintptr_t(c - 'a' + 10);
        else
            return value;
    }
}

void skipfield(const char *&p)
{
    while (*p == ' ')
        ++p;
    while (*p && *p != ' ')
        ++p;
}

// The load bias of the file whose ELF header is mapped at [base, end): its first loaded
// segment, mapped from the file's start, lies at the bias plus its address.
bool loadbias(std::uintptr_t base, std::uintptr_t end, std::uintptr_t *bias)
{
    const auto *header = reinterpret_cast<const ElfW(Ehdr) *>(base);
    if (end - base < sizeof *header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0
        || header->e_phoff + std::uintptr_t(header->e_phnum) * sizeof(ElfW(Phdr)) > end - base)
        return false;
    const auto *segments = reinterpret_cast<const ElfW(Phdr) *>(base + header->e_phoff);
    for (int i = 0; i < header->e_phnum; ++i) {
        if (segments[i].p_type == PT_LOAD) {
            *bias = base - (segments[i].p_vaddr - segments[i].p_offset);
            return true;
        }
    }
    return false;
}

int fileindex(const char *path)
{
    for (int i = 0; i < filecount; ++i)
        if (std::strcmp(files[i], path) == 0)
            return i;
    if (filecount == MaxFiles)
        return -1;
    std::strcpy(files[filecount], path);
    return filecount++;
}

// One line of /proc/self/maps: "start-end perms offset device inode path". The mapping of a
// file's start comes before its others: base is that of the file being read.
struct Base {
    char path[PathSize];
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
};

void mapsline(const char *line, Base &base)
{
    const char *p = line;
    const std::uintptr_t start = readhex(p);
    if (*p++ != '-')
        return;
    const std::uintptr_t end = readhex(p);
    if (*p++ != ' ')
        return;
    const char readable = *p;
    p += 4;
    if (*p++ != ' ')
        return;
    const std::uintptr_t offset = readhex(p);
    skipfield(p);   // device
    skipfield(p);   // inode
    while (*p == ' ')
        ++p;
    const char *path = p;
    if (*path != '/' || std::strlen(path) >= PathSize)
        return;   // anonymous memory, the stack, the vdso
    if (offset == 0 && readable == 'r') {
        std::strcpy(base.path, path);
        base.start = start;
        base.end = end;
    }
    for (int i = 0; i < framecount; ++i) {
        Frame &f = frames[i];
        // A return address lies after its call: the call's line is the byte before.
        const std::uintptr_t at = f.address - (f.index > 0 ? 1 : 0);
        std::uintptr_t bias = 0;
        if (f.file >= 0 || at < start || at >= end || std::strcmp(path, base.path) != 0
            || !loadbias(base.start, base.end, &bias))
            continue;
        f.file = fileindex(path);
        f.offset = at - bias;
    }
}

void findfiles()
{
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    static char chunk[4096];
    static char line[PathSize + 128];
    static Base base;
    std::size_t length = 0;
    bool overlong = false;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t k = 0; k < n; ++k) {
            if (chunk[k] != '\n') {
                if (length < sizeof line - 1)
                    line[length++] = chunk[k];
                else
                    overlong = true;
                continue;
            }
            line[length] = '\0';
            if (!overlong)
                mapsline(line, base);
            length = 0;
            overlong = false;
        }
    }
    ::close(fd);
}

// addr2line on one file for all of its frames: "0x<offset>: function at file:line", then a line
// " (inlined by) ..." for each call inlined there.
void readout(int file)
{
    static char offsets[MaxFrames][24];
    static const char *argv[MaxFrames + 10];
    int which[MaxFrames];
    int argc = 0;
    for (const char *a : {"addr2line", "-a", "-C", "-f", "-i", "-p", "-e"})
        argv[argc++] = a;
    argv[argc++] = files[file];
    int n = 0;
    for (int i = 0; i < framecount; ++i) {
        if (frames[i].file != file)
            continue;
        char *text = offsets[n];
        std::uintptr_t value = frames[i].offset;
        char digits[20];
        int d = 0;
        do {
            digits[d++] = "0123456789abcdef"[value % 16];
            value /= 16;
        } while (value > 0);
        text[0] = '0';
        text[1] = 'x';
        int k = 2;
        while (d > 0)
            text[k++] = digits[--d];
        text[k] = '\0';
        argv[argc++] = text;
        which[n++] = i;
    }
    argv[argc] = nullptr;
    int out[2];
    if (n == 0 || ::pipe(out) != 0)
        return;
    const pid_t child = ::_Fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, STDERR_FILENO);
        ::execve(addr2line, const_cast<char *const *>(argv), environ);
        ::_exit(127);
    }
    ::close(out[1]);
    if (child < 0) {
        ::close(out[0]);
        return;
    }
    readoutchild = child;
    const std::size_t from = readoutlength;
    while (readoutlength < sizeof readouts) {
        const ssize_t got = ::read(out[0], readouts + readoutlength, sizeof readouts - readoutlength);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        readoutlength += std::size_t(got);
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    readoutchild = 0;
    // The k-th line that begins with "0x" begins the k-th frame's readout, after its ": ".
    int k = -1;
    for (std::size_t at = from; at < readoutlength;) {
        std::size_t end = at;
        while (end < readoutlength && readouts[end] != '\n')
            ++end;
        const std::size_t next = end < readoutlength ? end + 1 : end;
        if (readouts[at] == '0' && at + 1 < end && readouts[at + 1] == 'x') {
            ++k;
            if (k < n) {
                std::size_t colon = at;
                while (colon + 1 < end && !(readouts[colon] == ':' && readouts[colon + 1] == ' '))
                    ++colon;
                frames[which[k]].from = colon + 1 < end ? colon + 2 : at;
            }
        }
        if (k >= 0 && k < n)
            frames[which[k]].length = next - frames[which[k]].from;
        at = next;
    }
}

void printframes()
{
    for (int i = 0; i < framecount; ++i) {
        const Frame &f = frames[i];
        say("#");
        saynumber(unsigned(f.index), 10, 2);
        say(" ");
        if (f.length > 0) {
            saybytes(readouts + f.from, f.length);
            if (readouts[f.from + f.length - 1] != '\n')
                say("\n");
        } else if (f.file >= 0) {
            say(files[f.file]);
            say(" + 0x");
            saynumber(f.offset, 16);
            say(" (not read out)\n");
        } else {
            say("0x");
            saynumber(f.address, 16);
            say(" (not read out)\n");
        }
        if (f.same > 0) {
            say("    (the same frame ");
            saynumber(unsigned(f.same), 10);
            say(" times more)\n");
        }
    }
}

// Ends the program by the signal that crashed it, from any thread.
[[noreturn]] void endbycrashsignal()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(crashsignal, &action, nullptr);
    sigset_t crash;
    sigemptyset(&crash);
    sigaddset(&crash, crashsignal);
    ::sigprocmask(SIG_UNBLOCK, &crash, nullptr);
    ::raise(crashsignal);
    ::_exit(128 + crashsignal);
}

void ontimelimit(int)
{
    if (readoutchild > 0)
        ::kill(readoutchild, SIGKILL);
    // While the stack is printed (to a pipe nobody reads, say), nothing more is said.
    if (!printing) {
        printing = 1;
        say("\n*** the stack was not read out within ");
        saynumber(timelimit, 10);
        say(" s; its frames as far as they were read:\n");
        printframes();
        say("***\n");
    }
    endbycrashsignal();
}

void oncrash(int signal)
{
    // Another thread's crash meanwhile waits for this one to end the program; a crash of this
    // handler itself ends it at once.
    if (__atomic_exchange_n(&handling, 1, __ATOMIC_SEQ_CST)) {
        if (handlingthread == ::gettid())
            endbycrashsignal();
        for (;;)
            ::pause();
    }
    handlingthread = ::gettid();
    crashsignal = signal;
    // A second crash inside ends the program at once.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    action.sa_handler = ontimelimit;
    action.sa_flags = SA_ONSTACK;
    ::sigaction(SIGALRM, &action, nullptr);
    ::alarm(timelimit);
    say("\n*** the test program crashed: signal ");
    saynumber(unsigned(signal), 10);
    say(" (");
    say(signalname(signal));
    say("); the stack of its thread:\n");
    // The first two frames are this handler and the signal's return path; the third is the
    // instruction that crashed. A frame that repeats the one before it (a recursion that
    // overflowed the stack) is said once, with how often it came.
    static void *raw[MaxFrames];
    const int count = ::backtrace(raw, MaxFrames);
    for (int i = 2; i < count; ++i) {
        int same = 0;
        while (i > 2 && i + same + 1 < count && raw[i + same + 1] == raw[i])
            ++same;
        Frame &f = frames[framecount];
        f.address = reinterpret_cast<std::uintptr_t>(raw[i]);
        f.index = i - 2;
        f.same = same;
        ++framecount;
        i += same;
    }
    findfiles();
    if (*addr2line) {
        for (int file = 0; file < filecount; ++file)
            readout(file);
    }
    if (!printing) {
        printing = 1;
        printframes();
        say("***\n");
    }
    ::alarm(0);
    endbycrashsignal();
}

} // namespace

void tracecrashes()
{
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reports a crash itself, with more than this would.
    return;
#endif
    if (const char *limit = std::getenv("BREVOK_CRASH_TRACE_SECONDS")) {
        const unsigned long seconds = std::strtoul(limit, nullptr, 10);
        if (seconds > 0 && seconds < 3600)
            timelimit = unsigned(seconds);
    }
    const char *path = std::getenv("PATH");
    for (const char *dir = path ? path : ""; *dir;) {
        const char *end = std::strchr(dir, ':');
        const std::size_t length = end ? std::size_t(end - dir) : std::strlen(dir);
        constexpr char name[] = "/addr2line";
        if (length > 0 && length + sizeof name < sizeof addr2line) {
            std::memcpy(addr2line, dir, length);
            std::memcpy(addr2line + length, name, sizeof name);
            if (::access(addr2line, X_OK) == 0)
                break;
        }
        addr2line[0] = '\0';
        dir += length + (end ? 1 : 0);
    }
    // Loads the unwinder now, not in the handler.
    void *frame = nullptr;
    ::backtrace(&frame, 1);
    stack_t stack{};
    stack.ss_sp = alternatestack;
    stack.ss_size = AlternateStackSize;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = oncrash;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : CrashSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace testsupport
