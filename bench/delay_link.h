/* A slow link between loopback addresses: listens on one address and port, forwards every connection to
 * another, and holds each byte a fixed delay in each direction before passing it on, so that a round
 * trip takes two delays more than it would. The bandwidth is not limited. Only loopback addresses
 * (127.0.0.0/8) are taken, on either side. The bench's delay proxy runs one as a program; the tests run
 * one on a thread of their own. Builds on POSIX and, with Winsock, on Windows. */
#ifndef RADUZIZO_BENCH_DELAY_LINK_H
#define RADUZIZO_BENCH_DELAY_LINK_H

#ifdef __cplusplus
extern "C" {
#endif

struct delay_link;

/* Listens on LISTEN_ADDR:LISTEN_PORT for a link to TARGET_ADDR:TARGET_PORT that holds each byte DELAY_MS
 * milliseconds each way. Once it returns, connections are queued until delay_link_serve takes them. On
 * failure it writes what failed on stderr and returns NULL. */
struct delay_link *delay_link_open(const char *listen_addr, int listen_port, const char *target_addr,
                                   int target_port, int delay_ms);

/* Forwards until delay_link_stop is called (from another thread or a signal handler); returns 0 then, or
 * -1 after writing on stderr what failed. */
int delay_link_serve(struct delay_link *link);

/* Makes delay_link_serve return within about 50 ms. */
void delay_link_stop(struct delay_link *link);

/* How many connections the link has accepted so far; safe from any thread. */
int delay_link_connections(const struct delay_link *link);

/* Closes the listener and every connection of the link and frees it; not while delay_link_serve runs. */
void delay_link_close(struct delay_link *link);

#ifdef __cplusplus
}
#endif

#endif
