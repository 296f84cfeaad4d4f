/* The Firebird sources spell this Windows header in mixed case; MinGW ships it in lower case. */
#include <ws2tcpip.h>
