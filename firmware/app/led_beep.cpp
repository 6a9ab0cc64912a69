/*
 * Drives two active-low indicator LEDs and a software-toggled buzzer from one periodic tick. Flash
 * starts write per-LED counters into the shared ledParams, and beep_onDriver, run on each tick,
 * toggles the buzzer pin while beepOnTimeOut counts down, then steps every LED's on-time and pause
 * counters through led_tick.
 */
#include "led_beep.h"

#include "board_wiring.h"
#include "mcu.h"

// LEDs light when driven low; the buzzer idles low.
#define LED1_PORT BOARD_LED1_PORT
#define LED1_PIN BOARD_LED1_PIN
#define LED2_PORT BOARD_LED2_PORT
#define LED2_PIN BOARD_LED2_PIN
#define BEEP_PORT BOARD_BEEP_PORT
#define BEEP_PIN BOARD_BEEP_PIN

// Each LED starts idle with every counter 0 and carries its own on and off functions, so led_tick
// drives both LEDs the same way.
volatile ledParams_ts ledParams = {
    {0},
    {
        {0, 0, 0, 0, 0, LED1_ON, LED1_OFF},
        {0, 0, 0, 0, 0, LED2_ON, LED2_OFF},
    },
};

static volatile uint16_t beepOnTimeOut;     // ticks of beep left
static volatile uint8_t beepFrequence = 1;  // tone half-period, ticks
// Not volatile because only the tick reads and writes it.
static uint8_t freqCount;                   // ticks since the last toggle

static void gpio_output(GPIO_TypeDef* port, uint16_t pin) {
  GPIO_InitTypeDef init = {};
  init.GPIO_Pin = pin;
  init.GPIO_Speed = GPIO_Speed_50MHz;
  init.GPIO_Mode = GPIO_Mode_Out_PP;
  GPIO_Init(port, &init);
}

void LED_Init(void) {
  gpio_output(LED1_PORT, LED1_PIN);
  gpio_output(LED2_PORT, LED2_PIN);
  LED1_OFF();
  LED2_OFF();
}

void LED1_ON(void) {
  GPIO_ResetBits(LED1_PORT, LED1_PIN);
}
void LED1_OFF(void) {
  GPIO_SetBits(LED1_PORT, LED1_PIN);
}
void LED2_ON(void) {
  GPIO_ResetBits(LED2_PORT, LED2_PIN);
}
void LED2_OFF(void) {
  GPIO_SetBits(LED2_PORT, LED2_PIN);
}

static void led_flashOnce(uint32_t idx) {
  volatile ledCtrlParams_ts& led = ledParams.list[idx];
  led.ledOn();
  // Sets the LED's status bit, for example bit 1 for idx 1.
  ledParams.sta.value = (uint8_t)(ledParams.sta.value | (1u << idx));
  led.flashCount = 1;
  led.countSet = LED_FLASH_TICKS;
  // A flash already lit keeps its remaining count: called with count at 10, the LED still goes
  // dark 10 ticks later.
  if (led.count == 0) {
    led.count = led.countSet;
  }
  led.intervalCnting = 0;
  // An interval of 0 means no repeat, so this is a single flash.
  led.intervalSet = 0;
}

void LED1_ON_ONE(void) {
  led_flashOnce(0);
}
void LED2_ON_ONE(void) {
  led_flashOnce(1);
}

void beep_init(void) {
  gpio_output(BEEP_PORT, BEEP_PIN);
  GPIO_ResetBits(BEEP_PORT, BEEP_PIN);
}

void beep_setFreq(uint8_t freq) {
  beepFrequence = freq;
}

void beep_shortBeep(void) {
  beepOnTimeOut = BEEP_SHORT_TICKS;
}

void beep_longBeep(void) {
  beepOnTimeOut = BEEP_LONG_TICKS;
}

// When the on-time reaches 0, the LED goes off and one flash is used up. The pause is loaded only
// if flashes remain, and the LED relights for countSet ticks when the pause ends. With count 25
// and flashCount 1, the LED is dark after 25 ticks and then idle.
static void led_tick(volatile ledCtrlParams_ts& led) {
  if (led.count != 0) {
    led.count = (uint16_t)(led.count - 1u);
    if (led.count == 0 && led.flashCount != 0) {
      led.ledOff();
      led.flashCount = (uint16_t)(led.flashCount - 1u);
      led.intervalCnting = (led.flashCount != 0) ? led.intervalSet : (uint16_t)0;
    }
  } else if (led.intervalCnting != 0) {
    led.intervalCnting = (uint16_t)(led.intervalCnting - 1u);
    if (led.intervalCnting == 0) {
      led.count = led.countSet;
      led.ledOn();
    }
  }
}

void beep_onDriver(void) {
  freqCount++;
  // The tone toggles every beepFrequence ticks, and both 0 and 1 toggle on every tick. With 2, the
  // pin toggles every second tick, giving a period of 4 ticks.
  if (freqCount >= beepFrequence) {
    freqCount = 0;
    if (beepOnTimeOut != 0) {
      // Inverts the output latch, not the pin input.
      uint8_t level = GPIO_ReadOutputDataBit(BEEP_PORT, BEEP_PIN);
      GPIO_WriteBit(BEEP_PORT, BEEP_PIN, level != 0 ? Bit_RESET : Bit_SET);
    }
  }
  if (beepOnTimeOut != 0) {
    beepOnTimeOut = (uint16_t)(beepOnTimeOut - 1u);
    if (beepOnTimeOut == 0) {
      // Always ends low, whatever phase the toggling left the pin in.
      GPIO_ResetBits(BEEP_PORT, BEEP_PIN);
    }
  }
  for (uint32_t i = 0; i < MAX_LED_COUNT; i++) {
    led_tick(ledParams.list[i]);
  }
}
