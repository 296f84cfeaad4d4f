/* The timers of this kind of machine overshoot a short sleep by several milliseconds, and so does waking
 * from a blocking poll: the link blocks until shortly before the next chunk is due and while the
 * connections have been quiet for a while, and otherwise polls without waiting, yielding the core
 * between polls. */
#ifdef _WIN32
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600 /* WSAPoll */
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#else
#define _POSIX_C_SOURCE 200809L
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#endif

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bench/delay_link.h"

#ifdef _WIN32
typedef SOCKET socket_t;
#define NO_SOCKET INVALID_SOCKET
#define poll WSAPoll
#define SHUT_WR SD_SEND
static void close_socket(socket_t s) { closesocket(s); }
static int would_block(void) {
  const int e = WSAGetLastError();
  return e == WSAEWOULDBLOCK || e == WSAEINTR;
}
static void yield_core(void) { SwitchToThread(); }
static int64_t now_us(void) {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return (int64_t)(count.QuadPart / frequency.QuadPart * 1000000 +
                   count.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart);
}
static const int kSendFlags = 0;
static void set_nonblocking(socket_t s) {
  u_long on = 1;
  ioctlsocket(s, FIONBIO, &on);
}
#else
typedef int socket_t;
#define NO_SOCKET (-1)
static void close_socket(socket_t s) { close(s); }
static int would_block(void) { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }
static void yield_core(void) { sched_yield(); }
static int64_t now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}
/* A peer gone is seen as a failed send, not as SIGPIPE to the whole process. */
static const int kSendFlags = MSG_NOSIGNAL;
static void set_nonblocking(socket_t s) { fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK); }
#endif

enum { kMaxLinks = 64, kChunk = 65536 };
/* Past this much held in one direction, its source is not read until the destination takes some. */
static const size_t kMaxHeld = 16u << 20;
/* How long the connections must be quiet before the link blocks instead of polling. */
static const int64_t kQuietUs = 20000;
/* How much a blocking poll may overshoot here. */
static const int64_t kOvershootUs = 8000;
/* The longest a blocking poll waits: how soon delay_link_stop is seen. */
static const int kLongestWaitMs = 50;

struct chunk {
  struct chunk *next;
  int64_t due_us; /* when it may go on */
  size_t size, sent;
  char data[];
};

/* One direction of a connection: what came from `from` and waits to go to `to`. */
struct direction {
  socket_t from, to;
  struct chunk *head, *tail;
  size_t held;
  int ended; /* `from` is at its end: once everything held went on, `to` is shut for writing */
  int shut;
};

struct connection {
  int used;
  struct direction way[2]; /* client to server, server to client */
};

struct delay_link {
  socket_t listener;
  struct sockaddr_in target;
  int64_t delay_us;
  int stopping;    /* read and written atomically */
  int connections; /* read and written atomically */
  struct connection links[kMaxLinks];
};

static int loopback(const char *addr, int port, struct sockaddr_in *a) {
  memset(a, 0, sizeof *a);
  a->sin_family = AF_INET;
  a->sin_port = htons((uint16_t)port);
  if (inet_pton(AF_INET, addr, &a->sin_addr) != 1 || (ntohl(a->sin_addr.s_addr) >> 24) != 127) {
    fprintf(stderr, "delay link: %s is not a loopback address (127.0.0.0/8)\n", addr);
    return 0;
  }
  return 1;
}

static void nonblocking_nodelay(socket_t s) {
  int one = 1;
  set_nonblocking(s);
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char *)&one, sizeof one);
}

static void drop(struct connection *l) {
  for (int i = 0; i < 2; ++i) {
    struct chunk *c = l->way[i].head;
    while (c) {
      struct chunk *next = c->next;
      free(c);
      c = next;
    }
  }
  close_socket(l->way[0].from);
  close_socket(l->way[1].from);
  memset(l, 0, sizeof *l);
}

