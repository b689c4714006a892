/* The peak resident memory of a program's own process, for a benchmark that compares its
 * program's memory with a peer's (psql):
 *
 *   benchc_child_peak FILE program args...
 *     starts the program with this process's standard input and output, waits for its end and
 *     writes its peak resident memory in kB (wait4's ru_maxrss) into FILE; exits with the
 *     program's exit code (127 when it could not be started).
 *
 * A peer started straight from the benchmark cannot be measured so: Linux keeps in a child's
 * peak the resident memory of the process it was forked from (the benchmark with its windows,
 * tens of megabytes), taken when the child's exec replaces it. Forked from this small
 * process, the peer's peak is its own. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s FILE program args...\n", argv[0]);
        return 2;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        return 127;
    }
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    struct rusage u;
    if (wait4(pid, &status, 0, &u) < 0) {
        perror("wait4");
        return 127;
    }
    FILE *out = fopen(argv[1], "w");
    if (out) {
        fprintf(out, "%ld\n", u.ru_maxrss);
        fclose(out);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
