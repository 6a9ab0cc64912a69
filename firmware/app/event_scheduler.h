// Deferred and timed work: 32 event slots, each a one-shot or periodic
// millisecond timer, and one mask of pending events taken by the main loop.
#pragma once

#include <stdint.h>

#define EVENT_INDEX_MAX 32u

typedef struct {
  bool reload;        // re-arm after firing (periodic) or stop (one-shot)
  uint32_t count;     // ms since armed or last fired
  uint32_t countSet;  // period in ms; 0 = timer stopped
} eventParams_ts;

extern volatile eventParams_ts eventParams[EVENT_INDEX_MAX];
// Events pending since the main loop last took the mask (bit n = event n).
extern volatile uint32_t timerEventMask;
// Snapshot taken by the last event_pend.
extern uint32_t getEventMask;

// Arm slot `mask` (an event number) with a period; 0 ms makes it pending now.
// Slots run only when armed here (the tick visits the armed ones).
// Numbers of EVENT_INDEX_MAX and above are ignored by every operation.
void setEvent(uint32_t mask, bool reload, uint32_t timeOut_ms);
// Stop the slot's timer and make the event pending.
void event_post(uint32_t mask);
// Stop the slot's timer; an expiry already pending is still delivered.
void event_clear(uint32_t mask);
// Take the pending events as this pass's snapshot and return it.
uint32_t event_pend(void);
// Non-zero if the event is in the current snapshot.
uint32_t getEvent(uint32_t mask);
// Advance every running timer by one millisecond (tick interrupt).
void eventDriver(void);
