/* The sanitizers' options in the build that has them (KS6_SANITIZE), linked into every program.
   GCC 12's leak checker, where it follows the dynamic TLS blocks that glibc allocates with malloc
   for a loaded library (the add-in's thread_local), takes the heap's chunk header before such a
   block for its size and scans far beyond it: the check crashes as the process ends. Each block is
   a heap chunk that the check reaches from the thread anyway, so it need not follow them. */
const char* __asan_default_options(void);
const char* __asan_default_options(void) { return "intercept_tls_get_addr=0"; }
