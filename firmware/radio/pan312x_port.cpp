/*
 * Routes the PAN312x driver's board hooks to the reset line, the SPI chip select, the interrupt
 * mask and myRadioSpi_rwByte, which clocks one byte out and returns the byte clocked in. The
 * register block helpers open a frame with NSS low, send the address byte from PAN312xReg_Waddr or
 * PAN312xReg_Raddr, move the data and close with NSS high. DataBegin and DataEnd leave that
 * framing to the caller instead.
 */
#include "pan312x_port.h"

#include "mcu.h"
#include "pan312x_regs.h"
#include "rf_port_pins.h"
#include "rf_port_pins_map.h"

void PAN312x_Reset_Init(void) {
  RF_PAN312x_RST_H();
}
void PAN312x_Reset_High(void) {
  RF_PAN312x_RST_H();
}
void PAN312x_Reset_Low(void) {
  RF_PAN312x_RST_L();
}

void PAN312x_Reset_OUTPUT(bool PinState) {
  if (PinState) {
    RF_PAN312x_RST_H();
  } else {
    RF_PAN312x_RST_L();
  }
}

// Pins, SPI1 and EXTI line 0 are set up once by rfPortPins_init and stay armed.
void PAN312x_SPIGPIO_Init(void) {}
void PAN312x_SPI_Init(void) {}
void PAN312x_DIO8_INPUT(void) {}
void PAN312x_DIO8_INTENABLE(void) {}
void PAN312x_DIO8_INTDISABLE(void) {}

// Any nonzero pin reading counts as high.
bool PAN312x_DIO8_GetState(void) {
  return READ_RF_PAN312x_IRQ() != 0;
}

void PAN312x_Lock(void) {
  __set_PRIMASK(1);
}
void PAN312x_Unlock(void) {
  __set_PRIMASK(0);
}

void PAN312x_DataBegin(void) {
  BOARD_SPI_NSS_L();
}
void PAN312x_DataEnd(void) {
  BOARD_SPI_NSS_H();
}

int PAN312x_DataWrite(const void* buf, int len) {
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  for (int i = 0; i < len; i++) {
    (void)myRadioSpi_rwByte(p[i]);
  }
  return len;
}

int PAN312x_DataRead(void* buf, int len) {
  uint8_t* p = static_cast<uint8_t*>(buf);
  for (int i = 0; i < len; i++) {
    // The filler byte is clocked out only so that each received byte can be shifted in.
    p[i] = myRadioSpi_rwByte(RF_SPI_READ_FILLER);
  }
  return len;
}

uint8_t PAN312x_ReadWriteByte(uint8_t data) {
  return myRadioSpi_rwByte(data);
}

// size is at most 255; a size of 0 still pulses NSS low and then high with no bytes between.
void PAN312x_Write_Bytes(uint8_t* buffer, uint8_t size) {
  BOARD_SPI_NSS_L();
  for (uint8_t i = 0; i < size; i++) {
    (void)myRadioSpi_rwByte(buffer[i]);
  }
  BOARD_SPI_NSS_H();
}

void PAN312x_Write_Register_Bytes(uint8_t addr, uint8_t* buffer, uint8_t size) {
  BOARD_SPI_NSS_L();
  (void)myRadioSpi_rwByte(PAN312xReg_Waddr(addr));
  for (uint8_t i = 0; i < size; i++) {
    (void)myRadioSpi_rwByte(buffer[i]);
  }
  BOARD_SPI_NSS_H();
}

void PAN312x_Read_Register_Bytes(uint8_t addr, uint8_t* buffer, uint8_t size) {
  BOARD_SPI_NSS_L();
  (void)myRadioSpi_rwByte(PAN312xReg_Raddr(addr));
  for (uint8_t i = 0; i < size; i++) {
    buffer[i] = myRadioSpi_rwByte(RF_SPI_REG_READ_FILLER);
  }
  BOARD_SPI_NSS_H();
}
