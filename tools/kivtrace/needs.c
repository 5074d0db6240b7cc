/* Built as libKivControl-real.so for the link only: linking it gives the
 * proxy its NEEDED entry for the real library. It defines nothing and is
 * never shipped or loaded. */
typedef int kivtrace_needs_nothing;
