/* The one watcher of bench/startup.sh: starts a program and watches for its start-up mark
 * (src/main/startup_mark.h) without any other process and without polling: the mark's folder
 * is watched through inotify, so the machine's load adds no wake-ups of a watcher to the
 * figures and no process is started per look. The launch time is taken in this process right
 * before the program is started.
 *
 *   benchc_startup_watch --mark FILE [--timeout S] program args...
 *     sets VANTOR_STARTUP_MARK=FILE, starts the program, waits until FILE is written, ends the
 *     program (SIGTERM) and prints "ms rss_kb cpu_ms user_ms": the time from the launch to
 *     the mark, and the resident memory and processor time (every thread, user + system, then
 *     user alone) the program wrote into the mark.
 *   benchc_startup_watch --exit program args...
 *     starts the program, waits for its end and prints "ms 0 cpu_ms user_ms" from wait4.
 * Exits 1 (with a word on stderr) when the program ends before its mark or fails. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static double nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static double msOf(struct timeval t) { return (double)t.tv_sec * 1e3 + (double)t.tv_usec / 1e3; }

/* The mark's four numbers, or 0 when the file is not complete yet. */
static int readMark(const char *path, long long *at, long long *rss, long long *cpu, long long *user)
{
    FILE *f = fopen(path, "r");
    if (!f)
        return 0;
    const int n = fscanf(f, "%lld %lld %lld %lld", at, rss, cpu, user);
    fclose(f);
    return n == 4;
}

int main(int argc, char **argv)
{
    const char *mark = NULL;
    int timeout = 60, waitExit = 0, i = 1;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
        if (strcmp(argv[i], "--mark") == 0 && i + 1 < argc)
            mark = argv[++i];
        else if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc)
            timeout = atoi(argv[++i]);
        else if (strcmp(argv[i], "--exit") == 0)
            waitExit = 1;
    }
    if (i >= argc || (!mark && !waitExit)) {
        fprintf(stderr, "usage: %s --mark FILE [--timeout S] | --exit  program args...\n", argv[0]);
        return 2;
    }
    int watch = -1;
    if (mark) {
        unlink(mark);
        char *copy = strdup(mark);
        watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watch < 0 || inotify_add_watch(watch, dirname(copy), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
            perror("inotify");
            return 1;
        }
        setenv("VANTOR_STARTUP_MARK", mark, 1);
    }
    int devnull = open("/dev/null", O_WRONLY);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, devnull, 1);
    posix_spawn_file_actions_adddup2(&actions, devnull, 2);
    const double start = nowMs();
    pid_t pid;
    if (posix_spawn(&pid, argv[i], &actions, NULL, argv + i, environ) != 0) {
        fprintf(stderr, "cannot start %s\n", argv[i]);
        return 1;
    }
    if (waitExit) {
        int status = 0;
        struct rusage u;
        wait4(pid, &status, 0, &u);
        const double ms = nowMs() - start;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            fprintf(stderr, "%s failed\n", argv[i]);
            return 1;
        }
        printf("%.0f 0 %.1f %.1f\n", ms, msOf(u.ru_utime) + msOf(u.ru_stime), msOf(u.ru_utime));
        return 0;
    }
    long long at = 0, rss = 0, cpu = 0, user = 0;
    const double deadline = start + timeout * 1e3;
    for (;;) {
        if (readMark(mark, &at, &rss, &cpu, &user))
            break;
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            fprintf(stderr, "%s ended before its window painted\n", argv[i]);
            return 1;
        }
        if (nowMs() > deadline) {
            fprintf(stderr, "no window of %s after %d s\n", argv[i], timeout);
            kill(pid, SIGKILL);
            waitpid(pid, NULL, 0);
            return 1;
        }
        /* The mark's folder changed, or a quarter second passed (to see a program that ended). */
        struct pollfd p = {watch, POLLIN, 0};
        if (poll(&p, 1, 250) > 0) {
            char buf[4096];
            while (read(watch, buf, sizeof buf) > 0) {
            }
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    printf("%.0f %lld %.1f %.1f\n", (double)at / 1e6 - start, rss, (double)cpu / 1e3, (double)user / 1e3);
    return 0;
}
