/* A slow link for the bench: listens on a loopback address and port, forwards every connection to
 * another loopback address and port, and holds each byte DELAY_MS milliseconds in each direction before
 * passing it on, so that a round trip takes two delays more than it would. The bandwidth is not limited.
 * Only loopback addresses are taken, on either side. Runs until it gets SIGTERM or SIGINT.
 *
 *   delay_proxy LISTEN_ADDR LISTEN_PORT TARGET_ADDR TARGET_PORT DELAY_MS
 *
 * Prints "ready" on stdout once it listens.
 * The timers of this kind of machine overshoot a short sleep by several milliseconds, and so does waking
 * from a blocking poll: the proxy blocks until shortly before the next chunk is due and while the
 * links have been quiet for a while, and otherwise polls without waiting, yielding the core between
 * polls. */
#define _POSIX_C_SOURCE 200809L
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum { kMaxLinks = 64, kChunk = 65536 };
/* Past this much held in one direction, its source is not read until the destination takes some. */
static const size_t kMaxHeld = 16u << 20;
/* How long the links must be quiet before the proxy blocks instead of polling. */
static const int64_t kQuietUs = 20000;
/* How much a blocking poll may overshoot here. */
static const int64_t kOvershootUs = 8000;

struct chunk {
  struct chunk *next;
  int64_t due_us; /* when it may go on */
  size_t size, sent;
  char data[];
};

/* One direction of a link: what came from `from` and waits to go to `to`. */
struct direction {
  int from, to;
  struct chunk *head, *tail;
  size_t held;
  int ended; /* `from` is at its end: once everything held went on, `to` is shut for writing */
  int shut;
};

struct link {
  int used;
  struct direction way[2]; /* client to server, server to client */
};

static volatile sig_atomic_t stopping;
static void on_signal(int sig) { (void)sig; stopping = 1; }

static int64_t now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

static void die(const char *what) {
  perror(what);
  exit(1);
}

static struct sockaddr_in loopback(const char *addr, const char *port) {
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)atoi(port));
  if (inet_pton(AF_INET, addr, &a.sin_addr) != 1 || (ntohl(a.sin_addr.s_addr) >> 24) != 127) {
    fprintf(stderr, "delay_proxy: %s is not a loopback address (127.0.0.0/8)\n", addr);
    exit(64);
  }
  return a;
}

static void nonblocking_nodelay(int fd) {
  int one = 1;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

static void drop(struct link *l) {
  for (int i = 0; i < 2; ++i) {
    struct chunk *c = l->way[i].head;
    while (c) {
      struct chunk *next = c->next;
      free(c);
      c = next;
    }
  }
  close(l->way[0].from);
  close(l->way[1].from);
  memset(l, 0, sizeof *l);
}

/* Reads what `from` has; 0 when the link is to be dropped. */
static int take(struct direction *d, int64_t delay_us) {
  struct chunk *c = malloc(sizeof *c + kChunk);
  if (!c) die("malloc");
  ssize_t n = read(d->from, c->data, kChunk);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
    free(c);
    return 1;
  }
  if (n <= 0) {
    free(c);
    if (n < 0) return 0;
    d->ended = 1;
    return 1;
  }
  c->next = NULL;
  c->size = (size_t)n;
  c->sent = 0;
  c->due_us = now_us() + delay_us;
  if (d->tail) d->tail->next = c;
  else d->head = c;
  d->tail = c;
  d->held += (size_t)n;
  return 1;
}

