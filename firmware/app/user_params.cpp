#include "user_params.h"

#include <string.h>

#include "mcu.h"

#define STM32_FLASH_END (STM32_FLASH_BASE + STM32_FLASH_SIZE * 1024u)
#define STM_SECTOR_HALFWORDS (STM_SECTOR_SIZE / 2u)
#define FLASH_ERASED_HALFWORD 0xFFFFu

alignas(2) userParams_ts deviceInfor;

const userParams_ts deviceInforDef = {
    "QX7105",  // projectModel, NUL padded
    1,         // deviceId
    30,        // rfChannel
    10,        // channelStep: 100 kHz
    0,         // txPower: +20 dBm
    0,         // rfBaudrate: 2400 bit/s
    1,         // rf_regulatorMode: DCDC
    1,         // chipType: 433 MHz variant
    0,         // beepNumb
    12,        // packetLen
    100,       // sendPacketCounts
    0,         // checkSum: stamped at save
};

// One page while it is rewritten; only the main loop saves.
static uint16_t STMFLASH_BUF[STM_SECTOR_HALFWORDS];

unsigned char crc8(const unsigned char* pData, unsigned int dataLen, unsigned char initialValue,
                   unsigned char polynomial) {
  uint8_t crc = initialValue;
  for (unsigned int i = 0; i < dataLen; i++) {
    crc = (uint8_t)(crc ^ pData[i]);
    for (int bit = 0; bit < 8; bit++) {
      if ((crc & 0x80u) != 0) {
        crc = (uint8_t)((uint8_t)(crc << 1) ^ polynomial);
      } else {
        crc = (uint8_t)(crc << 1);
      }
    }
  }
  return crc;
}

unsigned char crc8_ger(const unsigned char* pData, unsigned int dataLen) {
  return crc8(pData, dataLen, USER_PARAMS_CRC_INIT, USER_PARAMS_CRC_POLY);
}

int crc8_gernCheckT(const unsigned char* pData, unsigned int dataLen, unsigned char targetCRC) {
  return crc8_ger(pData, dataLen) == targetCRC ? 1 : 0;
}

uint16_t STMFLASH_ReadHalfWord(uint32_t faddr) {
  return FLASH_ReadHalfWord(faddr);
}

void STMFLASH_Read(uint32_t ReadAddr, uint16_t* pBuffer, uint16_t NumToRead) {
  for (uint16_t i = 0; i < NumToRead; i++) {
    pBuffer[i] = STMFLASH_ReadHalfWord(ReadAddr + 2u * i);
  }
}

void STMFLASH_Write_NoCheck(uint32_t WriteAddr, const uint16_t* pBuffer, uint16_t NumToWrite) {
  for (uint16_t i = 0; i < NumToWrite; i++) {
    (void)FLASH_ProgramHalfWord(WriteAddr + 2u * i, pBuffer[i]);
  }
}

void STMFLASH_Write(uint32_t WriteAddr, const uint16_t* pBuffer, uint16_t NumToWrite) {
  // The whole range must lie in flash: the page copy below reads and programs
  // every page it touches.
  if (WriteAddr < STM32_FLASH_BASE || WriteAddr >= STM32_FLASH_END || (WriteAddr & 1u) != 0 ||
      NumToWrite > (STM32_FLASH_END - WriteAddr) / 2u) {
    return;
  }
  if (NumToWrite == 0) {
    return;
  }
  FLASH_Unlock();
  uint32_t offset = WriteAddr - STM32_FLASH_BASE;
  uint32_t page = offset / STM_SECTOR_SIZE;
  uint32_t pageOffset = (offset % STM_SECTOR_SIZE) / 2u;
  uint32_t chunk = STM_SECTOR_HALFWORDS - pageOffset;
  if (NumToWrite <= chunk) {
    chunk = NumToWrite;
  }
  for (;;) {
    uint32_t pageAddr = STM32_FLASH_BASE + page * STM_SECTOR_SIZE;
    STMFLASH_Read(pageAddr, STMFLASH_BUF, (uint16_t)STM_SECTOR_HALFWORDS);
    bool erased = true;
    for (uint32_t i = 0; i < chunk; i++) {
      if (STMFLASH_BUF[pageOffset + i] != FLASH_ERASED_HALFWORD) {
        erased = false;
        break;
      }
    }
    if (!erased) {
      (void)FLASH_ErasePage(pageAddr);
      for (uint32_t i = 0; i < chunk; i++) {
        STMFLASH_BUF[pageOffset + i] = pBuffer[i];
      }
      STMFLASH_Write_NoCheck(pageAddr, STMFLASH_BUF, (uint16_t)STM_SECTOR_HALFWORDS);
    } else {
      STMFLASH_Write_NoCheck(WriteAddr, pBuffer, (uint16_t)chunk);
    }
    if (chunk == NumToWrite) {
      break;
    }
    page++;
    pageOffset = 0;
    pBuffer += chunk;
    WriteAddr += 2u * chunk;
    NumToWrite = (uint16_t)(NumToWrite - chunk);
    chunk = NumToWrite < STM_SECTOR_HALFWORDS ? NumToWrite : STM_SECTOR_HALFWORDS;
  }
  FLASH_Lock();
}

