// Two indicator LEDs with timed flashes, and the buzzer tone made in software.
// All timing runs from beep_onDriver, called on every 200 us tick.
#pragma once

#include <stdint.h>

#define MAX_LED_COUNT 2u

// Durations in 200 us ticks.
#define LED_FLASH_TICKS 25u   // 5 ms flash
#define BEEP_SHORT_TICKS 60u  // 12 ms
#define BEEP_LONG_TICKS 200u  // 40 ms

typedef union {
  uint8_t value;
  struct {
    uint8_t led1 : 1;
    uint8_t led2 : 1;
    uint8_t led3 : 1;
    uint8_t led4 : 1;
    uint8_t led5 : 1;
  };
} ledSta_tn;
static_assert(sizeof(ledSta_tn) == 1, "LED status is one byte");

typedef struct {
  uint16_t count;           // on-time left of the lit flash; 0 = not lit
  uint16_t countSet;        // on-time of one flash
  uint16_t intervalCnting;  // pause left before the next flash; 0 = none
  uint16_t intervalSet;     // pause between flashes
  uint16_t flashCount;      // flashes left, the lit one included
  void (*ledOn)(void);
  void (*ledOff)(void);
} ledCtrlParams_ts;

typedef struct {
  ledSta_tn sta;  // bit set by a flash start
  ledCtrlParams_ts list[MAX_LED_COUNT];
} ledParams_ts;

// Shared between the tick and the flash starts of the main loop.
extern volatile ledParams_ts ledParams;

// LED pins as outputs, both LEDs off.
void LED_Init(void);
void LED1_ON(void);
void LED1_OFF(void);
void LED2_ON(void);
void LED2_OFF(void);
// One 5 ms flash; a flash already lit is not lengthened.
void LED1_ON_ONE(void);
void LED2_ON_ONE(void);

// Buzzer pin as output, driven low.
void beep_init(void);
// Tone half-period in ticks (0 and 1 both mean every tick, 2.5 kHz).
void beep_setFreq(uint8_t freq);
void beep_shortBeep(void);
void beep_longBeep(void);
// The 200 us tick: tone, beep duration, LED flashes.
void beep_onDriver(void);
