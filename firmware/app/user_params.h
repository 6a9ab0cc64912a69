// The persisted settings record, its CRC-8, and the flash routines that keep
// it in the first 40 bytes of a 2 KB flash page.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Flash geometry (STM32F103 high density) and where the record lives.
#define STM32_FLASH_BASE 0x08000000u
#define STM32_FLASH_SIZE 256u  // KB
#define STM_SECTOR_SIZE 2048u  // erase page, bytes
#define FLASH_APP1_PARAMS_ADDR 0x0803E000u

// CRC-8 of the record: polynomial x^8 + x^5 + x^4 + 1, seed 0xFF, MSB first.
#define USER_PARAMS_CRC_INIT 0xFFu
#define USER_PARAMS_CRC_POLY 0x31u

// Valid field ranges; the look-up tables indexed by these fields have exactly
// these sizes, and a stored record outside them is not used.
#define USER_PARAMS_CHIP_TYPE_COUNT 5u  // rfBaseFreqList, deviceNameList
#define USER_PARAMS_TX_POWER_MAX 40     // rfTxPowerList has 41 entries
#define USER_PARAMS_BAUDRATE_COUNT 6u   // rfBaudrateList
#define USER_PARAMS_RGM_COUNT 2u        // rf_rgm_name
#define USER_PARAMS_PACKET_LEN_MIN 1u   // packetLen 1..255
#define USER_PARAMS_SEND_COUNTS_MAX 0xFFFFu

#pragma pack(push, 1)
typedef struct {
  char projectModel[20];      // model string, NUL padded
  uint32_t deviceId;          // carried, not used
  uint8_t rfChannel;          // 0..255
  uint32_t channelStep;       // channel spacing, 10 kHz units
  int8_t txPower;             // index into rfTxPowerList, 0 = +20 dBm
  uint8_t rfBaudrate;         // index into rfBaudrateList
  uint8_t rf_regulatorMode;   // 0 LDO, 1 DCDC
  uint8_t chipType;           // band variant, index into rfBaseFreqList
  uint8_t beepNumb;           // buzzer half-period handed to beep_setFreq
  uint8_t packetLen;          // test packet length, 1..255
  uint32_t sendPacketCounts;  // packets per rate window and per burst
  uint8_t checkSum;           // CRC-8 over bytes 0..38
} userParams_ts;
#pragma pack(pop)

// The flash image is a byte copy of this record: its layout is fixed.
static_assert(sizeof(userParams_ts) == 40, "record is 40 bytes");
static_assert(offsetof(userParams_ts, deviceId) == 20, "record layout");
static_assert(offsetof(userParams_ts, rfChannel) == 24, "record layout");
static_assert(offsetof(userParams_ts, channelStep) == 25, "record layout");
static_assert(offsetof(userParams_ts, txPower) == 29, "record layout");
static_assert(offsetof(userParams_ts, rfBaudrate) == 30, "record layout");
static_assert(offsetof(userParams_ts, rf_regulatorMode) == 31, "record layout");
static_assert(offsetof(userParams_ts, chipType) == 32, "record layout");
static_assert(offsetof(userParams_ts, beepNumb) == 33, "record layout");
static_assert(offsetof(userParams_ts, packetLen) == 34, "record layout");
static_assert(offsetof(userParams_ts, sendPacketCounts) == 35, "record layout");
static_assert(offsetof(userParams_ts, checkSum) == 39, "record layout");

#define USER_PARAMS_CRC_LEN ((uint16_t)offsetof(userParams_ts, checkSum))

// Live settings (at least 2-byte aligned: moved to flash as half-words).
extern userParams_ts deviceInfor;
extern const userParams_ts deviceInforDef;

unsigned char crc8(const unsigned char* pData, unsigned int dataLen, unsigned char initialValue,
                   unsigned char polynomial);
unsigned char crc8_ger(const unsigned char* pData, unsigned int dataLen);
// 1 if the CRC of the data equals targetCRC, else 0.
int crc8_gernCheckT(const unsigned char* pData, unsigned int dataLen, unsigned char targetCRC);

// Copy readLen bytes of the record area of flash into pBuffer.
void myFlash_read(uint8_t* pBuffer, uint16_t readLen);
// Store writeLen bytes at the record area, keeping the rest of the page.
void myFlash_write(const uint8_t* pBuffer, uint16_t writeLen);

uint16_t STMFLASH_ReadHalfWord(uint32_t faddr);
void STMFLASH_Read(uint32_t ReadAddr, uint16_t* pBuffer, uint16_t NumToRead);
// Page read-modify-write; does nothing if the range leaves the flash or the
// address is odd.
void STMFLASH_Write(uint32_t WriteAddr, const uint16_t* pBuffer, uint16_t NumToWrite);
// Program half-words into already-erased flash, in ascending order.
void STMFLASH_Write_NoCheck(uint32_t WriteAddr, const uint16_t* pBuffer, uint16_t NumToWrite);

// True if a record read from flash may be used: CRC, model and field ranges.
bool userParams_isValid(const userParams_ts* rec);
// Start-up: stored record if valid, else the defaults (flash left as is).
void userParams_load(void);
// Stamp the CRC into deviceInfor and write it to flash.
void userParams_save(void);
