// Board operations the PAN312x driver calls: chip select, byte blocks,
// interrupt lock, reset line and the hooks of the chip's interrupt pin.
#pragma once

#include <stdint.h>

void PAN312x_Reset_Init(void);
void PAN312x_Reset_High(void);
void PAN312x_Reset_Low(void);
void PAN312x_Reset_OUTPUT(bool PinState);
void PAN312x_SPIGPIO_Init(void);
void PAN312x_SPI_Init(void);
void PAN312x_DIO8_INPUT(void);
void PAN312x_DIO8_INTENABLE(void);
void PAN312x_DIO8_INTDISABLE(void);
bool PAN312x_DIO8_GetState(void);

// Mask / unmask every maskable interrupt. Does not nest: the unlock always
// unmasks, so never call these with interrupts already masked.
void PAN312x_Lock(void);
void PAN312x_Unlock(void);

void PAN312x_DataBegin(void);
void PAN312x_DataEnd(void);
// Byte blocks on SPI1; the result is len (a length <= 0 exchanges nothing).
int PAN312x_DataWrite(const void* buf, int len);
int PAN312x_DataRead(void* buf, int len);
uint8_t PAN312x_ReadWriteByte(uint8_t data);

#define PAN312x_DataBeginWrite() PAN312x_DataBegin()
#define PAN312x_DataBeginRead() ((void)0)
#define PAN312x_DataReadNonLast(B, L) PAN312x_DataRead((B), (L))
#define PAN312x_DataReadLast(B, L) PAN312x_DataRead((B), (L))

// Stand-alone block operations (no interrupt lock; unused by the driver).
void PAN312x_Write_Bytes(uint8_t* buffer, uint8_t size);
void PAN312x_Write_Register_Bytes(uint8_t addr, uint8_t* buffer, uint8_t size);
void PAN312x_Read_Register_Bytes(uint8_t addr, uint8_t* buffer, uint8_t size);
