// deny_getrandom PROGRAM [ARGUMENTS...]: runs the program with the getrandom system call failing
// with ENOSYS, as on a kernel without it, so that a test sees what the program does then.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__)
#define TARN57K_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define TARN57K_AUDIT_ARCH AUDIT_ARCH_AARCH64
#else
#error "deny_getrandom knows x86-64 and AArch64 only"
#endif

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fputs("usage: deny_getrandom PROGRAM [ARGUMENTS...]\n", stderr);
        return 2;
    }
    // Calls of another architecture's numbering pass untouched; this one's getrandom fails.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TARN57K_AUDIT_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        std::perror("deny_getrandom: seccomp");
        return 125;
    }
    ::execv(argv[1], argv + 1);
    std::perror("deny_getrandom: exec");
    return 126;
}
