/*
 * Reads five active-low key pins and turns each 10 ms sample into events in KeysExt. keyScan
 * returns the code of the first pressed key. KeyValueChange, fed that code, sets haveKey on a new
 * press, once when an armed long-press countdown ends, on each step while an armed repeat
 * countdown is at zero, and on release when release events are on. The Enable functions set
 * downTime in 10 ms steps, and releasing clears both arms, so an arm lasts only for the current
 * hold.
 */
#include "keypad.h"

#include "board_wiring.h"
#include "mcu.h"

KeyParam_ts Keys;
KeyParamExt_ts KeysExt;

typedef struct {
  GPIO_TypeDef* port;
  uint16_t pin;
} keyPin_ts;

// Pin map, in scan order: index + 1 is the key code. Pressed reads low.
static keyPin_ts const keyPins[] = {
    {BOARD_KEY1_PORT, BOARD_KEY1_PIN}, {BOARD_KEY2_PORT, BOARD_KEY2_PIN},
    {BOARD_KEY3_PORT, BOARD_KEY3_PIN}, {BOARD_KEY4_PORT, BOARD_KEY4_PIN},
    {BOARD_KEY5_PORT, BOARD_KEY5_PIN},
};
#define KEY_PIN_COUNT (sizeof(keyPins) / sizeof(keyPins[0]))

void key_init(void) {
  for (uint32_t i = 0; i < KEY_PIN_COUNT; i++) {
    GPIO_InitTypeDef init = {};
    init.GPIO_Pin = keyPins[i].pin;
    init.GPIO_Speed = GPIO_Speed_50MHz;
    init.GPIO_Mode = GPIO_Mode_IPU;
    GPIO_Init(keyPins[i].port, &init);
  }
}

key_value_te keyScan(void) {
  for (uint32_t i = 0; i < KEY_PIN_COUNT; i++) {
    // Pins are pulled up, so pressed reads Bit_RESET; holding keys 2 and 4 reports KEY_VALUE_KEY2.
    if (GPIO_ReadInputDataBit(keyPins[i].port, keyPins[i].pin) == (uint8_t)Bit_RESET) {
      return (key_value_te)(KEY_VALUE_KEY1 + i);
    }
  }
  return KEY_VALUE_NULL;
}

KeyParamExt_ts* KeyValueChange(uint8_t PreKeyValue) {
  Keys.newValue = PreKeyValue;
  if (Keys.upTime != 0) {
    Keys.upTime--;
  } else {
    Keys.enDoubleKey = false;
  }
  if (Keys.newValue != KEY_VALUE_NULL) {
    // EnableLongKey(1000) sets downTime to 100, so the long press fires on the 100th step of the
    // same hold.
    if (Keys.downTime != 0) {
      Keys.downTime--;
    }
    if (Keys.newValue == Keys.oldValue) {
      if (Keys.enLongKey && Keys.downTime == 0) {
        if (!Keys.stLongKey) {
          KeysExt.haveKey = true;  // once per hold
        }
        Keys.stLongKey = true;
      }
      // Repeat raises haveKey on every step while downTime is 0, until EnableCyclicKey sets a new
      // countdown.
      if (Keys.enCyclicKey && Keys.downTime == 0) {
        KeysExt.haveKey = true;
        Keys.stCyclicKey = true;
      }
    }
    // isDown false means no key at the previous step, so this step is a press.
    if (!Keys.isDown) {
      KeysExt.haveKey = true;  // press
    }
    Keys.oldValue = Keys.newValue;
    Keys.stReleaseKey = false;
    Keys.isDown = true;
  } else {
    // Without release events oldValue drops to NULL; with them it keeps the released key, so
    // KeysExt.value names it.
    if (!Keys.enReleaseKey) {
      Keys.oldValue = KEY_VALUE_NULL;
    } else if (Keys.isDown) {
      KeysExt.haveKey = true;  // release of oldValue
      Keys.stReleaseKey = true;
    }
    Keys.enCyclicKey = false;
    Keys.enLongKey = false;
    Keys.stLongKey = false;
    Keys.stCyclicKey = false;
    Keys.stDoubleKey = false;
    Keys.isDown = false;
  }
  KeysExt.value = Keys.oldValue;
  return &KeysExt;
}

void EnableLongKey(uint32_t Xms) {
  // Only the first call in a hold starts the countdown; later calls don't restart it.
  if (!Keys.enLongKey) {
    Keys.enLongKey = true;
    Keys.downTime = Xms / KEY_BASE_TIME_MS;
  }
}

void EnableCyclicKey(uint32_t Xms) {
  Keys.enCyclicKey = true;
  Keys.downTime = Xms / KEY_BASE_TIME_MS;
}

void EnableReleaseKey(void) {
  Keys.enReleaseKey = true;
}

void clearLongKey(void) {
  Keys.enLongKey = false;
}

bool getLongKeySt(void) {
  return Keys.stLongKey;
}

bool getCyclicKeySt(void) {
  return Keys.stCyclicKey;
}

bool getReleaseKeySt(void) {
  return Keys.stReleaseKey;
}
