# Sourced wherever a private Xvfb is started, so that every server runs with the same options.
#
# -noreset: by default the server resets whenever its last client disconnects. A client that
# connects during the reset fails to open the display, or has its half-made connection closed
# under it and dies of SIGPIPE. Tests and scripts start and end short-lived clients one after
# another (window queries, key presses, a message box in a child process), and on a busy machine
# one of them regularly lands in a reset.
# -nolisten tcp: local clients only.

# Starts Xvfb in the background with the arguments given (display or -displayfd, screen) and
# sets XVFB_PID.
xvfb_start() {
  Xvfb "$@" -nolisten tcp -noreset >/dev/null 2>&1 &
  XVFB_PID=$!
}
