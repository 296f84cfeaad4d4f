/* The bench's slow link as a program (see delay_link.h): runs until it gets SIGTERM or SIGINT.
 *
 *   delay_proxy LISTEN_ADDR LISTEN_PORT TARGET_ADDR TARGET_PORT DELAY_MS
 *
 * Prints "ready" on stdout once it listens. */
#define _POSIX_C_SOURCE 200809L
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bench/delay_link.h"

static struct delay_link *the_link;
static void on_signal(int sig) {
  (void)sig;
  delay_link_stop(the_link);
}

int main(int argc, char **argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: delay_proxy LISTEN_ADDR LISTEN_PORT TARGET_ADDR TARGET_PORT DELAY_MS\n");
    return 64;
  }
  the_link = delay_link_open(argv[1], atoi(argv[2]), argv[3], atoi(argv[4]), atoi(argv[5]));
  if (!the_link) return 64;
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigaction(SIGTERM, &sa, NULL);
  sigaction(SIGINT, &sa, NULL);
  printf("ready\n");
  fflush(stdout);
  const int status = delay_link_serve(the_link);
  delay_link_close(the_link);
  return status == 0 ? 0 : 1;
}
