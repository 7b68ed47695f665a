/* Runs one command once per file of a list, one run after another, and
 * prints what the pass cost:
 *
 *   run_each LIST COMMAND ARG...      ("{}" in an argument is the file)
 *
 * prints "WALL_SECONDS CPU_SECONDS PEAK_KIB FAILURES": the wall time of the
 * whole pass, the user and system time of the runs, the largest peak
 * resident memory of any run and the number of runs that did not end with
 * exit code 0. The runs' output goes to /dev/null.
 *
 * A run's peak memory starts from the memory of the process that started
 * it, so this launcher is small and starts each run with posix_spawn,
 * which shares its memory with the run until the exec.
 */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double seconds(struct timeval tv) { return (double)tv.tv_sec + (double)tv.tv_usec / 1e6; }

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s LIST COMMAND ARG...\n", argv[0]);
        return 2;
    }
    FILE* list = fopen(argv[1], "r");
    if (!list) {
        perror(argv[1]);
        return 2;
    }
    int command_count = argc - 2;
    char** run_argv = calloc((size_t)command_count + 1, sizeof *run_argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    char path[4096];
    double cpu = 0;
    long peak = 0;
    int failures = 0;
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (fgets(path, sizeof path, list)) {
        path[strcspn(path, "\n")] = '\0';
        if (!path[0]) continue;
        for (int i = 0; i < command_count; ++i) run_argv[i] = strcmp(argv[i + 2], "{}") == 0 ? path : argv[i + 2];
        pid_t pid;
        if (posix_spawnp(&pid, run_argv[0], &actions, NULL, run_argv, environ) != 0) {
            perror(run_argv[0]);
            return 2;
        }
        int status;
        struct rusage usage;
        if (wait4(pid, &status, 0, &usage) != pid) {
            perror("wait4");
            return 2;
        }
        cpu += seconds(usage.ru_utime) + seconds(usage.ru_stime);
        if (usage.ru_maxrss > peak) peak = usage.ru_maxrss;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    double wall = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
    printf("%.6f %.6f %ld %d\n", wall, cpu, peak, failures);
    return 0;
}
