// newlib system calls for a board without an OS: stdout/stderr go out on
// UART1 through the firmware's fputc, the heap is a fixed region.
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

// Fixed heap set aside by the linker script. newlib-nano takes its standard
// streams from it when stdio starts; nothing else allocates.
extern uint8_t _heap_start;
extern uint8_t _heap_end;

void* _sbrk(ptrdiff_t increment) {
  static uint8_t* brk = &_heap_start;
  uint8_t* const previous = brk;
  if (increment > (ptrdiff_t)(&_heap_end - brk) || increment < (ptrdiff_t)(&_heap_start - brk)) {
    errno = ENOMEM;
    return (void*)-1;
  }
  brk += increment;
  return previous;
}

int _write(int fd, const char* buf, int len) {
  if (fd != 1 && fd != 2) {
    errno = EBADF;
    return -1;
  }
  for (int i = 0; i < len; ++i) {
    (void)fputc((unsigned char)buf[i], stdout);
  }
  return len;
}

int _read(int fd, char* buf, int len) {
  (void)fd;
  (void)buf;
  (void)len;
  errno = EBADF;
  return -1;
}

int _close(int fd) {
  (void)fd;
  errno = EBADF;
  return -1;
}

int _lseek(int fd, int offset, int whence) {
  (void)fd;
  (void)offset;
  (void)whence;
  errno = ESPIPE;
  return -1;
}

// The standard streams are a serial line: a character device and a tty.
int _fstat(int fd, struct stat* st) {
  if (fd < 0 || fd > 2) {
    errno = EBADF;
    return -1;
  }
  st->st_mode = S_IFCHR;
  return 0;
}

int _isatty(int fd) {
  return (fd >= 0 && fd <= 2) ? 1 : 0;
}
