/*
 * Keeps 32 millisecond timer slots and a mask of pending events shared by the tick interrupt and
 * the code that consumes them. setEvent arms a slot, event_post and event_clear stop it, and
 * eventDriver counts each armed slot up once per tick and sets its bit when the count reaches the
 * period. event_pend swaps the pending mask out as a snapshot, which getEvent then tests.
 * armedSlots mirrors countSet != 0, and every change made outside eventDriver runs with interrupts
 * masked.
 */
#include "event_scheduler.h"

#include "mcu.h"

volatile eventParams_ts eventParams[EVENT_INDEX_MAX];
volatile uint32_t timerEventMask;
uint32_t getEventMask;
// Slots whose timer runs (countSet != 0), so the tick visits only those.
static volatile uint32_t armedSlots;

static inline uint32_t event_bit(uint32_t n) {
  return (uint32_t)1u << n;
}

static void event_stopSlot(uint32_t n) {
  armedSlots = armedSlots & ~event_bit(n);
  eventParams[n].countSet = 0;
  eventParams[n].count = 0;
  eventParams[n].reload = false;
}

void setEvent(uint32_t mask, bool reload, uint32_t timeOut_ms) {
  if (mask >= EVENT_INDEX_MAX) {
    return;
  }
  // Masked so the tick never sees the new countSet beside a stale count or armedSlots.
  __set_PRIMASK(1);
  eventParams[mask].countSet = timeOut_ms;
  eventParams[mask].count = 0;
  eventParams[mask].reload = reload;
  // A zero period fires at once: setEvent(3, false, 0) leaves slot 3 unarmed and sets 0x8 pending.
  if (timeOut_ms == 0) {
    armedSlots = armedSlots & ~event_bit(mask);
    timerEventMask = timerEventMask | event_bit(mask);
  } else {
    armedSlots = armedSlots | event_bit(mask);
  }
  __set_PRIMASK(0);
}

void event_post(uint32_t mask) {
  if (mask >= EVENT_INDEX_MAX) {
    return;
  }
  __set_PRIMASK(1);
  event_stopSlot(mask);
  timerEventMask = timerEventMask | event_bit(mask);
  __set_PRIMASK(0);
}

void event_clear(uint32_t mask) {
  if (mask >= EVENT_INDEX_MAX) {
    return;
  }
  __set_PRIMASK(1);
  event_stopSlot(mask);
  __set_PRIMASK(0);
}

uint32_t event_pend(void) {
  __set_PRIMASK(1);
  // Copy and clear under one mask, or an expiry set between them is lost.
  getEventMask = timerEventMask;
  timerEventMask = 0;
  __set_PRIMASK(0);
  return getEventMask;
}

uint32_t getEvent(uint32_t mask) {
  if (mask >= EVENT_INDEX_MAX) {
    return 0;
  }
  return getEventMask & event_bit(mask);
}

void eventDriver(void) {
  // Lowest slot first, as a scan of the whole table would go.
  for (uint32_t armed = armedSlots; armed != 0u; armed &= armed - 1u) {
    const uint32_t i = (uint32_t)__builtin_ctz(armed);
    volatile eventParams_ts& slot = eventParams[i];
    // Nothing preempts the tick: each field is read once.
    const uint32_t period = slot.countSet;
    if (period == 0) {
      continue;
    }
    const uint32_t count = slot.count + 1;
    slot.count = count;
    // With period 5 this fires on the fifth tick; a reloading slot restarts at 0 and fires every 5
    // ms.
    if (count >= period) {
      slot.count = 0;
      if (!slot.reload) {
        slot.countSet = 0;
        armedSlots = armedSlots & ~event_bit(i);
      }
      timerEventMask = timerEventMask | event_bit(i);
    }
  }
}
