/* orvalis-bench-spawn: runs one program and reports its wall time, CPU time
 * and peak memory. A child's peak (ru_maxrss) includes the resident size of
 * the process it was forked from, so the benchmark, which holds its corpus,
 * starts programs through this small process instead of forking them itself.
 * usage: orvalis-bench-spawn REPORT STDOUT PROGRAM [ARG...]   (STDOUT "-" = none)
 * REPORT receives one line: exit-code wall-seconds cpu-seconds max-rss-kb. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  double start = Now();
  pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    int out = open(argv[2][0] == '-' ? "/dev/null" : argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = open("/dev/null", O_RDWR);
    if (out >= 0) dup2(out, 1);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 2);
    }
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return 1;
  double wall = Now() - start;
  double cpu = (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  FILE* report = fopen(argv[1], "w");
  if (report == NULL) return 1;
  fprintf(report, "%d %.6f %.6f %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, wall, cpu,
          usage.ru_maxrss);
  return fclose(report) == 0 ? 0 : 1;
}