/* Reads what `from` has; 0 when the connection is to be dropped, -1 when memory ran out. */
static int take(struct direction *d, int64_t delay_us) {
  struct chunk *c = malloc(sizeof *c + kChunk);
  if (!c) return -1;
  const int n = (int)recv(d->from, c->data, kChunk, 0);
  if (n < 0 && would_block()) {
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

/* Passes on what is due; 0 when the connection is to be dropped. */
static int give(struct direction *d) {
  const int64_t now = now_us();
  while (d->head && d->head->due_us <= now) {
    struct chunk *c = d->head;
    const int n = (int)send(d->to, c->data + c->sent, (int)(c->size - c->sent), kSendFlags);
    if (n < 0) return would_block();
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

static void accept_one(struct delay_link *link) {
  const socket_t client = accept(link->listener, NULL, NULL);
  if (client == NO_SOCKET) return;
  int slot = -1;
  for (int i = 0; i < kMaxLinks && slot < 0; ++i)
    if (!link->links[i].used) slot = i;
  const socket_t server = socket(AF_INET, SOCK_STREAM, 0);
  if (slot < 0 || server == NO_SOCKET ||
      connect(server, (const struct sockaddr *)&link->target, sizeof link->target) != 0) {
    close_socket(client);
    if (server != NO_SOCKET) close_socket(server);
    return;
  }
  nonblocking_nodelay(client);
  nonblocking_nodelay(server);
  struct connection *l = &link->links[slot];
  memset(l, 0, sizeof *l);
  l->used = 1;
  l->way[0].from = client;
  l->way[0].to = server;
  l->way[1].from = server;
  l->way[1].to = client;
  __atomic_add_fetch(&link->connections, 1, __ATOMIC_SEQ_CST);
}

struct delay_link *delay_link_open(const char *listen_addr, int listen_port, const char *target_addr,
                                   int target_port, int delay_ms) {
  struct sockaddr_in listen_at;
  struct delay_link *link = calloc(1, sizeof *link);
  if (!link) {
    fprintf(stderr, "delay link: out of memory\n");
    return NULL;
  }
  if (!loopback(listen_addr, listen_port, &listen_at) || !loopback(target_addr, target_port, &link->target)) {
    free(link);
    return NULL;
  }
  link->delay_us = (int64_t)delay_ms * 1000;
#ifdef _WIN32
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
    fprintf(stderr, "delay link: WSAStartup failed\n");
    free(link);
    return NULL;
  }
#endif
  link->listener = socket(AF_INET, SOCK_STREAM, 0);
#ifndef _WIN32
  /* On Windows the option would let the link take a port another program listens on. */
  int one = 1;
  setsockopt(link->listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
#endif
  if (link->listener == NO_SOCKET ||
      bind(link->listener, (const struct sockaddr *)&listen_at, sizeof listen_at) != 0 ||
      listen(link->listener, kMaxLinks) != 0) {
    fprintf(stderr, "delay link: cannot listen on %s:%d\n", listen_addr, listen_port);
    delay_link_close(link);
    return NULL;
  }
  return link;
}

void delay_link_stop(struct delay_link *link) { __atomic_store_n(&link->stopping, 1, __ATOMIC_SEQ_CST); }

int delay_link_connections(const struct delay_link *link) {
  return __atomic_load_n(&link->connections, __ATOMIC_SEQ_CST);
}

void delay_link_close(struct delay_link *link) {
  if (!link) return;
  for (int i = 0; i < kMaxLinks; ++i)
    if (link->links[i].used) drop(&link->links[i]);
  if (link->listener != NO_SOCKET) close_socket(link->listener);
  free(link);
#ifdef _WIN32
  WSACleanup();
#endif
}

int delay_link_serve(struct delay_link *link) {
  struct connection *links = link->links;
  int64_t last_traffic = 0;
  while (!__atomic_load_n(&link->stopping, __ATOMIC_SEQ_CST)) {
    struct pollfd fds[1 + 4 * kMaxLinks];
    int owner[1 + 4 * kMaxLinks];
    int nfds = 0;
    fds[nfds].fd = link->listener;
    fds[nfds].events = POLLIN;
    owner[nfds++] = -1;
    const int64_t now = now_us();
    int64_t wake = -1;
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
          /* the writable side is polled on an entry of its own */
          fds[nfds].fd = d->to;
          fds[nfds].events = POLLOUT;
          owner[nfds++] = -2 - (i * 2 + w);
        }
      }
    }
    int timeout = kLongestWaitMs;
    if (now - last_traffic < kQuietUs) timeout = 0;
    else if (wake >= 0 && wake - now - kOvershootUs < (int64_t)kLongestWaitMs * 1000)
      timeout = wake - now > kOvershootUs ? (int)((wake - now - kOvershootUs) / 1000) : 0;
    const int ready = poll(fds, (unsigned long)nfds, timeout);
    if (ready < 0) {
      if (would_block()) continue;
      fprintf(stderr, "delay link: poll failed\n");
      return -1;
    }
    if (ready > 0) last_traffic = now_us();
    else if (timeout == 0) yield_core();
    if (fds[0].revents & POLLIN) accept_one(link);
    for (int k = 1; k < nfds; ++k) {
      const int id = owner[k] >= 0 ? owner[k] : -2 - owner[k];
      struct connection *l = &links[id / 2];
      if (!l->used || !fds[k].revents) continue;
      struct direction *d = &l->way[id % 2];
      const int ok = owner[k] >= 0
                         ? ((fds[k].revents & (POLLIN | POLLHUP | POLLERR)) ? take(d, link->delay_us) : 1)
                         : give(d);
      if (ok < 0) {
        fprintf(stderr, "delay link: out of memory\n");
        return -1;
      }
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