/* Passes on what is due; 0 when the link is to be dropped. */
static int give(struct direction *d) {
  int64_t now = now_us();
  while (d->head && d->head->due_us <= now) {
    struct chunk *c = d->head;
    ssize_t n = write(d->to, c->data + c->sent, c->size - c->sent);
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    c->sent += (size_t)n;
    d->held -= (size_t)n;
    if (c->sent < c->size) return 1;
    d->head = c->next;
    if (!d->head) d->tail = NULL;
    free(c);
  }
  if (!d->head && d->ended && !d->shut) {
    shutdown(d->to, SHUT_WR);
    d->shut = 1;
  }
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: delay_proxy LISTEN_ADDR LISTEN_PORT TARGET_ADDR TARGET_PORT DELAY_MS\n");
    return 64;
  }
  struct sockaddr_in listen_at = loopback(argv[1], argv[2]);
  struct sockaddr_in target = loopback(argv[3], argv[4]);
  int64_t delay_us = (int64_t)atoi(argv[5]) * 1000;
  signal(SIGPIPE, SIG_IGN);
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigaction(SIGTERM, &sa, NULL);
  sigaction(SIGINT, &sa, NULL);

  int listener = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(listener, (struct sockaddr *)&listen_at, sizeof listen_at) != 0) die("bind");
  if (listen(listener, 64) != 0) die("listen");
  printf("ready\n");
  fflush(stdout);

  static struct link links[kMaxLinks];
  int64_t last_traffic = 0;
  while (!stopping) {
    struct pollfd fds[1 + 2 * kMaxLinks];
    int owner[1 + 2 * kMaxLinks];
    int nfds = 0;
    fds[nfds].fd = listener;
    fds[nfds].events = POLLIN;
    owner[nfds++] = -1;
    int64_t now = now_us(), wake = -1;
    for (int i = 0; i < kMaxLinks; ++i) {
      if (!links[i].used) continue;
      for (int w = 0; w < 2; ++w) {
        struct direction *d = &links[i].way[w];
        short events = 0;
        if (!d->ended && d->held < kMaxHeld) events |= POLLIN;
        if (d->head) {
          if (d->head->due_us <= now) events |= POLLOUT;
          else if (wake < 0 || d->head->due_us < wake) wake = d->head->due_us;
        }
        fds[nfds].fd = d->from;
        fds[nfds].events = POLLIN & events;
        owner[nfds++] = i * 2 + w;
        if (events & POLLOUT) {
          /* the writable side is polled on the other direction's descriptor entry */
          fds[nfds].fd = d->to;
          fds[nfds].events = POLLOUT;
          owner[nfds++] = -2 - (i * 2 + w);
        }
      }
    }
    int timeout = 1000;
    if (now - last_traffic < kQuietUs) timeout = 0;
    else if (wake >= 0) timeout = wake - now > kOvershootUs ? (int)((wake - now - kOvershootUs) / 1000) : 0;
    int ready = poll(fds, (nfds_t)nfds, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      die("poll");
    }
    if (ready > 0) last_traffic = now_us();
    else if (timeout == 0) sched_yield();
    if (fds[0].revents & POLLIN) {
      int client = accept(listener, NULL, NULL);
      if (client >= 0) {
        int slot = -1;
        for (int i = 0; i < kMaxLinks && slot < 0; ++i)
          if (!links[i].used) slot = i;
        int server = socket(AF_INET, SOCK_STREAM, 0);
        if (slot < 0 || connect(server, (struct sockaddr *)&target, sizeof target) != 0) {
          close(client);
          close(server);
        } else {
          nonblocking_nodelay(client);
          nonblocking_nodelay(server);
          struct link *l = &links[slot];
          memset(l, 0, sizeof *l);
          l->used = 1;
          l->way[0].from = client;
          l->way[0].to = server;
          l->way[1].from = server;
          l->way[1].to = client;
        }
      }
    }
    for (int k = 1; k < nfds; ++k) {
      int id = owner[k] >= 0 ? owner[k] : -2 - owner[k];
      struct link *l = &links[id / 2];
      if (!l->used || !fds[k].revents) continue;
      struct direction *d = &l->way[id % 2];
      int ok = owner[k] >= 0 ? ((fds[k].revents & (POLLIN | POLLHUP | POLLERR)) ? take(d, delay_us) : 1)
                             : give(d);
      if (!ok) drop(l);
    }
    /* What became due meanwhile goes on at once where the socket takes it. */
    for (int i = 0; i < kMaxLinks; ++i) {
      if (!links[i].used) continue;
      if (!give(&links[i].way[0]) || !give(&links[i].way[1])) {
        drop(&links[i]);
        continue;
      }
      if (links[i].way[0].shut && links[i].way[1].shut) drop(&links[i]);
    }
  }
  return 0;
}