// Half-words are little-endian byte pairs; an odd length moves only its bytes.
void myFlash_read(uint8_t* pBuffer, uint16_t readLen) {
  if (readLen > STM_SECTOR_SIZE) {
    readLen = (uint16_t)STM_SECTOR_SIZE;  // never past the parameter page
  }
  for (uint32_t i = 0; i < readLen; i += 2u) {
    uint16_t hw = STMFLASH_ReadHalfWord(FLASH_APP1_PARAMS_ADDR + i);
    pBuffer[i] = (uint8_t)(hw & 0xFFu);
    if (i + 1u < readLen) {
      pBuffer[i + 1u] = (uint8_t)(hw >> 8);
    }
  }
}

void myFlash_write(const uint8_t* pBuffer, uint16_t writeLen) {
  // Only the record area is ours; a longer write would clobber the page.
  if (writeLen > sizeof(userParams_ts)) {
    return;
  }
  uint16_t words[(sizeof(userParams_ts) + 1u) / 2u];
  uint16_t n = (uint16_t)((writeLen + 1u) / 2u);
  for (uint16_t i = 0; i < n; i++) {
    uint32_t b = 2u * i;
    uint16_t hi = (b + 1u < writeLen) ? pBuffer[b + 1u] : 0xFFu;
    words[i] = (uint16_t)(pBuffer[b] | (uint16_t)(hi << 8));
  }
  STMFLASH_Write(FLASH_APP1_PARAMS_ADDR, words, n);
}

bool userParams_isValid(const userParams_ts* rec) {
  const unsigned char* bytes = (const unsigned char*)rec;
  if (crc8_gernCheckT(bytes, USER_PARAMS_CRC_LEN, rec->checkSum) == 0) {
    return false;
  }
  size_t modelLen = strlen(deviceInforDef.projectModel);
  if (memcmp(rec->projectModel, deviceInforDef.projectModel, modelLen) != 0) {
    return false;
  }
  // Fields that index tables, and the burst count: a save cut short leaves the
  // record's tail erased (0xFF), which puts sendPacketCounts out of range even
  // in the rare case that the torn bytes still pass the CRC.
  uint32_t counts;
  memcpy(&counts, &rec->sendPacketCounts, sizeof(counts));
  return rec->chipType < USER_PARAMS_CHIP_TYPE_COUNT && rec->txPower >= 0 &&
         rec->txPower <= USER_PARAMS_TX_POWER_MAX && rec->rfBaudrate < USER_PARAMS_BAUDRATE_COUNT &&
         rec->rf_regulatorMode < USER_PARAMS_RGM_COUNT &&
         rec->packetLen >= USER_PARAMS_PACKET_LEN_MIN && counts <= USER_PARAMS_SEND_COUNTS_MAX;
}

void userParams_load(void) {
  myFlash_read((uint8_t*)&deviceInfor, (uint16_t)sizeof(deviceInfor));
  if (!userParams_isValid(&deviceInfor)) {
    memcpy(&deviceInfor, &deviceInforDef, sizeof(deviceInfor));
  }
}

void userParams_save(void) {
  deviceInfor.checkSum = crc8_ger((const unsigned char*)&deviceInfor, USER_PARAMS_CRC_LEN);
  myFlash_write((const uint8_t*)&deviceInfor, (uint16_t)sizeof(deviceInfor));
}
