# The passwords the test servers are set up with. Unset variables get fixed test passwords that hold a
# blank and a single quote, so every run proves that any byte in a password reaches the server intact.
if [ -z "${KRU_LOCAL_PASSWORD+set}" ]; then KRU_LOCAL_PASSWORD="fb test'pw"; fi
if [ -z "${KRU_STATE_PASSWORD+set}" ]; then KRU_STATE_PASSWORD="pg test'pw"; fi
export KRU_LOCAL_PASSWORD KRU_STATE_PASSWORD
