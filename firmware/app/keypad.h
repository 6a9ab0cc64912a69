// The five board keys: a scanner that returns the key down now, and a key
// event machine stepped every 10 ms (press, long press, repeat, release).
#pragma once

#include <stdint.h>

typedef enum : uint8_t {
  KEY_VALUE_NULL = 0,
  KEY_VALUE_KEY1 = 1,  // up
  KEY_VALUE_KEY2 = 2,  // left
  KEY_VALUE_KEY3 = 3,  // down
  KEY_VALUE_KEY4 = 4,  // right
  KEY_VALUE_KEY5 = 5,  // OK
  KEY_VALUE_KEY6 = 6,  // never scanned
  KEY_VALUE_KEY7 = 7,  // never scanned
  KEY_VALUE_MAX = 8,
} key_value_te;

#define TOP_KEY KEY_VALUE_KEY1
#define LEFT_KEY KEY_VALUE_KEY2
#define BOTTOM_KEY KEY_VALUE_KEY3
#define RIGHT_KEY KEY_VALUE_KEY4
#define OK_KEY KEY_VALUE_KEY5

// Milliseconds per call of KeyValueChange.
#define KEY_BASE_TIME_MS 10u

typedef struct {
  bool enReleaseKey;  // release events on (never turned off)
  bool enDoubleKey;   // reserved
  bool enLongKey;     // long press armed for the key held
  bool enCyclicKey;   // repeat armed for the key held
  bool stReleaseKey;  // pending event is a release
  bool stDoubleKey;   // reserved
  bool stLongKey;     // long press fired for the key held
  bool stCyclicKey;   // repeat fired for the key held
  bool isDown;        // a key was down at the previous call
  uint32_t downTime;  // calls until long press / next repeat
  uint32_t upTime;    // reserved double-press window
  uint8_t oldValue;   // key code of the previous call
  uint8_t newValue;   // key code of this call
} KeyParam_ts;
static_assert(sizeof(KeyParam_ts) == 24, "key machine state stays small");

typedef struct {
  bool haveKey;   // an event is pending; the client clears it
  uint8_t value;  // key code the event refers to
} KeyParamExt_ts;

extern KeyParam_ts Keys;
extern KeyParamExt_ts KeysExt;

// Key pins as inputs with pull-up (port clocks already on).
void key_init(void);
// Code of the key down now (lowest code wins), KEY_VALUE_NULL if none.
key_value_te keyScan(void);
// One 10 ms step of the event machine with the current key code.
KeyParamExt_ts* KeyValueChange(uint8_t PreKeyValue);
// Arm a long press Xms from now unless one is already armed.
void EnableLongKey(uint32_t Xms);
// Arm (or re-arm) the next repeat Xms from now.
void EnableCyclicKey(uint32_t Xms);
void EnableReleaseKey(void);
void clearLongKey(void);
bool getLongKeySt(void);
bool getCyclicKeySt(void);
bool getReleaseKeySt(void);
