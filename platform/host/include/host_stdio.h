// Forced into every firmware file of the host build: the firmware's printf and
// its fputc output hook are renamed so that diagnostic printing reaches the
// board's simulated UART1 instead of the host's stdout.
#pragma once
#include <stdio.h>

#define printf rfkit_printf
#define fputc rfkit_fputc
int rfkit_printf(const char* fmt, ...) __attribute__((format(__printf__, 1, 2)));
int rfkit_fputc(int ch, FILE* f);
