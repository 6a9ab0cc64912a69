// Flash program/erase controller: unlock, page erase, half-word program.
// Every wait on BSY is bounded; a controller that stays busy gives
// FLASH_TIMEOUT instead of hanging the caller.
#include "stm32f103_regs.h"

static bool inMainFlash(uint32_t address) {
  return address >= FLASH_MEM_BASE && address < FLASH_MEM_END;
}

// Status of the operation that just ended, from SR; the flags are cleared.
static FLASH_Status resultFromStatus(void) {
  const uint32_t sr = FLASH->SR;
  FLASH->SR = sr & (FLASH_SR_EOP | FLASH_SR_PGERR | FLASH_SR_WRPRTERR);
  if ((sr & FLASH_SR_WRPRTERR) != 0U) {
    return FLASH_ERROR_WRP;
  }
  if ((sr & FLASH_SR_PGERR) != 0U) {
    return FLASH_ERROR_PG;
  }
  return FLASH_COMPLETE;
}

// Common start of an operation: controller idle and unlocked, stale flags
// and leftover mode bits of an earlier aborted operation cleared.
static FLASH_Status prepare(uint32_t polls) {
  if (!rfkit_waitBits(FLASH->SR, FLASH_SR_BSY, 0U, polls)) {
    return FLASH_TIMEOUT;
  }
  if ((FLASH->CR & FLASH_CR_LOCK) != 0U) {
    return FLASH_ERROR_WRP;  // CR ignores writes until unlocked
  }
  FLASH->SR = FLASH_SR_EOP | FLASH_SR_PGERR | FLASH_SR_WRPRTERR;
  FLASH->CR &= ~(FLASH_CR_PG | FLASH_CR_PER | FLASH_CR_MER);
  return FLASH_COMPLETE;
}

void FLASH_Unlock(void) {
  // A key written to an unlocked controller is a wrong sequence.
  if ((FLASH->CR & FLASH_CR_LOCK) != 0U) {
    FLASH->KEYR = FLASH_KEY1;
    FLASH->KEYR = FLASH_KEY2;
  }
}

void FLASH_Lock(void) {
  FLASH->CR |= FLASH_CR_LOCK;
}

FLASH_Status FLASH_ErasePage(uint32_t pageAddress) {
  if (!inMainFlash(pageAddress)) {
    return FLASH_ERROR_PG;
  }
  FLASH_Status status = prepare(FLASH_ERASE_POLLS);
  if (status != FLASH_COMPLETE) {
    return status;
  }
  FLASH->CR |= FLASH_CR_PER;
  FLASH->AR = pageAddress;
  FLASH->CR |= FLASH_CR_STRT;
  if (!rfkit_waitBits(FLASH->SR, FLASH_SR_BSY, 0U, FLASH_ERASE_POLLS)) {
    return FLASH_TIMEOUT;  // PER stays: CR must not change while busy
  }
  FLASH->CR &= ~FLASH_CR_PER;
  return resultFromStatus();
}

FLASH_Status FLASH_ProgramHalfWord(uint32_t address, uint16_t data) {
  if (!inMainFlash(address) || (address & 1U) != 0U) {
    return FLASH_ERROR_PG;
  }
  FLASH_Status status = prepare(FLASH_PROGRAM_POLLS);
  if (status != FLASH_COMPLETE) {
    return status;
  }
  FLASH->CR |= FLASH_CR_PG;
  RFKIT_MMIO16(address) = data;
  if (!rfkit_waitBits(FLASH->SR, FLASH_SR_BSY, 0U, FLASH_PROGRAM_POLLS)) {
    return FLASH_TIMEOUT;
  }
  FLASH->CR &= ~FLASH_CR_PG;
  status = resultFromStatus();
  // The flags only report what the controller noticed; the cell says
  // whether the data landed.
  if (status == FLASH_COMPLETE && RFKIT_MMIO16(address) != data) {
    status = FLASH_ERROR_PG;
  }
  return status;
}

uint16_t FLASH_ReadHalfWord(uint32_t address) {
  return RFKIT_MMIO16(address);
}
