/* The floor for a batch: runs `adb install FILE` for each argument the way the
 * program does (posix_spawnp, output on a pipe read to its end, then waitpid),
 * with nothing else around it. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

int main(int argc, char **argv) {
  char buffer[65536];
  for (int i = 1; i < argc; ++i) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    char *args[] = {"adb", "install", argv[i], NULL};
    pid_t pid;
    int rc = posix_spawnp(&pid, "adb", &actions, NULL, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      fprintf(stderr, "spawn_loop: cannot run adb\n");
      return 1;
    }
    while (read(fds[0], buffer, sizeof buffer) > 0) {
    }
    close(fds[0]);
    int status;
    waitpid(pid, &status, 0);
  }
  return 0;
}
